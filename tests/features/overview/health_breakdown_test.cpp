// Group health, promotion, the health breakdown's tallies and the words that
// explain flagged groups, over a small plant of three system groups.

#include "app/data/grafana/time_range.h"
#include "app/features/overview/health_breakdown.h"
#include "tests/features/overview/overview_fixtures.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vo::overview {
namespace health_breakdown_test {

using alerts::Alert;

const QString kSlug = QStringLiteral("north-works");
const QString kUid = QStringLiteral("north-works-overview");

// Healthy below 80, warning from 80, alarm from 90: 50, 85 and 95 give one of each. The one
// decimal is why limits read "90.0%".
const std::string kUsual = test::defaults("percent", 1, {"green", "orange@80", "red@90"});
// The alarm lies below the limit here: red from the bottom up to 10, so a value of 4 is in alarm
// and 10 is the boundary to name.
const std::string kLowAlarm = test::defaults("percent", 1, {"red", "green@10"});
// Without steps a value can't be graded. It counts under noThresholds and not as healthy.
const std::string kNoSteps = R"({"unit": "percent", "decimals": 1})";

struct PanelDef {
    qint64 id;
    const char *type;
    const char *title;
    // The field defaults as JSON text, empty for the text panels, which have none.
    std::string defaults;
    std::optional<double> value; // none: no reading
};

// Builds a dashboard of rows (title, panels) and a snapshot reading the values.
struct Plant {
    // The same object that the snapshot holds, so a composition of either is one of the same
    // dashboard.
    std::shared_ptr<const Dashboard> dashboard;
    OverviewSnapshot snapshot;
    CcGroups groups;

    explicit Plant(const std::vector<std::pair<const char *, std::vector<PanelDef>>> &rows)
    {
        Dashboard d;
        d.uid = kUid;
        qint64 y = 0;
        // Row ids start at 100 to stay clear of the small panel ids. Readings and panels are
        // looked up by id, so an id may occur only once in a plant.
        qint64 rowId = 100;
        for (const auto &[title, defs] : rows) {
            // A title takes one line and its panels share the next: the first title is at y 0, its
            // panels at y 1 with x 0, 4 and 8, and the second title at y 2.
            d.panels.push_back(test::rowPanel(rowId++, title, y++));
            qint64 x = 0;
            for (const PanelDef &s : defs)
                d.panels.push_back(test::panel(s.id, s.type, s.title, s.defaults, GridPos{4, 4, x++ * 4, y}));
            ++y;
        }
        dashboard = std::make_shared<const Dashboard>(std::move(d));
        snapshot.dashboard = dashboard;
        snapshot.renderable = std::make_shared<const std::vector<Panel>>(renderablePanels(*dashboard));
        // Readings are made last, since each is graded by the panel found in the finished
        // dashboard. The lookup is dereferenced at once, so only a renderable panel may be given a
        // value.
        for (const auto &[title, defs] : rows)
            for (const PanelDef &s : defs)
                if (s.value)
                    snapshot.readings.insert(s.id, std::make_shared<PanelReading>(test::readingOf(
                                                       *findRenderablePanel(*dashboard, s.id), {*s.value})));
        groups = composeOverview(*dashboard);
    }
    // Counts in the order of the composition, which for these plants is the order of the rows. An
    // index past the end throws. The reference is good as long as the plant holds the group.
    const CcGroup &group(std::size_t i) const { return *groups.at(i); }
};

// Tanks: one healthy, one in alarm, a chart without data. Pumps: one in
// warning and a text. Valves: one without steps and one without data.
Plant threeGroups()
{
    // Ids run on across the groups: 1 to 3 are tanks, 4 and 5 pumps, 6 and 7 valves. The sets of
    // cached ids in the tests below rely on this.
    return Plant(
        {{"Tanks",
          {{1, "stat", "Tank 1 level", kUsual, 50},
           {2, "gauge", "Tank 2 level", kUsual, 95},
           {3, "timeseries", "Tank levels", kUsual, std::nullopt}}},
         {"Pumps", {{4, "stat", "Pump 3 pressure", kUsual, 85}, {5, "text", "Notes", "", std::nullopt}}},
         {"Valves", {{6, "stat", "Valve 1", kNoSteps, 1}, {7, "stat", "Valve 2", kUsual, std::nullopt}}}});
}

TEST(OverviewGroupHealth, ChipTextAndLevel)
{
    // The pair is alarms, then warnings. A part that is zero is left out, each word takes its
    // plural from its own count, and one alarm sets the level whatever the warnings are.
    const struct {
        GroupHealth health;
        QString chip;
        HealthLevel level;
    } cases[] = {
        {{1, 0}, "1 FAULT", HealthLevel::alarm},
        {{0, 3}, "3 WARNINGS", HealthLevel::warning},
        {{2, 1}, "2 FAULTS · 1 WARNING", HealthLevel::alarm},
        {{0, 0}, "", HealthLevel::healthy},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.health.chipText(), c.chip);
        EXPECT_EQ(c.health.level(), c.level) << c.chip.toStdString();
    }
}

