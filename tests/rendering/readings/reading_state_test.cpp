// Resolving a single-value panel's reading: family, direction, limit, domain
// and the shared readers (value field, defaults, reducers, colour texts).

#include "app/rendering/grafana_theme.h"
#include "app/rendering/readings/reading_state.h"
#include "reading_fixtures.h"
#include "tests/support/non_finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace vo;
using vo::test::numbersFrame;
using vo::test::panelOf;
using vo::test::textFrame;

// Holds one dark theme for a test and passes its colours to resolveReading, so the cases differ
// only in their panel and frames.
struct Resolver {
    SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    ReadingState operator()(const Panel &panel, std::vector<DataFrame> frames) const
    {
        return resolveReading(theme.colors(), frames, false, panel, theme);
    }
};

// The null step has no lower bound and covers what lies under 70; orange starts at 70 and red at
// 90, so severity rises with the value.
const char *kHighLimits = R"({"defaults": {"thresholds": {"mode": "absolute", "steps": [
    {"color": "green", "value": null}, {"color": "orange", "value": 70}, {"color": "red", "value": 90}]}},
    "overrides": []})";

// For a high reading the limit is the active step's own value; for a low one it is the value of
// the next step up. The outer flag is true for an alarm band that has a warning band between it
// and the normal one. A neutral reading has no limit.
struct ThresholdCase {
    const char *what;
    const char *fieldConfig;
    double value;
    SafetyFamily family;
    ReadingDirection direction;
    bool outer;
    std::optional<QString> limit;
};

TEST(ReadingState, ThresholdsDecideFamilyDirectionAndLimit)
{
    // The base step is the bad one here: 5 lies in red, and the limit is 10, the edge the value
    // has to pass to be normal again.
    const char *lowLimit = R"({"defaults": {"thresholds": {"mode": "absolute", "steps": [
        {"color": "red", "value": null}, {"color": "green", "value": 10}]}}, "overrides": []})";
    // Percentage steps are converted to the panel's own scale: 80 percent of 0 to 200 is 160, so
    // 170 is in alarm and the limit text reads 160 and not 80.
    const char *percentage =
        R"({"defaults": {"min": 0, "max": 200, "thresholds": {"mode": "percentage", "steps": [
        {"color": "green", "value": null}, {"color": "red", "value": 80}]}}, "overrides": []})";
    // 95 lies past the red step at 80, but the fixed mode keeps the steps from deciding, so there
    // is neither an alarm nor a limit.
    const char *fixedWithoutColour =
        R"({"defaults": {"color": {"mode": "fixed"}, "thresholds": {"mode": "absolute",
        "steps": [{"color": "green", "value": null}, {"color": "red", "value": 80}]}}, "overrides": []})";
    // The orange band from 10 to 20 separates dark red from green, which makes the reading of 5 an
    // outer alarm; its limit is still 10, the nearest edge.
    const char *lowLow = R"({"defaults": {"thresholds": {"mode": "absolute", "steps": [
        {"color": "dark-red", "value": null}, {"color": "orange", "value": 10}, {"color": "green", "value": 20}]}},
        "overrides": []})";
    const ThresholdCase cases[] = {
        {"alarm beyond a warning band", kHighLimits, 95, SafetyFamily::alarm, ReadingDirection::high, true,
         "90"},
        {"warning", kHighLimits, 75, SafetyFamily::warning, ReadingDirection::high, false, "70"},
        {"normal", kHighLimits, 10, SafetyFamily::neutral, ReadingDirection::none, false, std::nullopt},
        {"low alarm", lowLimit, 5, SafetyFamily::alarm, ReadingDirection::low, false, "10"},
        {"low-low alarm", lowLow, 5, SafetyFamily::alarm, ReadingDirection::low, true, "10"},
        {"percentage limit on the panel's scale", percentage, 170, SafetyFamily::alarm,
         ReadingDirection::high, false, "160"},
        {"fixed mode without colour is grey", fixedWithoutColour, 95, SafetyFamily::neutral,
         ReadingDirection::none, false, std::nullopt},
    };
    const Resolver resolve;
    for (const auto &c : cases) {
        // The panel's options are {}, which leaves the reducer at lastNotNull, so the second row
        // decides. The leading 1 would be neutral under kHighLimits and give the alarm case away
        // if the first row were read.
        const auto s = resolve(panelOf(c.fieldConfig), {numbersFrame({1, c.value})});
        EXPECT_EQ(s.family, c.family) << c.what;
        EXPECT_EQ(s.direction, c.direction) << c.what;
        EXPECT_EQ(s.outer, c.outer) << c.what;
        EXPECT_EQ(s.limitText, c.limit) << c.what;
        EXPECT_FALSE(s.noData) << c.what;
        EXPECT_FALSE(s.mapped) << c.what;
    }
}

