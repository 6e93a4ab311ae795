// From a reading to an instrument: the reading's fields, the marks under its
// band, the plain-language range, the tooltip and the form for a height.

#include "app/rendering/grafana_theme.h"
#include "app/rendering/readings/instrument_mapping.h"
#include "reading_fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace vo;
using vo::test::numbersFrame;
using vo::test::panelOf;
using vo::test::textFrame;

// One stretch of a made-up axis, given by its ends and its grade; colours and names do not matter
// to the texts tested with it.
struct Band {
    double start, end;
    SafetyFamily family;
};

// Keeps one theme for the processors made from it, so that a case needs to name nothing but its
// unit.
struct Formatting {
    SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    DisplayProcessor processor(const char *unit) const
    {
        // The column stays empty because the processor is made for its unit, not for the field's
        // values. The field gets a default config here, since the next line writes through it.
        Field f{QStringLiteral("value"), FieldType::number, Column(), FieldConfigDefaults{}};
        f.config->unit = QString::fromLatin1(unit);
        return DisplayProcessor(f, theme);
    }
};

// Builds a reading state straight from bands, without a panel or data. The list must not be empty
// and must run upwards without gaps, because the axis ends are taken from the first start and the
// last end. Ends count as authored unless a case says otherwise, and step indexes follow the list
// order.
ReadingState stateWith(std::vector<Band> bands, DomainEndSource minSource = DomainEndSource::authored,
                       DomainEndSource maxSource = DomainEndSource::authored)
{
    BandDomain d{bands.front().start, bands.back().end, minSource, maxSource, {}};
    int i = 0;
    for (const auto &b : bands)
        d.segments.push_back({b.start, b.end, b.family, QString(), QColor(), i++});
    ReadingState s;
    s.domain = d;
    // The state carries the segments beside the domain, so both are filled with the same list.
    s.segments = d.segments;
    return s;
}

TEST(InstrumentMapping, RangeTextsDescribeTheBands)
{
    using F = SafetyFamily;
    using S = DomainEndSource;
    struct Case {
        const char *what;
        ReadingState state;
        const char *unit;
        const char *text;
    };
    // A suffix shared by all numbers is written once, after the first range; 2048 in short format
    // becomes 2.05 K while 512 has no suffix, so there each number keeps its own. An inferred end
    // is not a limit anyone set, so 90 to 112.5 reads as ≥ 90 and -25 to 10 as ≤ 10. An inferred
    // zero still shows as a closed end. The word "to" replaces the dash when the upper number is
    // negative, which keeps a dash from meeting a minus sign.
    const Case cases[] = {
        {"three runs, suffix once",
         stateWith({{0, 80, F::neutral}, {80, 90, F::warning}, {90, 100, F::alarm}}), "percent",
         "Normal 0–80% · Warning 80–90 · Alarm 90–100"},
        {"inferred maximum is open above",
         stateWith({{0, 80, F::neutral}, {80, 90, F::warning}, {90, 112.5, F::alarm}}, S::inferred,
                   S::inferred),
         "percent", "Normal 0–80% · Warning 80–90 · Alarm ≥ 90"},
        {"inferred negative minimum is open below",
         stateWith({{-25, 10, F::neutral}, {10, 50, F::alarm}}, S::inferred), "percent",
         "Normal ≤ 10% · Alarm 10–50"},
        {"inferred minimum of zero stays closed",
         stateWith({{0, 10, F::neutral}, {10, 50, F::alarm}}, S::inferred), "percent",
         "Normal 0–10% · Alarm 10–50"},
        {"negative end joins with 'to'", stateWith({{-20, -10, F::neutral}, {-10, 0, F::alarm}}), "percent",
         "Normal -20 to -10% · Alarm -10–0"},
        {"adjacent normal bands merge",
         stateWith({{0, 50, F::neutral}, {50, 80, F::neutral}, {80, 100, F::warning}}), "percent",
         "Normal 0–80% · Warning 80–100"},
        {"separated normal bands stay apart",
         stateWith({{0, 50, F::neutral}, {50, 80, F::warning}, {80, 100, F::neutral}}), "",
         "Normal 0–50 · Warning 50–80 · Normal 80–100"},
        {"different suffixes stay on each number", stateWith({{0, 512, F::neutral}, {512, 2048, F::alarm}}),
         "short", "Normal 0–512 · Alarm 512–2.05 K"},
    };
    const Formatting fmt;
    for (const auto &c : cases)
        EXPECT_EQ(instrumentRangeText(c.state, fmt.processor(c.unit)), QString::fromUtf8(c.text)) << c.what;

    // A mapped reading gets no range text even though its bands are the same as in the first case.
    ReadingState mapped = cases[0].state;
    mapped.mapped = true;
    EXPECT_EQ(instrumentRangeText(mapped, fmt.processor("")), QString());
    // A state without a domain says so in words, which sets it apart from the empty text of a
    // mapped one.
    EXPECT_EQ(instrumentRangeText(ReadingState{}, fmt.processor("")), QStringLiteral("Without limits"));
}

