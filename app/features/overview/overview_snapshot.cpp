/*
 * Derives the overview's health picture from dashboard and panel data. A dashboard, live or
 * cached, becomes a resolved model; each panel's frames are then read against that model and the
 * theme, and the snapshot provider gathers those records into counts, staleness and an overall
 * health. Because each stage watches the one before, a change travels up to the snapshot by
 * itself. The composite helpers at the end read a finished snapshot and also work without one.
 */
#include "app/features/overview/overview_snapshot.h"

#include "app/core/network/backend_recovery.h"
#include "app/data/grafana/time_range.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"

namespace vo::overview {

namespace {

// Orders the levels so the worst compares highest. Unknown ranks below healthy, so a member
// without a reading cannot hide one that has it.
int rankOf(HealthLevel level)
{
    switch (level) {
    case HealthLevel::alarm:
        return 3;
    case HealthLevel::warning:
        return 2;
    case HealthLevel::healthy:
        return 1;
    case HealthLevel::unknown:
        break;
    }
    return 0;
}

HealthLevel levelOf(const CcSlot &member, const OverviewSnapshot &snapshot)
{
    const PanelReading *r = snapshot.readingFor(member.panel.id);
    return r ? r->health : HealthLevel::unknown;
}

// Where a panel's data read stands: not answered yet, answered, or failed
// (with or without what came before).
enum class ReadState { waiting, answered, failed };

// The error is tested first because a failed read can still carry an earlier value; such a panel
// counts as failed, not answered.
ReadState readStateOf(const reactive::AsyncValue<PanelFrames> &v)
{
    if (v.hasError())
        return ReadState::failed;
    return v.hasValue() ? ReadState::answered : ReadState::waiting;
}

} // namespace

// Keeps the order of first insertion. Inserting panels 7, 4 and 7 again leaves two entries, 7 with
// the newer reading and then 4.
void PanelReadings::insert(qint64 panelId, PanelReadingPtr reading)
{
    if (const auto it = m_index.find(panelId); it != m_index.end()) {
        m_entries[it->second].second = std::move(reading);
        return;
    }
    // The size is taken before the entry is appended, so it equals the new entry's position.
    m_index.emplace(panelId, m_entries.size());
    m_entries.emplace_back(panelId, std::move(reading));
}

// Lends the reading without ownership; a caller that must keep it past a replacement should use
// shared(). Null means there is no entry or the entry holds no reading.
const PanelReading *PanelReadings::find(qint64 panelId) const
{
    const auto it = m_index.find(panelId);
    return it == m_index.end() ? nullptr : m_entries[it->second].second.get();
}

PanelReadingPtr PanelReadings::shared(qint64 panelId) const
{
    const auto it = m_index.find(panelId);
    return it == m_index.end() ? nullptr : m_entries[it->second].second;
}

ResolvedOverviewModel ResolvedOverviewModel::of(Dashboard dashboard, bool isStale,
                                                std::optional<QDateTime> fetchedAt)
{
    ResolvedOverviewModel m;
    // Must come before the dashboard is moved from below.
    auto renderable = std::make_shared<const std::vector<Panel>>(renderablePanels(dashboard));
    auto index = std::make_shared<std::unordered_map<qint64, std::size_t>>();
    for (std::size_t i = 0; i < renderable->size(); ++i)
        index->emplace((*renderable)[i].id, i); // the first panel of an id wins
    m.dashboard = std::make_shared<const Dashboard>(std::move(dashboard));
    m.renderable = std::move(renderable);
    m.m_firstIndex = std::move(index);
    m.isStale = isStale;
    m.staleTimestamp = std::move(fetchedAt);
    return m;
}

// The pointer leads into the shared renderable list, so it stays valid as long as some copy of the
// model holds that list. A model not made by of() has no index and finds nothing.
const Panel *ResolvedOverviewModel::findPanel(qint64 panelId) const
{
    if (!m_firstIndex)
        return nullptr;
    const auto it = m_firstIndex->find(panelId);
    return it == m_firstIndex->end() ? nullptr : &(*renderable)[it->second];
}

// Goes from cheap to costly: flags first, then the shared pointer, and a full comparison only for
// separate objects. The panel list and index are left out because of() derives them from the
// dashboard.
bool ResolvedOverviewModel::operator==(const ResolvedOverviewModel &o) const
{
    if (isStale != o.isStale || staleTimestamp != o.staleTimestamp)
        return false;
    if (dashboard == o.dashboard)
        return true;
    return dashboard && o.dashboard && *dashboard == *o.dashboard;
}

bool isDataPanel(const Panel &panel)
{
    return panel.type != QLatin1String("row") && panel.type != QLatin1String("text");
}

// Prefers the live dashboard and falls back to the cached one, which is watched only while live
// has no value. With neither, the result is empty.
const reactive::Family<std::optional<ResolvedOverviewModel>, DashboardKey> _resolvedOverviewModelProvider(
    "_resolvedOverviewModelProvider",
    [](reactive::Ref &ref, DashboardKey key) -> std::optional<ResolvedOverviewModel> {
        const auto &live = ref.watch(dashboardProvider(key));
        if (const CachedData<Dashboard> *v = live.valueOrNull())
            return ResolvedOverviewModel::of(v->value, v->fromCache, v->fetchedAt);
        const auto &cached = ref.watch(cachedDashboardProvider(key));
        // Two checks: the read must have finished, and it must have found an entry. What comes
        // from here is marked stale.
        if (const auto *c = cached.valueOrNull(); c && *c)
            return ResolvedOverviewModel::of((*c)->value, true, (*c)->fetchedAt);
        return std::nullopt;
    });

const reactive::Family<PanelReadingRecord, PanelKey> _panelReadingProvider(
    "_panelReadingProvider", [](reactive::Ref &ref, PanelKey key) -> PanelReadingRecord {
        // Held as a copy because frames points into it and more watches follow.
        const reactive::AsyncValue<PanelFrames> data = ref.watch(panelDataProvider(key));
        const std::optional<ResolvedOverviewModel> model =
            ref.watch(_resolvedOverviewModelProvider(DashboardKey{key.siteId, key.uid}));
        const SolvaneGrafanaTheme &theme = ref.watch(grafanaThemeProvider);
        const PanelFrames *frames = data.valueOrNull();
        // The default record reports no data, which the snapshot takes as a panel with nothing to
        // show yet.
        if (!frames)
            return {};
        PanelReadingRecord r{true, frames->fromCache, data.hasError(), std::nullopt, nullptr};
        if (ref.watch(panelDataStaleProvider(key)))
            r.staleFetchedAt = frames->fetchedAt;
        // Without a model, a matching panel or a resolvable value, the record still says it has
        // data but carries no reading.
        if (const Panel *panel = model ? model->findPanel(key.panelId) : nullptr) {
            if (auto reading = resolvePanelReading(frames->value, *panel, theme))
                r.reading = std::make_shared<const PanelReading>(std::move(*reading));
        }
        return r;
    });

const reactive::Provider<OverviewSnapshotPtr>
    overviewSnapshotProvider("overviewSnapshotProvider", [](reactive::Ref &ref) -> OverviewSnapshotPtr {
        const std::optional<OverviewTarget> target = ref.watch(overviewTargetProvider);
        if (!target)
            return nullptr;
        const std::optional<ResolvedOverviewModel> model =
            ref.watch(_resolvedOverviewModelProvider(DashboardKey{target->slug, target->uid}));
        if (!model)
            return nullptr;
        auto s = std::make_shared<OverviewSnapshot>();
        s->dashboard = model->dashboard;
        s->renderable = model->renderable;
        s->isStale = model->isStale;
        s->staleTimestamp = model->staleTimestamp;
        s->backendFailing = ref.watch(backendFailingProvider);
        std::vector<HealthLevel> levels;
        int withData = 0;
        std::optional<QDateTime> newestStale;
        // Take five data panels: one waiting, one failed with nothing to show, three with data of
        // which one is stale. That gives a panel count of 5, settled 4, failed 1 and fresh 2, with
        // withData at 3.
        for (const Panel &panel : *model->renderable) {
            if (!isDataPanel(panel))
                continue;
            const PanelKey key{target->slug, target->uid, panel.id};
            const PanelReadingRecord record =
                ref.watch(_panelReadingProvider(key)); // a copy: more watches follow
            // Reduces the panel's data to its state, which is all the counts need; the frames
            // themselves were already handled in the record.
            const ReadState read = ref.watch(panelDataProvider(key).select(&readStateOf));
            if (read != ReadState::waiting)
                ++s->settledCount;
            if (read == ReadState::failed)
                ++s->failedCount;
            ++s->panelCount;
            if (!record.hasData)
                continue;
            ++withData;
            // A panel whose last read failed, or that was read before the backend
            // began failing, shows what came before: it does not report fresh data.
            if (!record.staleFetchedAt)
                ++s->freshCount;
            if (record.staleFetchedAt) {
                s->staleAt.emplace(panel.id, *record.staleFetchedAt);
                if (!newestStale || *record.staleFetchedAt > *newestStale)
                    newestStale = record.staleFetchedAt;
            }
            if (record.reading)
                s->readings.insert(panel.id, record.reading);
        }
        // Nothing on show arrives any more (an outage): the whole overview is as of its newest reading.
        if (!s->isStale && withData > 0 && s->freshCount == 0) {
            // If the panels' stale times are 10:00, 10:05 and 10:02, the overview is dated 10:05.
            // Requiring some data keeps a page that is still loading from being called stale.
            s->isStale = true;
            s->staleTimestamp = newestStale;
        }
        levels.reserve(s->readings.size());
        // Only panels with a reading contribute a level; the others affect the counts but not the
        // overall health.
        for (const auto &[id, reading] : s->readings)
            levels.push_back(reading->health);
        s->plantHealth = computePlantHealth(levels);
        return s;
    });

// Takes the worst member: healthy, unknown and warning give warning. No snapshot or no members
// gives unknown.
HealthLevel compositeHealthOf(const CcCompositeSlot &slot, const OverviewSnapshot *snapshot)
{
    if (!snapshot)
        return HealthLevel::unknown;
    HealthLevel worst = HealthLevel::unknown;
    for (const CcSlotPtr &m : slot.members) {
        const HealthLevel l = levelOf(*m, *snapshot);
        if (rankOf(l) > rankOf(worst))
            worst = l;
    }
    return worst;
}

// A member with the primary role wins whatever its health, even without a snapshot. Otherwise the
// worst member leads, or the first one when there is no snapshot to judge by.
CcSlotPtr compositeHeadlineOf(const CcCompositeSlot &slot, const OverviewSnapshot *snapshot)
{
    if (slot.members.empty())
        return nullptr;
    for (const CcSlotPtr &m : slot.members) {
        const auto eq = equipmentOf(m->panel);
        if (eq && eq->role == QLatin1String("primary"))
            return m;
    }
    if (!snapshot)
        return slot.members.front();
    CcSlotPtr best = slot.members.front();
    int bestRank = rankOf(levelOf(*best, *snapshot));
    for (const CcSlotPtr &m : slot.members) {
        const int r = rankOf(levelOf(*m, *snapshot));
        // Strictly greater, so the earlier member wins a tie: ranks 1, 3 and 3 pick the second.
        if (r > bestRank) {
            best = m;
            bestRank = r;
        }
    }
    return best;
}

} // namespace vo::overview