TEST(OverviewGroupHealth, CountsEveryMemberAndPromotes)
{
    // A composite's members and a chart all count.
    Plant p({{"Tanks", {{1, "stat", "Tank 2 level", kUsual, 95}, {2, "timeseries", "Trend", kUsual, 85}}}});
    // Only this copy is tagged. The plant's snapshot still fits it, because readings are found by
    // panel id: panel 1 at 95 is the alarm, now inside a composite, and panel 2 at 85 the warning.
    Dashboard tagged = *p.dashboard;
    for (Panel &panel : tagged.panels)
        if (panel.id == 1)
            panel.options["equipment"] = boost::json::object{{"id", "tank-2"}};
    const CcGroups composed = composeOverview(tagged);
    EXPECT_EQ(groupHealthOf(*composed.at(0), &p.snapshot), (GroupHealth{1, 1}));
    EXPECT_EQ(groupHealthOf(*composed.at(0), nullptr), (GroupHealth{}));

    // Ranked [warning, healthy, alarm, alarm]: the alarms, then the warning, then the rest.
    Plant ranked({{"Warm", {{1, "stat", "A", kUsual, 85}}},
                  {"Calm", {{2, "stat", "B", kUsual, 50}}},
                  {"Hot", {{3, "stat", "C", kUsual, 95}}},
                  {"Hotter", {{4, "stat", "D", kUsual, 99}, {5, "stat", "E", kUsual, 85}}}});
    const auto titles = [](const CcGroups &groups) {
        QStringList out;
        for (const CcGroupPtr &g : groups)
            out << g->title;
        return out;
    };
    // Hot and Hotter are both in alarm and keep their given order: neither the higher value, 99
    // against 95, nor the extra warning puts Hotter ahead.
    EXPECT_EQ(titles(promoteGroups(ranked.groups, &ranked.snapshot)),
              (QStringList{"Hot", "Hotter", "Warm", "Calm"}));
    // With no snapshot there is nothing to rank by, so the order stays as composed.
    EXPECT_EQ(titles(promoteGroups(ranked.groups, nullptr)), (QStringList{"Warm", "Calm", "Hot", "Hotter"}));
}

TEST(OverviewBreakdown, GroupTallies)
{
    const Plant p = threeGroups();
    // Panel 1 is healthy, 2 is in alarm and 6 has no thresholds, so the set covers cached readings
    // that can be graded and one that can't.
    const std::set<qint64> cached{1, 2, 6};
    const StalenessTest stale = [&](qint64 id) { return cached.count(id) > 0; };
    const struct {
        std::size_t group;
        GroupContribution expected;
    } cases[] = {
        // healthy, warning, alarm, stale, noValue, noThresholds
        {0,
         {1, 0, 1, 2, 1,
          0}}, // a cached healthy and alarm reading are also stale; the empty chart has no value
        {1, {0, 1, 0, 0, 0, 0}}, // the text counts nothing
        {2, {0, 0, 0, 0, 1, 1}}, // an ungraded reading is never stale
    };
    for (const auto &c : cases)
        EXPECT_EQ(groupContributionOf(p.group(c.group), p.snapshot, stale), c.expected)
            << p.group(c.group).title.toStdString();

    // The text panel has id 1, which `stale` reports as cached. It still adds nothing, neither as
    // stale nor as a missing value.
    const Plant notes({{"Notes", {{1, "text", "Shift notes", "", std::nullopt}}}});
    EXPECT_EQ(groupContributionOf(notes.group(0), notes.snapshot, stale), GroupContribution{});
}

