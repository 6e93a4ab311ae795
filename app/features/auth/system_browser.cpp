/*
 * Wraps the host's URL launcher channel as a browser-opening callback, true when the host replies
 * with success.
 */
#include "app/features/auth/system_browser.h"

#include "lib/platform/channel_call.h"

namespace vo {

namespace {

QCoro::Task<bool> launch(const platform::ChannelRegistry *registry, QUrl url)
{
    QVariantList args{url.toString(QUrl::FullyEncoded)};
    const QString channel = QStringLiteral("url_launcher");
    const QString method = QStringLiteral("launch");
    const platform::ChannelReply reply = co_await platform::call(registry, channel, method, args);
    co_return reply.ok();
}

} // namespace

oidc::OpenBrowser systemBrowser(const platform::ChannelRegistry *registry)
{
    // Captures the bare pointer, so the registry must outlive the callback and any launch under
    // way.
    return [registry](QUrl url) { return launch(registry, std::move(url)); };
}

} // namespace vo
