/*
 * Works out what a status, composite or chart tile shows and returns it as a plain value that can
 * be compared. The three providers share helpers that interpolate the panel, look its reading up
 * in the snapshot and find the fetch time of stale data. The chart provider leaves the snapshot
 * aside and takes its frames from the panel data itself.
 */
#include "app/features/overview/slot_tile_views.h"

#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/field_report/report_capture.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/rendering/readings/reading_state.h"

namespace vo::overview {

namespace {

// The fetch time of a panel's data that no longer arrives; none while it arrives.
std::optional<QDateTime> staleAtIn(reactive::Ref &ref, const SlotViewKey &key, qint64 panelId)
{
    const PanelKey k{key.siteSlug, key.dashboardUid, panelId};
    // The frames are watched only while the panel is stale, so the fetch time of fresh data causes
    // no recomputation here. Stale data without frames also yields none.
    if (!ref.watch(panelDataStaleProvider(k)))
        return std::nullopt;
    return ref.watch(panelDataProvider(k).select([](const reactive::AsyncValue<PanelFrames> &v) {
        const PanelFrames *f = v.valueOrNull();
        return f ? std::optional<QDateTime>(f->fetchedAt) : std::nullopt;
    }));
}

DashboardKey dashboardOf(const SlotViewKey &key)
{
    return DashboardKey{key.siteSlug, key.dashboardUid};
}

// The reading of `member`'s panel in the snapshot, labelled with its
// interpolated title; `member` is a composite's member or a status slot.
SlotReadingView readingViewOf(reactive::Ref &ref, const SlotViewKey &key, const CcSlot &member,
                              const OverviewSnapshot *snapshot)
{
    const Panel panel = interpolatedPanel(ref, dashboardOf(key), member.panel);
    SlotReadingView v;
    v.label = panel.title;
    // Without a snapshot, or without a reading for this panel, the view keeps its label and
    // hasReading stays false.
    if (const PanelReading *reading = snapshot ? snapshot->readingFor(panel.id) : nullptr) {
        v.hasReading = true;
        v.text = reading->displayText;
        v.color = parseDisplayColor(reading->color.value_or(QString()));
    }
    return v;
}

} // namespace

const reactive::Family<SlotReadingView, SlotViewKey> statusSlotViewProvider(
    "statusSlotViewProvider", [](reactive::Ref &ref, SlotViewKey key) -> SlotReadingView {
        const OverviewSnapshotPtr snapshot = ref.watch(overviewSnapshotProvider);
        SlotReadingView v = readingViewOf(ref, key, *key.slot, snapshot.get());
        v.staleAt = staleAtIn(ref, key, key.slot->panel.id);
        // Derived from the time, so a stale status view carries a fetch time in every case.
        v.stale = v.staleAt.has_value();
        return v;
    });

const reactive::Family<CompositeSlotView, SlotViewKey> compositeSlotViewProvider(
    "compositeSlotViewProvider", [](reactive::Ref &ref, SlotViewKey key) -> CompositeSlotView {
        // The cast is unchecked: the key's slot must be a CcCompositeSlot, so the caller has to
        // pick this provider by the slot's kind.
        const auto &slot = static_cast<const CcCompositeSlot &>(*key.slot);
        const OverviewSnapshotPtr snapshot = ref.watch(overviewSnapshotProvider);
        const auto memberView = [&](const CcSlot &member) {
            SlotReadingView r = readingViewOf(ref, key, member, snapshot.get());
            // Watched with a reading or without, so that every member's data is loaded.
            const std::optional<QDateTime> staleAt = staleAtIn(ref, key, member.panel.id);
            if (r.hasReading) {
                r.isStatus = member.kind() == CcSlotKind::status;
                r.stale = staleAt.has_value();
                r.staleAt = staleAt;
            }
            return r;
        };
        CompositeSlotView v;
        v.name = slot.displayName() != slot.panel.title
                     ? slot.displayName()
                     : interpolatedPanel(ref, dashboardOf(key), slot.panel).title;
        const CcSlotPtr headline = compositeHeadlineOf(slot, snapshot.get());
        if (headline)
            v.headline = memberView(*headline);
        for (const CcSlotPtr &m : slot.members) {
            // Compared by panel id rather than by pointer, so a second member on the headline's
            // panel is left out too. Without a headline every member is supporting.
            if (headline && m->panel.id == headline->panel.id)
                continue;
            v.supporting.push_back(memberView(*m));
        }
        v.health = compositeHealthOf(slot, snapshot.get());
        return v;
    });

const reactive::Family<ChartSlotView, SlotViewKey> chartSlotViewProvider(
    "chartSlotViewProvider", [](reactive::Ref &ref, SlotViewKey key) -> ChartSlotView {
        ChartSlotView v;
        v.panel = interpolatedPanel(ref, dashboardOf(key), key.slot->panel);
        const SolvaneGrafanaTheme theme = ref.watch(grafanaThemeProvider);
        PanelDataView data = ref.watch(
            panelDataProvider(PanelKey{key.siteSlug, key.dashboardUid, v.panel.id}).select(panelDataViewOf));
        const bool suppressed = ref.watch(reportingSuppressedProvider);
        // A value wins over an error, so frames kept after a failed read stay on show. With
        // neither, the view holds just the panel.
        if (data.value) {
            v.value = std::move(data.value);
            v.stale = data.stale || ref.watch(panelDataStaleProvider(
                                        PanelKey{key.siteSlug, key.dashboardUid, v.panel.id}));
            // A fetch time left on fresh frames would make two pushes of the same values compare
            // unequal.
            if (!v.stale)
                v.value->fetchedAt = QDateTime(); // shown on stale data only
            // Set only beside a value, so a theme change leaves the error form's view equal.
            v.theme = theme;
        } else if (data.hasError) {
            v.hasError = true;
            v.errorMessage = std::move(data.timeoutMessage);
            v.reportable = !suppressed;
        }
        return v;
    });

} // namespace vo::overview
