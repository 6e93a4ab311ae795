// Recorder pens from a time-series panel: ribbons, colours, units, thresholds,
// setpoint pairing, the legend, band shading, limit labels and the seed bucket.

#include "app/design_system/tokens/colors.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/instruments/recorder_series.h"
#include "app/rendering/instruments/recorder_shading.h"
#include "app/rendering/readings/reading_state.h"
#include "tests/support/non_finite.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace recorder_series_test {

using namespace vo;

// Both arguments are pasted unquoted into the panel text, so each must be valid JSON by itself;
// boost::json::parse throws otherwise. The defaults leave the mapping to the frames and their own
// field configs.
Panel panelOf(const std::string &fieldConfig = R"({"defaults": {}, "overrides": []})",
              const std::string &options = "{}")
{
    const std::string text = R"({"type": "timeseries", "id": 3, "title": "Boiler", )"
                             R"("gridPos": {"h": 8, "w": 12, "x": 0, "y": 0}, "fieldConfig": )" +
                             fieldConfig + R"(, "options": )" + options + "}";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

Field timeField(std::vector<qint64> t)
{
    return Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(std::move(t)), std::nullopt};
}

// A config given here belongs to the field itself, and the mapping combines it with the defaults
// and overrides of the panel.
Field numberField(const QString &name, std::vector<double> v, std::optional<FieldConfigDefaults> config = {})
{
    return Field{name, FieldType::number, Column::fromDoubles(std::move(v)), std::move(config)};
}

// The text has to hold a JSON object, because as_object is applied to the parsed value without
// looking at its kind first.
FieldConfigDefaults customConfig(const char *json)
{
    FieldConfigDefaults c;
    c.custom = boost::json::parse(json).as_object();
    return c;
}

// Holds the inputs that stay the same from test to test, so a case varies only its frames and
// panel. The ramp and the palette both come from the dark instance and have to stay in step, since
// tests compare pens with either.
struct Mapper {
    SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const VorantisColors &palette = VorantisColors::dark();
    std::vector<QColor> ramp = recorderPenRamp(VorantisColors::dark());
    // Tests look for this colour to tell that no threshold has coloured a reading.
    QColor fallback = QColor(0x123456);

    RecorderMapping map(const std::vector<DataFrame> &frames, const Panel &panel = panelOf()) const
    {
        return RecorderMapping::fromPanel(frames, fallback, panel, ramp, theme);
    }
    // Expected colours go through the theme instead of being written out, so they follow a change
    // of its named colours. The name has to resolve to a readable colour, since the result is
    // dereferenced unchecked.
    QColor named(const char *name) const
    {
        return *parseDisplayColor(theme.getColorByName(QString::fromLatin1(name)));
    }
};

TEST(RecorderMapping, RibbonFieldsJoinTheirPenAndNeverMakePens)
{
    DataFrame f;
    // The ribbon columns differ from the pen on purpose of the edge cases: "Flow min" has two rows
    // for three times, and "Flow max" ends in infinity. "Level min" has no Level pen to join and
    // must vanish rather than become a series.
    f.fields = {timeField({1000, 2000, 3000}), numberField("Flow", {5, kNaN, 7}),
                numberField("Flow min", {4, 4}), numberField("Flow max", {6, 6, kInf}),
                numberField("Level min", {1, 2, 3})};
    const RecorderMapping m = Mapper().map({f});
    ASSERT_EQ(m.series.size(), 1u);
    const RecorderSeries &flow = m.series[0];
    EXPECT_EQ(flow.name, "Flow");
    EXPECT_TRUE(flow.hasRibbon);
    ASSERT_EQ(flow.points.size(), 3u);
    EXPECT_EQ(flow.points[0].value, 5);
    EXPECT_EQ(flow.points[0].min, 4);
    EXPECT_EQ(flow.points[0].max, 6);
    EXPECT_FALSE(flow.points[1].hasValue()); // a gap
    // A gap in the value does not remove the ribbon of that row.
    EXPECT_EQ(flow.points[1].min, 4);
    EXPECT_FALSE(flow.points[2].hasMin()); // beyond the ribbon's rows
    EXPECT_FALSE(flow.points[2].hasMax()); // infinite
    // Extremes take the ribbon in; the last reading is the last value, not the last row.
    EXPECT_EQ(flow.dataMin, 4);
    // The highest finite ribbon value is 6, so 7 comes from the pen's own last reading; the
    // infinite maximum is left out of the extremes.
    EXPECT_EQ(flow.dataMax, 7);
    EXPECT_EQ(flow.last()->timeMs, 3000);
}

