// The timeline: history joined with the current alerts, like events folded,
// clearing times, the last-resolve fallback, the order, and the day labels.

#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_timeline.h"
#include "lib/json/reader.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::alerts {
namespace {

// Passed to the builder as its present moment, so ranges and ages do not depend on the machine's
// clock.
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

// Builds an event as the history parser would leave it, with fromHistory set. Fields not given
// here stay at their defaults, so a test can see what the builder fills in.
AlertTimelineEvent historyEvent(AlertTimelineKind kind, QDateTime at, std::optional<QString> id,
                                std::optional<QString> name = std::nullopt)
{
    AlertTimelineEvent e;
    e.kind = kind;
    e.at = at;
    e.alertId = id;
    e.name = name;
    e.fromHistory = true;
    return e;
}

// Each alert made here has the same rule name and severity. Two of them with different ids
// therefore count as two alerts of one rule, and "HighTemp" is the name a history event must carry
// to belong to that rule.
Alert current(const char *id, QDateTime start)
{
    Alert a;
    a.fingerprint = id;
    a.alertname = "HighTemp";
    a.severity = AlertSeverity::critical;
    a.startsAt = start;
    return a;
}

int countKind(const AlertTimeline &t, AlertTimelineKind kind)
{
    return int(std::count_if(t.begin(), t.end(), [kind](const auto &e) { return e.kind == kind; }));
}

// The alert gives a fire of its own at its start, and the history holds another one some seconds
// later. The limit is inclusive: 90 and 120 seconds leave one fire, 150 leaves two.
TEST(AlertTimeline, FoldsAHistoryFireWithin120SecondsOfTheAlertsStart)
{
    const QDateTime start = kNow.addSecs(-3600);
    for (const auto &[apart, fires] : {std::pair{90, 1}, std::pair{120, 1}, std::pair{150, 2}}) {
        SCOPED_TRACE(apart);
        const AlertTimeline history{historyEvent(AlertTimelineKind::fired, start.addSecs(apart), "7")};
        const auto t = buildAlertTimeline({current("7", start)}, history, std::nullopt, std::nullopt, kNow, 6h);
        EXPECT_EQ(countKind(t, AlertTimelineKind::fired), fires);
        // When two fires fold, the one from the history must be the survivor, or this search would
        // find nothing to dereference. The event had no name or severity; both come from alert 7.
        // At 150 seconds it is still matched to the alert although it is no longer folded.
        const auto &fromHistory = *std::find_if(t.begin(), t.end(), [](const auto &e) { return e.fromHistory; });
        EXPECT_EQ(fromHistory.matched, true);
        EXPECT_EQ(fromHistory.name, "HighTemp");
        EXPECT_EQ(fromHistory.severity, AlertSeverity::critical);
    }
}

// The recorded shelve has the id "rule-id" and not the alert's "7", so the name is what joins
// them. The two moments are 50 seconds apart, which leaves one shelve.
TEST(AlertTimeline, MatchesShelvesByNameAndNamesTheViewerYou)
{
    Alert a = current("7", kNow.addSecs(-7200));
    a = a.withSilence(kNow.addSecs(-600), QStringLiteral("me@x"), kNow.addSecs(3600));
    const AlertTimeline history{historyEvent(AlertTimelineKind::shelved, kNow.addSecs(-550), "rule-id", "HighTemp")};
    auto t = buildAlertTimeline({a}, history, std::nullopt, QStringLiteral("me@x"), kNow, 6h);
    EXPECT_EQ(countKind(t, AlertTimelineKind::shelved), 1);

    // With no history the shelve comes from the alert's silence. It is 600 seconds old and the
    // fire 7200, so newest first puts it at index 0.
    t = buildAlertTimeline({a}, {}, std::nullopt, QStringLiteral("me@x"), kNow, 6h);
    ASSERT_EQ(countKind(t, AlertTimelineKind::shelved), 1);
    EXPECT_EQ(t[0].actor, "you");
    EXPECT_EQ(t[0].until, kNow.addSecs(3600));
    t = buildAlertTimeline({a}, {}, std::nullopt, QStringLiteral("other@x"), kNow, 6h);
    // For any other viewer the actor stays the address, as no known people are passed in.
    EXPECT_EQ(t[0].actor, "me@x");
}

// The history names people by the backend's words and the alerts by their
// addresses: both read as the cards read them, the viewer "you".
TEST(AlertTimeline, NamesEachPersonAsTheCardsDo)
{
    // Two lookups are prepared: add() ties an address to a name, for actors taken from the alerts,
    // while viewerName lets an event that already carries a name be recognised as the viewer's.
    KnownPeople people;
    people.add(QStringLiteral("manager@demo.vorantis.test"), QStringLiteral("Max Manager"));
    people.add(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Olivia Operator"));
    people.viewerName = QStringLiteral("Olivia Operator");
    const std::optional<QString> viewer = QStringLiteral("operator@demo.vorantis.test");

    // Three routes are covered. "Olivia Operator" equals viewerName and becomes "you", "Shift
    // Lead" is unknown and stays as written, and the manager's address on alert 9 is looked up and
    // becomes "Max Manager".
    AlertTimelineEvent byViewer = historyEvent(AlertTimelineKind::acknowledged, kNow.addSecs(-900), "7");
    byViewer.actor = QStringLiteral("Olivia Operator");
    AlertTimelineEvent byOther = historyEvent(AlertTimelineKind::acknowledged, kNow.addSecs(-800), "8");
    byOther.actor = QStringLiteral("Shift Lead");
    Alert shelved = current("9", kNow.addSecs(-3600));
    shelved = shelved.withSilence(kNow.addSecs(-700), QStringLiteral("manager@demo.vorantis.test"), kNow.addSecs(3600));
    const auto t = buildAlertTimeline({shelved}, {byViewer, byOther}, std::nullopt, viewer, kNow, 6h, people);
    // Events without an actor are skipped, so an alert's fire cannot hide who shelved it.
    QHash<QString, QString> actors;
    for (const AlertTimelineEvent &e : t)
        if (e.alertId && e.actor)
            actors.insert(*e.alertId, *e.actor);
    EXPECT_EQ(actors.value("7"), "you");
    EXPECT_EQ(actors.value("8"), "Shift Lead");
    EXPECT_EQ(actors.value("9"), "Max Manager");
}

TEST(AlertTimeline, FoldsOnlyALikeEventOfTheSameAlertOrRule)
{
    // Each case: what the history holds near this alert's fire and shelve,
    // and the fires and shelves listed. Shelves fold by rule name, so a
    // second alert of the rule shelved at the same moment folds into the
    // first one's, as the history records one shelve for the rule.
    const QDateTime start = kNow.addSecs(-3600);
    const QDateTime shelvedAt = kNow.addSecs(-600);
    struct Case {
        const char *name;
        AlertTimeline history;
        bool secondOfRule;
        int fires;
        int shelves;
    };
    // The alert under test brings one fire and one shelve of its own, so 1 and 1 is the base line,
    // and a 2 means that the recorded event was kept apart. An acknowledgement at the moment of
    // the fire does not fold it away. A shelve without a name stays separate even at the same
    // second, because there is no rule name to compare.
    const std::vector<Case> cases{
        {"nothing recorded", {}, false, 1, 1},
        {"another alert's fire", {historyEvent(AlertTimelineKind::fired, start, "8")}, false, 2, 1},
        {"this alert acknowledged, not fired",
         {historyEvent(AlertTimelineKind::acknowledged, start, "7")},
         false,
         1,
         1},
        {"another rule's shelve",
         {historyEvent(AlertTimelineKind::shelved, shelvedAt, "r2", "LowFlow")},
         false,
         1,
         2},
        {"this rule's shelve",
         {historyEvent(AlertTimelineKind::shelved, shelvedAt, "r1", "HighTemp")},
         false,
         1,
         1},
        {"a shelve without a name", {historyEvent(AlertTimelineKind::shelved, shelvedAt, "r1")}, false, 1, 2},
        {"a second alert of the rule", {}, true, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Alert> alerts{
            current("7", start).withSilence(shelvedAt, QStringLiteral("me@x"), kNow.addSecs(3600))};
        // The second fire comes 30 seconds after the first, yet stays because its id differs. The
        // second shelve comes 5 seconds after the first and folds by name, although the history is
        // empty here, so events made from alerts are folded with each other too.
        if (c.secondOfRule)
            alerts.push_back(
                current("9", start.addSecs(30))
                    .withSilence(shelvedAt.addSecs(5), QStringLiteral("me@x"), kNow.addSecs(3600)));
        const auto t = buildAlertTimeline(alerts, c.history, std::nullopt, std::nullopt, kNow, 6h);
        EXPECT_EQ(countKind(t, AlertTimelineKind::fired), c.fires);
        EXPECT_EQ(countKind(t, AlertTimelineKind::shelved), c.shelves);
    }
}

// A resolve gets its clearing time from the fire of the same id: alert 1 fires an hour ago and
// resolves 1800 seconds later, which gives 30 minutes. Alert 2 has its fire two days back, outside
// the 6 hour range, and its resolve carries no clearing time.
TEST(AlertTimeline, ResolvesCarryTheirClearingTimeAndSuppressTheLastResolve)
{
    const QDateTime fired = kNow.addSecs(-3600);
    AlertTimeline history{historyEvent(AlertTimelineKind::fired, fired, "1"),
                          historyEvent(AlertTimelineKind::resolved, fired.addSecs(1800), "1"),
                          historyEvent(AlertTimelineKind::resolved, kNow.addSecs(-60), "2"),
                          historyEvent(AlertTimelineKind::fired, kNow.addDays(-2), "2")};
    // The last resolve is 120 seconds old and would fit the range, but the history already lists
    // resolves, so it must not be added as well.
    auto t = buildAlertTimeline({}, history, kNow.addSecs(-120), std::nullopt, kNow, 6h);
    EXPECT_EQ(countKind(t, AlertTimelineKind::lastResolved), 0);
    for (const auto &e : t)
        if (e.kind == AlertTimelineKind::resolved) {
            EXPECT_EQ(e.clearedAfter, e.alertId == "1" ? std::optional(std::chrono::milliseconds(30min)) : std::nullopt);
        }

    // Only the fire is left in the history, so now the last resolve is listed.
    t = buildAlertTimeline({}, {history[0]}, kNow.addSecs(-120), std::nullopt, kNow, 6h);
    EXPECT_EQ(countKind(t, AlertTimelineKind::lastResolved), 1);
    // Seven hours ago lies outside the 6 hour range, so the last resolve is left out even though
    // nothing else is there to show.
    t = buildAlertTimeline({}, {}, kNow.addSecs(-7 * 3600), std::nullopt, kNow, 6h);
    EXPECT_EQ(countKind(t, AlertTimelineKind::lastResolved), 0);
}

TEST(AlertTimeline, NewestFirstThenByKindThenById)
{
    const QDateTime at = kNow.addSecs(-60);
    // The events are given in an order that breaks each sorting rule: the newest comes last, and
    // "b" stands before "a".
    const AlertTimeline history{historyEvent(AlertTimelineKind::fired, at, "b"),
                                historyEvent(AlertTimelineKind::resolved, at, "z"),
                                historyEvent(AlertTimelineKind::fired, at, "a"),
                                historyEvent(AlertTimelineKind::acknowledged, kNow.addSecs(-10), "c")};
    const auto t = buildAlertTimeline({}, history, std::nullopt, std::nullopt, kNow, 6h);
    QStringList order;
    for (const auto &e : t)
        order << *e.alertId;
    // "c" is newest, at 10 seconds. The others share one moment, where resolved sorts before
    // fired, which puts "z" ahead, and the two fires then go by id. The outer parentheses keep the
    // macro from splitting the list at its commas.
    EXPECT_EQ(order, (QStringList{"c", "z", "a", "b"}));
}

// An acknowledgement that only the alert knows about still becomes an event, with its time and
// actor taken from ackAt and ackBy.
TEST(AlertTimeline, AddsAcknowledgementsTheHistoryHasNotSeen)
{
    Alert a = current("7", QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)); // unknown start: no fire
    a.acknowledged = true;
    a.ackAt = kNow.addSecs(-30);
    a.ackBy = QStringLiteral("op.one@plant.example");
    auto t = buildAlertTimeline({a}, {}, std::nullopt, std::nullopt, kNow, 6h);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].kind, AlertTimelineKind::acknowledged);
    // No known people are given, so the name is made from the address: "op.one" before the at sign
    // reads as "Op One".
    EXPECT_EQ(t[0].actor, "Op One");
    EXPECT_FALSE(t[0].fromHistory);
    // The viewer's own acknowledgement is theirs, as their shelve is.
    t = buildAlertTimeline({a}, {}, std::nullopt, QStringLiteral("Op.One@plant.example"), kNow, 6h);
    EXPECT_EQ(t[0].actor, "you");
}

