#include "app/features/update/desktop_updater.h"

#include "lib/platform/channel_call.h"

#include <QVariantMap>

namespace vo {

namespace {
const QString kChannel = QStringLiteral("desktop_updater");
}

QUrl updateHostBase()
{
    const QByteArray configured = qgetenv("VORANTIS_UPDATE_HOST");
    return QUrl(configured.isEmpty() ? QStringLiteral("https://updates.vorantis.io") : QString::fromUtf8(configured));
}

QUrl desktopUpdateFeedUrl(const QUrl &hostBase)
{
    QUrl feed = hostBase;
    QString path = feed.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    feed.setPath(path + QStringLiteral("/macos/production/appcast.xml"));
    return feed;
}

QCoro::Task<> initDesktopUpdater(const platform::ChannelRegistry *registry, QUrl feed)
{
    try {
        QVariantMap feedArgs;
        feedArgs.insert(QStringLiteral("feedURL"), feed.toString(QUrl::FullyEncoded));
        QVariantList args;
        args.append(feedArgs);
        co_await platform::call(registry, kChannel, QStringLiteral("setFeedURL"), args);
        QVariantMap intervalArgs;
        intervalArgs.insert(QStringLiteral("interval"), 3600);
        args.clear();
        args.append(intervalArgs);
        co_await platform::call(registry, kChannel, QStringLiteral("setScheduledCheckInterval"), args);
    } catch (...) {
        // An updater that misbehaves never stops the start.
    }
}

} // namespace vo