TEST(RecorderMapping, PensTakeTheRampAcrossFramesAndWrapAround)
{
    DataFrame a, b, c;
    a.fields = {timeField({1}), numberField("A", {1}), numberField("B", {1})};
    b.fields = {timeField({1}), numberField("C", {1}), numberField("D", {1})};
    c.fields = {timeField({1}), numberField("E", {1})};
    DataFrame noTime;
    noTime.fields = {numberField("X", {1})};
    const Mapper mp;
    // The frame without a time field lies between the others to show that it makes no pen and uses
    // up no colour: C still gets the third ramp entry.
    const RecorderMapping m = mp.map({a, noTime, b, c});
    ASSERT_EQ(m.series.size(), 5u);
    // The index runs over all frames together. With a ramp of four, the fifth pen, E, starts again
    // at the first colour.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(m.series[i].color, mp.ramp[i % 4]) << i;
    EXPECT_EQ(mp.ramp[0], VorantisColors::dark().signal);
}

TEST(RecorderMapping, AxisUnitsComeFromTheFirstPenWithASuffixOnEachSide)
{
    FieldConfigDefaults right = customConfig(R"({"axisPlacement": "right"})");
    right.unit = QStringLiteral("bar"); // no formatter of its own: the id becomes the suffix
    FieldConfigDefaults left;
    left.unit = QStringLiteral("celsius");
    DataFrame f;
    // P comes first but sits on the right axis, so the left unit has to be taken from T, the
    // second pen.
    f.fields = {timeField({1}), numberField("P", {1}, right), numberField("T", {1}, left)};
    const RecorderMapping m = Mapper().map({f});
    EXPECT_TRUE(m.series[0].rightAxis);
    EXPECT_FALSE(m.series[1].rightAxis);
    // The suffix keeps its leading space, so it can follow a number directly.
    EXPECT_EQ(m.leftUnit, QStringLiteral(" °C"));
    EXPECT_EQ(m.rightUnit, QStringLiteral(" bar"));

    // A pen without a unit leaves both sides empty.
    DataFrame plain;
    plain.fields = {timeField({1}), numberField("N", {1})};
    const RecorderMapping none = Mapper().map({plain});
    EXPECT_TRUE(none.leftUnit.isEmpty());
    EXPECT_TRUE(none.rightUnit.isEmpty());
}

TEST(RecorderMapping, TimesThatAreNoDateMakeNoPointAndFractionsTruncate)
{
    DataFrame f;
    // Of the eight rows, only 1500.9 and -1500.9 survive. NaN, the infinities and 8.7e15 in either
    // sign give no date; the last row holds 0, a valid time, but its flag marks it as missing.
    f.fields = {Field{QStringLiteral("time"), FieldType::time,
                      Column::fromDoubles({kNaN, kInf, -kInf, 8.7e15, -8.7e15, 1500.9, -1500.9, 0},
                                          {false, false, false, false, false, false, false, true}),
                      std::nullopt},
                numberField("V", {1, 2, 3, 4, 5, 6, 7, 8})};
    const RecorderMapping m = Mapper().map({f});
    ASSERT_EQ(m.series.size(), 1u);
    const RecorderSeries &pen = m.series[0];
    ASSERT_EQ(pen.points.size(), 2u);
    // Truncation goes towards zero, so -1500.9 becomes -1500 and not -1501.
    EXPECT_EQ(pen.points[0].timeMs, 1500);
    // Value 6 belongs to the sixth row: dropping a row drops its value too, and the later values
    // do not move up.
    EXPECT_EQ(pen.points[0].value, 6);
    EXPECT_EQ(pen.points[1].timeMs, -1500);
    EXPECT_EQ(pen.last()->value, 7);
    // The kept rows run backwards: the samples must not be taken as time-ordered.
    const RecorderPointSummary &summary = pen.points.summary();
    EXPECT_FALSE(summary.timeOrdered);
    EXPECT_EQ(summary.earliestMs, -1500);
    EXPECT_EQ(summary.latestMs, 1500);
    // The range covers the kept points only, 6 to 7, not the 1 to 8 of the whole column.
    EXPECT_EQ(summary.lo, 6);
    EXPECT_EQ(summary.hi, 7);
}