TEST(InstrumentMapping, MarksStandAtAuthoredEndsAndBandEdges)
{
    using F = SafetyFamily;
    using S = DomainEndSource;
    const Formatting fmt;
    // Writes each mark as value=text, so that one comparison covers the position, the label and
    // the order of the marks.
    const auto labels = [&](const ReadingState &s, const char *unit) {
        QStringList out;
        for (const auto &m : instrumentMarkLabels(s.domain, fmt.processor(unit)))
            out << QStringLiteral("%1=%2").arg(m.value).arg(m.text);
        return out;
    };
    // The percent sign is left off the marks, while the scale suffix in 2.05 K stays, since the
    // number would be wrong without it.
    EXPECT_EQ(labels(stateWith({{0, 80, F::neutral}, {80, 100, F::alarm}}), "percent"),
              (QStringList{"0=0", "80=80", "100=100"}));
    // Both ends are inferred here, so they get no mark and the band edge at 80 is left alone.
    EXPECT_EQ(
        labels(stateWith({{0, 80, F::neutral}, {80, 100, F::alarm}}, S::inferred, S::inferred), "percent"),
        (QStringList{"80=80"}));
    EXPECT_EQ(labels(stateWith({{0, 512, F::neutral}, {512, 2048, F::alarm}}), "short"),
              (QStringList{"0=0", "512=512", "2048=2.05 K"}));
    EXPECT_TRUE(instrumentMarkLabels(std::nullopt, fmt.processor("")).empty());
}

