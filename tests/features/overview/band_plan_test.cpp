// What the threshold-breach band decides from the alarm conditions alone:
// how many warnings the disclosure hides, which breach is promoted to a card,
// and what a row and the card say about one breach.

#include "app/features/overview/threshold_breach_band.h"
#include "tests/features/overview/breach_band_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vo::overview {
namespace {

using alerts::AlertSeverity;
using test::BreachPanel;
using test::Pressure;

// 8.5 bar is graded a warning: it stays under the 10.0 bar red limit that a later test reads back
// from the row.
BreachPanel warningPanel(qint64 id)
{
    return {id, QStringLiteral("Pump %1").arg(id), Pressure{8.5}};
}
BreachPanel criticalPanel(qint64 id)
{
    return {id, QStringLiteral("Boiler %1").arg(id), Pressure{11.2}};
}

// Flattens a plan into one list of strings, so a single comparison checks both the order of the
// entries and which of them is a card: a promoted breach 2 followed by breach 4 reads
// card:breach-2, breach-4.
QStringList keysOf(const BreachBandPlan &plan)
{
    QStringList out;
    for (const auto &e : plan.entries)
        out << (e.card ? QStringLiteral("card:") : QString()) + e.key;
    return out;
}

TEST(BreachBandPlan, DisclosureHidesWarningsBeyondThreeWhileCollapsed)
{
    // Collapsed, three warnings stay visible and the rest are hidden: 5 - 3 = 2. The text follows
    // the number of warnings, not the number hidden, so five expanded warnings hide none and still
    // offer SHOW FEWER.
    const struct {
        int warnings;
        bool expanded;
        int hidden;
        std::optional<QString> text;
    } cases[] = {
        {0, false, 0, std::nullopt},
        {3, false, 0, std::nullopt},
        {3, true, 0, std::nullopt}, // exactly three: no disclosure in either state
        {4, false, 1, QStringLiteral("SHOW 1 MORE")},
        {5, false, 2, QStringLiteral("SHOW 2 MORE")},
        {5, true, 0, QStringLiteral("SHOW FEWER")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.warnings << (c.expanded ? " expanded" : " collapsed"));
        EXPECT_EQ(hiddenWarningCount(c.warnings, c.expanded), c.hidden);
        EXPECT_EQ(breachDisclosureText(c.warnings, c.expanded), c.text);
    }
}

TEST(BreachBandPlan, CriticalBreachesComeFirstAndAreNeverHidden)
{
    // Panels in dashboard order: warnings and criticals interleaved.
    std::vector<BreachPanel> panels;
    // Odd ids become warnings (1, 3, 5, 7, 9) and even ids criticals (2, 4, 6, 8).
    for (qint64 id = 1; id <= 9; ++id)
        panels.push_back(id % 2 ? warningPanel(id) : criticalPanel(id));
    panels.push_back({20, QStringLiteral("Tank"), Pressure{5}}); // healthy: no breach
    const AlarmConditions c = test::conditionsOf(panels);

    const BreachBandPlan collapsed = breachBandPlanFor(c, false);
    // The four criticals come first in panel order, the first of them as a card, then three of the
    // five warnings: 4 + 3 = 7 entries.
    EXPECT_EQ(keysOf(collapsed), (QStringList{"card:breach-2", "breach-4", "breach-6", "breach-8", "breach-1",
                                              "breach-3", "breach-5"}));
    EXPECT_EQ(collapsed.hiddenKeys, (QStringList{"breach-7", "breach-9"}));
    EXPECT_EQ(collapsed.unwatched, 9); // the explainer counts the hidden ones too
    EXPECT_EQ(collapsed.disclosure, QStringLiteral("SHOW 2 MORE"));

    const BreachBandPlan expanded = breachBandPlanFor(c, true);
    EXPECT_EQ(expanded.entries.size(), 9u);
    EXPECT_TRUE(expanded.hiddenKeys.isEmpty());
    EXPECT_EQ(expanded.disclosure, QStringLiteral("SHOW FEWER"));
}

TEST(BreachBandPlan, WorstBreachIsPromotedOnlyWhileTheAlarmBandHasNoCriticalEntry)
{
    // One warning and three criticals, so a case can show both who gets the card and who drops out
    // because an alert has joined its panel.
    const std::vector<BreachPanel> panels = {warningPanel(1), criticalPanel(2), criticalPanel(3),
                                             criticalPanel(4)};
    const struct {
        const char *name;
        std::vector<alerts::Alert> alerts;
        QStringList keys;
    } cases[] = {
        {"no alerts: the first critical breach is a card",
         {},
         {"card:breach-2", "breach-3", "breach-4", "breach-1"}},
        {"a warning alert elsewhere changes nothing",
         {test::alertOn(1, AlertSeverity::warning)},
         {"card:breach-2", "breach-3", "breach-4"}},
        {"a critical breach with its alert sits in the alarm band",
         {test::alertOn(4, AlertSeverity::critical)},
         {"breach-2", "breach-3", "breach-1"}},
        {"a critical alert on no panel",
         {test::alertOn(std::nullopt, AlertSeverity::critical)},
         {"breach-2", "breach-3", "breach-4", "breach-1"}},
        {"the alert joins the first critical breach: the next one is no card",
         {test::alertOn(2, AlertSeverity::warning)},
         {"breach-3", "breach-4", "breach-1"}},
    };
    // An alert on a panel takes that breach out of this band. In the last case the alert is just a
    // warning, but it joins a critical breach, which is enough to leave breach-3 a plain row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(breachBandPlanFor(test::conditionsOf(panels, c.alerts), false)), c.keys);
    }
}