TEST(RecorderMapping, NamesAndShortLabels)
{
    struct Case {
        const char *custom;
        std::optional<QString> displayName;
        QString name, seriesShort;
    };
    // The short label falls back to the shown name, which is the display name if there is one and
    // the field name "Temp" otherwise.
    const Case cases[] = {
        {R"({})", std::nullopt, "Temp", "Temp"},
        {R"({})", QStringLiteral("Boiler temp"), "Boiler temp", "Boiler temp"},
        {R"({"seriesShort": "BT"})", QStringLiteral("Boiler temp"), "Boiler temp", "BT"},
        // Not text: ignored rather than shown as a number.
        {R"({"seriesShort": 12})", QStringLiteral("Boiler temp"), "Boiler temp", "Boiler temp"},
        {R"({"seriesShort": null})", std::nullopt, "Temp", "Temp"},
    };
    for (const Case &c : cases) {
        FieldConfigDefaults cfg = customConfig(c.custom);
        cfg.displayName = c.displayName;
        DataFrame f;
        f.fields = {timeField({1}), numberField("Temp", {1}, cfg)};
        const RecorderSeries pen = Mapper().map({f}).series.at(0);
        EXPECT_EQ(pen.name, c.name) << c.custom;
        EXPECT_EQ(pen.seriesShort, c.seriesShort) << c.custom;
    }
}

TEST(RecorderMapping, PercentageThresholdsScaleOverConfigElseData)
{
    // The argument is placed directly before "thresholds", so it has to be empty or end with a
    // comma to keep the JSON valid.
    const auto thresholdsOf = [](const char *minMax) {
        const std::string fc =
            std::string(R"({"defaults": {)") + minMax +
            R"("thresholds": {"mode": "percentage", "steps": [{"color": "green", "value": null},
                                  {"color": "orange", "value": 80}, {"color": "red", "value": 90}]}}, "overrides": []})";
        DataFrame f;
        f.fields = {timeField({1, 2}), numberField("V", {50, 150})};
        return Mapper().map({f}, panelOf(fc)).series.at(0).thresholds;
    };
    // Over 0 to 200, 80 % gives 0 + 0.8 × 200 = 160 and 90 % gives 180. The base step has no value
    // and stays that way instead of turning into a number.
    const auto withRange = thresholdsOf(R"("min": 0, "max": 200, )");
    ASSERT_EQ(withRange.size(), 3u);
    EXPECT_FALSE(withRange[0].value);
    EXPECT_DOUBLE_EQ(*withRange[1].value, 160);
    EXPECT_DOUBLE_EQ(*withRange[2].value, 180);
    // Without min and max the readings 50 and 150 set the scale, so the same steps move when the
    // data does: 90 % becomes 50 + 0.9 × 100 = 140.
    const auto overData = thresholdsOf("");
    EXPECT_DOUBLE_EQ(*overData[1].value, 130); // 50 + 0.8 × 100
    EXPECT_DOUBLE_EQ(*overData[2].value, 140);
}

