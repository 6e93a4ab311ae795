// Which breach erupts and in which group, what the board body shows around
// it, the eruption card's inputs and the compact rows under it, and the
// one-shot erupt flag.

#include "app/design_system/formats/solvane_formats.h"
#include "app/features/overview/board_eruption.h"
#include "app/features/overview/group_health.h"
#include "app/features/overview/overview_snapshot.h"
#include "tests/features/overview/overview_fixtures.h"
#include "tests/features/overview/board_fixture.h"

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using alerts::AlertSeverity;
using test::boardTime;
using test::plantAlert;

const QColor kInk(0xEE, 0xEE, 0xEE);
const QString kNoReadingDash = QStringLiteral("\u2014");

// A plant of panels, their readings and the conditions over given alerts.
struct Plant {
    std::shared_ptr<const Dashboard> dashboard;
    // Not const, because the constructor fills it in after creating it; the conditions are then
    // worked out from this snapshot.
    std::shared_ptr<OverviewSnapshot> snapshot = std::make_shared<OverviewSnapshot>();
    CcGroups groups;
    AlarmConditions conditions;

    // Builds in dependency order: the dashboard, a reading for each panel that has a value, the
    // list of data panels, then the groups and last the conditions, which are taken from the
    // finished snapshot. The series map comes by value because operator[] needs a map it may
    // change.
    Plant(const std::vector<test::PlantGroup> &shape, const std::vector<alerts::Alert> &alerts,
          std::map<qint64, std::vector<std::optional<double>>> series = {})
    {
        dashboard = test::plantDashboard(shape);
        for (const test::PlantGroup &g : shape)
            for (const test::BoardPanel &p : g.panels) {
                // A panel without a value stays on the dashboard but gets no reading, which is how
                // a test sets up missing data.
                if (!p.value)
                    continue;
                const Panel *panel = nullptr;
                for (const Panel &dp : dashboard->panels)
                    if (dp.id == p.id)
                        panel = &dp;
                // Without a series, a panel gets two samples, its value less one and the value
                // itself: 95 becomes 94, 95. A given series replaces the value entirely, so a
                // panel listed at 96 whose series ends in 95 is read from the series.
                auto values = series.count(p.id) ? series[p.id]
                                                 : std::vector<std::optional<double>>{*p.value - 1, *p.value};
                snapshot->readings.insert(p.id,
                                          std::make_shared<PanelReading>(test::readingOf(*panel, values)));
            }
        auto renderable = std::make_shared<std::vector<Panel>>();
        for (const Panel &p : dashboard->panels)
            if (isDataPanel(p))
                renderable->push_back(p);
        snapshot->renderable = renderable;
        snapshot->dashboard = dashboard;
        groups = composeOverview(*dashboard);
        conditions = alarmConditionsOf(snapshot.get(), alerts, test::kBoardUid);
    }
    // Returns null for an unknown title. The result is dereferenced at once where it is used, so
    // the title asked for must be in the shape.
    CcGroupPtr group(const QString &title) const
    {
        for (const CcGroupPtr &g : groups)
            if (g->title == title)
                return g;
        return nullptr;
    }
};