// Direction follows from the order of the bands alone. It is high when the neutral band lies only
// below the active one and low when it lies only above. With neutral on both sides, or with no
// neutral band, there is no direction to name. An alarm is outer only when a warning lies between
// it and neutral: alarm, warning, neutral gives true for index 0, while alarm, neutral, warning
// gives false.
TEST(ReadingState, DirectionOfStepFamilies)
{
    using F = SafetyFamily;
    using D = ReadingDirection;
    struct Case {
        std::vector<F> families;
        int active;
        D direction;
        bool outer;
    };
    const Case cases[] = {
        {{F::neutral, F::warning, F::alarm}, 2, D::high, true},
        {{F::neutral, F::warning, F::alarm}, 1, D::high, false},
        {{F::alarm, F::warning, F::neutral}, 0, D::low, true},
        {{F::alarm, F::neutral, F::warning}, 0, D::low, false},
        {{F::neutral, F::alarm, F::neutral}, 1, D::none, false},
        {{F::alarm, F::warning}, 1, D::none, false},
        {{F::neutral}, 0, D::none, false},
    };
    for (const auto &c : cases) {
        const auto [direction, outer] = directionOf(c.families, c.active);
        EXPECT_EQ(direction, c.direction) << "active " << c.active;
        EXPECT_EQ(outer, c.outer) << "active " << c.active;
    }
}

// No frames at all and a frame without a value field must give the same result: a NaN value, the
// noValue text and a neutral family, with the scale still taken from the panel so that it can be
// drawn.
TEST(ReadingState, WithoutAValueTheDomainStillComesFromThePanel)
{
    const char *config = R"({"defaults": {"min": 0, "max": 100, "noValue": "offline", "thresholds": {"mode":
        "absolute", "steps": [{"color": "green", "value": null}, {"color": "red", "value": 80}]}}, "overrides": []})";
    DataFrame onlyTime = numbersFrame({1});
    // numbersFrame puts the time field first, so this drops the value field and leaves only the
    // time.
    onlyTime.fields.pop_back();
    const Resolver resolve;
    for (const auto &frames : {std::vector<DataFrame>{}, std::vector<DataFrame>{onlyTime}}) {
        const auto s = resolve(panelOf(config), frames);
        EXPECT_TRUE(s.noData);
        // NaN is unequal even to itself, so it has to be tested with isnan and not with an
        // equality check.
        EXPECT_TRUE(std::isnan(s.value));
        EXPECT_EQ(s.displayText, QStringLiteral("offline"));
        EXPECT_EQ(s.family, SafetyFamily::neutral);
        // ASSERT leaves the test here, since the lines below dereference the optional.
        ASSERT_TRUE(s.domain);
        EXPECT_EQ(s.domain->min, 0);
        EXPECT_EQ(s.domain->max, 100);
        // The step at 80 cuts the scale into 0 to 80 and 80 to 100.
        EXPECT_EQ(s.segments.size(), 2u);
    }
    // With no noValue text configured the display text is empty; QString equality treats null and
    // empty strings alike.
    EXPECT_EQ(resolve(panelOf(R"({"defaults": {}, "overrides": []})"), {}).displayText, QString());
}

TEST(ReadingState, MappedAndTextualReadings)
{
    // By its thresholds 2 would be a warning, being past the orange step at 1. The alarm expected
    // below can therefore only come from the colour of the mapping.
    const char *mapped = R"({"defaults": {"mappings": [{"type": "value", "options": {"2": {"text": "FAULT",
        "color": "red"}}}], "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null},
        {"color": "orange", "value": 1}]}}, "overrides": []})";
    const Resolver resolve;
    const auto fault = resolve(panelOf(mapped), {numbersFrame({0, 2})});
    EXPECT_TRUE(fault.mapped);
    EXPECT_EQ(fault.mappedText, QStringLiteral("FAULT"));
    EXPECT_EQ(fault.family, SafetyFamily::alarm);
    // A mapped reading names a state and not a place on a scale, so direction, domain, segments
    // and pegging all stay unset although the panel has thresholds.
    EXPECT_EQ(fault.direction, ReadingDirection::none);
    EXPECT_FALSE(fault.domain);
    EXPECT_TRUE(fault.segments.empty());
    EXPECT_FALSE(fault.pegged);

    // The last text, 95, is also a number and falls in the red band that starts at 90. The reading
    // still counts as mapped and has no domain, because the field holds text, even though the
    // panel defines no mappings.
    const auto numericText = resolve(panelOf(kHighLimits), {textFrame({"42", "95"})});
    EXPECT_TRUE(numericText.mapped);
    EXPECT_FALSE(numericText.noData);
    EXPECT_FALSE(numericText.domain);
    EXPECT_FALSE(numericText.active);
    EXPECT_EQ(numericText.family, SafetyFamily::alarm) << "a numeric text picks the band of its number";
    EXPECT_EQ(numericText.limitText, QStringLiteral("90"));

    // A text that is not a number leaves the value at NaN and takes the colour of the base step,
    // which is green and so neutral.
    const auto word = resolve(panelOf(kHighLimits), {textFrame({"running"})});
    EXPECT_TRUE(word.mapped);
    EXPECT_TRUE(std::isnan(word.value));
    EXPECT_EQ(word.family, SafetyFamily::neutral) << "the base step";
}