TEST(InstrumentMapping, ReadingCarriesTheStateAndMarks)
{
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const Panel panel = panelOf(R"({"defaults": {"unit": "percent", "min": 0, "max": 100, "mappings": [
        {"type": "value", "options": {"95": {"text": "HIGH"}}}], "thresholds": {"mode": "absolute", "steps": [
        {"color": "green", "value": null}, {"color": "red", "value": 80}]}}, "overrides": []})");
    // The last value, 85, becomes the reading. It lies in the red band and misses the mapping for
    // 95, so it shows as a plain number.
    const std::vector<DataFrame> frames{numbersFrame({40, 85})};
    const ReadingState state = resolveReading(theme.colors(), frames, true, panel, theme);
    const ReadingPipeline pipeline = ReadingPipeline::of(frames, panel, theme);
    // The flag given to resolveReading and the one given here come back as stale and isPrimary.
    const InstrumentReading r = mapInstrumentReading(state, true, pipeline);
    EXPECT_EQ(r.label, QStringLiteral("Tank 2 level"));
    EXPECT_EQ(r.valueText(), QStringLiteral("85"));
    EXPECT_EQ(r.unit(), QStringLiteral("%"));
    EXPECT_EQ(r.family, InstrumentFamily::alarm);
    EXPECT_EQ(r.direction, InstrumentDirection::high);
    // The limit is the edge at 80 that the reading has passed, and it carries its unit, unlike the
    // mark at the same place.
    EXPECT_EQ(r.limitText, QStringLiteral("80%"));
    EXPECT_EQ(r.min, 0);
    EXPECT_EQ(r.max, 100);
    ASSERT_EQ(r.segments.size(), 2u);
    EXPECT_EQ(r.segments[1].family, InstrumentFamily::alarm);
    // The step's "red" is drawn in the dark theme's own alarm colour, not in the red that Qt knows
    // by that name.
    EXPECT_EQ(r.segments[1].band.color, QColor(VorantisColors::dark().alarm.rgb()));
    EXPECT_EQ(r.activeBandIndex, 1);
    EXPECT_TRUE(r.stale);
    EXPECT_TRUE(r.isPrimary);
    EXPECT_TRUE(r.lit);
    // The marks stand at 0, 80 and 100: both authored ends and the edge between the bands.
    ASSERT_EQ(r.marks.size(), 3u);
    EXPECT_EQ(r.marks[1].text, QStringLiteral("80"));
    // A label passed in replaces the one taken from the state.
    EXPECT_EQ(mapInstrumentReading(state, false, pipeline, QStringLiteral("T2")).label, QStringLiteral("T2"));

    // Marks and limits are numbers even where a mapping names the value.
    const std::vector<DataFrame> mappedFrames{numbersFrame({95})};
    const ReadingPipeline mappedPipeline = ReadingPipeline::of(mappedFrames, panel, theme);
    EXPECT_EQ(formattedValueToString((*mappedPipeline.processor)(boost::json::value(95))),
              QStringLiteral("95%"));
}

TEST(InstrumentMapping, MappedStatesAreLitByTheirColour)
{
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const char *mappings = R"({"defaults": {"mappings": [{"type": "value", "options": {
        "1": {"text": "OPEN", "color": "green"}, "0": {"text": "CLOSED", "color": "text"}}}]}, "overrides": []})";
    const Panel panel = panelOf(mappings);
    struct Case {
        double value;
        bool lit;
    };
    // Both values are mapped, so being mapped does not light a reading by itself. OPEN is lit by
    // its green, while CLOSED has the plain text colour and stays unlit.
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        const std::vector<DataFrame> frames{numbersFrame({c.value})};
        const auto state = resolveReading(theme.colors(), frames, false, panel, theme);
        const auto r = mapInstrumentReading(state, false, ReadingPipeline::of(frames, panel, theme));
        EXPECT_TRUE(r.mapped);
        EXPECT_EQ(r.lit, c.lit) << c.value;
    }
    // A text reading on thresholds takes the colour of the lowest step.
    const Panel steps = panelOf(R"({"defaults": {"thresholds": {"mode": "absolute", "steps": [
        {"color": "red", "value": 5}, {"color": "blue", "value": null}]}}, "overrides": []})");
    // The steps are listed with red first and the base step last, so taking the first entry would
    // give red instead of blue.
    const ReadingPipeline p = ReadingPipeline::of({textFrame({"running"})}, steps, theme);
    EXPECT_EQ(p.mappedColorName, QStringLiteral("blue"));
    EXPECT_TRUE(p.mappedColor);
}

