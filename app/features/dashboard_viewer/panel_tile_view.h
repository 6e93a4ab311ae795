#pragma once

// What a dashboard panel tile shows, derived in one provider per tile from
// everything the tile depends on: the tile listens to that provider alone,
// so it rebuilds at most once a turn, and only when something it shows
// changes (a live push of the same values, a variable its title does not
// use or a theme change under a loading frame rebuild nothing).

#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panels/row_panel.h"

#include "lib/reactive/providers.h"

#include <optional>

namespace vo {

// The panel of a tile on its dashboard, as the tile was given it.
struct PanelTileKey {
    DashboardKey dashboard;
    Panel panel;
    bool operator==(const PanelTileKey &) const = default;
};
inline size_t qHash(const PanelTileKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.dashboard.siteId, k.dashboard.uid, k.panel.id);
}

// A field that the body does not show keeps its default, so that its changes
// rebuild nothing.
struct PanelTileView {
    PanelTileBody body = PanelTileBody::loading;
    QString title;              // every body: the interpolated title
    std::optional<Panel> panel; // row, text, panel: the interpolated panel they draw
    SectionCounts counts;       // row
    std::optional<SolvaneGrafanaTheme> theme; // text, panel
    std::optional<TimeRange> range;           // text, panel: as of the view's build (read, not watched)
    std::optional<QString> timeoutMessage;    // error
    bool reportable = false;                  // error: "Report this" is offered
    // panel: the frames, and whether they are stale (from the local cache,
    // or kept after a failed read), with their fetch time only then (the
    // tile shows it on stale data only)
    std::optional<TilePanelFrames> value;
    bool stale = false;
    bool operator==(const PanelTileView &) const = default;
};

extern const reactive::Family<PanelTileView, PanelTileKey> panelTileViewProvider;

} // namespace vo