TEST(BreachBandPlan, RowAndCardSayWhatBreachedAndByHowMuch)
{
    // Of these 80 samples the last 60 are kept, samples 20 to 79, so the crossing at sample 70
    // moves to index 70 - 20 = 50.
    std::vector<double> samples;
    for (int i = 0; i < 80; ++i)
        samples.push_back(i < 70 ? 9.0 : 11.0); // crosses the red limit at sample 70
    const AlarmConditions c = test::conditionsOf({{7, QString(), Pressure{11.0, samples}}});
    const AlarmConditionRow row = c.unmatchedPanelBreaches().at(0);

    const BreachRowContent r = breachRowContentFor(row);
    EXPECT_EQ(r.title, QStringLiteral("Equipment"));
    EXPECT_EQ(r.valueText, QStringLiteral("11.0 bar"));
    EXPECT_EQ(r.limitText, QStringLiteral("10.0 bar"));
    EXPECT_EQ(r.direction, BreachDirection::above);
    EXPECT_FALSE(r.warning);
    EXPECT_EQ(r.series.size(), kBandSeriesSamples); // the last 60 of 80
    EXPECT_EQ(r.limit, 10.0);
    EXPECT_EQ(r.breachIndex, 50); // counted in the cut series

    // With no alert behind the breach there is no start time and nothing to acknowledge, so the
    // card shows a dash and leaves those handlers empty.
    const EquipmentAlarmCardContent card = promotedCardContentFor(row);
    EXPECT_EQ(card.equipmentName, QStringLiteral("Equipment"));
    EXPECT_EQ(card.chipLabel, QStringLiteral("BREACH"));
    EXPECT_EQ(card.lifecycleLabel, QStringLiteral("NO ALERT RULE"));
    EXPECT_EQ(card.sinceText, QStringLiteral("—"));
    EXPECT_EQ(card.limitText, QStringLiteral("10.0 bar"));
    EXPECT_EQ(card.breachIndex, 50);
    EXPECT_TRUE(card.supportingMetrics.empty());
    EXPECT_FALSE(card.erupt);
    EXPECT_FALSE(card.onAcknowledge);
    EXPECT_FALSE(card.onOpenPanel);
}

TEST(BreachBandPlan, BreachWithoutBoundaryShowsTheValueAlone)
{
    // A warning graded without threshold steps: nothing to measure against.
    const AlarmConditions c =
        test::conditionsOf({{3, QStringLiteral("Chiller 1"), Pressure{5, {}, false, false}}});
    // The last false given to Pressure leaves out the threshold steps, so the row has no limit
    // text, limit or breach index; the direction still needs a value and stays at above.
    AlarmConditionRow row = c.unmatchedPanelBreaches().at(0);
    const BreachRowContent r = breachRowContentFor(row);
    EXPECT_EQ(r.valueText, QStringLiteral("5.0 bar"));
    EXPECT_FALSE(r.limitText);
    EXPECT_EQ(r.direction, BreachDirection::above);
    EXPECT_FALSE(r.limit);
    EXPECT_FALSE(r.breachIndex);
    EXPECT_TRUE(r.warning);

    const EquipmentAlarmCardContent card = promotedCardContentFor(row);
    EXPECT_EQ(card.limitText, QStringLiteral("—"));
    // The card keeps its limit as a plain number, with NaN for none. NaN is unequal even to
    // itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(card.limit));
    EXPECT_EQ(card.equipmentName, QStringLiteral("Chiller 1"));
}

TEST(BreachBandPlan, LowLimitReadsBelow)
{
    // The third value of Pressure makes the limit a lower one, at 2.0 bar, and 1.5 is under it. A
    // missing limit reads as above, so this case shows that the direction is really worked out.
    const AlarmConditions c = test::conditionsOf({{3, QStringLiteral("Feed"), Pressure{1.5, {}, true}}});
    const BreachRowContent r = breachRowContentFor(c.unmatchedPanelBreaches().at(0));
    EXPECT_EQ(r.direction, BreachDirection::below);
    EXPECT_EQ(r.limitText, QStringLiteral("2.0 bar"));
}

} // namespace
} // namespace vo::overview