TEST(RecorderMapping, LatestReadingTextAndColour)
{
    const Mapper mp;
    const std::string fc =
        R"({"defaults": {"unit": "celsius", "decimals": 1, "thresholds": {"mode": "absolute",
        "steps": [{"color": "green", "value": null}, {"color": "orange", "value": 80}, {"color": "red", "value": 90}]}},
        "overrides": []})";
    struct Case {
        std::vector<double> values;
        QString text;
        QColor color;
    };
    // Text and colour come from the last row that has a value: 85 followed by a gap still reads
    // 85.0 in orange. Only when there is no reading at all does the text become a dash.
    const Case cases[] = {
        {{10, 85}, QStringLiteral("85.0 °C"), mp.named("orange")},
        {{95}, QStringLiteral("95.0 °C"), mp.named("red")},
        // The base step's colour never colours a reading.
        {{50}, QStringLiteral("50.0 °C"), mp.fallback},
        {{85, kNaN}, QStringLiteral("85.0 °C"), mp.named("orange")},
        {{kNaN}, QStringLiteral("—"), mp.fallback},
    };
    for (const Case &c : cases) {
        std::vector<qint64> t(c.values.size());
        // Rows get distinct, rising times, so the last row is also the latest.
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = qint64(i) * 1000;
        DataFrame f;
        f.fields = {timeField(t), numberField("T", c.values)};
        const RecorderSeries pen = mp.map({f}, panelOf(fc)).series.at(0);
        EXPECT_EQ(pen.valueText, c.text);
        EXPECT_EQ(pen.valueColor, c.color) << c.text.toStdString();
    }
}

TEST(RecorderMapping, PanelDefaultsMergeUnderFieldConfigAndOverridesWin)
{
    const std::string fc = R"({"defaults": {"unit": "celsius", "decimals": 2,
        "custom": {"axisPlacement": "right", "seriesShort": "D"}},
        "overrides": [{"matcher": {"id": "byName", "options": "B"},
                       "properties": [{"id": "displayName", "value": "Bravo"}]}]})";
    // Sets only part of the custom entries, so the test can tell merging key by key from replacing
    // the whole object.
    FieldConfigDefaults own = customConfig(R"({"seriesShort": "A1"})");
    own.decimals = 0;
    DataFrame f;
    f.fields = {timeField({1}), numberField("A", {1}, own), numberField("B", {1})};
    const RecorderMapping m = Mapper().map({f}, panelOf(fc));
    ASSERT_EQ(m.series.size(), 2u);
    EXPECT_EQ(m.series[0].seriesShort, "A1");
    EXPECT_TRUE(m.series[0].rightAxis); // the default's custom entry stays
    // Zero is a value that was set, so it must win over the default of 2 and not pass for an
    // absent one.
    EXPECT_EQ(m.series[0].decimals, 0);
    EXPECT_EQ(m.series[0].unit, QStringLiteral("celsius"));
    // The override is matched by the field name B, although the pen then goes by its new display
    // name.
    EXPECT_EQ(m.series[1].name, "Bravo");
    EXPECT_EQ(m.series[1].decimals, 2);
    // The second argument overrules the pen's own 0 decimals: 21.456 is rounded to 21.5, with the
    // unit added.
    EXPECT_EQ(m.series[0].format(21.456, 1), QStringLiteral("21.5 °C"));
}