TEST(OverviewBreakdown, HeaderNote)
{
    // One panel to a group, so the numbers in the notes are easy to trace. Ids must differ within
    // a plant, as the readings are kept by id.
    const auto group = [](const char *title, qint64 id, std::optional<double> value) {
        return std::pair<const char *, std::vector<PanelDef>>{title, {{id, "stat", title, kUsual, value}}};
    };
    // The note counts groups. Once one is flagged, the note speaks only of flagged groups: with
    // values of 95, 85 and none it says that 2 need attention and doesn't mention the third. "All
    // normal" needs a healthy reading in each group.
    const struct {
        const char *name;
        Plant plant;
        std::optional<QString> note;
    } cases[] = {
        {"one without data", Plant({group("A", 1, 50), group("B", 2, 40), group("C", 3, std::nullopt)}),
         QStringLiteral("2 normal · 1 no data")},
        {"all normal", Plant({group("A", 1, 50), group("B", 2, 40), group("C", 3, 30)}),
         QStringLiteral("all 3 normal")},
        {"two flagged", Plant({group("A", 1, 95), group("B", 2, 85), group("C", 3, std::nullopt)}),
         QStringLiteral("2 need attention · promoted first")},
        {"one flagged, whatever the others hold", Plant({group("A", 1, 95), group("B", 2, std::nullopt)}),
         QStringLiteral("1 needs attention · promoted first")},
        {"no data anywhere", Plant({group("A", 1, std::nullopt), group("B", 2, std::nullopt)}),
         QStringLiteral("no data")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(groupsHeaderNote(c.plant.groups, &c.plant.snapshot), c.note) << c.name;
    // No snapshot gives no note at all, unlike a snapshot without readings, which gives "no data".
    EXPECT_EQ(groupsHeaderNote(threeGroups().groups, nullptr), std::nullopt);
}

TEST(OverviewBreakdown, WhyAGroupIsFlagged)
{
    // The uid is the one handed to alarmConditionsOf() below; together with the panel id it ties
    // the alert to a panel of the plant.
    const auto alertOn = [](qint64 panel, bool acknowledged) {
        Alert a;
        a.fingerprint = QStringLiteral("fp-%1").arg(panel);
        a.alertname = QStringLiteral("Alert %1").arg(panel);
        a.severity = alerts::AlertSeverity::critical;
        a.dashboardUid = kUid;
        a.panelId = panel;
        a.acknowledged = acknowledged;
        return a;
    };
    const auto single = [](PanelDef def) { return Plant({{"Group", {std::move(def)}}}); };
    // A lone breach without an alert is told by its panel and the limit it passed: 95 is above 90,
    // 90 is at it, and 4 is below the lower limit of 10. A single red step has no limit to name.
    // Several breaches are counted by kind instead. In the last case A and B have open alerts, C
    // an acknowledged one and D none, which gives 2, 1 and 1.
    const struct {
        const char *name;
        Plant plant;
        std::vector<Alert> alerts;
        std::optional<QString> why;
    } cases[] = {
        {"not flagged", single({1, "stat", "Tank 1 level", kUsual, 50}), {}, std::nullopt},
        {"above an upper limit",
         single({1, "stat", "Tank 2 level", kUsual, 95}),
         {},
         QStringLiteral("Tank 2 level above 90.0%")},
        {"on the limit",
         single({1, "stat", "Tank 2 level", kUsual, 90}),
         {},
         QStringLiteral("Tank 2 level at 90.0%")},
        {"below a lower limit",
         single({1, "stat", "Flow", kLowAlarm, 4}),
         {},
         QStringLiteral("Flow below 10.0%")},
        {"no boundary",
         single({1, "stat", "Pump 3", test::defaults("percent", 1, {"red"}), 4}),
         {},
         QStringLiteral("Pump 3 outside limits")},
        {"an unacknowledged alarm and an unwatched breach",
         Plant({{"G", {{1, "stat", "A", kUsual, 95}, {2, "stat", "B", kUsual, 85}}}}),
         {alertOn(1, false)},
         QStringLiteral("1 unacknowledged alarm · 1 unwatched breach")},
        {"two unwatched breaches",
         Plant({{"G", {{1, "stat", "A", kUsual, 95}, {2, "stat", "B", kUsual, 85}}}}),
         {},
         QStringLiteral("2 unwatched breaches")},
        {"every kind",
         Plant({{"G",
                 {{1, "stat", "A", kUsual, 95},
                  {2, "stat", "B", kUsual, 96},
                  {3, "stat", "C", kUsual, 85},
                  {4, "stat", "D", kUsual, 97}}}}),
         {alertOn(1, false), alertOn(2, false), alertOn(3, true)},
         QStringLiteral("2 unacknowledged alarms · 1 acknowledged alarm · 1 unwatched breach")},
    };
    for (const auto &c : cases) {
        const AlarmConditions conditions = alarmConditionsOf(&c.plant.snapshot, c.alerts, kUid);
        EXPECT_EQ(groupWhyFlagged(c.plant.group(0), &c.plant.snapshot, conditions), c.why) << c.name;
        // The conditions alone don't explain a group: without a snapshot there is no text, even
        // where they hold breaches.
        EXPECT_EQ(groupWhyFlagged(c.plant.group(0), nullptr, conditions), std::nullopt) << c.name;
    }
}

// The provider over a hand-made snapshot, with panel data that says which
// panels came from the local cache.
TEST(OverviewBreakdown, ProviderCountsThePlantAndEachComposedGroup)
{
    const Plant p = threeGroups();
    const auto snapshot = std::make_shared<const OverviewSnapshot>(p.snapshot);
    // Panel 6 is cached but has no thresholds, so only panel 1 should end up as stale.
    const std::set<qint64> cached{1, 6};
    reactive::Container container{{
        overviewSnapshotProvider.overrideWithValue(OverviewSnapshotPtr(snapshot)),
        overviewTargetProvider.overrideWithValue(std::optional<OverviewTarget>(OverviewTarget{kSlug, kUid})),
        panelDataProvider.overrideWith([&](reactive::Ref &, PanelKey key) -> QCoro::Task<PanelFrames> {
            co_return PanelFrames{{}, QDateTime::currentDateTimeUtc(), cached.count(key.panelId) > 0};
        }),
    }};
    // Held to the end of the test, so that the provider stays listened to while panel data is
    // still arriving.
    auto keep = container.listen(overviewHealthBreakdownProvider, [](const auto &) {});
    // A round lets pending panel reads finish and then updates what depends on them. An update may
    // start further reads, hence more than one round.
    for (int i = 0; i < 3; ++i) {
        vo::test::drainEvents();
        container.flush();
    }
    const HealthBreakdownPtr b = container.read(overviewHealthBreakdownProvider);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->stale, 1);        // panel 1; panel 6 is ungraded
    EXPECT_EQ(b->noValue, 2);      // the chart and valve 2
    EXPECT_EQ(b->noThresholds, 1); // valve 1
    // Made from the same dashboard pointer that the snapshot carries, through the same container.
    // That is why the group objects can be compared by address below.
    const auto composed = composeOverviewCached(container, p.dashboard);
    ASSERT_EQ(b->groups.size(), composed->size());
    for (std::size_t i = 0; i < composed->size(); ++i)
        EXPECT_EQ(b->groups[i].first, (*composed)[i]); // the very group objects, in order
    // Groups are found by address, not by title. The first one is Tanks, which holds the cached
    // panel 1.
    ASSERT_TRUE(b->find(composed->front().get()));
    EXPECT_EQ(b->find(composed->front().get())->stale, 1);

    // Without a target there is no breakdown, even though a snapshot is at hand.
    reactive::Container noTarget{{
        overviewSnapshotProvider.overrideWithValue(OverviewSnapshotPtr(snapshot)),
        overviewTargetProvider.overrideWithValue(std::optional<OverviewTarget>()),
    }};
    EXPECT_FALSE(noTarget.read(overviewHealthBreakdownProvider));
}

} // namespace health_breakdown_test
} // namespace vo::overview
