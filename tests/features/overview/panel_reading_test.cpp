// Readings of overview panels: the grade of a colour name and of a value
// against its steps, the boundary a breaching reading crosses, the texts of a
// reading against its limit, and the reading of small frames.

#include "app/features/overview/panel_reading.h"
#include "app/rendering/readings/reading_state.h"
#include "tests/features/overview/overview_fixtures.h"
#include "tests/support/non_finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vo::overview {
namespace {

using test::defaults;
using test::readingOf;

// The steps are kept in the order given, without sorting, so that a case can hand the grading an
// unordered list.
ThresholdsConfig steps(std::vector<ThresholdStep> s, ThresholdsMode mode = ThresholdsMode::absolute)
{
    return ThresholdsConfig{mode, std::move(s)};
}
// A step without a value is the base: it holds for every reading below the lowest step that has
// one.
ThresholdStep base(const char *color)
{
    return {QString::fromLatin1(color), std::nullopt};
}
// A step starts at its value inclusively: with orange at 80, a reading of exactly 80 is already
// orange.
ThresholdStep at(const char *color, double v)
{
    return {QString::fromLatin1(color), v};
}

// A percent panel with one decimal and the usual three steps.
Panel tankPanel(int decimals = 1)
{
    // In the shorthand "orange@80" is a step at 80 and the bare "green" is the base. With one
    // decimal, 93.44 prints as "93.4%".
    return test::panel(1, "stat", "Tank 2 level",
                       defaults("percent", decimals, {"green", "orange@80", "red@90"}));
}

// The grade depends on a colour word found anywhere in the text, in either case. A hex code
// contains no such word, so it grades as unknown whatever its hue, and so does a plain name like
// blue that stands for no level.
TEST(OverviewHealth, ColourNamesGradeBySubstring)
{
    const struct {
        const char *name;
        HealthLevel level;
    } cases[] = {
        {"semi-dark-red", HealthLevel::alarm},
        {"dark-red", HealthLevel::alarm},
        {"RED", HealthLevel::alarm},
        {"light-yellow", HealthLevel::warning},
        {"semi-dark-orange", HealthLevel::warning},
        {"amber", HealthLevel::warning},
        {"super-light-green", HealthLevel::healthy},
        {"#73BF69", HealthLevel::unknown},
        {"#F2495C", HealthLevel::unknown},
        {"blue", HealthLevel::unknown},
        {"transparent", HealthLevel::unknown},
        {"", HealthLevel::unknown},
        // Red is tested first.
        {"redgreen", HealthLevel::alarm},
    };
    for (const auto &c : cases)
        EXPECT_EQ(healthLevelForColor(QString::fromLatin1(c.name)), c.level) << c.name;
}

// The active step is the one with the highest value not above the reading, wherever it stands in
// the list. With red at 90 listed first and orange at 80 last, 85 reaches orange but not red and
// is a warning. The step's colour name then gives the level, so a hex step leaves even 95 unknown,
// and a red base makes a low reading such as 4 an alarm.
TEST(OverviewHealth, ValuesGradeByTheirActiveStep)
{
    const ThresholdsConfig usual = steps({base("green"), at("orange", 80), at("red", 90)});
    const struct {
        const char *name;
        std::optional<ThresholdsConfig> thresholds;
        std::optional<double> value;
        HealthLevel level;
    } cases[] = {
        {"no value", usual, std::nullopt, HealthLevel::unknown},
        {"no thresholds", std::nullopt, 50.0, HealthLevel::unknown},
        {"no steps", steps({}), 50.0, HealthLevel::unknown},
        {"below every valued step", usual, 12.0, HealthLevel::healthy},
        {"on a step value", usual, 80.0, HealthLevel::warning},
        {"above the top step", usual, 95.0, HealthLevel::alarm},
        {"steps out of order", steps({at("red", 90), base("green"), at("orange", 80)}), 85.0,
         HealthLevel::warning},
        {"hex step colour", steps({base("green"), at("#F2495C", 90)}), 95.0, HealthLevel::unknown},
        // The mode is not consulted: 60 is compared with 50 as it stands.
        {"percentage mode", steps({base("green"), at("red", 50)}, ThresholdsMode::percentage), 60.0,
         HealthLevel::alarm},
        {"low alarm base", steps({base("red"), at("green", 10)}), 4.0, HealthLevel::alarm},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readingHealth(c.thresholds, c.value), c.level) << c.name;
}

TEST(OverviewHealth, PlantHealthCountsHealthyReadingsOnly)
{
    // Two of the five are healthy; warning, alarm and unknown add nothing to the count.
    EXPECT_EQ(computePlantHealth({HealthLevel::healthy, HealthLevel::alarm, HealthLevel::healthy,
                                  HealthLevel::unknown, HealthLevel::warning})
                  .healthy,
              2);
    EXPECT_EQ(computePlantHealth({}).healthy, 0);
}

// A breach exists only for a reading in alarm, while a boundary exists for a warning too: 85 has
// no breach but has the boundary 80. The flag in BreachInfo says whether the limit is an upper
// one, reached by rising to it.
TEST(OverviewHealth, BoundaryOfAReadingIsTheStepItStandsIn)
{
    const std::string usual = defaults("percent", 1, {"green", "orange@80", "red@90"});
    // Here the alarm is the base, which has no value of its own. A reading of 4 therefore takes
    // the lowest valued step, 10, as its limit, with the flag false because it was crossed
    // downwards. With a red base alone there is no number to name, so neither result exists
    // although the reading is red.
    const std::string lowAlarm = defaults("percent", 1, {"red", "orange@10", "green@20"});
    const struct {
        const char *name;
        std::string defaults;
        double value;
        std::optional<BreachInfo> breach;   // breachInfoFor
        std::optional<BreachInfo> boundary; // boundaryInfoFor
        BreachDirection direction;
    } cases[] = {
        {"upper alarm", usual, 95, BreachInfo{90, true}, BreachInfo{90, true}, BreachDirection::above},
        {"exactly on the step", usual, 90, BreachInfo{90, true}, BreachInfo{90, true}, BreachDirection::at},
        {"warning: boundary only", usual, 85, std::nullopt, BreachInfo{80, true}, BreachDirection::above},
        {"healthy: neither", usual, 40, std::nullopt, std::nullopt, BreachDirection::above},
        {"below every valued step, red base", lowAlarm, 4, BreachInfo{10, false}, BreachInfo{10, false},
         BreachDirection::below},
        {"single red base step", defaults("percent", 1, {"red"}), 4, std::nullopt, std::nullopt,
         BreachDirection::above},
        {"steps out of order", defaults("percent", 1, {"red@90", "green", "orange@80"}), 93,
         BreachInfo{90, true}, BreachInfo{90, true}, BreachDirection::above},
    };
    for (const auto &c : cases) {
        const PanelReading r = readingOf(test::panel(1, "stat", "T", c.defaults), {c.value});
        EXPECT_EQ(breachInfoFor(r), c.breach) << c.name;
        EXPECT_EQ(boundaryInfoFor(r), c.boundary) << c.name;
        // The direction is worked out from the expected boundary, not the computed one, so a wrong
        // boundary does not also show up as a wrong direction. Without a boundary the direction
        // falls back to above.
        EXPECT_EQ(ReadingComparison::breachDirection(r, c.boundary), c.direction) << c.name;
    }
}

// Equality is decided before the side, so 10 against a lower limit of 10 is "at". NaN is neither
// equal to, above nor below a number, so its direction has to come from the kind of limit: above
// for an upper one, below for a lower one.
TEST(OverviewHealth, BreachDirectionAgainstALimit)
{
    // One reading serves all the cases; only its value is replaced, as the direction needs nothing
    // else from it here.
    PanelReading r;
    const struct {
        const char *name;
        double value;
        std::optional<BreachInfo> info;
        BreachDirection direction;
    } cases[] = {
        {"no boundary", 5, std::nullopt, BreachDirection::above},
        {"over an upper limit", 12, BreachInfo{10, true}, BreachDirection::above},
        {"under a lower limit", 8, BreachInfo{10, false}, BreachDirection::below},
        {"on the limit", 10, BreachInfo{10, false}, BreachDirection::at},
        {"no number, upper", kNaN, BreachInfo{10, true}, BreachDirection::above},
        {"no number, lower", kNaN, BreachInfo{10, false}, BreachDirection::below},
    };
    for (const auto &c : cases) {
        r.value = c.value;
        EXPECT_EQ(ReadingComparison::breachDirection(r, c.info), c.direction) << c.name;
    }
}

// The two kinds of limit treat equality differently, in keeping with steps that include their own
// value. An upper limit of 90 is breached by 90 itself, but a lower limit of 10 only by less than
// 10, since 10 already belongs to the step above the base. In 20, 12, 9, 4 the first breach is
// therefore 9, at index 2.
TEST(OverviewHealth, FirstBreachingSample)
{
    const struct {
        const char *name;
        std::vector<double> samples;
        BreachInfo info;
        std::optional<int> index;
    } cases[] = {
        {"upper", {70, 85, 91, 95}, {90, true}, 2},
        {"upper, on the limit counts", {90, 95}, {90, true}, 0},
        {"lower", {20, 12, 9, 4}, {10, false}, 2},
        {"lower, on the limit does not count", {10, 10}, {10, false}, std::nullopt},
        {"NaN never matches", {kNaN, 95}, {90, true}, 1},
        {"NaN never matches below", {kNaN}, {10, false}, std::nullopt},
        {"no sample", {}, {90, true}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(breachIndexFor(c.samples, c.info), c.index) << c.name;
}

// Decimals are added to both texts together until they differ. At one decimal 90.04 and 90 both
// print "90.0%", so both go to two decimals and read "90.04%" and "90.00%". The search gives up
// when six more do not separate them: 90.0000004 still prints as 90.000000, and both texts return
// to the panel's own decimals. Equal numbers could never be told apart, so they keep the plain
// texts from the outset.
TEST(OverviewHealth, ReadingAndLimitNeverPrintAlikeWhileTheyDiffer)
{
    const struct {
        const char *name;
        int decimals;
        double value;
        double limit;
        QString limitText;
        QString valueText;
    } cases[] = {
        {"texts already differ", 1, 93.4, 90, "90.0%", "93.4%"},
        {"equal numbers keep the plain texts", 1, 90, 90, "90.0%", "90.0%"},
        {"one more decimal", 1, 90.04, 90, "90.00%", "90.04%"},
        {"four more decimals", 0, 90.0004, 90, "90.0000%", "90.0004%"},
        {"six more decimals", 0, 90.000004, 90, "90.000000%", "90.000004%"},
        {"still alike after six: plain texts", 0, 90.0000004, 90, "90%", "90%"},
        {"an infinite limit keeps the plain texts", 0, 90, std::numeric_limits<double>::infinity(),
         "Infinity%", "90%"},
    };
    for (const auto &c : cases) {
        const PanelReading r = readingOf(tankPanel(c.decimals), {c.value});
        // The limit's text comes first in the pair and the value's second. Both are strings, so
        // exchanging them would still compile.
        const auto [limitText, valueText] = comparedTo(r, c.limit);
        EXPECT_EQ(limitText, c.limitText) << c.name;
        EXPECT_EQ(valueText, c.valueText) << c.name;
        // The single-text helpers must agree with the pair, or a limit and a value shown in
        // different places could print with different decimals.
        EXPECT_EQ(ReadingComparison::comparedValueText(r, c.limit), c.valueText) << c.name;
        EXPECT_EQ(ReadingComparison::comparedLimitText(r, c.limit), c.limitText) << c.name;
    }
    // With no limit to be told apart from, the value keeps its own one decimal and 90.04 prints as
    // "90.0%".
    EXPECT_EQ(ReadingComparison::comparedValueText(readingOf(tankPanel(), {90.04}), std::nullopt), "90.0%");
}

TEST(OverviewReading, NoReadingWithoutDefaultsValueFieldOrValue)
{
    const Panel p = tankPanel();
    DataFrame onlyTimes = test::series({1.0});
    // The value field is the last one of a series, so removing it leaves a frame with nothing but
    // times.
    onlyTimes.fields.pop_back();
    const Panel noDefaults = test::panel(1, "stat", "T", "");
    const struct {
        const char *name;
        std::vector<DataFrame> frames;
        // Each case lacks one thing only: the frame used for the missing defaults does hold a
        // value, and the null values are read with a complete panel.
        Panel panel;
    } cases[] = {
        {"no frames", {}, p},
        {"only time fields", {onlyTimes, onlyTimes}, p},
        {"no field defaults", {test::series({1.0})}, noDefaults},
        {"all values null", {test::series({std::nullopt, std::nullopt})}, p},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(resolvePanelReading(c.frames, c.panel, test::darkTheme())) << c.name;
}

// The panel's text for "no value" turns what would otherwise be no reading into one that can be
// shown. It carries no number: the value is NaN, the samples are empty, and the health stays
// unknown although the panel has a green base step.
TEST(OverviewReading, AllNullWithANoValueTextStillReads)
{
    const Panel p = test::panel(1, "stat", "T", R"({"noValue": "No signal", "thresholds": {"mode": "absolute",
        "steps": [{"color": "green", "value": null}]}})");
    const auto r = resolvePanelReading({test::series({std::nullopt})}, p, test::darkTheme());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->displayText, "No signal");
    // NaN compares unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(r->value));
    EXPECT_EQ(r->health, HealthLevel::unknown);
    EXPECT_TRUE(r->samples.empty());
}

TEST(OverviewReading, ReadsTheLastValueOfTheFirstValueField)
{
    DataFrame times = test::series({});
    times.fields.pop_back();
    // The first frame has only time; the value comes from the second frame's
    // field, its last value that is not null.
    const auto r = resolvePanelReading({times, test::series({70, std::nullopt, 93.44, std::nullopt})},
                                       tankPanel(), test::darkTheme());
    ASSERT_TRUE(r);
    // Of 70, null, 93.44, null the last value present is 93.44; it lies above the step at 90,
    // hence the alarm.
    EXPECT_DOUBLE_EQ(r->value, 93.44);
    EXPECT_EQ(r->displayText, "93.4%");
    EXPECT_EQ(r->health, HealthLevel::alarm);
    EXPECT_EQ(r->samples, (std::vector<double>{70, 93.44})); // nulls are left out
    ASSERT_TRUE(r->thresholds);
    EXPECT_EQ(r->thresholds->steps.size(), 3u);
    // The reading keeps the panel's unit and decimals for formatting other numbers, such as a
    // limit. The second call replaces the decimals alone and leaves the unit.
    EXPECT_EQ(r->formatValue(90), "90.0%");
    EXPECT_EQ(r->formatWithDecimals(90, 3), "90.000%");
}

TEST(OverviewReading, FieldConfigurationOverridesOnlyWhatItSets)
{
    // Unit, thresholds and mappings stay unset in the frame's field, so those have to come from
    // the panel, while the field's 3 decimals win over the panel's 0.
    FieldConfigDefaults onlyDecimals;
    onlyDecimals.decimals = 3;
    const Panel p = test::panelFromJson(R"({"type": "stat", "id": 4, "title": "Valve 2",
        "fieldConfig": {"defaults": {"unit": "percent", "decimals": 0,
          "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null}, {"color": "red", "value": 2}]},
          "mappings": [{"type": "value", "options": {"1": {"text": "Open", "color": "red"}}}]}, "overrides": []}})");
    // The value 1 matches the mapping, whose text replaces the formatted number entirely, so
    // neither unit nor decimals appear. For the grade 1 is still compared with the red step at 2
    // and stays on the green base.
    const auto mapped = resolvePanelReading({test::series({1}, onlyDecimals)}, p, test::darkTheme());
    ASSERT_TRUE(mapped);
    // The mapping of the panel applies and paints the value red, but the grade
    // comes from the green step.
    EXPECT_EQ(mapped->displayText, "Open");
    EXPECT_EQ(mapped->health, HealthLevel::healthy);
    ASSERT_TRUE(mapped->color);
    EXPECT_EQ(healthLevelForColor(*mapped->color), HealthLevel::unknown); // a colour text, not a name
    EXPECT_TRUE(parseDisplayColor(*mapped->color));                       // a colour the tiles can paint

    // No mapping matches 2.5, so the number itself is formatted, and being above the step at 2 it
    // grades as an alarm.
    const auto unmapped = resolvePanelReading({test::series({2.5}, onlyDecimals)}, p, test::darkTheme());
    ASSERT_TRUE(unmapped);
    EXPECT_EQ(unmapped->displayText, "2.500%"); // the field's decimals, the panel's unit
    EXPECT_EQ(unmapped->health, HealthLevel::alarm);
}

} // namespace
} // namespace vo::overview
