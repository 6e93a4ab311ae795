// The stand-in's firing alerts quote, in their summary, the reading of their
// instrument as the overview panel they point at shows it at the same moment,
// and their limit as that panel formats it: the standing alerts that are held
// whatever the readings say included.

#include "app/data/grafana/time_range.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/value_formats.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/readings/instrument_mapping.h"
#include "app/rendering/readings/reading_state.h"
#include "sim/alerts/alert_book.h"
#include "sim/grafana/demo_dashboards.h"
#include "tests/support/demo_plant.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace vo;

TEST(DemoAlertSummaries, QuoteTheReadingAndLimitTheirPanelShows)
{
    test::DemoPlant demo;
    demo.at = 1'790'000'040'000; // a whole minute, when the rules are evaluated
    const sim::AlertBook book(
        demo.plant, [&] { return QDateTime::fromMSecsSinceEpoch(demo.at, Qt::UTC); }, demo.plant.seed());
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    int checked = 0;
    for (const sim::Site &site : demo.plant.sites()) {
        const Dashboard overview =
            Dashboard::fromJson(boost::json::value(*sim::dashboardJson(site, sim::overviewUid(site))));
        const std::vector<Panel> panels = renderablePanels(overview);
        for (const sim::AlertBook::FiringAlert &alert : book.firing(site.slug)) {
            const auto panel = std::find_if(panels.begin(), panels.end(),
                                            [&](const Panel &p) { return p.id == alert.rule->panelId; });
            ASSERT_NE(panel, panels.end()) << alert.rule->title.toStdString();
            if (panel->type != QLatin1String("stat") && panel->type != QLatin1String("gauge"))
                continue; // the equipment table: no single reading to compare with
            const auto frames = demo.panelFrames(site, overview, *panel);
            const ReadingState shown = resolveReading(theme.colors(), frames, false, *panel, theme);
            const auto pipeline = ReadingPipeline::of(frames, *panel, theme);
            const QString limit =
                formattedValueToString((*pipeline.processor)(boost::json::value(alert.rule->threshold)));
            const sim::Signal *signal = site.signal(alert.rule->tag);
            ASSERT_TRUE(signal);
            if (signal->kind == sim::Signal::Kind::valve) {
                // A state has no figure or limit to quote: the panel shows the fault by name.
                EXPECT_EQ(alert.annotations.value(QStringLiteral("summary")),
                          QStringLiteral("%1 reports a fault").arg(signal->label));
                EXPECT_EQ(shown.displayText, QStringLiteral("Fault"));
                continue;
            }
            EXPECT_EQ(alert.annotations.value(QStringLiteral("summary")),
                      QStringLiteral("%1 at %2 (limit %3)").arg(signal->label, shown.displayText, limit))
                << site.slug.toStdString() << ": " << alert.rule->title.toStdString();
            ++checked;
        }
    }
    // Tank 2, boiler 1 (two rules) and pump 3 stand on every site.
    EXPECT_GE(checked, 4 * int(demo.plant.sites().size()));
}

} // namespace
