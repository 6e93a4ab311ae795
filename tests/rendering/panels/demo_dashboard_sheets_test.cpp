// Every panel of the stand-in's demo dashboards, built through the router from
// the frames the stand-in answers with, laid out on its grid, plain and in
// instrument presentation, in each appearance. With VO_SNAPSHOT_DIR set, each
// dashboard is written as one sheet per appearance and presentation.

#include "app/data/grafana/time_range.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "sim/grafana/demo_dashboards.h"
#include "tests/support/demo_plant.h"
#include "tests/support/snapshot.h"

#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace vo;

// The sheet, the panel positions and the panel widths all use this one factor, so changing it
// scales a sheet evenly across its width.
constexpr int kColumn = 50; // 24 grid columns on a 1200-px sheet
// A panel six rows high takes 6 * 30 = 180 pixels, before the gap around it is cut off.
constexpr int kRow = 30;

TEST(DemoDashboardSheets, EveryPanelBuildsOnItsGrid)
{
    ScopedUiContext ui;
    test::DemoPlant demo;
    demo.at = 1'790'000'000'000;
    // The window is the hour that ends at the plant's own clock, so the range handed to the
    // renderers ends at the moment set for the plant.
    const TimeRange range{QDateTime::fromMSecsSinceEpoch(demo.at - 3'600'000, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(demo.at, Qt::UTC), std::nullopt};
    const AppearanceMode modes[] = {AppearanceMode::dark, AppearanceMode::light,
                                    AppearanceMode::highContrast};
    const char *modeNames[] = {"dark", "light", "high-contrast"};
    int built = 0;
    for (const sim::Site &site : demo.plant.sites())
        for (const auto &entry : sim::dashboardsOf(site)) {
            const auto json = sim::dashboardJson(site, entry.uid);
            ASSERT_TRUE(json);
            const Dashboard dashboard = Dashboard::fromJson(boost::json::value(*json));
            const std::vector<Panel> panels = renderablePanels(dashboard);
            // Kept in step with `panels` by index and filled once per dashboard, so all six sheets
            // of a dashboard draw the same data.
            std::vector<std::vector<DataFrame>> frames;
            qint64 rows = 0;
            for (const Panel &panel : panels) {
                frames.push_back(demo.panelFrames(site, dashboard, panel));
                // Finds the lowest bottom edge of the panels rather than adding heights, because
                // panels can stand side by side.
                rows = std::max(rows, panel.gridPos.y + panel.gridPos.h);
            }
            // `m` indexes both `modes` and `modeNames`, so the two arrays must keep the same order
            // and length.
            for (std::size_t m = 0; m < std::size(modes); ++m) {
                setApplicationTheme(vorantisTheme(modes[m]));
                const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(modes[m]);
                for (bool instrument : {false, true}) {
                    QWidget sheet;
                    sheet.setAutoFillBackground(true);
                    QPalette pal = sheet.palette();
                    pal.setColor(QPalette::Window, theme.colors().background);
                    sheet.setPalette(pal);
                    if (instrument)
                        InstrumentPresentationScope::provide(&sheet, {InstrumentDensity::compact, false});
                    // The row count is clamped while still 64 bits wide, then narrowed: no panels
                    // still give a sheet of 30 pixels, and 500 rows stop at 200, or 6000 pixels.
                    sheet.resize(24 * kColumn, int(std::clamp<qint64>(rows, 1, 200)) * kRow);
                    for (std::size_t i = 0; i < panels.size(); ++i) {
                        const Panel &panel = panels[i];
                        const std::string where = (entry.uid + QLatin1Char('/') + panel.title).toStdString();
                        QWidget *w = buildPanel(frames[i], panel, theme, range);
                        ASSERT_TRUE(w) << where;
                        // Every type of the demo dashboards has its own renderer.
                        EXPECT_FALSE(dynamic_cast<UnsupportedPanel *>(w))
                            << where << " " << panel.type.toStdString();
                        // The panel is built without a parent; from here the sheet owns it and
                        // deletes it at the end of this pass.
                        w->setParent(&sheet);
                        const GridPos &g = panel.gridPos;
                        // A panel at x 12, y 6, w 12, h 6 covers 600,180 at 600 by 180, and after
                        // the inset 602,182 at 596 by 176, which leaves four pixels between
                        // neighbours.
                        w->setGeometry(
                            QRect(int(g.x) * kColumn, int(g.y) * kRow, int(g.w) * kColumn, int(g.h) * kRow)
                                .adjusted(2, 2, -2, -2));
                        ++built;
                    }
                    sheet.show();
                    test::snapshot(&sheet, QStringLiteral("sheet-%1-%2-%3")
                                               .arg(entry.uid, QLatin1String(modeNames[m]),
                                                    instrument ? QStringLiteral("instrument")
                                                               : QStringLiteral("plain")));
                }
            }
        }
    // Without this the test would pass on an empty plant, since none of the loops would run.
    EXPECT_GT(built, 0);
}

} // namespace
