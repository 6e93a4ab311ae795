/*
 * Publishes online or offline as a stream: a queued first check, then one value for each report of
 * the connectivity service.
 */
#include "app/core/platform/connectivity_providers.h"

namespace vo {

void buildOnlineStatus(reactive::Ref &ref, reactive::Emitter<bool> send)
{
    const auto connectivity = ref.watch(connectivityProvider);
    // The first check is published once the build has settled, like every later value.
    QMetaObject::invokeMethod(
        connectivity.get(),
        [send, weak = std::weak_ptr<Connectivity>(connectivity)] {
            // The queued call can run after the build is gone, so it holds the service weakly and
            // sends only while the stream is active.
            if (auto c = weak.lock(); c && send.isActive())
                send(isOnline(c->checkConnectivity()));
        },
        Qt::QueuedConnection);
    // No context object is passed, so the connection lasts until the disposal below cuts it or the
    // service itself is destroyed.
    const auto connection =
        QObject::connect(connectivity.get(), &Connectivity::connectivityChanged,
                         [send](const QList<ConnectionKind> &kinds) { send(isOnline(kinds)); });
    ref.onDispose([connection] { QObject::disconnect(connection); });
}

const reactive::Provider<std::shared_ptr<Connectivity>> connectivityProvider =
    reactive::Provider<std::shared_ptr<Connectivity>>(
        QStringLiteral("connectivityProvider"),
        [](reactive::Ref &) -> std::shared_ptr<Connectivity> { return std::make_shared<QtConnectivity>(); });

const reactive::StreamProvider<bool> onlineStatusProvider =
    reactive::StreamProvider<bool>(QStringLiteral("onlineStatusProvider"), buildOnlineStatus);

} // namespace vo