TEST(RecorderMapping, SetpointSamplesGoToThePenNearestTheSetpoint)
{
    struct Case {
        double a, b;
        std::size_t paired;
    };
    // The latest readings decide, against a setpoint of 50: 48 is 2 away and 70 is 20 away, so A
    // is paired. At 45 and 55 both are 5 away and the first pen wins.
    for (const Case c : {Case{48, 70, 0}, Case{70, 48, 1}, Case{45, 55, 0}}) {
        DataFrame f;
        // The first row is 0 for both pens and so favours neither; averaging the rows would pick B
        // in the first case, 35 against 24.
        f.fields = {timeField({1, 2}), numberField("A", {0, c.a}), numberField("B", {0, c.b}),
                    numberField("SP", {50, 50}, customConfig(R"({"setpoint": true})"))};
        const RecorderMapping m = Mapper().map({f});
        // The setpoint field still makes a pen of its own; pairing adds its samples to another pen
        // and does not remove it.
        ASSERT_EQ(m.series.size(), 3u);
        EXPECT_TRUE(m.series[2].isSetpoint);
        EXPECT_FALSE(m.series[2].setpointSamples);
        const RecorderSeries &paired = m.series[c.paired];
        ASSERT_TRUE(paired.setpointSamples) << c.a;
        EXPECT_TRUE(paired.setpointSamples->sameAs(m.series[2].points));
        // With the candidates at 0 and 1, this index is the pen that was not chosen, which must
        // stay without setpoint samples.
        EXPECT_FALSE(m.series[1 - c.paired].setpointSamples);
        // Compares addresses: the result points into the vector passed in, so that vector has to
        // outlive it.
        EXPECT_EQ(primaryRecorderPen(m.series), &paired);
    }
    // A fixed setpoint value is read from custom, and makes that pen primary.
    DataFrame g;
    g.fields = {timeField({1}), numberField("A", {1}),
                numberField("B", {1}, customConfig(R"({"setpoint": 72, "deadband": 1.5})"))};
    const RecorderMapping fixed = Mapper().map({g});
    // The same custom key has two meanings: true marks a pen as the setpoint, while a number gives
    // an ordinary pen a fixed target, which is why isSetpoint stays false here.
    EXPECT_EQ(fixed.series[1].setpoint, 72);
    EXPECT_EQ(fixed.series[1].deadband, 1.5);
    EXPECT_FALSE(fixed.series[1].isSetpoint);
    // B wins although A comes first, because it has a setpoint. An empty list has no primary pen
    // and gives null, so callers have to check.
    EXPECT_EQ(primaryRecorderPen(fixed.series), &fixed.series[1]);
    EXPECT_EQ(primaryRecorderPen({}), nullptr);
}

TEST(RecorderMapping, ThresholdColourTexts)
{
    const QColor fb(1, 2, 3);
    struct Case {
        const char *text;
        QColor expected;
    };
    // Spaces around the text and the case of hex digits do not matter. Other notations, a wrong
    // digit count and colour names all give the fallback; names have to be resolved through the
    // theme beforehand.
    const Case cases[] = {
        {"#1F9352", QColor(0x1F, 0x93, 0x52)},
        {"  #1f9352 ", QColor(0x1F, 0x93, 0x52)},
        {"rgb(10, 20, 30)", QColor(10, 20, 30)},
        {"hsl(120, 50%, 50%)", fb},
        {"", fb},
        {"#12345", fb},
        {"green", fb},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recorder_series::parseColor(QString::fromLatin1(c.text), fb), c.expected) << c.text;
}

TEST(RecorderLegend, VisibilityAndLastValue)
{
    DataFrame two;
    two.fields = {timeField({1}), numberField("A", {1}), numberField("B", {1})};
    DataFrame one;
    one.fields = {timeField({1}), numberField("A", {1})};
    const auto twoPens = Mapper().map({two}).series;
    const auto onePen = Mapper().map({one}).series;
    struct Case {
        const char *options;
        bool visibleWithTwo, showsLast;
    };
    // Visibility and the last value are read independently: a hidden legend can still ask for the
    // last value. A legend that is no object, or calcs that is no list, counts as not set.
    const Case cases[] = {
        {R"({})", true, false},
        {R"({"legend": 3})", true, false},
        {R"({"legend": {"showLegend": false}})", false, false},
        {R"({"legend": {"displayMode": "hidden", "calcs": ["last"]}})", false, true},
        {R"({"legend": {"displayMode": "list", "calcs": ["mean"]}})", true, false},
        {R"({"legend": {"calcs": ["lastNotNull"]}})", true, true},
        {R"({"legend": {"calcs": "last"}})", true, false},
    };
    for (const Case &c : cases) {
        const Panel p = panelOf(R"({"defaults": {}, "overrides": []})", c.options);
        EXPECT_EQ(recorderLegendVisible(p, twoPens), c.visibleWithTwo) << c.options;
        // A single pen gets no legend under any of these options.
        EXPECT_FALSE(recorderLegendVisible(p, onePen)) << c.options;
        EXPECT_EQ(recorderLegendShowsLast(p), c.showsLast) << c.options;
    }
}

