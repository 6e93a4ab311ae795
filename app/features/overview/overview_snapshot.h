#pragma once

// The one model of the active site's overview dashboard that every overview
// component reads: the dashboard, the reading of each data panel, the plant
// health count, whether the dashboard is a cached copy and since when, and
// how much of the panel data has arrived. Derived in providers, never stored.

#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/features/overview/overview_composition.h"
#include "app/features/overview/panel_reading.h"
#include "lib/reactive/reactive.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vo::overview {

using PanelReadingPtr = std::shared_ptr<const PanelReading>;

// Panel id to reading, in the order the panels were visited.
class PanelReadings {
public:
    using Entry = std::pair<qint64, PanelReadingPtr>;

    void insert(qint64 panelId, PanelReadingPtr reading);
    const PanelReading *find(qint64 panelId) const;
    PanelReadingPtr shared(qint64 panelId) const;
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<qint64, std::size_t> m_index;
};

// The dashboard, live or from the local cache, with its renderable panels
// worked out once.
struct ResolvedOverviewModel {
    std::shared_ptr<const Dashboard> dashboard;
    std::shared_ptr<const std::vector<Panel>> renderable; // renderablePanels of the dashboard
    bool isStale = false;
    std::optional<QDateTime> staleTimestamp;

    static ResolvedOverviewModel of(Dashboard dashboard, bool isStale, std::optional<QDateTime> fetchedAt);
    const Panel *findPanel(qint64 panelId) const;
    // Equal dashboards count as the same, so an unchanged reload keeps the
    // dashboard object (and with it the cached composition).
    bool operator==(const ResolvedOverviewModel &o) const;

private:
    std::shared_ptr<const std::unordered_map<qint64, std::size_t>> m_firstIndex;
};

struct PanelReadingRecord {
    bool hasData = false;
    bool isStale = false;
    bool lastReadFailed = false; // the data is what came before a read that failed
    // The data's fetch time, only when it no longer arrives (cached, or kept after a failed read).
    std::optional<QDateTime> staleFetchedAt;
    PanelReadingPtr reading;
    bool operator==(const PanelReadingRecord &) const = default;
};

struct OverviewSnapshot {
    std::shared_ptr<const Dashboard> dashboard;
    std::shared_ptr<const std::vector<Panel>> renderable; // renderablePanels of the dashboard
    PlantHealth plantHealth;
    PanelReadings readings;
    // The dashboard is a cached copy, or no reading is fresh any more (every
    // one is cached or kept after a failed read): the overview shows data
    // that no longer arrives.
    bool isStale = false;
    // The dashboard's fetch time, set also when not stale; when no reading is
    // fresh, the newest reading's.
    std::optional<QDateTime> staleTimestamp;
    int freshCount = 0;
    int panelCount = 0;
    int settledCount = 0;
    int failedCount = 0; // data panels whose last read failed, with or without earlier data
    bool backendFailing = false; // nothing on show arrives: the backend's reads fail
    // Panel id to the fetch time of a reading that no longer arrives (cached,
    // kept after a failed read, or read before the backend began failing).
    std::unordered_map<qint64, QDateTime> staleAt;

    const PanelReading *readingFor(qint64 panelId) const { return readings.find(panelId); }
    std::optional<QDateTime> staleAtFor(qint64 panelId) const
    {
        const auto it = staleAt.find(panelId);
        return it == staleAt.end() ? std::nullopt : std::optional<QDateTime>(it->second);
    }
};
using OverviewSnapshotPtr = std::shared_ptr<const OverviewSnapshot>;

// Data panels: what the snapshot visits (neither rows nor text).
bool isDataPanel(const Panel &panel);

extern const reactive::Family<std::optional<ResolvedOverviewModel>, DashboardKey>
    _resolvedOverviewModelProvider;
extern const reactive::Family<PanelReadingRecord, PanelKey> _panelReadingProvider;
// None until the active site's overview dashboard is known, live or cached.
extern const reactive::Provider<OverviewSnapshotPtr> overviewSnapshotProvider;

// The worst member level (alarm, warning, healthy, unknown), the first member
// winning a tie; unknown without a snapshot or members.
HealthLevel compositeHealthOf(const CcCompositeSlot &slot, const OverviewSnapshot *snapshot);
// The member that speaks for the composite: the primary one, else the worst.
CcSlotPtr compositeHeadlineOf(const CcCompositeSlot &slot, const OverviewSnapshot *snapshot);

} // namespace vo::overview