TEST(AlertHistory, ReadsRecordsAndDropsWhatCannotBePlaced)
{
    struct Case {
        // An empty kind in the table stands for a record that the parser drops by returning
        // nothing.
        const char *json;
        std::optional<AlertTimelineKind> kind;
    };
    // An event needs a known kind and a readable time. The time may be a number or a numeric
    // string such as "100", whereas "soon", a missing time, an unknown kind and a record that is
    // not an object are dropped without an exception.
    const Case cases[] = {
        {R"({"kind":"resolved","at":"100","alertId":5,"name":"  ","summary":" Hot ","severity":"fatal","reason":"auto-close"})",
         AlertTimelineKind::resolved},
        {R"({"kind":"escalated","at":100})", std::nullopt},
        {R"({"kind":"fired"})", std::nullopt},
        {R"({"kind":"fired","at":"soon"})", std::nullopt},
        {R"("fired")", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto e = parseHistoryEvent(json::parse(std::string_view(c.json)));
        EXPECT_EQ(e ? std::optional(e->kind) : std::nullopt, c.kind);
    }
    // Other fields are more lenient than kind and time. The numeric id 5 becomes "5", a blank name
    // gives way to the trimmed summary "Hot", and an unknown severity is left empty without losing
    // the event. Times are read as seconds since the epoch.
    const auto e = *parseHistoryEvent(json::parse(std::string_view(
        R"({"kind":"resolved","at":"100","alertId":5,"name":"  ","summary":" Hot ","severity":"fatal","reason":"auto-close","until":200})")));
    EXPECT_EQ(e.alertId, "5");
    EXPECT_EQ(e.name, "Hot");
    EXPECT_EQ(e.severity, std::nullopt);
    EXPECT_EQ(e.reason, AlertResolveReason::autoClose);
    EXPECT_EQ(e.until, QDateTime::fromSecsSinceEpoch(200, Qt::UTC));
    EXPECT_TRUE(e.fromHistory);
    // An actor of the wrong type throws where an unplaceable record is dropped, so callers must be
    // ready for both outcomes.
    EXPECT_THROW(parseHistoryEvent(json::parse(std::string_view(R"({"kind":"fired","at":1,"actor":3})"))),
                 json::JsonError);
}

TEST(AlertHistory, PresetsAreTheSixHistoryRanges)
{
    QStringList ids;
    for (const auto &p : historyPresets())
        ids << p.id;
    EXPECT_EQ(ids, (QStringList{"6h", "24h", "7d", "30d", "3mo", "1y"}));
    // Three months count as 90 days: 90 times 86400 seconds is 7776000.
    EXPECT_EQ(historyPresets().at(4).duration, 7776000s);
    EXPECT_EQ(historyPresets().at(0).label, "Last 6 hours");
}

TEST(AlertDays, NamesAndDividers)
{
    // Ten minutes past midnight, in local time, separates calendar days from elapsed hours. 23:30
    // is just 40 minutes earlier and already "Yesterday", while 00:01 is the same day and gets no
    // divider. From two days back the date stands alone.
    const QDateTime now(QDate(2026, 3, 1), QTime(0, 10));
    EXPECT_EQ(alertDayDivider(QDateTime(QDate(2026, 2, 28), QTime(23, 30)), now), "Yesterday · Sat Feb 28");
    EXPECT_EQ(alertDayDivider(QDateTime(QDate(2026, 3, 1), QTime(0, 1)), now), std::nullopt);
    EXPECT_EQ(alertDayDivider(QDateTime(QDate(2026, 2, 27), QTime(12, 0)), now), "Fri Feb 27");
    // Epoch zero stands for an unknown time, and a single millisecond later is already a known
    // one.
    EXPECT_FALSE(isKnownTime(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
    EXPECT_TRUE(isKnownTime(QDateTime::fromMSecsSinceEpoch(1, Qt::UTC)));
}

} // namespace
} // namespace vo::alerts