TEST(RecorderPenRamp, FollowsThePaletteInstance)
{
    // The first entry equals the palette's signal colour in all three instances, and the mapping
    // gives it to the first pen.
    EXPECT_EQ(recorderPenRamp(VorantisColors::dark())[0], QColor(0x00CFF4));
    EXPECT_EQ(recorderPenRamp(VorantisColors::dark())[3], QColor(0x9B8CFF));
    EXPECT_EQ(recorderPenRamp(VorantisColors::light())[0], QColor(0x0E7490));
    EXPECT_EQ(recorderPenRamp(VorantisColors::highContrast())[3], QColor(0x4B2FA8));
    EXPECT_EQ(recorderPenRamp(VorantisColors::light())[0], VorantisColors::light().signal);
    EXPECT_EQ(recorderPenRamp(VorantisColors::highContrast())[0], VorantisColors::highContrast().signal);
    // A palette mid-way through a theme change is no constant instance: the dark ramp with its own cyan.
    const VorantisColors mid = VorantisColors::dark().lerp(VorantisColors::light(), 0.5);
    const auto ramp = recorderPenRamp(mid);
    // The colour wrap-around test divides by this length, so a longer ramp means changing that
    // test as well.
    ASSERT_EQ(ramp.size(), 4u);
    EXPECT_EQ(ramp[0], mid.signal);
    EXPECT_EQ(ramp[1], QColor(0x3FB6A8));
}

BandSegment seg(double start, double end, SafetyFamily family, int stepIndex)
{
    BandSegment s;
    s.start = start;
    s.end = end;
    s.family = family;
    s.stepIndex = stepIndex;
    return s;
}

TEST(RecorderBandShading, NormalBandsAndLimitRulesFromTheDomain)
{
    using F = SafetyFamily;
    const auto label = [](double v) { return QString::number(v); };
    BandDomain rising;
    rising.min = 0;
    rising.max = 100;
    // Adjacent segments share a boundary, and the value at it belongs to the upper one: the
    // shading text below prints the normal band as [-inf, 80).
    rising.segments = {seg(0, 80, F::neutral, 0), seg(80, 90, F::warning, 1), seg(90, 100, F::alarm, 2)};
    const auto a = recorderBandShadingOf(rising, label);
    ASSERT_TRUE(a);
    // The band starts at minus infinity although the domain starts at 0, so readings under the
    // axis minimum still count as normal.
    EXPECT_EQ(a->normal, (std::vector<RecorderNormalBand>{{-kInf, 80}}));
    EXPECT_EQ(a->rules,
              (std::vector<RecorderLimitRule>{{80, "80", true, F::warning}, {90, "90", true, F::alarm}}));

    BandDomain both;
    both.min = 0;
    both.max = 100;
    // Abnormal bands lie on both sides of the normal range. The two neutral segments come from
    // different steps, 3 and 4, which must not keep them apart.
    both.segments = {seg(0, 10, F::alarm, 1),    seg(10, 20, F::warning, 2), seg(20, 40, F::neutral, 3),
                     seg(40, 60, F::neutral, 4), seg(60, 80, F::warning, 5), seg(80, 100, F::alarm, 6)};
    const auto b = recorderBandShadingOf(both, label);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->normal, (std::vector<RecorderNormalBand>{{20, 60}})); // adjacent neutral bands merge
    // Rules stand only where a warning or alarm band begins or ends, so the boundary at 40 gets
    // none. Those under the normal range have above set to false and take the family of the band
    // beneath them: alarm at 10, warning at 20.
    ASSERT_EQ(b->rules.size(), 4u);
    EXPECT_FALSE(b->rules[0].above);
    EXPECT_EQ(b->rules[0].family, F::alarm);
    EXPECT_FALSE(b->rules[1].above);
    EXPECT_EQ(b->rules[1].family, F::warning);
    EXPECT_TRUE(b->rules[2].above);
    EXPECT_TRUE(b->rules[3].above);
    EXPECT_EQ(b->rules[3].value, 80);

    BandDomain baseOnly;
    // With only neutral segments there is no limit to draw, so the result is empty, just as for a
    // domain without segments or no domain at all.
    baseOnly.segments = {seg(0, 100, F::neutral, 0)};
    EXPECT_FALSE(recorderBandShadingOf(baseOnly, label));
    EXPECT_FALSE(recorderBandShadingOf(BandDomain{}, label));
    EXPECT_FALSE(recorderBandShadingOf(std::nullopt, label));

    EXPECT_EQ(a->toString(), "RecorderBandShading(normal: [RecorderNormalBand([-inf, 80))], rules: "
                             "[RecorderLimitRule(80, \"80\", above, SafetyFamily.warning), "
                             "RecorderLimitRule(90, \"90\", above, SafetyFamily.alarm)])");
    // Value equality and a matching hash.
    EXPECT_EQ(*a, *recorderBandShadingOf(rising, label));
    EXPECT_EQ(qHash(*a), qHash(*recorderBandShadingOf(rising, label)));
    // Different hashes are no general promise for different values; this only shows that the hash
    // depends on the content.
    EXPECT_NE(qHash(*a), qHash(*b));
}