TEST(ReadingState, PeggedActiveBandAndEquality)
{
    // The red step at 150 lies outside the scale of 0 to 100, which separates what a value means
    // from where it can be drawn.
    const char *config = R"({"defaults": {"min": 0, "max": 100, "thresholds": {"mode": "absolute", "steps": [
        {"color": "green", "value": null}, {"color": "red", "value": 150}]}}, "overrides": []})";
    const Resolver resolve;
    const auto s = resolve(panelOf(config), {numbersFrame({120})});
    // 120 exceeds the maximum of 100, so the reading is pegged, but the value itself is not
    // clamped and the last band on the scale stays active.
    EXPECT_TRUE(s.pegged);
    EXPECT_EQ(s.value, 120);
    EXPECT_EQ(s.family, SafetyFamily::neutral) << "120 is below the red step";
    EXPECT_EQ(s.active, 0);
    // The thresholds alone decide the family: 160 is past 150 and in alarm, although no band on
    // the scale can be marked as active for it.
    const auto above = resolve(panelOf(config), {numbersFrame({160})});
    EXPECT_EQ(above.family, SafetyFamily::alarm);
    EXPECT_FALSE(above.active) << "the red band lies beyond the domain";

    const auto a = resolve(panelOf(kHighLimits), {numbersFrame({kNaN})});
    const auto b = resolve(panelOf(kHighLimits), {numbersFrame({kNaN})});
    // Plain double comparison would make two readings that carry NaN differ, so equality has to
    // treat NaN as equal to NaN. The hash must agree with that, since equal keys with different
    // hashes break lookups in a QHash.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, resolve(panelOf(kHighLimits), {numbersFrame({1})}));
    // Only the beginning is compared, which leaves the rest of the text free to change. The active
    // index counts from zero, so 2 is the red step.
    EXPECT_TRUE(resolve(panelOf(kHighLimits), {numbersFrame({95})})
                    .toString()
                    .startsWith(QStringLiteral("ReadingState(Tank 2 level: \"95\" SafetyFamily.alarm "
                                               "ReadingDirection.high outer active=2")));
}

TEST(ReadingState, OverridesApplyOverPanelDefaults)
{
    // The override matches the field by the name that numbersFrame gives it. It replaces only the
    // thresholds; the unit still comes from the defaults.
    const char *config = R"({"defaults": {"unit": "percent", "thresholds": {"mode": "absolute", "steps": [
        {"color": "green", "value": null}, {"color": "red", "value": 80}]}},
        "overrides": [{"matcher": {"id": "byName", "options": "value"}, "properties": [
        {"id": "thresholds", "value": {"mode": "absolute", "steps": [{"color": "green", "value": null},
        {"color": "red", "value": 50}]}}]}]})";
    const Resolver resolve;
    // 60 lies under the default red step at 80 but past the overriding one at 50, so an alarm
    // shows that the override was applied. The limit text gets the same percent sign as the value.
    const auto s = resolve(panelOf(config), {numbersFrame({60})});
    EXPECT_EQ(s.family, SafetyFamily::alarm);
    EXPECT_EQ(s.limitText, QStringLiteral("50%"));
    EXPECT_EQ(s.suffix, QStringLiteral("%"));
    EXPECT_EQ(s.displayText, QStringLiteral("60%"));
}