TEST(InstrumentMapping, FormFollowsHeightDensityAndScale)
{
    using D = InstrumentDensity;
    using F = InstrumentForm;
    struct Case {
        D density;
        bool stacked;
        double height;
        double scale;
        F form;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A boundary height belongs to the larger form: 144 is still comfortable and 143.9 is phone.
    // The boundaries grow with the type scale, but not in strict proportion: stacked starts at 68
    // for scale 1 and at 80 for scale 1.2, where 68 × 1.2 would give 81.6. A NaN height gives the
    // comfortable form. The compact density stays at stacked even for an infinite height, and
    // without the stacked flag it is a ledger at 500.
    const Case cases[] = {
        {D::comfortable, false, 144, 1, F::comfortable}, {D::comfortable, false, 143.9, 1, F::phone},
        {D::comfortable, false, 120, 1, F::phone},       {D::comfortable, false, 68, 1, F::stacked},
        {D::comfortable, false, 67.9, 1, F::ledger},     {D::comfortable, false, 120, 1.2, F::phone},
        {D::comfortable, false, 119.9, 1.2, F::stacked}, {D::comfortable, false, 80, 1.2, F::stacked},
        {D::comfortable, false, 79.9, 1.2, F::ledger},   {D::comfortable, false, nan, 1, F::comfortable},
        {D::compact, true, 68, 1, F::stacked},           {D::compact, true, 67.9, 1, F::ledger},
        {D::compact, true, inf, 1, F::stacked},          {D::compact, false, 500, 1, F::ledger},
    };
    for (const auto &c : cases)
        EXPECT_EQ(instrumentFormOf({c.density, c.stacked}, c.height, c.scale), c.form)
            << diagnosticText(c.density).toStdString() << " stacked " << c.stacked << " height " << c.height
            << " scale " << c.scale;
}

TEST(InstrumentMapping, TooltipJoinsRangeAndUpdateTime)
{
    // Local time is used so that the expected hour holds in whatever time zone the test runs.
    const QDateTime afternoon(QDate(2026, 3, 4), QTime(15, 7, 9), Qt::LocalTime);
    EXPECT_EQ(instrumentUpdatedText(afternoon), QStringLiteral("Updated 3:07:09 PM"));
    // Midnight and noon both read as 12 on a twelve-hour clock, and differ in AM and PM.
    EXPECT_EQ(instrumentUpdatedText(QDateTime(QDate(2026, 3, 4), QTime(0, 5, 0), Qt::LocalTime)),
              QStringLiteral("Updated 12:05:00 AM"));
    EXPECT_EQ(instrumentUpdatedText(QDateTime(QDate(2026, 3, 4), QTime(12, 0, 0), Qt::LocalTime)),
              QStringLiteral("Updated 12:00:00 PM"));
    // The line break appears only between two parts that are both present, so a missing time or
    // range leaves no blank line.
    EXPECT_EQ(instrumentTooltipText(std::nullopt, QString()), QString());
    EXPECT_EQ(instrumentTooltipText(std::nullopt, QStringLiteral("Normal 0–80")),
              QStringLiteral("Normal 0–80"));
    EXPECT_EQ(instrumentTooltipText(afternoon, QStringLiteral("Normal 0–80")),
              QStringLiteral("Normal 0–80\nUpdated 3:07:09 PM"));
    EXPECT_EQ(instrumentTooltipText(afternoon, QString()), QStringLiteral("Updated 3:07:09 PM"));
}

TEST(InstrumentMapping, PrimaryPanelFromOptionsOrCustomConfig)
{
    struct Case {
        const char *fieldConfig;
        const char *options;
        bool primary;
    };
    // A panel is primary when its equipment has a non-empty text id and the role "primary".
    // Unusable options, such as an empty id or a bare string in place of the object, give way to
    // the custom field config: the fourth case becomes primary that way, and the fifth finds a
    // secondary role there. A numeric id such as 5 does not count.
    const Case cases[] = {
        {"null", R"({"equipment": {"id": "P-101", "role": "primary"}})", true},
        {"null", R"({"equipment": {"id": "P-101", "role": "secondary"}})", false},
        {"null", R"({"equipment": {"id": "", "role": "primary"}})", false},
        {R"({"defaults": {"custom": {"equipment": {"id": "P-101", "role": "primary"}}}, "overrides": []})",
         R"({"equipment": {"id": "", "role": "primary"}})", true},
        {R"({"defaults": {"custom": {"equipment": {"id": "P-101", "role": "secondary"}}}, "overrides": []})",
         R"({"equipment": "P-101"})", false},
        {R"({"defaults": {"custom": {"equipment": {"id": 5, "role": "primary"}}}, "overrides": []})", "{}",
         false},
        {"null", "{}", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPrimaryPanel(panelOf(c.fieldConfig, c.options)), c.primary)
            << c.fieldConfig << " " << c.options;
}

} // namespace