TEST(RecorderBandShading, FromThePrimaryPensThresholds)
{
    const Mapper mp;
    const std::string fc =
        R"({"defaults": {"unit": "celsius", "min": 0, "max": 100, "thresholds": {"mode": "absolute",
        "steps": [{"color": "green", "value": null}, {"color": "orange", "value": 80}, {"color": "red", "value": 90.5}]}},
        "overrides": []})";
    DataFrame f;
    // The latest reading, 93, lies above the 90.5 limit, which is what makes the endpoint family
    // alarm further down.
    f.fields = {timeField({1, 2}), numberField("T", {70, 93})};
    std::vector<RecorderSeries> pens = mp.map({f}, panelOf(fc)).series;
    const auto shading = recorderBandShadingFor(pens, mp.palette, mp.theme);
    ASSERT_TRUE(shading);
    ASSERT_EQ(shading->rules.size(), 2u);
    // No decimals are configured, so each label takes as many as its own limit needs: none for 80,
    // one for 90.5.
    EXPECT_EQ(shading->rules[0].label, QStringLiteral("80 °C"));
    EXPECT_EQ(shading->rules[1].label, QStringLiteral("90.5 °C"));
    EXPECT_EQ(shading->rules[1].family, SafetyFamily::alarm);
    EXPECT_EQ(recorderEndpointFamilyFor(pens, mp.palette, mp.theme), SafetyFamily::alarm);

    // A hidden pen is not described.
    pens[0].visible = false;
    // The only pen is hidden, so no primary pen is left to describe: the shading is empty and the
    // endpoint falls back to neutral.
    EXPECT_FALSE(recorderBandShadingFor(pens, mp.palette, mp.theme));
    EXPECT_EQ(recorderEndpointFamilyFor(pens, mp.palette, mp.theme), SafetyFamily::neutral);
}

