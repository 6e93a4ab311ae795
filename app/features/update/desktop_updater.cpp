/*
 * Talks to the desktop updater over a platform channel. Outgoing calls set the feed and the check
 * interval or request a check, and they swallow their exceptions, so a caller cannot tell a failed
 * call from a good one. Answers come back separately as channel events, which bindDesktopUpdate
 * validates and hands to the callbacks until unbindDesktopUpdate clears the sink.
 */
#include "app/features/update/desktop_updater.h"

#include "lib/async/guarded.h"
#include "lib/platform/channel_call.h"

#include <QVariantMap>

namespace vo {

namespace {

const QString kChannel = QStringLiteral("desktop_updater");
constexpr qsizetype kMaxVersionLength = 64;

// Wraps a single named argument as the channel calls here pass it: a list holding one map.
QVariantList oneMap(const QString &key, const QVariant &value)
{
    QVariantMap map;
    map.insert(key, value);
    return QVariantList{map};
}

} // namespace

QUrl updateHostBase()
{
    // qgetenv returns an empty array both for an unset and for an empty variable, so either one
    // selects the default host.
    const QByteArray configured = qgetenv("VORANTIS_UPDATE_HOST");
    return QUrl(configured.isEmpty() ? QStringLiteral("https://updates.vorantis.io")
                                     : QString::fromUtf8(configured));
}

QUrl desktopUpdateFeedUrl(const QUrl &hostBase)
{
    QUrl feed = hostBase;
    QString path = feed.path();
    // Drops one trailing slash so that the join does not double it: "/base/" and "/base" both lead
    // to "/base/linux/production/appcast.xml".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    feed.setPath(path + QStringLiteral("/linux/production/appcast.xml"));
    return feed;
}

QCoro::Task<> initDesktopUpdater(const platform::ChannelRegistry *registry, QUrl feed)
{
    try {
        // Both calls share one try, so when setting the feed throws, the interval is not sent
        // either.
        co_await platform::call(registry, kChannel, QStringLiteral("setFeedURL"),
                                oneMap(QStringLiteral("feedURL"), feed.toString(QUrl::FullyEncoded)));
        co_await platform::call(registry, kChannel, QStringLiteral("setScheduledCheckInterval"),
                                oneMap(QStringLiteral("interval"), 3600));
    } catch (...) {
        // An updater that misbehaves never stops the start.
    }
}

QCoro::Task<> desktopCheckForUpdates(const platform::ChannelRegistry *registry)
{
    try {
        co_await platform::call(registry, kChannel, QStringLiteral("checkForUpdates"),
                                oneMap(QStringLiteral("inBackground"), true));
    } catch (...) {
        // A failed check is retried by the next one.
    }
}

void bindDesktopUpdate(const platform::ChannelRegistry *registry, DesktopUpdateCallbacks callbacks)
{
    // A null registry counts as having no channel, and then nothing is bound and no callback ever
    // runs.
    std::shared_ptr<platform::Channel> channel = registry ? registry->channel(kChannel) : nullptr;
    if (!channel)
        return;
    auto onEvent = [callbacks = std::move(callbacks)](const QString &event, const QVariant &payload) {
        if (event == QLatin1String("updateAvailable")) {
            const QVariantMap map = payload.toMap();
            // Trimmed before the checks, so a version of blanks alone is rejected as empty; 64
            // characters pass and 65 do not.
            const QString version = map.value(QStringLiteral("version")).toString().trimmed();
            // An offer without a usable version is as good as a failed check.
            if (version.isEmpty() || version.size() > kMaxVersionLength) {
                if (callbacks.error)
                    callbacks.error();
                return;
            }
            // Strict parsing turns a malformed link into an invalid QUrl, but the offer is still
            // delivered, so its receiver has to check the link before using it.
            if (callbacks.available)
                callbacks.available(
                    {version, QUrl(map.value(QStringLiteral("link")).toString(), QUrl::StrictMode)});
        } else if (event == QLatin1String("noUpdate")) {
            if (callbacks.noUpdate)
                callbacks.noUpdate();
        } else if (event == QLatin1String("error")) {
            if (callbacks.error)
                callbacks.error();
        }
    };
    channel->setEventSink(async::guarded(QStringLiteral("desktop-updater"), std::move(onEvent)));
}

void unbindDesktopUpdate(const platform::ChannelRegistry *registry)
{
    // Looks the channel up again by name and replaces the sink with an empty one, which also
    // releases the callbacks bound earlier.
    if (std::shared_ptr<platform::Channel> channel = registry ? registry->channel(kChannel) : nullptr)
        channel->setEventSink({});
}

// Null by default, which bindDesktopUpdate and unbindDesktopUpdate accept; updates need an
// override that supplies a registry.
const reactive::Provider<const platform::ChannelRegistry *> desktopUpdaterChannelsProvider =
    reactive::Provider<const platform::ChannelRegistry *>(
        QStringLiteral("desktopUpdaterChannelsProvider"),
        [](reactive::Ref &) -> const platform::ChannelRegistry * { return nullptr; });

} // namespace vo
