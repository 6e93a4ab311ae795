// Gauge panels: the dial's reading of the panel, its colours and bands, the
// size that fits the room, and the presentation chosen by the widgets above.

#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/gauge_panel.h"
#include "app/rendering/readings/instrument_cell.h"
#include "tests/support/snapshot.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace vo;

// `fieldConfig` is spliced in as raw JSON, not as a quoted string, so it must be valid JSON by
// itself; passing "null" gives a panel whose configuration is a JSON null.
Panel gaugePanel(const std::string &fieldConfig)
{
    const std::string text = R"({"type": "gauge", "id": 5, "title": "Boiler 1", )"
                             R"("gridPos": {"h": 6, "w": 8, "x": 0, "y": 0}, "fieldConfig": )" +
                             fieldConfig + R"(, "options": {}})";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

DataFrame frameOf(Column values, FieldType type = FieldType::number)
{
    DataFrame f;
    // The row count is read here, before `values` is moved into its field below. Each row gets the
    // same time, 1000 ms, so only the order of the rows tells them apart.
    std::vector<qint64> t(values.size(), 1000);
    f.fields.push_back(Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(t), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("temp"), type, std::move(values), std::nullopt});
    return f;
}

// The step with a null value is the base, which reaches down to the minimum. The one at 120 lies
// above the maximum of 100 that several cases use, so it exercises clipping.
const char *kSteps = R"({"defaults": {"unit": "celsius", "decimals": 1, "min": %MIN%, "max": %MAX%,
    "color": {"mode": "thresholds"}, "thresholds": {"mode": "absolute", "steps": [
    {"color": "green", "value": null}, {"color": "orange", "value": 70}, {"color": "red", "value": 90},
    {"color": "purple", "value": 120}]}}, "overrides": []})";

std::string steps(const char *min, const char *max)
{
    // Works on a copy so the template stays intact. The 5 is the length of each placeholder, and
    // the bounds go in as bare JSON numbers.
    std::string s = kSteps;
    s.replace(s.find("%MIN%"), 5, min);
    s.replace(s.find("%MAX%"), 5, max);
    return s;
}

TEST(GaugePanel, ReadsThePanelDefaultsOnly)
{
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const VorantisColors palette = VorantisColors::dark();

    // Of the two rows, 60 and 75, the later one is expected as the reading. The steps clipped to 0
    // to 100 give the bands 0 to 70, 70 to 90 and 90 to 100, and the step at 120 drops out.
    const SolvaneGaugeProps g = gaugePropsFor({frameOf(Column::fromDoubles({60, 75}))},
                                              gaugePanel(steps("0", "100")), theme, palette, false);
    EXPECT_EQ(g.value, 75);
    EXPECT_EQ(g.valueText, QStringLiteral("75.0"));
    EXPECT_EQ(g.unit.trimmed(), QStringLiteral("°C"));
    // Asserted rather than expected, because the lines below index three bands.
    ASSERT_EQ(g.bands.size(), 3u);
    EXPECT_EQ(g.bands[0].from, 0);
    EXPECT_EQ(g.bands[0].to, 70);
    EXPECT_EQ(g.bands[1].to, 90);
    EXPECT_EQ(g.bands[2].to, 100);
    EXPECT_EQ(g.state, GaugeState::normal);
    // The dial takes the value's threshold colour (orange at 75).
    EXPECT_EQ(g.palette, GaugePalette::custom);
    EXPECT_EQ(g.color, gaugeColorOf(theme.getColorByName(QStringLiteral("orange"))));

    // Without field configuration: no data on [0, 100], whatever the frames hold.
    const SolvaneGaugeProps none =
        gaugePropsFor({frameOf(Column::fromDoubles({60}))}, gaugePanel("null"), theme, palette, false);
    // NaN stands for no reading and never compares equal, not even to itself, so it needs `isnan`.
    EXPECT_TRUE(std::isnan(none.value));
    EXPECT_EQ(none.max, 100);
    EXPECT_TRUE(none.bands.empty());

    // The first non-time field counts even when it holds only texts.
    const SolvaneGaugeProps words = gaugePropsFor({frameOf(Column::fromStrings({"on"}), FieldType::string)},
                                                  gaugePanel(steps("0", "100")), theme, palette, true);
    EXPECT_TRUE(std::isnan(words.value));
    // The last argument is true in this call, and the state becomes stale where the same flag as
    // false gave normal above.
    EXPECT_EQ(words.state, GaugeState::stale);

    // A reversed or empty range shows no bands and puts the dial at min.
    for (const auto &[min, max] : {std::pair{"100", "0"}, std::pair{"50", "50"}}) {
        const SolvaneGaugeProps bad = gaugePropsFor({frameOf(Column::fromDoubles({75}))},
                                                    gaugePanel(steps(min, max)), theme, palette, false);
        EXPECT_TRUE(bad.bands.empty()) << min << " " << max;
        // With 100 to 0 the value 75 has to land on 100, and with 50 to 50 on 50. Clamping against
        // a reversed pair must therefore be decided by the minimum.
        EXPECT_EQ(gaugeClamp(bad.value, bad.min, bad.max), bad.min) << min << " " << max;
    }
}