TEST(BoardEruption, BodyPlanPutsACriticalBreachBeforeEverything)
{
    // "Boilers" shows panel 1 on a gauge; "Trends" charts panel 5 only.
    const std::vector<test::PlantGroup> shape{
        {"Boilers", {{1, "gauge", "Boiler 1 temperature", 70}, {2, "stat", "Boiler 1 pressure", 70}}},
        {"Trends", {{5, "timeseries", "Header pressure", 70}}},
        {"Tanks", {{3, "stat", "Tank 1 level", 70}}},
    };
    struct Case {
        const char *name;
        std::map<qint64, double> values;
        std::vector<alerts::Alert> alerts;
        const char *eruptionGroup; // "" for none
        // Kept apart from the group because a breach seen on a chart alone has a row but no group
        // to erupt in.
        std::optional<qint64> eruptionPanel;
        bool alarmBand;
        bool trendBand;
    };
    // 85 is a warning and 95 a critical breach. In these cases the alarm band shows when there is
    // a critical alert and no panel breaches critically, and the trend band when there is neither.
    // A breach on the chart alone suppresses both bands, though no card erupts.
    const Case cases[] = {
        {"all healthy", {}, {}, "", std::nullopt, false, true},
        {"only warnings", {{1, 85}}, {}, "", std::nullopt, false, true},
        {"critical alert on no panel",
         {},
         {plantAlert("Site power lost", AlertSeverity::critical, {})},
         "",
         std::nullopt,
         true,
         false},
        {"breach on a tile", {{2, 95}}, {}, "Boilers", 2, false, false},
        // Shown only by a chart: nothing erupts, and neither band is shown.
        {"breach on a chart only",
         {{5, 95}},
         {plantAlert("Site power lost", AlertSeverity::critical, {})},
         "",
         5,
         false,
         false},
        {"first breach in panel order", {{3, 95}, {1, 97}}, {}, "Boilers", 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy in which all panels read 70, so an earlier case's
        // values cannot carry over.
        std::vector<test::PlantGroup> s = shape;
        for (auto &g : s)
            for (auto &p : g.panels)
                if (c.values.count(p.id))
                    p.value = c.values.at(p.id);
        const Plant plant(s, c.alerts);
        const BoardBodyPlan plan =
            boardBodyPlanFor(promoteGroups(plant.groups, plant.snapshot.get()), &plant.conditions);
        EXPECT_EQ(plan.eruptionGroup ? plan.eruptionGroup->title : QString(), QString(c.eruptionGroup));
        EXPECT_EQ(plan.eruptionRow ? std::optional<qint64>(plan.eruptionRow->panel->id) : std::nullopt,
                  c.eruptionPanel);
        EXPECT_EQ(plan.alarmBand, c.alarmBand);
        EXPECT_EQ(plan.trendBand, c.trendBand);
        // Boilers and Tanks are the two card groups in every case: an eruption does not take its
        // group off the list.
        EXPECT_EQ(plan.cardGroups.size(), 2u); // the chart-only group has no card
        ASSERT_EQ(plan.chartSlots.size(), 1u);
    }
    // No conditions yet: cards only, and the trend band.
    const Plant quiet(shape, {});
    // Null conditions are accepted and count as no alarm, not as a reason to hide the trend band.
    const BoardBodyPlan plan = boardBodyPlanFor(quiet.groups, nullptr);
    EXPECT_FALSE(plan.eruptionRow);
    EXPECT_TRUE(plan.trendBand);
}

TEST(BoardEruption, GroupFoundThroughACompositeMember)
{
    // Panels 1 and 2 share the equipment pump-1 and are joined in one composite slot. The breach
    // is on panel 2, a member of that slot, so finding the group means looking inside the slot and
    // not just at single panels.
    const Plant plant({{"Pumps",
                        {{1, "stat", "Pump 1 speed", 70, "pump-1"},
                         {2, "stat", "Pump 1 pressure", 95, "pump-1"},
                         {3, "gauge", "Header flow", 70}}}},
                      {});
    const auto row = eruptionRowOf(plant.conditions);
    ASSERT_TRUE(row);
    const CcGroupPtr g = eruptionGroupOf(plant.groups, *row);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->title, "Pumps");
    EXPECT_EQ(g->tileSlots().front()->kind(), CcSlotKind::composite);
}

