// The stand-in's overview grades each watched reading on one panel, the one
// its alert rules are raised on, and grades it there as the rule rates it: a
// breach that an alert rule watches is then never also counted as one that no
// rule watches, and an alarm reads with one severity on every screen.

#include "app/data/grafana/time_range.h"
#include "app/features/overview/panel_reading.h"
#include "app/rendering/readings/reading_state.h"
#include "sim/alerts/alert_book.h"
#include "sim/grafana/demo_dashboards.h"
#include "tests/support/demo_plant.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace vo;
using overview::HealthLevel;

// A panel grades when one of its threshold steps names a warning or an alarm colour.
bool grades(const Panel &panel)
{
    if (!panel.fieldConfig || !panel.fieldConfig->defaults.thresholds)
        return false;
    const auto &steps = panel.fieldConfig->defaults.thresholds->steps;
    return std::any_of(steps.begin(), steps.end(), [](const ThresholdStep &s) {
        const HealthLevel level = overview::healthLevelForColor(s.color);
        return level == HealthLevel::warning || level == HealthLevel::alarm;
    });
}

struct DemoOverview {
    Dashboard dashboard;
    std::vector<Panel> panels;

    explicit DemoOverview(const sim::Site &site)
        : dashboard(
              Dashboard::fromJson(boost::json::value(*sim::dashboardJson(site, sim::overviewUid(site))))),
          panels(renderablePanels(dashboard))
    {}
    const Panel *byId(int id) const
    {
        const auto it =
            std::find_if(panels.begin(), panels.end(), [&](const Panel &p) { return p.id == id; });
        return it == panels.end() ? nullptr : &*it;
    }
};

TEST(DemoAlarmGrades, EveryOverviewPanelThatGradesAWatchedReadingIsTheOneItsRulesAreRaisedOn)
{
    test::DemoPlant demo;
    demo.at = 1'790'000'040'000;
    const sim::AlertBook book(
        demo.plant, [&] { return QDateTime::fromMSecsSinceEpoch(demo.at, Qt::UTC); }, demo.plant.seed());
    int watched = 0;
    for (const sim::Site &site : demo.plant.sites()) {
        const DemoOverview overview(site);
        const sim::AlertBook::SiteBook *rules = book.site(site.slug);
        ASSERT_TRUE(rules);
        for (const Panel &panel : overview.panels) {
            if (!grades(panel))
                continue;
            // The reading a panel grades is its first value field (a trend's first series).
            const auto frames = demo.panelFrames(site, overview.dashboard, panel);
            const Field *field = valueField(frames);
            if (!field)
                continue;
            for (const sim::AlertRule &rule : rules->rules) {
                const sim::Signal *signal = site.signal(rule.tag);
                if (!signal || signal->label != field->name)
                    continue;
                EXPECT_EQ(panel.id, rule.panelId)
                    << site.slug.toStdString() << ": \"" << panel.title.toStdString() << "\" grades "
                    << signal->label.toStdString() << ", which \"" << rule.title.toStdString()
                    << "\" watches on another panel";
                ++watched;
            }
        }
    }
    EXPECT_GT(watched, 0);
}

TEST(DemoAlarmGrades, EachRulesPanelGradesTheRulesBandAtTheRulesSeverity)
{
    test::DemoPlant demo;
    const sim::AlertBook book(
        demo.plant, [] { return QDateTime::fromMSecsSinceEpoch(1'790'000'040'000, Qt::UTC); },
        demo.plant.seed());
    int graded = 0;
    for (const sim::Site &site : demo.plant.sites()) {
        const DemoOverview overview(site);
        for (const sim::AlertRule &rule : book.site(site.slug)->rules) {
            const Panel *panel = overview.byId(rule.panelId);
            ASSERT_TRUE(panel) << rule.title.toStdString();
            const sim::Signal *signal = site.signal(rule.tag);
            ASSERT_TRUE(signal);
            const HealthLevel expected =
                rule.severity == sim::AlertSeverity::critical ? HealthLevel::alarm : HealthLevel::warning;
            // The band's foot, middle and top (an open band: a little past its foot).
            const double top =
                rule.below ? *rule.below - 1e-6 : rule.threshold + 0.05 * (signal->max - signal->min);
            for (const double v : {rule.threshold, (rule.threshold + top) / 2, top}) {
                const HealthLevel shown = overview::readingHealth(panel->fieldConfig->defaults.thresholds, v);
                // A panel coloured by hex texts grades nothing: its alert stands on its own.
                if (shown == HealthLevel::unknown)
                    continue;
                EXPECT_EQ(int(shown), int(expected))
                    << site.slug.toStdString() << ": \"" << rule.title.toStdString() << "\" at " << v
                    << " on \"" << panel->title.toStdString() << "\"";
                ++graded;
            }
        }
    }
    EXPECT_GT(graded, 0);
}

} // namespace
