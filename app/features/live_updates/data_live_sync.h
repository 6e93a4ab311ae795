#pragma once

// The live data feed as the app shell starts it: the shell watches
// dataLiveSyncProvider while it is shown, and its freshness indicator reads
// dataFeedStatusProvider and dataPushSignalProvider.

#include "app/core/platform/app_lifecycle.h"
#include "app/data/freshness/data_feed.h"
#include "app/features/live_updates/data_socket_event.h"
#include "lib/reactive/reactive.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

class QObject;

namespace vo {

class DataSocket;
class DataPushCache;
class PanelKeyRegistry;

// Keeps the socket's watched keys equal to the panel key registry's live keys,
// stores pushed frames in the push cache and invalidates exactly the panels
// bound to a key that received data or was invalidated.
class DataLiveSync final : public reactive::AsyncNotifier<bool> {
public:
    // Its value only says that the first open attempt is over.
    QCoro::Task<bool> build() override;
    // Catches every registered panel up after a gap.
    void reconcile();
    void onLifecycleChange(AppLifecycleState state, const std::shared_ptr<DataSocket> &socket);

private:
    void syncWatches();
    void onReconnected();
    void onEvent(const DataSocketEvent &event);
    void onData(const DataEvent &event);
    void onInvalidate(const QStringList &keys);
    void invalidatePanelsFor(const QString &key);
    void advanceLiveEdge();

    reactive::Container *m_container = nullptr;
    std::shared_ptr<DataSocket> m_socket;
    std::shared_ptr<DataPushCache> m_cache;
    std::shared_ptr<PanelKeyRegistry> m_registry;
    QStringList m_watched; // in the order they were first watched
    QHash<QString, qint64> m_lastSeq;
};

extern const reactive::AsyncNotifierProvider<DataLiveSync> dataLiveSyncProvider;

} // namespace vo
