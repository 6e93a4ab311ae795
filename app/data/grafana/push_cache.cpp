/*
 * Holds pushed frames by cache key and keeps a two-way index between panels and the keys their
 * latest queries produced. m_keyOf and m_panelsOf mirror each other, so record and clear update
 * both before they announce a change. Changes reach listeners through a zero-delay timer, which
 * needs a running event loop. The shared flag m_alive outlives the registry inside queued
 * callbacks and turns them into no-ops after dispose or destruction.
 */
#include "app/data/grafana/push_cache.h"

#include <QTimer>

#include <algorithm>

namespace vo {

bool DataPushCache::store(const QString &cacheKey, std::vector<DataFrame> frames, qint64 seq)
{
    auto it = m_entries.find(cacheKey);
    // Only a lower number is refused: with 7 held, 6 is dropped while another 7 replaces the entry
    // and renews its time.
    if (it != m_entries.end() && seq < it->seq)
        return false;
    m_entries.insert(cacheKey, PushEntry{std::move(frames), m_clock(), seq});
    return true;
}

std::optional<PushEntry> DataPushCache::lookup(const QString &cacheKey) const
{
    auto it = m_entries.find(cacheKey);
    if (it == m_entries.end())
        return std::nullopt;
    return *it;
}

PanelKeyRegistry::~PanelKeyRegistry()
{
    *m_alive = false;
}

void PanelKeyRegistry::record(const QString &slug, const QString &dashboardUid, qint64 panelId,
                              const QString &cacheKey)
{
    // Leaves the window and selections at their defaults, for callers that know only the key.
    record(slug, dashboardUid, panelId, RecordedQuery{cacheKey, {}, {}});
}

void PanelKeyRegistry::record(const QString &slug, const QString &dashboardUid, qint64 panelId,
                              const RecordedQuery &query)
{
    const PanelIdentity panel{dashboardUid, panelId, slug};
    auto it = m_keyOf.find(panel);
    if (it != m_keyOf.end()) {
        if (it->cacheKey == query.cacheKey) {
            // The window and selections may still differ, so the record is replaced without a
            // change event.
            it.value() = query; // the same key: nothing the live feed watches changed
            return;
        }
        // The panel leaves its old key's set, and an emptied set is erased because liveKeys
        // reports every key still in the map.
        auto set = m_panelsOf.find(it->cacheKey);
        if (set != m_panelsOf.end()) {
            set->remove(panel);
            if (set->isEmpty())
                m_panelsOf.erase(set);
        }
    } else {
        // Added only on a panel's first record, so a later change of key keeps its place in the
        // order.
        m_order.push_back(panel);
    }
    m_keyOf.insert(panel, query);
    m_panelsOf[query.cacheKey].insert(panel);
    emitChange();
}

std::optional<QString> PanelKeyRegistry::keyFor(const PanelIdentity &panel) const
{
    auto it = m_keyOf.find(panel);
    if (it == m_keyOf.end())
        return std::nullopt;
    return it->cacheKey;
}

std::optional<RecordedQuery> PanelKeyRegistry::queryFor(const PanelIdentity &panel) const
{
    auto it = m_keyOf.find(panel);
    if (it == m_keyOf.end())
        return std::nullopt;
    return *it;
}

// The reference points into the index, so copy the set before calling record or clear.
const QSet<PanelIdentity> &PanelKeyRegistry::panelsFor(const QString &cacheKey) const
{
    static const QSet<PanelIdentity> kEmpty;
    auto it = m_panelsOf.find(cacheKey);
    return it == m_panelsOf.end() ? kEmpty : *it;
}

QSet<QString> PanelKeyRegistry::liveKeys() const
{
    QSet<QString> keys;
    for (auto it = m_panelsOf.begin(); it != m_panelsOf.end(); ++it)
        keys.insert(it.key());
    return keys;
}

int PanelKeyRegistry::listen(std::function<void()> fn)
{
    // Ids start at 1 and are not reused after unlisten.
    const int id = ++m_next;
    m_listeners.emplace(id, std::move(fn));
    return id;
}

void PanelKeyRegistry::clear()
{
    // Clearing an empty registry sends no event.
    if (m_keyOf.isEmpty() && m_panelsOf.isEmpty())
        return;
    m_keyOf.clear();
    m_panelsOf.clear();
    m_order.clear();
    emitChange();
}

void PanelKeyRegistry::dispose()
{
    *m_alive = false;
    m_listeners.clear();
}

void PanelKeyRegistry::emitChange()
{
    if (!*m_alive)
        return;
    // Delivered after the change that sent it has completed, one per change.
    QTimer::singleShot(0, [this, alive = m_alive] {
        if (!*alive)
            return;
        // Iterates over a copy, so a listener may call listen or unlisten; one removed during
        // delivery is still called this round.
        auto listeners = m_listeners;
        for (auto &[id, fn] : listeners)
            fn();
    });
}

const reactive::Provider<std::shared_ptr<DataPushCache>> dataPushCacheProvider =
    reactive::Provider<std::shared_ptr<DataPushCache>>("dataPushCacheProvider", [](reactive::Ref &ref) {
        return std::make_shared<DataPushCache>(ref.read(timeRangeClockProvider));
    }).keepAlive();

const reactive::Provider<std::shared_ptr<PanelKeyRegistry>> panelKeyRegistryProvider =
    reactive::Provider<std::shared_ptr<PanelKeyRegistry>>("panelKeyRegistryProvider", [](reactive::Ref &ref) {
        auto registry = std::make_shared<PanelKeyRegistry>();
        ref.onDispose([registry] { registry->dispose(); });
        return registry;
    }).keepAlive();

} // namespace vo
