#pragma once

// What each kind of slot tile shows, derived in one provider per tile from
// the snapshot, the panel data, the theme and the reporting gate: the tile
// listens to that provider alone, so that a snapshot change for another
// panel, or a push of the same values, rebuilds no tile.

#include "app/data/grafana/panel_data.h"
#include "app/features/overview/overview_composition.h"
#include "app/features/overview/panel_reading.h"
#include "app/rendering/grafana_theme.h"

#include "lib/reactive/providers.h"

#include <QColor>
#include <QDateTime>

#include <optional>
#include <vector>

namespace vo::overview {

// A slot of the overview dashboard as a tile was given it.
struct SlotViewKey {
    CcSlotPtr slot;
    QString siteSlug;
    QString dashboardUid;
    bool operator==(const SlotViewKey &) const = default;
};
inline size_t qHash(const SlotViewKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.slot.get(), k.siteSlug, k.dashboardUid);
}

// One panel's reading as a status tile or a composite's member shows it.
struct SlotReadingView {
    QString label; // the interpolated title
    bool hasReading = false;
    QString text;                // the reading's display text
    std::optional<QColor> color; // the reading's colour; none: the primary text colour
    bool isStatus = false;       // a composite's status member, with a reading
    bool stale = false;
    std::optional<QDateTime> staleAt; // with stale: the fetch time of the data
    bool operator==(const SlotReadingView &) const = default;
};

struct CompositeSlotView {
    QString name;
    std::optional<SlotReadingView> headline;
    std::vector<SlotReadingView> supporting; // in member order, the headline's panel left out
    HealthLevel health = HealthLevel::unknown;
    bool operator==(const CompositeSlotView &) const = default;
};

struct ChartSlotView {
    Panel panel; // interpolated
    // The frames and whether they are stale (from the local cache, or kept
    // after a failed read), with their fetch time only then (the frame shows
    // it on stale data only).
    std::optional<PanelFrames> value;
    bool stale = false;
    std::optional<SolvaneGrafanaTheme> theme; // with a value
    bool hasError = false;                    // without a value: the error form
    std::optional<QString> errorMessage;      // the error form's
    bool reportable = false;                  // the error form's report action
    bool operator==(const ChartSlotView &) const = default;
};

// A status tile's reading is stale while the slot's data no longer arrives
// (from the local cache, kept after a failed read, or read before the backend
// began failing), with a reading or without; a member's only with one.
extern const reactive::Family<SlotReadingView, SlotViewKey> statusSlotViewProvider;
extern const reactive::Family<CompositeSlotView, SlotViewKey> compositeSlotViewProvider;
extern const reactive::Family<ChartSlotView, SlotViewKey> chartSlotViewProvider;

} // namespace vo::overview
