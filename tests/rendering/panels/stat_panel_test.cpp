// Stat panels: the card's reading of the panel, the red-step test, and the
// presentation chosen by the widgets above.

#include "app/design_system/components/instruments/stat_card.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/stat_panel.h"
#include "app/rendering/readings/instrument_cell.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

using namespace vo;

// Panels are built from JSON text and turned into card content with fixed frames, so most checks
// on the red flag, label, sparkline and colours need no widget. One test builds the real panel
// widget and moves it under an instrument scope to see its body swapped, which is why it sets up
// the UI context and application theme first. The last test skips the panel and feeds samples
// straight to the sparkline painter, then compares the thinned line with extremes worked out again
// from the samples.
Panel statPanel(const std::string &fieldConfig, const std::string &options)
{
    const std::string text = R"({"type": "stat", "id": 4, "title": "Site power", )"
                             R"("gridPos": {"h": 4, "w": 6, "x": 0, "y": 0}, "fieldConfig": )" +
                             fieldConfig + R"(, "options": )" + options + "}";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

// Gives each value a time of its own, 1000 ms apart from 1000 on, so both columns have equal
// length. The name "power" matters: the label check expects it.
DataFrame numbers(std::vector<double> values)
{
    DataFrame f;
    std::vector<qint64> t;
    for (std::size_t i = 0; i < values.size(); ++i)
        t.push_back(qint64(1000 * (i + 1)));
    f.fields.push_back(Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(t), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("power"), FieldType::number,
                             Column::fromDoubles(std::move(values)), std::nullopt});
    return f;
}

// The extra text is pasted in raw before the "color" key, so it must end with its own comma, as
// the noValue call does. The 0 to 800 range is what percentage thresholds are measured against.
std::string config(const char *mode, const char *colorMode, const char *extra = "")
{
    return std::string(R"({"defaults": {"min": 0, "max": 800, )") + extra + R"("color": {"mode": ")" +
           colorMode + R"("}, "thresholds": {"mode": ")" + mode +
           R"(", "steps": [{"color": "green", "value": null}, {"color": "red", "value": 90}]}}, "overrides": []})";
}

TEST(StatPanel, RedStepBreachesByTheValueOrItsPercentage)
{
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const VorantisColors palette = VorantisColors::dark();
    struct Case {
        std::string fieldConfig;
        double value;
        bool red;
    };
    // A step counts as red by its exact colour name and the value reaching it: "dark-red" does not
    // count, and colour mode "fixed" keeps 95 from being red although it passes 90. A step with a
    // null value has no lower bound, so even -5 lies in it.
    const Case cases[] = {
        {config("absolute", "thresholds"), 95, true},
        {config("absolute", "thresholds"), 50, false},
        {config("absolute", "fixed"), 95, false},
        // 95 kW is 12 % of 0–800 kW: not in the red step at 90 %.
        {config("percentage", "thresholds"), 95, false},
        // 760 kW is 95 %.
        {config("percentage", "thresholds"), 760, true},
        {R"({"defaults": {"thresholds": {"mode": "absolute", "steps": [{"color": "red", "value": null}]}},
             "overrides": []})",
         -5, true},
        {R"({"defaults": {"thresholds": {"mode": "absolute", "steps": [{"color": "dark-red", "value": null}]}},
             "overrides": []})",
         5, false},
    };
    for (const Case &c : cases) {
        // The tested value comes last, after a 1. With the steps at 90 that 1 lies in green, so a
        // red result shows the card reads the last sample.
        const StatCard::Content card =
            statCardContentFor({numbers({1, c.value})}, statPanel(c.fieldConfig, "{}"), theme, palette);
        EXPECT_EQ(card.isRed, c.red) << c.fieldConfig << " " << c.value;
    }
}

TEST(StatPanel, OptionsShapeTheCard)
{
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const VorantisColors palette = VorantisColors::dark();
    struct Case {
        const char *options;
        std::vector<double> values;
        bool label;
        bool sparkline;
        StatColorMode colorMode;
    };
    // Unusable options fall back to defaults: a numeric textMode still shows the label, and
    // "Background" with a capital reads as the value colour mode. An area graph over a single
    // sample gives no sparkline, while two samples do.
    const Case cases[] = {
        {"{}", {1, 2}, true, false, StatColorMode::value},
        {R"({"textMode": "value", "graphMode": "area"})", {1, 2}, false, true, StatColorMode::value},
        {R"({"textMode": "none", "graphMode": "area"})", {2}, false, false, StatColorMode::value},
        {R"({"textMode": 3, "colorMode": "background"})", {2}, true, false, StatColorMode::background},
        {R"({"textMode": "name", "colorMode": "Background"})", {2}, true, false, StatColorMode::value},
    };
    for (const Case &c : cases) {
        const StatCard::Content card = statCardContentFor(
            {numbers(c.values)}, statPanel(config("absolute", "thresholds"), c.options), theme, palette);
        EXPECT_EQ(card.label.has_value(), c.label) << c.options;
        if (card.label) {
            EXPECT_EQ(*card.label, QStringLiteral("power"));
        }
        EXPECT_EQ(card.series.has_value(), c.sparkline) << c.options;
        EXPECT_EQ(card.colorMode, c.colorMode) << c.options;
    }
    // Without a frame there is no value to test against the steps, so the card takes the
    // configured text and the secondary text colour and is not red.
    const StatCard::Content empty = statCardContentFor(
        {}, statPanel(config("absolute", "thresholds", R"("noValue": "n/a", )"), "{}"), theme, palette);
    EXPECT_EQ(empty.valueText, QStringLiteral("n/a"));
    EXPECT_EQ(empty.color, palette.textSecondary);
    EXPECT_FALSE(empty.isRed);
}

