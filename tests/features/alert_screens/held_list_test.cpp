// The list that does not move under the user: the structure the inputs call
// for, adoption with held and erupting criticals, pruning while held, the
// idle test driven by pointers, scrolls and the settle second, and the zones
// made of what is shown.

#include "app/features/alert_screens/alert_list_structure.h"
#include "tests/features/alert_screens/alert_screens_fixture.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

namespace vo::alert_screens {
namespace {

using alerts::Alert;
using alerts::AlertSeverity;
using namespace std::chrono_literals;
using test::alertsOf;

const auto C = AlertSeverity::critical;
const auto W = AlertSeverity::warning;

TEST(ListStructure, TheTargetFollowsTheFilterAndTheBreachRows)
{
    const auto alerts = alertsOf({{"1", C}, {"2", W}, {"3", C, true}, {"4", AlertSeverity::info}});
    const QStringList breaches{"7", "8"};
    EXPECT_EQ(targetStructure(alerts, breaches, true, {}),
              (ListStructure{{"1", "2", "4"}, {"3"}, true, {"7", "8"}}));
    // Filters never hide breaches, folded rows list none.
    EXPECT_EQ(targetStructure(alerts, breaches, false, {C}), (ListStructure{{"1"}, {"3"}, true, {}}));
    EXPECT_EQ(targetStructure(alerts, {}, true, {W}), (ListStructure{{"2"}, {}, false, {}}));
    EXPECT_FALSE(scrolledAway(240));
    EXPECT_TRUE(scrolledAway(240.5));
    EXPECT_FALSE(scrolledAway(std::nullopt));
}

// One rebuild of the body, as the body decides it.
struct Body {
    HeldList held;
    std::vector<Alert> alerts;
    QStringList breaches;
    bool open = true;
    QSet<AlertSeverity> filter;

