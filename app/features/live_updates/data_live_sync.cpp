#include "app/features/live_updates/data_live_sync.h"

#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/push_cache.h"
#include "app/data/grafana/time_range.h"
#include "app/data/models/frame_parser.h"
#include "app/features/live_updates/data_socket.h"
#include "app/core/network/feed_tasks.h"
#include "lib/async/spawn.h"

#include <QObject>
#include <QPointer>

#include <boost/json.hpp>

namespace vo {

QCoro::Task<bool> DataLiveSync::build()
{
    auto hold = this->hold();
    reactive::Ref &r = ref();
    m_container = &r.container();
    m_cache = r.read(dataPushCacheProvider);
    m_registry = r.read(panelKeyRegistryProvider);
    m_cache->clear();
    m_registry->clear();
    m_watched.clear();
    m_lastSeq.clear();

    m_socket = r.watch(dataSocketProvider);
    auto socket = m_socket;

    // Everything the build listens to ends with it.
    auto *links = new QObject;
    QObject::connect(
        socket.get(), &DataSocket::events, links, [this](const DataSocketEvent &e) { onEvent(e); },
        Qt::QueuedConnection);
    QObject::connect(
        socket.get(), &DataSocket::connectionState, links,
        [this](bool connected) {
            m_container->notifier(dataFeedStatusProvider).set(connected);
            if (connected)
                onReconnected();
        },
        Qt::QueuedConnection);
    auto registry = m_registry;
    const int registryLink = registry->listen([this] { syncWatches(); });
    auto lifecycle = r.read(appLifecycleProvider);
    QObject::connect(lifecycle.get(), &AppLifecycle::changed, links,
                     [this, socket](AppLifecycleState state) { onLifecycleChange(state, socket); });
    r.onDispose([links, registry, registryLink, socket] {
        delete links;
        registry->unlisten(registryLink);
        async::spawn(disconnectHolding(socket), QStringLiteral("data live sync"));
    });

    auto opening = socket->connect();
    co_await std::move(opening);
    co_return true;
}

void DataLiveSync::onLifecycleChange(AppLifecycleState state, const std::shared_ptr<DataSocket> &socket)
{
    // On resume, the open that follows emits true, which re-watches and reconciles.
    followLifecycle(state, socket, QStringLiteral("data live sync"));
}

void DataLiveSync::syncWatches()
{
    if (!m_socket || !m_socket->isConnected())
        return; // everything is sent again after the next open
    // Live keys in the order their panels were first registered.
    QStringList live;
    for (const PanelIdentity &panel : m_registry->allPanels())
        if (auto key = m_registry->keyFor(panel); key && !key->isEmpty() && !live.contains(*key))
            live << *key;
    QStringList added, gone;
    for (const QString &k : live)
        if (!m_watched.contains(k))
            added << k;
    for (const QString &k : m_watched)
        if (!live.contains(k))
            gone << k;
    m_socket->sendWatch(added);
    m_socket->sendUnwatch(gone);
    m_watched << added;
    for (const QString &k : gone) {
        m_watched.removeAll(k);
        // No panel reads it any more, and no more data comes for it.
        m_cache->remove(k);
        m_lastSeq.remove(k);
    }
}

void DataLiveSync::onReconnected()
{
    // The server keeps no watches across connections, and a restarted backend
    // numbers its pushes afresh: old numbers would refuse its data.
    m_watched.clear();
    m_lastSeq.clear();
    m_cache->clear();
    syncWatches();
    reconcile();
}

void DataLiveSync::advanceLiveEdge()
{
    m_container->notifier(timeRangeProvider).advanceLiveEdge();
}

void DataLiveSync::reconcile()
{
    if (!m_container || !m_registry)
        return;
    advanceLiveEdge();
    for (const PanelIdentity &panel : m_registry->allPanels())
        m_container->invalidate(panelDataProvider(PanelKey{panel.slug, panel.dashboardUid, panel.panelId}));
}

void DataLiveSync::onEvent(const DataSocketEvent &event)
{
    if (const auto *data = std::get_if<DataEvent>(&event))
        onData(*data);
    else if (const auto *invalidate = std::get_if<InvalidateEvent>(&event))
        onInvalidate(invalidate->keys);
}

void DataLiveSync::onData(const DataEvent &event)
{
    // Only what this connection asked for: a server must not fill the cache
    // with keys of its own choosing.
    if (!m_watched.contains(event.key))
        return;
    if (auto last = m_lastSeq.constFind(event.key); last != m_lastSeq.constEnd() && event.seq < *last)
        return;
    std::vector<DataFrame> frames;
    try {
        frames = parseGrafanaFrames(boost::json::value(event.response));
    } catch (...) {
        return; // a response the frame parser rejects touches no panel
    }
    if (!m_cache->store(event.key, std::move(frames), event.seq))
        return;
    m_lastSeq.insert(event.key, event.seq);
    invalidatePanelsFor(event.key);
    // Fresh data on screen: a panel reads the pushed frames only while its
    // query still asks for the window they answer. Pushes for a window the
    // panels have left (their reads of the new one failing) bring nothing.
    const TimeRange range = m_container->read(timeRangeProvider);
    for (const PanelIdentity &panel : m_registry->panelsFor(event.key)) {
        // A key recorded without its request (no window known) is taken as it comes.
        if (const std::optional<RecordedQuery> q = m_registry->queryFor(panel);
            q && q->cacheKey == event.key && (q->range == range || q->range == TimeRange{})) {
            m_container->notifier(dataPushSignalProvider).bump();
            return;
        }
    }
}

void DataLiveSync::onInvalidate(const QStringList &keys)
{
    advanceLiveEdge();
    for (const QString &key : keys) {
        m_cache->remove(key);
        m_lastSeq.remove(key);
        invalidatePanelsFor(key);
    }
}

void DataLiveSync::invalidatePanelsFor(const QString &key)
{
    const auto &panels = m_registry->panelsFor(key);
    if (panels.isEmpty())
        return;
    // What the panels read again is counted when it comes, not when it is asked.
    for (const PanelIdentity &panel : panels)
        m_container->invalidate(panelDataProvider(PanelKey{panel.slug, panel.dashboardUid, panel.panelId}));
}

const reactive::AsyncNotifierProvider<DataLiveSync> dataLiveSyncProvider =
    reactive::AsyncNotifierProvider<DataLiveSync>(QStringLiteral("dataLiveSyncProvider")).keepAlive();

} // namespace vo