TEST(BoardEruption, CardWithAndWithoutAnAlertRule)
{
    // Samples 0 to 149 are 50 and samples 150 to 199 are 95. Keeping the last 60 starts at 140, so
    // the first breach lands at 150 - 140 = 10.
    std::vector<std::optional<double>> long200;
    for (int i = 0; i < 200; ++i)
        long200.push_back(i < 150 ? 50.0 : 95.0);
    const Plant plant({{"Boilers",
                        {{1, "stat", "", 95},
                         {2, "gauge", "Boiler 2 temperature", 96},
                         {3, "stat", "Boiler 3 temperature", 70}}}},
                      {plantAlert("Boiler 2 overheating", AlertSeverity::critical, 2, boardTime(0))},
                      {{2, long200}});
    // Rows come in panel order, so index 0 is panel 1 and index 1 is panel 2; panel 3 at 70 is
    // healthy and not in the list.
    const auto breaches = plant.conditions.criticalPanelBreaches();
    ASSERT_EQ(breaches.size(), 2u);
    const CcGroup &group = *plant.group("Boilers");
    const QDateTime now = boardTime(42);

    // Panel 1: empty title, no alert rule.
    const EquipmentAlarmCardContent noRule = eruptionCardContent(
        breaches[0], group, plant.snapshot.get(), now, false, [] {}, kInk);
    EXPECT_EQ(noRule.equipmentName, "Equipment");
    EXPECT_EQ(noRule.chipLabel, "BREACH");
    EXPECT_EQ(noRule.lifecycleLabel, "NO ALERT RULE");
    EXPECT_EQ(noRule.sinceText, kNoReadingDash);
    EXPECT_EQ(noRule.limit, 90);
    EXPECT_EQ(noRule.direction, BreachDirection::above);
    EXPECT_EQ(noRule.scale, AlarmCardScale::board);
    EXPECT_EQ(noRule.layout, AlarmCardLayout::stacked);
    EXPECT_EQ(noRule.lifecycle, AlarmLifecycle::unacked);
    EXPECT_FALSE(noRule.onAcknowledge);
    EXPECT_FALSE(noRule.ackAttribution);
    EXPECT_TRUE(noRule.onTap);

    // Panel 2: a joined alert; 200 samples pass their last 60.
    const EquipmentAlarmCardContent alarm = eruptionCardContent(
        breaches[1], group, plant.snapshot.get(), now, true, [] {}, kInk);
    EXPECT_EQ(alarm.equipmentName, "Boiler 2 temperature");
    EXPECT_EQ(alarm.chipLabel, "ALARM");
    EXPECT_EQ(alarm.lifecycleLabel, "UNACKNOWLEDGED");
    // The expected text is made by the same formatter, so this checks which times are used and not
    // the wording.
    EXPECT_EQ(alarm.sinceText, SolvaneFormats::sinceLine(boardTime(0), now));
    ASSERT_EQ(alarm.series.size(), 60u);
    EXPECT_EQ(alarm.series.front(), 50.0); // samples 140 … 199
    EXPECT_EQ(alarm.breachIndex, 10);      // sample 150 is the first over the limit
    EXPECT_TRUE(alarm.erupt);
    EXPECT_EQ(alarm.art, EquipmentType::boiler);
    EXPECT_TRUE(alarm.ornament.has_value());
}