TEST(ReadingState, ValueFieldAndDefaults)
{
    DataFrame texts = textFrame({"a"});
    DataFrame numbers = numbersFrame({1});
    const std::vector<DataFrame> both{texts, numbers};
    // Addresses are compared: the result must point into the caller's own vector and not at a
    // copy, so it is valid only as long as that vector is alive and unchanged.
    EXPECT_EQ(valueField(both), &both[1].fields[1]) << "a number field wins wherever it is";
    const std::vector<DataFrame> onlyTexts{texts};
    // The time field comes first in the frame but is passed over, so the text field is the
    // fallback when there is no number field.
    EXPECT_EQ(valueField(onlyTexts)->name, QStringLiteral("state"));
    EXPECT_EQ(valueField({}), nullptr);

    Field f = numbers.fields[1];
    FieldConfigDefaults own;
    own.unit = QStringLiteral("celsius");
    own.custom = boost::json::object{{"a", 1}, {"b", 2}};
    f.config = own;
    FieldConfigDefaults panel;
    panel.unit = QStringLiteral("percent");
    panel.decimals = 2;
    panel.custom = boost::json::object{{"b", 9}, {"c", 3}};
    // The field's own settings win and the panel only fills gaps: the unit stays celsius, while
    // the decimals, unset in the field, become 2.
    const Field merged = withDefaults(f, panel);
    EXPECT_EQ(merged.config->unit, QStringLiteral("celsius"));
    EXPECT_EQ(merged.config->decimals, 2);
    // The custom objects are merged key by key and not replaced as a whole: b keeps the field's 2
    // over the panel's 9, and c is added. Boost.JSON ignores key order when it compares objects.
    EXPECT_EQ(*merged.config->custom, (boost::json::object{{"b", 2}, {"c", 3}, {"a", 1}}));
    // A field without a config takes over the panel's defaults entirely, and without panel
    // defaults the field comes back unchanged.
    EXPECT_EQ(withDefaults(numbers.fields[1], panel).config, panel);
    EXPECT_EQ(withDefaults(f, std::nullopt), f);
}

TEST(ReadingState, ReducerListFromPanelOptions)
{
    using R = ReducerID;
    struct Case {
        const char *options;
        std::vector<R> reducers;
    };
    // Order and duplicates are kept, and entries that are not text, such as 3, are skipped. A
    // calcs that is not a list, a reduceOptions that is not an object and a missing one all end in
    // lastNotNull, so the list is not empty in any of these cases.
    const Case cases[] = {
        {R"({"reduceOptions": {"calcs": ["avg"]}})", {R::mean}},
        {R"({"reduceOptions": {"calcs": ["total", 3, "max", "max"]}})", {R::sum, R::max, R::max}},
        {R"({"reduceOptions": {"calcs": ["median", "Last"]}})", {R::lastNotNull}},
        {R"({"reduceOptions": {"calcs": "last"}})", {R::lastNotNull}},
        {R"({"reduceOptions": []})", {R::lastNotNull}},
        {R"({})", {R::lastNotNull}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(panelReducers(panelOf("null", c.options)), c.reducers) << c.options;
}

TEST(ReadingState, ColourTextsReadTheCssWay)
{
    struct Case {
        const char *text;
        std::optional<QColor> color;
    };
    // Short hex doubles each digit, so #abc8 becomes AA BB CC with alpha 88; alpha comes last,
    // unlike in Qt's own #AARRGGBB form. Channels are clamped to 0 to 255, even when the number is
    // too large for an int, but a fraction rejects the text. Alpha is clamped to 0 to 1 and
    // scaled: 0.5 times 255 is 127.5, rounded to 128. An alpha that cannot be read, or is nan,
    // means opaque. Colour names give no colour here.
    const Case cases[] = {
        {"#F2495C", QColor(0xF2, 0x49, 0x5C)},
        {"#F2495C80", QColor(0xF2, 0x49, 0x5C, 0x80)},
        {" #abc ", QColor(0xAA, 0xBB, 0xCC)},
        {"#abc8", QColor(0xAA, 0xBB, 0xCC, 0x88)},
        {"#12345", std::nullopt},
        {"#GGHHII", std::nullopt},
        {"#", std::nullopt},
        {"rgb(300, -5, 0)", QColor(255, 0, 0)},
        {"rgba(10, 20, 30, 0.5)", QColor(10, 20, 30, 128)},
        {"rgba(10, 20, 30, 7)", QColor(10, 20, 30, 255)},
        {"rgba(10, 20, 30, x)", QColor(10, 20, 30, 255)},
        {"rgba(10, 20, 30, -1)", QColor(10, 20, 30, 0)},
        {"rgba(10, 20, 30, nan)", QColor(10, 20, 30, 255)},
        {"rgb 1, 2, 3", std::nullopt},
        {"rgb(1.5, 2, 3)", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb)1, 2, 3(", std::nullopt},
        {"rgb(99999999999, 0, -99999999999)", QColor(255, 0, 0)},
        {"red", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = parseDisplayColor(QString::fromUtf8(c.text));
        // Must stop on a mismatch: the comparison below would otherwise read an empty expected
        // colour.
        ASSERT_EQ(got.has_value(), c.color.has_value()) << c.text;
        if (got) {
            // Compares the 8-bit channels, because QColor's own equality looks at 16-bit
            // components and could tell an alpha set as 0.5 from one set as 128.
            EXPECT_EQ(got->rgba(), c.color->rgba()) << c.text;
        }
    }
}

} // namespace