TEST(GaugePanel, ColoursGoThroughTheOneParser)
{
    struct Case {
        const char *text;
        QRgb rgba;
    };
    // Surrounding blanks are ignored. Text the parser does not take, such as the `hsl()` form or a
    // bare colour name, yields one shared opaque fallback; names have to go through the theme's
    // `getColorByName` first, as the test above does.
    const Case cases[] = {
        {"#f00", 0xFFFF0000},
        {" #00ff00 ", 0xFF00FF00},
        {"rgb(256, 0, 0)", 0xFFFF0000}, // clamped, never wrapped round to 0
        {"hsl(0, 100%, 50%)", 0xFF8E8E93},
        {"", 0xFF8E8E93},
        {"red", 0xFF8E8E93},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gaugeColorOf(QString::fromUtf8(c.text)).rgba(), c.rgba) << c.text;
}

TEST(GaugePanel, SizeFitsTheRoom)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double w, h, scale, minInline;
        GaugeFit fit;
    };
    // With a width of 300, falling height takes the dial from m to micro, and at 20 the last
    // number of the fit drops to 1. A width of 90 lowers the middle number to 5 instead. Unbounded
    // room gives the same finite fit as 500 by 400, so infinity must not leak into the result.
    const Case cases[] = {
        {300, 140, 1, 80, {SolvaneGaugeSize::m, 12, 12}},
        {300, 60, 1, 80, {SolvaneGaugeSize::micro, 12, 12}},
        {300, 20, 1, 80, {SolvaneGaugeSize::micro, 12, 1}},
        {90, 300, 1, 80, {SolvaneGaugeSize::s, 5, 12}},
        {inf, inf, 1, 80, {SolvaneGaugeSize::l, 12, 12}},
        {500, 400, 1, 80, {SolvaneGaugeSize::l, 12, 12}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gaugeFitFor(c.w, c.h, c.scale, c.minInline), c.fit) << c.w << "x" << c.h;
}

TEST(GaugePanel, RouterBuildsTheDialOrTheInstrument)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC), std::nullopt};
    // Built with no parent and no presentation scope above it, so the pointer owns the panel and
    // the plain dial is expected.
    std::unique_ptr<QWidget> w(
        buildPanel({frameOf(Column::fromDoubles({93}))}, gaugePanel(steps("0", "120")), theme, range));
    auto *gauge = dynamic_cast<GaugePanel *>(w.get());
    ASSERT_TRUE(gauge);
    EXPECT_TRUE(dynamic_cast<PanelChrome *>(gauge->body()));
    w->resize(300, 220);
    w->show();
    test::snapshot(w.get(), QStringLiteral("gauge-panel-dial"));

    QWidget grid;
    InstrumentPresentationScope::provide(&grid, {InstrumentDensity::compact, false});
    // Reparenting alone must swap the body: the grid is never shown, yet the next check already
    // expects the instrument.
    w->setParent(&grid);
    EXPECT_TRUE(dynamic_cast<InstrumentCell *>(gauge->body()));
    // The grid is now the parent and deletes the panel when it goes out of scope, which happens
    // before `w` is destroyed. Keeping ownership here would delete the panel twice.
    w.release();
}

} // namespace