TEST(StatPanel, InstrumentPresentationAboveGivesAnInstrument)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC), std::nullopt};
    const Panel panel = statPanel(config("absolute", "thresholds"), "{}");
    std::unique_ptr<QWidget> w(buildPanel({numbers({1, 95})}, panel, theme, range));
    auto *stat = dynamic_cast<StatPanel *>(w.get());
    ASSERT_TRUE(stat);
    ASSERT_TRUE(stat->cardContent());
    EXPECT_TRUE(stat->cardContent()->isRed);
    EXPECT_TRUE(dynamic_cast<PanelChrome *>(stat->body()));

    QWidget grid;
    InstrumentPresentationScope::provide(&grid, {InstrumentDensity::compact, false});
    // Reparenting alone must make the panel look up its new scope: no events are processed before
    // the next checks.
    w->setParent(&grid);
    EXPECT_FALSE(stat->cardContent());
    EXPECT_TRUE(dynamic_cast<InstrumentCell *>(stat->body()));
    // The grid is now the Qt parent and deletes the panel. Being declared after w, it is destroyed
    // first, so a pointer still held by w would be deleted twice. An ASSERT between setParent and
    // here could return early and skip this.
    w.release();
}

} // namespace

namespace {

// A stat's sparkline of an hour of one-second samples in a card a few hundred
// pixels wide: every pixel column keeps its lowest and highest point, in order,
// and the line holds at most four points a column.
TEST(StatPanel, LongSparklineKeepsEachColumnsExtremes)
{
    std::vector<double> values;
    // About 18 samples share each pixel column. The jumps up at multiples of 7 and down at
    // multiples of 11 put extremes between ordinary neighbours, where plain skipping of samples
    // would lose them.
    for (int i = 0; i < 3600; ++i)
        values.push_back(50 + 20 * std::sin(i / 40.0) + (i % 7 == 0 ? 15 : 0) - (i % 11 == 0 ? 12 : 0));
    const QSizeF box(200, 40);
    const auto full = vo::StatSparklinePainter{values, {}, {}};
    const auto runs = full.runs(box);
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<QPointF> &line = runs[0];
    // There are 201 columns, not 200, because the last sample sits exactly at x = 200 and floors
    // to a column of its own.
    EXPECT_LE(line.size(), 4 * 201u);
    EXPECT_EQ(line.front().x(), 0);
    EXPECT_DOUBLE_EQ(line.back().x(), 200);
    for (std::size_t i = 1; i < line.size(); ++i)
        EXPECT_LE(line[i - 1].x(), line[i].x());
    // The extremes of each column against the samples themselves.
    std::map<int, std::pair<double, double>> want, got;
    const double lo = *std::min_element(values.begin(), values.end());
    const double hi = *std::max_element(values.begin(), values.end());
    for (std::size_t j = 0; j < values.size(); ++j) {
        const double x = double(j) * box.width() / double(values.size() - 1);
        // Mirrors the painter's scaling with 1.5 px kept free at top and bottom: in a 40 px box
        // the lowest sample lands at 38.5 and the highest at 1.5.
        const double y = box.height() - 1.5 - (values[j] - lo) / (hi - lo) * (box.height() - 3);
        auto [it, fresh] = want.try_emplace(int(std::floor(x)), y, y);
        it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
    }
    for (const QPointF &p : line) {
        auto [it, fresh] = got.try_emplace(int(std::floor(p.x())), p.y(), p.y());
        it->second = {std::min(it->second.first, p.y()), std::max(it->second.second, p.y())};
    }
    ASSERT_EQ(got.size(), want.size());
    for (const auto &[column, range] : want) {
        // Reading a column that the line lacks would insert a pair of zeros, which fails here too,
        // since the expected y values lie between 1.5 and 38.5.
        EXPECT_NEAR(got[column].first, range.first, 1e-9) << column;
        EXPECT_NEAR(got[column].second, range.second, 1e-9) << column;
    }
}

} // namespace