    HeldList::Step rebuild(bool idle, double offset, bool inputsChanged = false)
    {
        const ListStructure target = targetStructure(alerts, breaches, open, filter);
        return held.decide(target, alerts, breaches, inputsChanged, idle, scrolledAway(offset));
    }
    const ListStructure &shown() const { return *held.shown; }
};

TEST(HeldList, NewCriticalsWhileScrolledAwayWaitBehindTheChip)
{
    Body b;
    b.alerts = alertsOf({{"1", C}, {"2", W}});
    // The first adoption holds and erupts nothing, whatever the scroll.
    EXPECT_EQ(b.rebuild(true, 900), HeldList::Step::firstAdoption);
    EXPECT_EQ(b.shown().active, (QStringList{"1", "2"}));
    EXPECT_TRUE(b.held.held.isEmpty());
    EXPECT_TRUE(b.held.erupting.isEmpty());

    // Scrolled to 300: a new critical is held, and a second one too.
    b.alerts = alertsOf({{"5", C}, {"1", C}, {"2", W}});
    EXPECT_EQ(b.rebuild(true, 300), HeldList::Step::adopted);
    EXPECT_EQ(b.shown().active, (QStringList{"1", "2"}));
    EXPECT_EQ(b.held.held, (QSet<QString>{"5"}));
    b.alerts = alertsOf({{"6", C}, {"5", C}, {"1", C}, {"2", W}});
    b.rebuild(true, 300);
    EXPECT_EQ(b.held.held, (QSet<QString>{"5", "6"}));
    EXPECT_EQ(b.shown().active, (QStringList{"1", "2"}));

    // One is acknowledged before release: it leaves the chip and lists without erupting.
    b.alerts = alertsOf({{"6", C}, {"1", C}, {"2", W}, {"5", C, true}});
    b.rebuild(true, 300);
    EXPECT_EQ(b.held.held, (QSet<QString>{"6"}));
    EXPECT_EQ(b.shown().acknowledged, (QStringList{"5"}));
    EXPECT_FALSE(b.held.erupting.contains("5"));

    // Released: it erupts, and lists at the next adoption in its place of the order.
    b.held.release();
    EXPECT_TRUE(b.held.held.isEmpty());
    b.rebuild(true, 0);
    EXPECT_EQ(b.shown().active, (QStringList{"6", "1", "2"}));
    EXPECT_TRUE(b.held.erupting.contains("6"));
}

TEST(HeldList, NearTheTopNewAndRefiringCriticalsEruptInstead)
{
    Body b;
    b.alerts = alertsOf({{"1", C}, {"2", W}, {"3", C, true}});
    b.rebuild(true, 0);
    // At 240 exactly a new critical is listed at once, with the eruption.
    b.alerts = alertsOf({{"4", C}, {"1", C}, {"2", W}, {"3", C, true}});
    b.rebuild(true, 240);
    EXPECT_EQ(b.shown().active.first(), "4");
    EXPECT_TRUE(b.held.erupting.contains("4"));
    // A warning raised to critical, and a critical that lost its acknowledgement,
    // erupt even when scrolled away: they are not new.
    b.alerts = alertsOf({{"4", C}, {"1", C}, {"2", C}, {"3", C}});
    b.rebuild(true, 900);
    EXPECT_TRUE(b.held.held.isEmpty());
    EXPECT_TRUE(b.held.erupting.contains("2"));
    EXPECT_TRUE(b.held.erupting.contains("3"));
    // With the filter on warnings, a new critical scrolled away still counts on the chip.
    b.filter = {W};
    b.alerts.insert(b.alerts.begin(), test::alertOf({"9", C}));
    b.rebuild(true, 900, true);
    EXPECT_EQ(b.held.held, (QSet<QString>{"9"}));
    EXPECT_TRUE(b.shown().active.isEmpty());
}

TEST(HeldList, WhileHeldTheListIsOnlyThinnedOut)
{
    Body b;
    b.alerts = alertsOf({{"1", C}, {"2", W}, {"3", W}});
    b.breaches = {"7", "8"};
    b.rebuild(true, 0);
    // Not idle: one alert clears, another arrives, the order changes, a breach clears.
    b.alerts = alertsOf({{"3", C}, {"4", W}, {"1", C}});
    b.breaches = {"8", "9"};
    EXPECT_EQ(b.rebuild(false, 0), HeldList::Step::held);
    EXPECT_EQ(b.shown(), (ListStructure{{"1", "3"}, {}, true, {"8"}}));
    // An alert acknowledged meanwhile keeps its zone; the last breach clearing removes the zone.
    b.alerts = alertsOf({{"4", W}, {"1", C, true}, {"3", C}});
    b.breaches = {};
    b.rebuild(false, 0);
    EXPECT_EQ(b.shown(), (ListStructure{{"1", "3"}, {}, false, {}}));
    // A change of filter or range is the user's own: adopted at once.
    EXPECT_EQ(b.rebuild(false, 0, true), HeldList::Step::adopted);
    EXPECT_EQ(b.shown(), (ListStructure{{"4", "3"}, {"1"}, false, {}}));
    // So is a target that is what is shown.
    EXPECT_EQ(b.rebuild(false, 0), HeldList::Step::adopted);
}

TEST(ListInteraction, IdleAfterPointersLiftAndScrollsHaveRestedASecond)
{
    vo::test::FakeClock clock;
    int rebuilds = 0;
    int scrollEnds = 0;
    ListInteraction i(
        &clock, [&] { ++rebuilds; }, [&] { ++scrollEnds; });
    EXPECT_TRUE(i.idle());

    // A finger down: not idle; lifting it rebuilds at once.
    i.pointerDown();
    EXPECT_FALSE(i.idle());
    i.pointerUp();
    EXPECT_TRUE(i.idle());
    EXPECT_EQ(rebuilds, 1);

    // A scroll: not idle until a second after it ends, then a rebuild.
    i.scrollStart();
    EXPECT_FALSE(i.idle());
    clock.advance(5s);
    EXPECT_EQ(rebuilds, 1);
    i.scrollEnd();
    EXPECT_EQ(scrollEnds, 1);
    EXPECT_FALSE(i.idle());
    clock.advance(999ms);
    EXPECT_FALSE(i.idle());
    // Lifting a finger within the second adopts nothing yet.
    i.pointerDown();
    i.pointerUp();
    EXPECT_EQ(rebuilds, 1);
    clock.advance(1ms);
    EXPECT_TRUE(i.idle());
    EXPECT_EQ(rebuilds, 2);

    // A scroll that starts again cancels the settle timer of the last one.
    i.scrollStart();
    i.scrollEnd();
    clock.advance(500ms);
    i.scrollStart();
    clock.advance(2s);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_FALSE(i.settled());
    i.scrollEnd();
    clock.advance(1s);
    EXPECT_EQ(rebuilds, 3);

    // More lifts than presses never count below zero.
    i.pointerUp();
    i.pointerUp();
    EXPECT_EQ(i.pointersDown(), 0);
    i.pointerDown();
    EXPECT_FALSE(i.idle());
}

// The zones' children as keys.
QStringList keys(const ZonePlan &plan)
{
    QStringList out;
    for (const ZoneChild &c : plan.children)
        out << c.key;
    return out;
}

ZonePlan planFor(const ListStructure &shown, const std::vector<Alert> &alerts,
                 const std::vector<BreachRecord> &breaches, const QSet<AlertSeverity> &filter = {},
                 std::optional<QString> arrival = std::nullopt, const BreachRowsBook *book = nullptr,
                 bool animate = false)
{
    ZoneInputs in;
    in.shown = &shown;
    in.alerts = &alerts;
    in.breaches = &breaches;
    in.filterEmpty = filter.isEmpty();
    in.breachRowsOpen = !shown.breachIds.isEmpty();
    in.arrivalId = arrival;
    in.breachBook = book;
    in.animateNewRows = animate;
    return zonePlanFor(in);
}

TEST(AlertZones, TheFocusCardTheGroupsAndTheBreachZone)
{
    const std::vector<BreachRecord> none;
    // One unacknowledged critical alone: it is the focus card and blooms.
    auto alerts = alertsOf({{"1", C}});
    ZonePlan p = planFor(targetStructure(alerts, {}, false, {}), alerts, none);
    EXPECT_EQ(keys(p), (QStringList{"alert-1", "hdr-now", "now-nothing-else"}));
    EXPECT_TRUE(p.children[0].focus);
    EXPECT_TRUE(p.children[0].blooms);
    EXPECT_TRUE(p.children[1].hasFocus);

    // Only acknowledged alerts: the first is the focus card and nothing blooms.
    alerts = alertsOf({{"1", C, true}, {"2", W, true}});
    p = planFor(targetStructure(alerts, {}, false, {}), alerts, none);
    EXPECT_EQ(keys(p), (QStringList{"alert-1", "hdr-now", "hdr-acked", "alert-2"}));
    EXPECT_FALSE(p.focusCritical);
    EXPECT_EQ(p.children[2].count, 1);
    EXPECT_EQ(p.children[2].caption, "still firing, someone owns it");

    // The arrival: its entrance, and it blooms when it is a firing critical; erupting cards erupt.
    alerts = alertsOf({{"1", C}, {"2", C}, {"3", W}});
    ZoneInputs in;
    const ListStructure shown = targetStructure(alerts, {}, false, {});
    in.shown = &shown;
    in.alerts = &alerts;
    in.breaches = &none;
    in.arrivalId = QStringLiteral("2");
    in.erupting = {"3"};
    p = zonePlanFor(in);
    EXPECT_EQ(keys(p), (QStringList{"alert-1", "hdr-now", "hdr-active", "alert-2", "alert-3"}));
    EXPECT_EQ(p.focusCritical, "2");
    EXPECT_FALSE(p.children[0].blooms);
    EXPECT_EQ(p.children[3].entrance, AlertEntrance::arrival);
    EXPECT_TRUE(p.children[3].arrival);
    EXPECT_TRUE(p.children[3].blooms);
    EXPECT_EQ(p.children[4].entrance, AlertEntrance::erupt);
    EXPECT_EQ(p.children[2].caption, "unacknowledged, firing");

    // No alerts, two breaches shown: "Everything standing", the breach zone headed (2).
    const std::vector<BreachRecord> breaches{test::breachOf(7, 95), test::breachOf(8, 85)};
    const std::vector<Alert> noAlerts;
    p = planFor(targetStructure(noAlerts, {"7", "8"}, true, {}), noAlerts, breaches);
    EXPECT_EQ(keys(p), (QStringList{"hdr-now", "hdr-breaches", "breach-explainer", "breach-7", "breach-8"}));
    EXPECT_FALSE(p.children[0].hasFocus);
    EXPECT_EQ(p.children[1].count, 2);
    EXPECT_TRUE(p.children[1].critical);
    EXPECT_TRUE(p.children[1].expanded);

    // A filter that matches nothing: no NOW header, the note, the breach zone folded.
    alerts = alertsOf({{"1", C}});
    p = planFor(targetStructure(alerts, {"8"}, false, {W}), alerts, {test::breachOf(8, 85)}, {W});
    EXPECT_EQ(keys(p), (QStringList{"filtered-empty", "hdr-breaches"}));
    EXPECT_TRUE(p.filteredEmpty);
    EXPECT_FALSE(p.children[1].critical);
    EXPECT_FALSE(p.children[1].expanded);
}

// The top card is the worst alarm by the rule the overview names it by: a
// warning someone shelved, or the viewer muted, gives way to one nobody has
// answered, though it leads the list by its start.
TEST(AlertZones, TheFocusCardIsTheWorstAlarmNotTheFirstListed)
{
    const std::vector<BreachRecord> none;
    std::vector<Alert> alerts = alertsOf({{"5", W, false, true, 5}, {"6", W, false, true, 150}, {"7", C, true}});
    alerts[0].shelvedUntil = alerts[0].startsAt.addSecs(3600);
    const ListStructure shown = targetStructure(alerts, {}, false, {});
    ZonePlan p = planFor(shown, alerts, none);
    EXPECT_EQ(p.focusAlert, "6");
    EXPECT_EQ(keys(p), (QStringList{"alert-6", "hdr-now", "hdr-active", "alert-5", "hdr-acked", "alert-7"}));

    // Muted by the viewer, not shelved: set aside all the same; another's mutes do nothing.
    alerts[0].shelvedUntil.reset();
    ZoneInputs in;
    in.shown = &shown;
    in.alerts = &alerts;
    in.breaches = &none;
    EXPECT_EQ(zonePlanFor(in).focusAlert, "5");
    in.muteKeys = {QStringLiteral("equipment:Pump 5")};
    EXPECT_EQ(zonePlanFor(in).focusAlert, "6");

    // Among criticals nobody answered, the newest is the top card and the one that blooms.
    alerts = alertsOf({{"1", C, false, true, 25}, {"2", C, false, true, 3}, {"3", C, true, true, 1}});
    p = planFor(ListStructure{{"1", "2"}, {"3"}, false, {}}, alerts, none);
    EXPECT_EQ(p.focusAlert, "2");
    EXPECT_EQ(p.focusCritical, "2");
}

TEST(AlertZones, BreachRowsCloseInPlaceAndClearedOnesLeaveWhereTheyStood)
{
    const std::vector<Alert> noAlerts;
    std::vector<BreachRecord> breaches{test::breachOf(7, 95), test::breachOf(8, 85), test::breachOf(9, 86)};
    BreachRowsBook book;
    const ListStructure open = targetStructure(noAlerts, {"7", "8", "9"}, true, {});
    EXPECT_FALSE(book.step(std::nullopt, open, {"7", "8", "9"}, true)); // the first rebuild animates nothing

    // Folded: every row closes in place; none is shown.
    const ListStructure folded = targetStructure(noAlerts, {"7", "8", "9"}, false, {});
    EXPECT_FALSE(book.step(open, folded, {"7", "8", "9"}, true));
    EXPECT_EQ(book.closing, (QStringList{"7", "8", "9"}));
    ZonePlan p = planFor(folded, noAlerts, breaches, {}, std::nullopt, &book);
    EXPECT_EQ(keys(p), (QStringList{"hdr-now", "hdr-breaches", "closing-breach-7", "closing-breach-8",
                                    "closing-breach-9"}));

    // Opened again: the rows open with their animation, the closing ones are dropped.
    const bool animate = book.step(folded, open, {"7", "8", "9"}, true);
    EXPECT_TRUE(animate);
    EXPECT_TRUE(book.closing.isEmpty());
    p = planFor(open, noAlerts, breaches, {}, std::nullopt, &book, animate);
    EXPECT_TRUE(p.children[3].animate);

    // Breach 8 clears: its row leaves where it stood.
    const ListStructure cleared = targetStructure(noAlerts, {"7", "9"}, true, {});
    breaches.erase(breaches.begin() + 1);
    book.step(open, cleared, {"7", "9"}, true);
    EXPECT_EQ(book.leaving, (std::map<QString, int>{{"8", 1}}));
    p = planFor(cleared, noAlerts, breaches, {}, std::nullopt, &book);
    EXPECT_EQ(keys(p), (QStringList{"hdr-now", "hdr-breaches", "breach-explainer", "breach-7",
                                    "leaving-breach-8", "breach-9"}));

    // With motion off nothing lingers.
    book.step(cleared, folded, {"7", "9"}, false);
    EXPECT_TRUE(book.closing.isEmpty());
    EXPECT_TRUE(book.leaving.empty());
}

} // namespace
} // namespace vo::alert_screens