TEST(RecorderEndpointFamily, ThresholdsPercentagesAndMappings)
{
    const Mapper mp;
    struct Case {
        const char *defaults;
        std::vector<double> values;
        SafetyFamily family;
    };
    const char *absolute = R"("thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null},
        {"color": "orange", "value": 80}, {"color": "red", "value": 90}]})";
    // Over 0 to 200 the 50 % step lies at 100, so 90 is still neutral. Comparing the raw reading
    // with 50 would wrongly give alarm.
    const std::string pct = R"("min": 0, "max": 200, "thresholds": {"mode": "percentage", "steps": [
        {"color": "green", "value": null}, {"color": "red", "value": 50}]})";
    // The range mapping covers 0 to 10 only. A reading of 5 is under both limits but takes alarm
    // from the red mapping; 50 is outside it and goes by the thresholds.
    const std::string mapped = std::string(absolute) + R"(, "mappings": [{"type": "range",
        "options": {"from": 0, "to": 10, "result": {"text": "Trip", "color": "red"}}}])";
    // The last row has a red base step and still expects neutral, because a base step does not
    // classify a reading. The entries keep pointers into pct and mapped, so those strings must
    // outlive the table.
    const Case cases[] = {
        {absolute, {85}, SafetyFamily::warning},
        {absolute, {95}, SafetyFamily::alarm},
        {absolute, {50}, SafetyFamily::neutral},
        {absolute, {kNaN}, SafetyFamily::neutral},
        {pct.c_str(), {90}, SafetyFamily::neutral}, // 45 %
        {pct.c_str(), {120}, SafetyFamily::alarm},  // 60 %
        {mapped.c_str(), {5}, SafetyFamily::alarm}, // the mapping's colour
        {mapped.c_str(), {50}, SafetyFamily::neutral},
        {R"("thresholds": {"mode": "absolute", "steps": [{"color": "red", "value": null}]})",
         {5},
         SafetyFamily::neutral},
    };
    for (const Case &c : cases) {
        const std::string fc = std::string(R"({"defaults": {)") + c.defaults + R"(}, "overrides": []})";
        std::vector<qint64> t(c.values.size(), 1000);
        DataFrame f;
        f.fields = {timeField(t), numberField("T", c.values)};
        const auto pens = mp.map({f}, panelOf(fc)).series;
        EXPECT_EQ(recorderEndpointFamilyFor(pens, mp.palette, mp.theme), c.family)
            << c.defaults << " " << c.values[0];
    }
}

TEST(RecorderLimitLabels, Decimals)
{
    // Counts the decimals needed to write the limit: 0.125 needs three, and 0.1 needs one although
    // it has no exact binary form. A value as small as 1e-7 gets 0 instead of seven, as do NaN and
    // the infinities, which have no digits to count.
    const std::pair<double, int> cases[] = {{80, 0},   {80.5, 1}, {0.125, 3}, {0.1, 1},  {-2.25, 2},
                                            {1e-7, 0}, {kNaN, 0}, {kInf, 0},  {-kInf, 0}};
    for (const auto &[v, d] : cases)
        EXPECT_EQ(limitLabelDecimals(v), d) << v;
}

TEST(RecorderSeedBucket, TheCommonestSpacingSeenMoreThanTwice)
{
    // Times are stored in the order given, so a case can also run backwards or repeat an instant.
    const auto pen = [](std::vector<qint64> times) {
        RecorderSeries s;
        std::vector<RecorderPoint> pts;
        for (qint64 t : times)
            pts.push_back(RecorderPoint{t, 1.0});
        s.points = RecorderPointList(std::move(pts));
        return s;
    };
    struct Case {
        std::vector<std::vector<qint64>> pens;
        std::optional<qint64> bucket;
    };
    // Three equal gaps are the least that count: four samples 10000 ms apart are enough, three are
    // not, unless another pen adds a gap of the same size. In the tie rows 5 and 10 each occur
    // three times, so only their order decides.
    const Case cases[] = {
        {{{0, 10000, 20000, 30000}}, 10000},
        {{{0, 10000, 20000}}, std::nullopt},
        {{{0, 10000, 20000}, {5, 10005}}, 10000}, // counted across pens
        {{{0, 0, 0, 0, 0}}, std::nullopt},        // no positive gap
        // Equal counts: the gap counted first wins.
        {{{0, 5, 10, 15, 25, 35, 45}}, 5},
        {{{0, 10, 20, 30, 35, 40, 45}}, 10},
        {{{30000, 20000, 10000, 0}}, std::nullopt}, // running backwards
        {{}, std::nullopt},
    };
    for (const Case &c : cases) {
        std::vector<RecorderSeries> pens;
        for (const auto &t : c.pens)
            pens.push_back(pen(t));
        // An empty result means that no spacing qualifies, which differs from a bucket of 0:
        // repeated instants have a gap of 0 and are not counted.
        EXPECT_EQ(recorder_series::seedBucketMs(pens), c.bucket);
    }
}

} // namespace recorder_series_test
