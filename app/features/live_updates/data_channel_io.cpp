#include "app/features/live_updates/data_channel_io.h"

#include "lib/http/url.h"

#include <QRegularExpression>

namespace vo {

std::shared_ptr<WsDataChannel> connectDataChannel(const QUrl &url, const std::optional<QString> &token)
{
    ws::ChannelOptions options;
    if (token && !token->isEmpty()) {
        options.headers.append({"Authorization", "Bearer " + token->toUtf8()});
        options.carriesSecret = true;
    }
    return ws::WebSocketChannel::open(url, std::move(options));
}

QUrl dataWsUrl(const QString &apiBaseUrl, const QString &slug)
{
    QString base = apiBaseUrl;
    if (const auto at = base.indexOf(QLatin1String("https://")); at >= 0)
        base.replace(at, 8, QStringLiteral("wss://"));
    if (const auto at = base.indexOf(QLatin1String("http://")); at >= 0)
        base.replace(at, 7, QStringLiteral("ws://"));
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    base.remove(trailingSlashes);
    return QUrl::fromEncoded((base + QStringLiteral("/ws/data/") + http::encodePathSegment(slug)).toUtf8());
}

} // namespace vo
