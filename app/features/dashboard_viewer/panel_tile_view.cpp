#include "app/features/dashboard_viewer/panel_tile_view.h"

#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/query_pins.h"
#include "app/features/dashboard_viewer/dashboard_summary.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/field_report/report_capture.h"

namespace vo {

const reactive::Family<PanelTileView, PanelTileKey> panelTileViewProvider(
    "panelTileViewProvider", [](reactive::Ref &ref, PanelTileKey key) -> PanelTileView {
        const Panel panel = interpolatedPanel(ref, key.dashboard, key.panel);
        PanelTileView v;
        v.title = panel.title;
        // A row header shows its own counts only.
        if (panel.type == QLatin1String("row")) {
            const qint64 id = panel.id;
            v.body = PanelTileBody::row;
            v.counts =
                ref.watch(sectionCountsProvider(key.dashboard).select([id](const SectionCountsIndex &i) {
                    return i.of(id);
                }));
            v.panel = panel;
            return v;
        }
        const SolvaneGrafanaTheme theme = ref.watch(grafanaThemeProvider);
        if (panel.type == QLatin1String("text")) {
            v.body = PanelTileBody::text;
            v.theme = theme;
            v.range = ref.read(timeRangeProvider);
            v.panel = panel;
            return v;
        }
        const PanelKey dataKey{key.dashboard.siteId, key.dashboard.uid, panel.id};
        PanelDataView data = ref.watch(panelDataProvider(dataKey).select(panelDataViewOf));
        const bool suppressed = ref.watch(reportingSuppressedProvider);
        const bool pending =
            data.timeoutMessage &&
            ref.read(queryPinsProvider)->pendingForPanel(dataKey.siteId, dataKey.uid, panel.id);
        v.body = panelTileBodyFor(panel.type, data, pending);
        switch (v.body) {
        case PanelTileBody::error:
            v.timeoutMessage = std::move(data.timeoutMessage);
            v.reportable = !suppressed;
            break;
        case PanelTileBody::panel:
            v.theme = theme;
            v.range = ref.read(timeRangeProvider);
            v.panel = panel;
            v.value = std::move(data.value);
            v.stale = data.stale || ref.watch(panelDataStaleProvider(dataKey));
            if (!v.stale)
                v.value->fetchedAt = QDateTime();
            break;
        case PanelTileBody::loading:
        case PanelTileBody::row:
        case PanelTileBody::text:
            break;
        }
        return v;
    });

} // namespace vo
