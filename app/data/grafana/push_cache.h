#pragma once

// The newest frames the live feed pushed per backend cache key, and which
// panels' latest queries produced which key.

#include "app/data/grafana/panel_identity.h"
#include "app/data/grafana/time_range.h"
#include "app/data/models/data_frame.h"
#include "lib/reactive/reactive.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

struct PushEntry {
    std::vector<DataFrame> frames;
    QDateTime pushedAt;
    qint64 seq = 0;
    bool operator==(const PushEntry &) const = default;
};

class DataPushCache {
public:
    explicit DataPushCache(TimeRangeClock clock) : m_clock(std::move(clock)) {}
    // Refused (false) when an entry with a higher sequence number is held.
    bool store(const QString &cacheKey, std::vector<DataFrame> frames, qint64 seq);
    std::optional<PushEntry> lookup(const QString &cacheKey) const;
    void remove(const QString &cacheKey) { m_entries.remove(cacheKey); }
    void clear() { m_entries.clear(); }

private:
    TimeRangeClock m_clock;
    QHash<QString, PushEntry> m_entries;
};

// What a panel's latest query was: its backend key and the request it answered.
struct RecordedQuery {
    QString cacheKey;
    TimeRange range;
    QString variablesText;
    bool operator==(const RecordedQuery &) const = default;
};

class PanelKeyRegistry {
public:
    PanelKeyRegistry() = default;
    PanelKeyRegistry(const PanelKeyRegistry &) = delete;
    PanelKeyRegistry &operator=(const PanelKeyRegistry &) = delete;
    ~PanelKeyRegistry();

    void record(const QString &slug, const QString &dashboardUid, qint64 panelId, const QString &cacheKey);
    // Also remembers the request the key answered, so pushed frames are served
    // only while the panel asks for the same window and selections.
    void record(const QString &slug, const QString &dashboardUid, qint64 panelId, const RecordedQuery &query);
    std::optional<QString> keyFor(const PanelIdentity &panel) const;
    std::optional<RecordedQuery> queryFor(const PanelIdentity &panel) const;
    const QSet<PanelIdentity> &panelsFor(const QString &cacheKey) const;
    QSet<QString> liveKeys() const;
    std::vector<PanelIdentity> allPanels() const { return m_order; }
    // Change events, delivered asynchronously (one per change).
    int listen(std::function<void()> fn);
    void unlisten(int id) { m_listeners.erase(id); }
    void clear();
    void dispose();

private:
    void emitChange();

    QHash<PanelIdentity, RecordedQuery> m_keyOf;
    QHash<QString, QSet<PanelIdentity>> m_panelsOf;
    std::vector<PanelIdentity> m_order;
    std::map<int, std::function<void()>> m_listeners;
    int m_next = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const reactive::Provider<std::shared_ptr<DataPushCache>> dataPushCacheProvider;

extern const reactive::Provider<std::shared_ptr<PanelKeyRegistry>> panelKeyRegistryProvider;

} // namespace vo