TEST(BoardEruption, UnknownAlertStartReadsAsNoTime)
{
    // A start at the zero of the epoch stands for no known start. Without that rule the card and
    // the rows would show an age counted from 1970.
    alerts::Alert a = plantAlert("Boiler 2 overheating", AlertSeverity::critical, 2,
                                 QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    const Plant plant({{"Boilers", {{2, "gauge", "Boiler 2 temperature", 96}}}}, {a});
    const auto row = plant.conditions.criticalPanelBreaches().at(0);
    const auto card =
        eruptionCardContent(row, *plant.groups[0], plant.snapshot.get(), boardTime(5), false, {}, kInk);
    EXPECT_EQ(card.sinceText, kNoReadingDash);
    // std::get throws if the variant holds the other kind of row, so this also checks that an
    // alert joined to the panel gives an alarm row.
    const auto compact = std::get<AlarmRowCompactProps>(compactRow(row, boardTime(5), {}));
    EXPECT_EQ(compact.timeText, kNoReadingDash);
    EXPECT_EQ(unmatchedCriticalRow(a, boardTime(5), {}).timeText, kNoReadingDash);
}

TEST(BoardEruption, SupportingMetricsAreTheFirstThreeOfTheSameEquipment)
{
    // Panel 1 erupts. Of the rest, 3 belongs to other equipment, 5 has no reading, and 7 would be
    // a fourth metric, which leaves 2, 4 and 6 in panel order.
    const Plant plant({{"Boiler house",
                        {{1, "stat", "Boiler 2 temperature", 95, "boiler-2"},
                         {2, "stat", "Boiler 2 pressure", 70, "boiler-2"},
                         {3, "stat", "Other boiler", 70, "boiler-9"},
                         {4, "stat", "Boiler 2 flow", 92, "boiler-2"},
                         {5, "stat", "Boiler 2 no data", std::nullopt, "boiler-2"},
                         {6, "stat", "Boiler 2 level", 60, "boiler-2"},
                         {7, "stat", "Boiler 2 draught", 61, "boiler-2"}}}},
                      {});
    const auto row = plant.conditions.criticalPanelBreaches().at(0);
    ASSERT_EQ(row.panel->id, 1);
    const auto card =
        eruptionCardContent(row, *plant.groups[0], plant.snapshot.get(), boardTime(1), false, {}, kInk);
    ASSERT_EQ(card.supportingMetrics.size(), 3u);
    EXPECT_EQ(card.supportingMetrics[0].label, "Boiler 2 pressure");
    EXPECT_FALSE(card.supportingMetrics[0].inAlarm);
    EXPECT_EQ(card.supportingMetrics[1].label, "Boiler 2 flow");
    EXPECT_TRUE(card.supportingMetrics[1].inAlarm);
    EXPECT_EQ(card.supportingMetrics[2].label, "Boiler 2 level"); // no reading, no metric
    EXPECT_EQ(card.supportingMetrics[0].value, plant.snapshot->readingFor(2)->displayText);

    // A panel outside any equipment has no supporting metrics.
    const Plant loose(
        {{"Boilers", {{1, "stat", "Boiler 2 temperature", 95}, {2, "stat", "Boiler 2 pressure", 70}}}}, {});
    // These two panels share a group but have no equipment, and being in the same group is not
    // enough to become a supporting metric.
    const auto looseRow = loose.conditions.criticalPanelBreaches().at(0);
    EXPECT_TRUE(
        eruptionCardContent(looseRow, *loose.groups[0], loose.snapshot.get(), boardTime(1), false, {}, kInk)
            .supportingMetrics.empty());
}

TEST(BoardEruption, CompactRowsOfOtherBreachesAndUnmatchedAlerts)
{
    // One row of each kind: panel 1 has no alert and crosses the limit between its samples 80 and
    // 95, panel 2 has a joined alert, and panel 3 sits exactly on the limit of 90.
    const Plant plant(
        {{"Tanks", {{1, "stat", "", 95}, {2, "stat", "Tank 2 level", 97}, {3, "stat", "Tank 3 level", 90}}}},
        {plantAlert("Tank 2 high", AlertSeverity::critical, 2, boardTime(0))}, {{1, {80.0, 95.0}}});
    const auto rows = plant.conditions.criticalPanelBreaches();
    // Three, not two: a reading equal to the limit counts as a breach.
    ASSERT_EQ(rows.size(), 3u);
    const QDateTime now = boardTime(42);

    // No alert rule: a breach row.
    const auto noRule = std::get<BreachRowContent>(compactRow(rows[0], now, [] {}));
    EXPECT_EQ(noRule.title, "Equipment");
    EXPECT_FALSE(noRule.warning);
    EXPECT_EQ(noRule.limit, 90);
    EXPECT_TRUE(noRule.limitText.has_value());
    EXPECT_EQ(noRule.breachIndex, 1);
    EXPECT_TRUE(noRule.onTap);

    // A joined alert: a cascade row with the alert's age.
    const auto joined = std::get<AlarmRowCompactProps>(compactRow(rows[1], now, [] {}));
    EXPECT_EQ(joined.title, "Tank 2 level");
    // The alert began at minute 0 and the row is built at minute 42, so its age is 42 minutes.
    EXPECT_EQ(joined.timeText, SolvaneFormats::durationWord(std::chrono::minutes(42)));
    EXPECT_EQ(joined.layout, AlarmRowLayout::cascade);
    EXPECT_FALSE(joined.warning || joined.showGlyph || joined.acknowledged || joined.info);
    EXPECT_FALSE(joined.onAcknowledge);
    EXPECT_EQ(joined.direction, BreachDirection::above);

    // Exactly at the limit.
    const auto at = std::get<BreachRowContent>(compactRow(rows[2], now, {}));
    // 90 against a limit of 90 has its own direction, neither above nor below.
    EXPECT_EQ(at.direction, BreachDirection::at);

    // With no panel there is no reading or limit to show, so both are dashes and the title is the
    // alert's own. Its age is 42 - 12 = 30 minutes.
    const auto unmatched = unmatchedCriticalRow(
        plantAlert("Site power lost", AlertSeverity::critical, {}, boardTime(12)), now, [] {});
    EXPECT_EQ(unmatched.title, "Site power lost");
    EXPECT_EQ(unmatched.valueText, kNoReadingDash);
    EXPECT_EQ(unmatched.limitText, kNoReadingDash);
    EXPECT_EQ(unmatched.direction, BreachDirection::above);
    EXPECT_EQ(unmatched.timeText, SolvaneFormats::durationWord(std::chrono::minutes(30)));
    EXPECT_EQ(unmatched.layout, AlarmRowLayout::cascade);
}

TEST(BoardEruption, AcknowledgedAlarmsShowWhoTookThemAndOfferNoAck)
{
    const QDateTime ackAt = boardTime(20);
    struct Case {
        const char *name;
        bool acknowledged;
        std::optional<QString> by;
        std::optional<QDateTime> at;
    };
    // Who and when are optional separately, so the acknowledged cases cover both known, no name
    // and no time.
    const Case cases[] = {
        {"unacknowledged", false, std::nullopt, std::nullopt},
        {"acknowledged by someone", true, QStringLiteral("dana@north.example"), ackAt},
        {"acknowledged, nobody named", true, std::nullopt, ackAt},
        {"acknowledged, no time", true, QStringLiteral("dana@north.example"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the alert by value and returns the changed copy, so it can wrap a temporary in the
        // middle of the plant's arguments.
        auto mark = [&](alerts::Alert a) {
            a.acknowledged = c.acknowledged;
            a.ackBy = c.by;
            a.ackAt = c.at;
            a.goAlertId = 41; // one that could be acknowledged elsewhere
            return a;
        };
        const alerts::Alert unmatched = mark(plantAlert("Site power lost", AlertSeverity::critical, {}));
        const Plant plant(
            {{"Boilers", {{1, "gauge", "Boiler 1 temperature", 95}, {2, "stat", "Boiler 2", 96}}}},
            {mark(plantAlert("Boiler 1 hot", AlertSeverity::critical, 1)),
             mark(plantAlert("Boiler 2 hot", AlertSeverity::critical, 2)), unmatched});
        const auto rows = plant.conditions.criticalPanelBreaches();
        ASSERT_EQ(rows.size(), 2u);
        // An unacknowledged alarm must carry no attribution at all, not an empty text, which is
        // why the expectation is optional.
        const std::optional<QString> attribution =
            c.acknowledged ? std::optional(SolvaneFormats::ackAttribution(c.at, c.by)) : std::nullopt;

        const auto card = eruptionCardContent(
            rows[0], *plant.groups[0], plant.snapshot.get(), boardTime(30), false, [] {}, kInk);
        EXPECT_EQ(card.lifecycle, c.acknowledged ? AlarmLifecycle::acked : AlarmLifecycle::unacked);
        EXPECT_EQ(card.ackAttribution, attribution);
        // No acknowledge handler is set in any of the four cases, the unacknowledged one included,
        // even though goAlertId is filled in.
        EXPECT_FALSE(card.onAcknowledge);
        EXPECT_EQ(card.chipLabel, "ALARM");

        // The list holds copies of a row joined to a panel and a row for an alert on no panel, so
        // both builders are held to the same rules.
        for (const AlarmRowCompactProps &row :
             {std::get<AlarmRowCompactProps>(compactRow(rows[1], boardTime(30), [] {})),
              unmatchedCriticalRow(unmatched, boardTime(30), [] {})}) {
            SCOPED_TRACE(row.title.toStdString());
            EXPECT_EQ(row.acknowledged, c.acknowledged);
            EXPECT_EQ(row.ackAttribution, attribution);
            EXPECT_FALSE(row.onAcknowledge);
        }
    }
}

// The board's card is the alarm its headline names: the worst, not the first
// in panel order; a shelved alarm never is, and its row says it is shelved.
TEST(BoardEruption, TheCardIsTheWorstAlarmAndAShelvedOneIsMarkedInstead)
{
    // Sets when the alert started and, if asked, a shelf that lasts until minute 120. The rows
    // below are built at minute 30, while the shelf still holds.
    const auto at = [](alerts::Alert a, int minute, bool shelved = false) {
        a.startsAt = boardTime(minute);
        if (shelved) {
            a.shelvedUntil = boardTime(120);
            a.shelvedBy = QStringLiteral("max@north.example");
        }
        return a;
    };
    const std::vector<test::PlantGroup> shape{
        {"Boilers", {{1, "gauge", "Boiler 1 temperature", 95}, {2, "stat", "Boiler 2", 96}}}};
    // Alert 2 starts at minute 5, after alert 1 at minute 0, so it takes the card despite its
    // later place; once it is shelved, the card goes to panel 1.
    const struct {
        const char *name;
        std::vector<alerts::Alert> alerts;
        std::optional<qint64> card;
        bool shelvedRow; // the other row says it is shelved
    } cases[] = {
        {"the newest alarm nobody answered, though later in panel order",
         {at(plantAlert("Boiler 1 hot", AlertSeverity::critical, 1), 0),
          at(plantAlert("Boiler 2 hot", AlertSeverity::critical, 2), 5)},
         2,
         false},
        {"a shelved alarm gives the card to the other",
         {at(plantAlert("Boiler 1 hot", AlertSeverity::critical, 1), 0),
          at(plantAlert("Boiler 2 hot", AlertSeverity::critical, 2), 5, true)},
         1,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Plant plant(shape, c.alerts);
        const auto row = eruptionRowOf(plant.conditions);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->panel->id, *c.card);
        for (const AlarmConditionRow &other : plant.conditions.criticalPanelBreaches()) {
            if (other.panel->id == *c.card)
                continue;
            const auto props = std::get<AlarmRowCompactProps>(compactRow(other, boardTime(30), {}));
            // The emptiness check comes first, so a row with no statuses gives false instead of
            // reading past the end.
            EXPECT_EQ(!props.statuses.empty() && props.statuses[0].text.startsWith("Shelved by "), c.shelvedRow);
        }
    }
}

TEST(BoardEruption, EruptsOnceWhenAPanelTurnsToAlarm)
{
    auto snapshotAt = [](std::vector<std::pair<qint64, HealthLevel>> levels) {
        auto s = std::make_shared<OverviewSnapshot>();
        for (auto [id, level] : levels) {
            auto r = std::make_shared<PanelReading>();
            r->health = level;
            s->readings.insert(id, r);
        }
        return s;
    };
    // One memory is carried through all the steps, so a result depends on the steps before it and
    // their order matters.
    EruptionMemory memory;
    // Steps: (panel 1's level in the snapshot, expected erupt flag at that build).
    const std::vector<std::pair<std::optional<HealthLevel>, bool>> steps{
        {HealthLevel::alarm, false},   // first build: never erupts
        {HealthLevel::warning, false}, // seen as alarm last time
        {HealthLevel::alarm, true},    // warning → alarm
        {HealthLevel::alarm, false},   // still alarm
        {std::nullopt, false},         // no snapshot: nothing recorded
        {HealthLevel::alarm, false},
    };
    int i = 0;
    for (const auto &[level, expected] : steps) {
        SCOPED_TRACE(i++);
        // The flag is asked for before the new level is recorded, because it is judged against the
        // last recorded build. At the third step that level is warning, so the flag is true; at
        // the fourth it is alarm, so it is false. Recording first would compare the new level with
        // itself.
        EXPECT_EQ(memory.eruptingNow(1), expected);
        if (level)
            memory.record(snapshotAt({{1, *level}}).get());
        else
            memory.record(nullptr);
    }
    // A memory with nothing recorded does not erupt, so an alarm that already stands at the first
    // build is shown without the effect.
    EXPECT_FALSE(EruptionMemory().eruptingNow(1));
}

} // namespace
} // namespace vo::overview
