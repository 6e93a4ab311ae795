// When the steps of a chain start, whom a step reaches now and why one pages
// nobody, the seven days of the on-call week across daylight-saving days, and
// who is there by cover.

#include "app/features/team/escalation_side_card.h"
#include "app/features/team/escalation_step_card.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_week.h"
#include "lib/time/calendar.h"
#include "tests/support/qt_printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo {
namespace {

// Monday noon, fixed so that no result depends on when the tests run. Shifts, hand-offs and window
// ends in the escalation tests are set as offsets from it, which makes the exact edges (starts
// now, ends now) testable.
const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());

// A live chain that runs through once unless a repeat count is given; std::nullopt stands for a
// repeat count that is not known, which is a different input from 0.
ChainPolicy chainOf(std::vector<ChainStep> steps, std::optional<qint64> repeat = 0)
{
    ChainPolicy p;
    p.id = QStringLiteral("p");
    p.name = QStringLiteral("Main");
    p.live = true;
    p.repeat = repeat;
    p.steps = std::move(steps);
    return p;
}

// Each step gets the same id "s". That is enough for a chain of one step; a test that needs to
// tell steps apart has to overwrite the id afterwards.
ChainStep stepWith(std::optional<qint64> delay, std::vector<ChainTarget> targets = {})
{
    ChainStep s;
    s.id = QStringLiteral("s");
    s.delayMinutes = delay;
    s.targets = std::move(targets);
    return s;
}

ChainTarget target(const char *kind, const char *id, const char *label, bool opaque = false)
{
    ChainTarget t;
    t.kind = QString::fromLatin1(kind);
    t.id = QString::fromLatin1(id);
    t.label = QString::fromLatin1(label);
    t.opaque = opaque;
    return t;
}

// The channel list is the same whether or not the person is reachable, so in these tests reach is
// decided by the flag alone and not by the presence of a channel.
BoardPerson person(const char *id, const char *label, bool reachable = true)
{
    BoardPerson p;
    p.goalertUserId = QString::fromLatin1(id);
    p.label = QString::fromLatin1(label);
    p.reachable = reachable;
    p.channels = {QStringLiteral("sms")};
    return p;
}

// A truncated shift is one whose end is only where the reading stopped: the code under test must
// treat it as running on past that end.
BoardShift shift(const char *id, const char *label, QDateTime start, QDateTime end, bool truncated = false)
{
    return BoardShift{QString::fromLatin1(id), QString::fromLatin1(label), start, end, truncated, false};
}

TEST(EscalationTimeline, StartsAddUpTheWaitsUntilOneIsUnknown)
{
    struct Case {
        const char *name;
        std::vector<std::optional<qint64>> delays;
        std::vector<std::optional<qint64>> starts;
    };
    // A step's own delay is the wait after it, so it moves the next step and not itself. With
    // waits of 5, 10 and unknown, the starts are 0, 5 and 15, and the fourth cannot be told. The
    // last step's delay is never used, which is why one step with an unknown wait still starts at
    // 0.
    const Case cases[] = {
        {"5, 10, unknown, then a fourth", {5, 10, std::nullopt, 3}, {0, 5, 15, std::nullopt}},
        {"the first wait unknown", {std::nullopt, 5, 5}, {0, std::nullopt, std::nullopt}},
        {"one step", {std::nullopt}, {0}},
        {"no steps", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChainPolicy p;
        for (const auto &d : c.delays)
            p.steps.push_back(stepWith(d));
        EXPECT_EQ(stepStartMinutes(p), c.starts);
    }
}

TEST(EscalationTimeline, AStepReachesWhoIsOnItNowAndSaysWhenThatCannotBeTold)
{
    OnCallBoard board;
    board.unknown = false;
    board.people = {person("u1", "Ada"), person("u2", "Bo", false)};
    BoardSchedule day;
    day.id = QStringLiteral("sch");
    // A shift covers its start but not its end, so u3 counts and u4 does not. The end of u5 passed
    // an hour ago, but the shift is truncated and still counts. The label "Bo (shift)" differs
    // from the board's "Bo" on purpose: the checks at the end of this test can then tell which of
    // the two was used.
    day.shifts = {shift("u2", "Bo (shift)", kNow.addSecs(-3600), kNow.addSecs(3600)),
                  shift("u3", "Cy", kNow, kNow.addSecs(60)),                        // starts exactly now
                  shift("u4", "Di", kNow.addSecs(-60), kNow),                       // ends exactly now
                  shift("u5", "Ed", kNow.addSecs(-7200), kNow.addSecs(-3600), true)}; // truncated
    board.schedules = {day};
    // Each rotation differs from the fresh one in what it lacks or adds: a hand-off that is due,
    // no current holder, or no participants at all. The last is a known "nobody", while a rotation
    // that has participants but no holder leaves the answer unknown.
    BoardRotation fresh, stale, vacant, empty;
    fresh.id = QStringLiteral("fresh");
    fresh.participants = {{QStringLiteral("u1"), QStringLiteral("Ada"), 0}};
    fresh.activeParticipant = fresh.participants.front();
    stale = fresh;
    stale.id = QStringLiteral("stale");
    stale.nextHandoffTimes = {kNow};
    vacant = fresh;
    vacant.id = QStringLiteral("vacant");
    vacant.activeParticipant.reset();
    empty.id = QStringLiteral("empty");
    board.rotations = {fresh, stale, vacant, empty};

    // Flattens the result to user ids in order, with "!" after a person the step targets directly,
    // so one list comparison checks order, duplicates and directness together.
    const auto ids = [](const StepOnNow &r) {
        QStringList out;
        for (const StepPerson &p : r.people)
            out << p.goalertUserId + (p.direct ? QStringLiteral("!") : QString());
        return out;
    };
    struct Case {
        const char *name;
        std::vector<ChainTarget> targets;
        QStringList reached;
        bool known;
        std::optional<QDateTime> windowEnd = std::nullopt;
    };
    // "Known" means that the list can be relied on, even when it is empty. Opaque targets, other
    // kinds and empty user ids add nobody and keep it known; a missing schedule, a due hand-off or
    // a window that ends exactly now makes it unknown. A person reached twice is listed once: u2
    // comes first through the schedule, and the later direct target only turns that entry into
    // "u2!" without moving it.
    const Case cases[] = {
        {"no targets", {}, {}, true},
        {"only an opaque target", {target("user", "u1", "Ada", true)}, {}, true},
        {"running shifts: start now counts, end now does not, truncated runs on",
         {target("schedule", "sch", "Day")}, {"u2", "u3", "u5"}, true},
        {"schedule at the window's end", {target("schedule", "sch", "Day")}, {}, false, kNow},
        {"unknown schedule", {target("schedule", "gone", "Gone")}, {}, false},
        {"fresh rotation", {target("rotation", "fresh", "R")}, {"u1"}, true},
        {"stale rotation: hand-off due now", {target("rotation", "stale", "R")}, {}, false},
        {"rotation without holder", {target("rotation", "vacant", "R")}, {}, false},
        {"rotation with nobody", {target("rotation", "empty", "R")}, {}, true},
        {"direct over indirect keeps the first place",
         {target("schedule", "sch", "Day"), target("user", "u2", "Bo")}, {"u2!", "u3", "u5"}, true},
        {"direct first stays", {target("user", "u2", "Bo"), target("schedule", "sch", "Day")}, {"u2!", "u3", "u5"}, true},
        {"an empty user id is ignored", {target("user", "", "Nobody")}, {}, true},
        {"another kind adds nobody", {target("slack", "c", "#room")}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, since the window's end is the one board field the rows change
        // and must not carry over to the next.
        OnCallBoard b = board;
        b.windowEnd = c.windowEnd;
        const StepOnNow r = stepOnNow(b, stepWith(5, c.targets), kNow);
        EXPECT_EQ(ids(r), c.reached);
        EXPECT_EQ(r.known, c.known);
    }
    // The board's person decides label and reach; a person it does not know has none.
    const StepOnNow both = stepOnNow(board, stepWith(5, {target("schedule", "sch", "Day")}), kNow);
    EXPECT_EQ(both.people[0].label, QStringLiteral("Bo"));
    EXPECT_EQ(both.people[0].reachable, false);
    EXPECT_EQ(both.people[1].label, QStringLiteral("Cy"));
    // An unset reach means "not known", which must stay distinct from the false that Bo gets: Cy
    // is known from the shift alone and has no entry among the board's people.
    EXPECT_EQ(both.people[1].reachable, std::nullopt);
    EXPECT_FALSE(both.people[1].notPaged);
}

TEST(EscalationTimeline, APointerIsStaleOnceItsFirstHandOffIsDue)
{
    BoardRotation r;
    // With no hand-off times there is nothing that could be overdue, so the pointer holds.
    EXPECT_FALSE(rotationPointerStale(r, kNow));
    r.nextHandoffTimes = {kNow.addSecs(1)};
    EXPECT_FALSE(rotationPointerStale(r, kNow));
    // The edge is inclusive: a hand-off due exactly now already makes the pointer stale, while one
    // a second ahead does not. A later hand-off in the list does not make up for the first.
    r.nextHandoffTimes = {kNow, kNow.addSecs(3600)};
    EXPECT_TRUE(rotationPointerStale(r, kNow));
}

TEST(EscalationTimeline, JoinAndPutsAndBeforeTheLastOnly)
{
    // QString compares null and empty as equal, so this accepts either for an empty list.
    EXPECT_EQ(joinAnd({}), QString());
    EXPECT_EQ(joinAnd({"a"}), QStringLiteral("a"));
    EXPECT_EQ(joinAnd({"a", "b"}), QStringLiteral("a and b"));
    EXPECT_EQ(joinAnd({"a", "b", "c"}), QStringLiteral("a, b and c"));
}

// ---- why a step pages nobody ------------------------------------------------------

ScheduleTarget member(const char *id, const char *label, bool hours)
{
    // The rule has a start and an end in both cases. What makes a member count as having no hours
    // is the missing weekday together with neverFires, so "no hours set" is tested on a rule that
    // exists but can never apply.
    ScheduleRule rule;
    rule.start = QStringLiteral("08:00");
    rule.end = QStringLiteral("16:00");
    if (hours)
        rule.weekdays = {QStringLiteral("mon")};
    rule.neverFires = !hours;
    return ScheduleTarget{QStringLiteral("user"), QString::fromLatin1(id), QString::fromLatin1(label), {rule}};
}

// Targets say who belongs to a schedule, shifts who is on it at a given time. Members without
// shifts give a schedule that nobody is on right now; leaving out both gives one with nobody on it
// at any hour.
BoardSchedule scheduleOf(const char *id, const char *name, std::vector<ScheduleTarget> members,
                         std::vector<BoardShift> shifts = {})
{
    BoardSchedule s;
    s.id = QString::fromLatin1(id);
    s.name = QString::fromLatin1(name);
    s.targets = std::move(members);
    s.shifts = std::move(shifts);
    return s;
}

// North Works in small: Jonas on nights (not now) and on the effluent standby
// with no days, an empty weekend cover, Max on days now, Sam holding a rota
// with no working contact method, and the shared demo account.
OnCallBoard silentBoard()
{
    OnCallBoard b;
    b.unknown = false;
    // The window has to reach beyond now. Otherwise a schedule without a running shift would count
    // as unknown, and the night shift could not be reported as off shift.
    b.windowEnd = kNow.addDays(14);
    // The demo account is unreachable as well as marked as a demo, so a step that targets it shows
    // that the demo reason is given in preference to the one about having no working way to be
    // alerted.
    BoardPerson demo = person("demo", "Demo account", false);
    demo.demoAccount = true;
    b.people = {person("jonas", "Jonas Field"), person("max", "Max Manager"), person("sam", "Sam Night", false),
                demo};
    b.schedules = {scheduleOf("night", "Night shift", {member("jonas", "Jonas Field", true)}),
                   scheduleOf("weekend", "Weekend cover", {}),
                   scheduleOf("effluent", "Effluent standby", {member("jonas", "Jonas Field", false)}),
                   scheduleOf("day", "Day shift", {member("max", "Max Manager", true)},
                              {shift("max", "Max Manager", kNow.addSecs(-3600), kNow.addSecs(3600))})};
    BoardRotation solo, vacant, stale;
    solo.id = QStringLiteral("solo");
    solo.name = QStringLiteral("Solo standby");
    solo.participants = {{QStringLiteral("sam"), QStringLiteral("Sam Night"), 0}};
    solo.activeParticipant = solo.participants.front();
    // Unlike the rotation of the same id in the earlier test, this one has no participants at all,
    // so it counts as having nobody on it and not as unknown.
    vacant.id = QStringLiteral("vacant");
    vacant.name = QStringLiteral("Spare rota");
    // Copied from the solo rota with only a hand-off added that was due a minute ago. Sam still
    // appears as the holder, but the pointer can no longer be relied on.
    stale = solo;
    stale.id = QStringLiteral("stale");
    stale.nextHandoffTimes = {kNow.addSecs(-60)};
    b.rotations = {solo, vacant, stale};
    return b;
}

TEST(EscalationTimeline, AStepThatPagesNobodySaysWhyAsTheBoardShowsIt)
{
    using K = StepSilence::Kind;
    const QString demoReason = QStringLiteral("it reaches only a demo account, which is not paged by design");
    const QString offShift = QStringLiteral("Nobody on this step is on call right now");
    const QString unknown = QStringLiteral("Who is on call on this step right now is unknown");
    const QString told = QStringLiteral("only #nw-control-room is told");
    struct Case {
        const char *name;
        std::vector<ChainTarget> targets;
        K kind;
        QString reason;
        std::optional<QString> nobodyNow = std::nullopt; // the stepper's note on who is on call now
        bool nobodyEver = false; // nobody stands behind it at any hour: its warning says why
        QString channels = {};   // what the timeline adds of the channels it tells
    };
    // The rows also fix which reason wins when targets differ. One schedule with hours outweighs
    // an empty one, so nights beside Weekend cover are off shift and not empty. A person who
    // cannot be alerted outweighs the demo account, and the reason names Sam alone. Where the
    // board cannot tell who is on call, or shows somebody who can be paged, the kind is none and
    // the reason stays empty.
    const Case cases[] = {
        {"a Slack channel and the empty Weekend cover",
         {target("slackChannel", "C1", "#nw-control-room", true), target("schedule", "weekend", "Weekend cover")},
         K::nobodyOnIt, "Weekend cover has nobody on it", std::nullopt, true, told},
        {"Effluent standby, Jonas with no days", {target("schedule", "effluent", "Effluent standby")},
         K::nobodyOnIt, "nobody on Effluent standby has any hours set", std::nullopt, true},
        {"an empty schedule and a rota nobody stands in",
         {target("schedule", "weekend", "Weekend cover"), target("rotation", "vacant", "Spare rota")},
         K::nobodyOnIt, "Weekend cover and Spare rota have nobody on them", std::nullopt, true},
        {"empty and without hours",
         {target("schedule", "weekend", "Weekend cover"), target("schedule", "effluent", "Effluent standby")},
         K::nobodyOnIt, "Weekend cover has nobody on it, and nobody on Effluent standby has any hours set",
         std::nullopt, true},
        {"nights, nobody on shift now", {target("schedule", "night", "Night shift")}, K::offShift,
         "nobody on it is on call right now", offShift},
        {"nights off shift beside an empty schedule",
         {target("schedule", "night", "Night shift"), target("schedule", "weekend", "Weekend cover")}, K::offShift,
         "nobody on it is on call right now", offShift},
        {"only the demo account", {target("user", "demo", "Demo account")}, K::onlyDemo, demoReason},
        {"Sam's rota, and Sam cannot be alerted", {target("rotation", "solo", "Solo standby")}, K::unreachable,
         "Sam Night has no working way to be alerted"},
        {"the demo account and Sam", {target("user", "demo", "Demo account"), target("user", "sam", "Sam Night")},
         K::unreachable, "Sam Night has no working way to be alerted"},
        {"only a Slack channel", {target("slackChannel", "C1", "#nw-control-room", true)}, K::notPeople,
         "none of its destinations is a person", std::nullopt, true, told},
        {"a rota whose hand-off is overdue", {target("rotation", "stale", "Stale rota")}, K::none, "", unknown},
        {"a schedule the board does not hold", {target("schedule", "gone", "Gone")}, K::none, "", unknown},
        {"Max on the day shift now", {target("schedule", "day", "Day shift")}, K::none, ""},
        {"nothing on it", {}, K::noTargets, "", std::nullopt, true},
    };
    const OnCallBoard board = silentBoard();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChainStep step = stepWith(5, c.targets);
        // The verdict that nobody is paged is the step's own and is set in every row, even the one
        // where Max is on shift. The board only supplies the reason, so where it has none the
        // verdict is still shown, without one.
        step.pagesNobody = true;
        // The reason is worked out from the same on-call result and the same instant that the
        // timeline and the box are given, so all three must agree.
        const StepSilence silence = stepSilence(board, step, stepOnNow(board, step, kNow));
        EXPECT_EQ(silence.kind, c.kind);
        EXPECT_EQ(stepSilenceReason(silence), c.reason);

        // The timeline says it after the step; a reason it cannot give, it leaves out.
        ChainPolicy policy;
        policy.live = true;
        policy.steps = {step};
        const SideCardContent timeline = chainTimelineContent(board, policy, kNow);
        // Stops the test here if there is no row, because front() on an empty list is undefined.
        ASSERT_FALSE(timeline.rows.empty());
        const QString why = c.reason.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + c.reason;
        EXPECT_EQ(timeline.rows.front().subtitle,
                  QStringLiteral("Step 1 pages nobody") + why +
                      (c.channels.isEmpty() ? QString() : QStringLiteral("; ") + c.channels));
        // Marked where nobody stands behind the step, not where it is a demo account alone.
        EXPECT_EQ(timeline.rows.front().attention, c.nobodyEver);

        // The stepper's box: a step nobody stands behind is boxed as a
        // warning that says why; one that pages nobody for now gives the
        // reason when the board shows more than that nobody is on shift, and
        // its note on who is on call otherwise.
        const StepCardContent box = stepCardContent(chainOf({step}), 0, 0, board, kNow);
        // Returns nothing when the box has no line with that key, so the checks below can tell a
        // missing line from an empty one.
        const auto line = [&](const char *key) -> std::optional<QString> {
            for (const StepCardLine &l : box.lines)
                if (l.key == QLatin1String(key))
                    return l.text;
            return std::nullopt;
        };
        EXPECT_EQ(box.warning, c.nobodyEver);
        // Only these two kinds get the extra line. Off shift is left to the note on who is on call
        // now, and kind none has no reason to give. The name hides the string of the same name
        // declared before the table until the end of this loop body.
        const bool told = !c.nobodyEver && (c.kind == K::onlyDemo || c.kind == K::unreachable);
        EXPECT_EQ(line("step-pages-nobody"),
                  told ? std::optional<QString>(QStringLiteral("This step pages nobody \u2014 ") + c.reason)
                       : std::nullopt);
        if (c.nobodyEver) {
            // The optional is dereferenced on the next lines, so the test has to stop here if the
            // line is missing.
            ASSERT_TRUE(line("step-nobody"));
            EXPECT_TRUE(line("step-nobody")->startsWith(c.channels.isEmpty() ? QStringLiteral("Reaches nobody \u2014 ")
                                                                            : QStringLiteral("Reaches no person \u2014 ")));
            // For this kind the box repeats the board's reason and continues with ", so " and what
            // follows from it. For a step with only a channel, or with no targets, just the
            // opening words are checked.
            if (c.kind == K::nobodyOnIt) {
                EXPECT_TRUE(line("step-nobody")->contains(c.reason + QStringLiteral(", so ")));
            }
        } else {
            EXPECT_FALSE(line("step-nobody"));
        }
        // Compared as optionals: a row without a note requires that the line is absent, not merely
        // blank.
        EXPECT_EQ(line("step-nobody-now"), c.nobodyNow);
    }
}

TEST(EscalationTimeline, AStepTheBackendSaysPagesSomebodyOrReachesNobodyHasNoReasonNote)
{
    const OnCallBoard board = silentBoard();
    ChainStep quiet = stepWith(5, {target("schedule", "effluent", "Effluent standby")});
    // False is the backend saying that somebody is paged, unset is the backend saying nothing.
    // Only an explicit true may bring up the note, so unset must not be read as true.
    for (const std::optional<bool> pagesNobody : {std::optional<bool>(false), std::optional<bool>()}) {
        quiet.pagesNobody = pagesNobody;
        const StepCardContent box = stepCardContent(chainOf({quiet}), 0, 0, board, kNow);
        for (const StepCardLine &l : box.lines)
            EXPECT_NE(l.key, QStringLiteral("step-pages-nobody"));
    }
    // Nobody stands behind it at any hour: the warning line says it, once.
    ChainStep dead = stepWith(5, {target("schedule", "weekend", "Weekend cover")});
    dead.pagesNobody = true;
    dead.reachesNobody = true;
    const StepCardContent box = stepCardContent(chainOf({dead}), 0, 0, board, kNow);
    // All keys are gathered first, so that the presence of one line and the absence of the other
    // are judged on the same box.
    QStringList keys;
    for (const StepCardLine &l : box.lines)
        keys << l.key;
    EXPECT_TRUE(keys.contains(QStringLiteral("step-nobody")));
    EXPECT_FALSE(keys.contains(QStringLiteral("step-pages-nobody")));
}

TEST(EscalationTimeline, WhatFollowsAStepThatReachesNobodyIsToldFromTheChainAsItStands)
{
    // o: a step that reaches somebody (Max's day shift), x: one the backend
    // says reaches nobody, n: one that reaches nobody by what the board shows
    // (Jonas on the effluent standby with no days), c: a Slack channel alone.
    struct Case {
        // One letter for each step. The index below counts from 0 while the wording counts from 1,
        // so index 2 in "ooxo" is step 3 and the text points to step 4.
        const char *chain;
        std::optional<qint64> repeat;
        int index;
        const char *after;
    };
    // The search goes forward to the next step that reaches somebody, then back to the start if
    // the chain repeats. In "oxxo" from index 1, step 3 is passed over and step 4 is named, with
    // or without a repeat, since a later step comes before a restart. In "xox" with one repeat
    // nothing follows, but step 2 reaches somebody after the restart. An unknown repeat count is
    // treated like none.
    const Case cases[] = {
        {"oox", 0, 2, "the escalation stops here"},
        {"ooxo", 0, 2, "nobody is told until step 4"},
        {"oxxo", 0, 1, "nobody is told until step 4"},
        {"oxxo", 2, 2, "nobody is told until step 4"},
        {"oox", 2, 2, "nobody is told until the chain starts again"},
        {"xox", 1, 2, "nobody is told until the chain starts again"},
        {"oxx", 0, 1, "the escalation stops here"},
        // Repeating a chain in which nothing reaches anybody tells nobody either.
        {"x", 3, 0, "nobody is told, however often the chain starts again"},
        {"xxx", 3, 1, "nobody is told, however often the chain starts again"},
        {"ox", std::nullopt, 1, "the escalation stops here"},
        // A step added behind a silent one that itself reaches nobody carries nothing on.
        {"oxn", 0, 1, "the escalation stops here"},
        {"oxn", 2, 1, "nobody is told until the chain starts again"},
        {"oxno", 0, 1, "nobody is told until step 4"},
        {"oxc", 0, 1, "the escalation stops here"},
    };
    OnCallBoard board = silentBoard();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.chain) + " at step " + std::to_string(c.index + 1));
        std::vector<ChainStep> steps;
        for (const char kind : std::string(c.chain)) {
            // An x step targets Max, who can be reached as far as the board shows, so its silence
            // rests on the backend's flag alone. The n and c steps are the opposite: the flag is
            // false and the targets have to show that nobody is reached.
            ChainStep s = stepWith(5, {kind == 'o'   ? target("schedule", "day", "Day shift")
                                       : kind == 'n' ? target("schedule", "effluent", "Effluent standby")
                                       : kind == 'c' ? target("slackChannel", "C1", "#nw-control-room", true)
                                                     : target("user", "max", "Max Manager")});
            // The size is read before the step is added, so the ids run s1, s2 and so on, and the
            // steps of a chain stay distinct.
            s.id = QStringLiteral("s%1").arg(steps.size() + 1);
            s.reachesNobody = kind == 'x';
            steps.push_back(std::move(s));
        }
        const ChainPolicy policy = chainOf(std::move(steps), c.repeat);
        EXPECT_EQ(afterSilentStepText(afterSilentStep(board, policy, c.index)), QString::fromUtf8(c.after));
        const StepCardContent box = stepCardContent(policy, c.index, 0, board, kNow);
        std::optional<QString> nobody;
        for (const StepCardLine &l : box.lines)
            if (l.key == QLatin1String("step-nobody"))
                nobody = l.text;
        // The index points at an x step in every row. The board has no reason to give for it, so
        // the line goes straight from the dash to what happens next.
        EXPECT_EQ(nobody, QStringLiteral("Reaches nobody \u2014 ") + QString::fromUtf8(c.after) + u'.');
    }
    // A step that tells a channel says who hears of the alarm, and whom it pages.
    const ChainPolicy told = chainOf(
        {stepWith(5, {target("schedule", "day", "Day shift")}),
         stepWith(5, {target("slackChannel", "C1", "#nw-control-room", true), target("schedule", "weekend", "Weekend cover")}),
         stepWith(5, {target("schedule", "effluent", "Effluent standby")})},
        2);
    // Neither flag is set on these steps, so the warning rests on the board. The channel changes
    // the wording twice: "no person" in place of "nobody", and "nobody is paged" in place of
    // "nobody is told", since the channel does hear of it. Step 3 reaches nobody either, so only
    // the restart, with Max on step 1, brings the next page.
    EXPECT_EQ(silentStepWarning(board, told, 1, kNow),
              QStringLiteral("Reaches no person \u2014 Weekend cover has nobody on it, so only #nw-control-room is told, "
                             "and nobody is paged until the chain starts again."));
    EXPECT_EQ(silentStepWarning(board, told, 2, kNow),
              QStringLiteral("Reaches nobody \u2014 nobody on Effluent standby has any hours set, so nobody is told "
                             "until the chain starts again."));
}

// ---- the week ------------------------------------------------------------------

struct WeekCase {
    QTimeZone zone;
    QDateTime local(int y, int mo, int d, int h, int mi = 0) const
    {
        // Times are given as the local clock shows them and turned into instants by the zone, so
        // the tests can state shifts as a reader of the week would see them.
        return caltime::atWallClock(QDate(y, mo, d), QTime(h, mi), zone);
    }
    // Day edges are local midnights. A day's length is the distance between two of them and must
    // not be taken as 24 hours.
    QDateTime midnight(const QDate &date) const { return caltime::atWallClock(date, QTime(0, 0), zone); }
};

// No window end is set, so all seven days count as read unless a test sets one. Without targets of
// its own, the schedule has Ada as its only member.
OnCallBoard weekBoard(std::vector<BoardShift> shifts, std::vector<ScheduleTarget> targets = {})
{
    OnCallBoard b;
    b.unknown = false;
    b.people = {person("u1", "Ada"), person("u2", "Bo", false)};
    BoardSchedule s;
    s.id = QStringLiteral("sch");
    s.name = QStringLiteral("Day rota");
    s.targets = targets.empty() ? std::vector<ScheduleTarget>{{QStringLiteral("user"), QStringLiteral("u1"),
                                                                QStringLiteral("Ada"), {}}}
                                : targets;
    s.shifts = std::move(shifts);
    b.schedules = {s};
    return b;
}

QStringList texts(const std::optional<std::vector<WeekEntry>> &cell)
{
    // A day that was not read is an unset cell, a day with nobody on is an empty one. The marker
    // keeps the two apart in comparisons.
    if (!cell)
        return {QStringLiteral("<not read>")};
    QStringList out;
    for (const WeekEntry &e : *cell)
        out << e.label + QStringLiteral(": ") + e.timeText;
    return out;
}

TEST(OnCallWeekDays, DaysAreCalendarDaysAcrossTheChangesOfClock)
{
    struct Case {
        const char *name;
        const char *zone;
        QDate today;
        int changeDay; // index of the day that is not 24 h
        int hours;
    };
    // Today is the day before the change, so the changed day is at index 1 and has an ordinary day
    // on each side of it.
    const Case cases[] = {
        {"New York spring", "America/New_York", QDate(2024, 3, 9), 1, 23},
        {"New York autumn", "America/New_York", QDate(2024, 11, 2), 1, 25},
        {"London spring", "Europe/London", QDate(2024, 3, 30), 1, 23},
        {"London autumn", "Europe/London", QDate(2024, 10, 26), 1, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WeekCase w{QTimeZone(c.zone)};
        const QDateTime now = w.local(c.today.year(), c.today.month(), c.today.day(), 12);
        const QDateTime dayStart = w.midnight(c.today.addDays(c.changeDay));
        const QDateTime dayEnd = w.midnight(c.today.addDays(c.changeDay + 1));
        // Makes sure the zone data really has the change on this day, 82,800 seconds in spring or
        // 90,000 in autumn. Without that the checks below would prove nothing about daylight
        // saving.
        ASSERT_EQ(dayStart.secsTo(dayEnd), c.hours * 3600);
        // A shift of exactly that day is all day; a night across its start is split in two.
        const OnCallBoard b = weekBoard({shift("u1", "Ada", dayStart.addSecs(-2 * 3600), dayStart.addSecs(6 * 3600)),
                                         shift("u1", "Ada", dayStart.addSecs(9 * 3600), dayEnd.addSecs(9 * 3600)),
                                         shift("u2", "Bo", dayStart, dayEnd)});
        const OnCallWeek week = deriveOnCallWeek(b, now, w.zone);
        EXPECT_EQ(week.days[c.changeDay].toUTC(), dayStart.toUTC());
        EXPECT_EQ(week.days[c.changeDay + 1].toUTC(), dayEnd.toUTC());
        // The night shift starts two hours before midnight, ahead of the change, so its first part
        // reads 10:00 PM in all four rows.
        EXPECT_EQ(texts(week.lanes[0].cells[c.changeDay - 1]), QStringList{"Ada: from 10:00 PM"});
        // Six hours after midnight is 7:00 AM on the short day and 5:00 AM on the long one, so the
        // expected text is taken from the local clock and not written out. Entries are in order of
        // start: Bo's shift is passed in last but appears between Ada's two.
        const QDateTime sixish = dayStart.addSecs(6 * 3600);
        EXPECT_EQ(texts(week.lanes[0].cells[c.changeDay]),
                  (QStringList{"Ada: until " + SolvaneFormats::wallClockFields(sixish.toTimeZone(w.zone)), "Bo: All day",
                               "Ada: from " + SolvaneFormats::wallClockFields(dayStart.addSecs(9 * 3600).toTimeZone(w.zone))}));
    }
}

TEST(OnCallWeekDays, AnOvernightShiftShowsOnlyOnTheDaysItTouches)
{
    const WeekCase w{QTimeZone("America/New_York")};
    const QDateTime now = w.local(2024, 5, 6, 8);
    // The first shift began the evening before the week's first day, so only its end can appear,
    // and it belongs in today's cell although it is over by 8:00 AM.
    const OnCallBoard b = weekBoard({shift("u1", "Ada", w.local(2024, 5, 5, 22), w.local(2024, 5, 6, 6)),
                                     shift("u1", "Ada", w.local(2024, 5, 6, 9), w.local(2024, 5, 6, 17, 30))});
    const OnCallWeek week = deriveOnCallWeek(b, now, w.zone);
    EXPECT_EQ(texts(week.lanes[0].cells[0]), (QStringList{"Ada: until 6:00 AM", "Ada: 9:00 AM\u20135:30 PM"}));
    // These cells must be set and empty: the days were read, and nobody is on.
    for (int d = 1; d < 7; ++d)
        EXPECT_TRUE(week.lanes[0].cells[d]->empty()) << d;
    EXPECT_EQ(week.lanes[0].cells[0]->front().now, WeekEntryNow::notNow);
    EXPECT_EQ(week.lanes[0].caption, QStringLiteral("Ada"));
}

TEST(OnCallWeekDays, TheReadWindowsEndMarksItsDayAndBlanksTheDaysAfter)
{
    const WeekCase w{QTimeZone("Europe/London")};
    const QDateTime now = w.local(2024, 5, 6, 8);
    OnCallBoard b = weekBoard({shift("u1", "Ada", w.local(2024, 5, 10, 9), w.local(2024, 5, 10, 15), true)});
    // The same instant at which the shift was cut off. Friday the 10th is index 4, so that day is
    // partly read: its entry shows no end, since 3:00 PM is only where the reading stopped.
    b.windowEnd = w.local(2024, 5, 10, 15);
    const OnCallWeek week = deriveOnCallWeek(b, now, w.zone);
    EXPECT_EQ(week.notReadAfter[4], b.windowEnd);
    EXPECT_EQ(texts(week.lanes[0].cells[4]), QStringList{"Ada: from 9:00 AM"}) << "truncated: runs on";
    // Days after the window's end are unset rather than empty, so that they are not mistaken for
    // days without cover. The mark itself sits on the one day in which the window ends.
    EXPECT_FALSE(week.lanes[0].cells[5]);
    EXPECT_FALSE(week.lanes[0].cells[6]);
    EXPECT_FALSE(week.notReadAfter[5]);
    EXPECT_FALSE(week.notReadAfter[3]);
}

TEST(OnCallWeekDays, NowReachAndCoverOfEachEntry)
{
    const WeekCase w{QTimeZone("Europe/London")};
    const QDateTime now = w.local(2024, 5, 6, 12);
    // Bo belongs to the schedule only through this rotation. Being among its participants is
    // enough for membership; no current holder is set.
    BoardRotation rota;
    rota.id = QStringLiteral("rot");
    rota.participants = {{QStringLiteral("u2"), QStringLiteral("Bo"), 0}};
    const std::vector<ScheduleTarget> targets{{QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Ada"), {}},
                                              {QStringLiteral("rotation"), QStringLiteral("rot"), QStringLiteral("Rota"), {}}};
    OnCallBoard b = weekBoard({shift("u1", "Ada", now.addSecs(-60), now.addSecs(60)),
                               shift("u2", "Bo", now.addSecs(-60), now.addSecs(60)),
                               shift("u9", "Stranger", now.addSecs(-60), now.addSecs(60)),
                               shift("u1", "Ada", now.addSecs(3600), now.addSecs(7200))},
                              targets);
    BoardPerson demo = person("u9", "Stranger", false);
    demo.demoAccount = true;
    b.people.push_back(demo);
    b.rotations = {rota};
    // Returns a copy of today's cell, because the week it comes from is gone once the call ends.
    const auto entries = [&](const OnCallBoard &board) { return *deriveOnCallWeek(board, now, w.zone).lanes[0].cells[0]; };
    std::vector<WeekEntry> e = entries(b);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].now, WeekEntryNow::reachable);
    EXPECT_EQ(e[1].now, WeekEntryNow::unreachable);
    EXPECT_EQ(e[2].now, WeekEntryNow::notPaged);
    EXPECT_EQ(e[3].now, WeekEntryNow::notNow);
    // Ada is a direct member and Bo one through the rotation. The stranger is neither, and is
    // therefore taken to be there as cover.
    EXPECT_EQ((std::vector<bool>{e[0].isCover, e[1].isCover, e[2].isCover}), (std::vector<bool>{false, false, true}));

    // Removes the demo entry added above, and the boards copied from here on lack it too. The
    // shift stays, so u9 is on now but nothing is known of how to reach them.
    b.people.pop_back();
    EXPECT_EQ(entries(b)[2].now, WeekEntryNow::reachUnknown) << "a person the board does not list";
    // Cover is inferred from somebody not being a member. That inference is dropped when a
    // temporary block is present or a rotation cannot be found, since an outsider may then have
    // another explanation.
    OnCallBoard blocked = b;
    blocked.schedules[0].temporaryBlockCount = 1;
    EXPECT_FALSE(entries(blocked)[2].isCover) << "inside a temporary block nobody is cover";
    OnCallBoard lost = b;
    lost.rotations.clear();
    EXPECT_FALSE(entries(lost)[2].isCover) << "members cannot be told without the rotation";

    // A booked cover marks whom it adds, for the time it adds them: a
    // member swapped in, and on a schedule with a temporary block elsewhere.
    for (const qint64 blocks : {0, 1}) {
        SCOPED_TRACE(blocks);
        OnCallBoard booked = b;
        booked.schedules[0].temporaryBlockCount = blocks;
        // From 11:00 AM to 12:30 PM Ada is added and Bo is taken off. Ada's running shift lies
        // inside that time and is marked although she is a member; her next one starts at 1:00 PM,
        // after the cover has ended, and is not.
        booked.schedules[0].covers = std::vector<BoardCover>{
            {QStringLiteral("c1"), now.addSecs(-3600), now.addSecs(1800), QStringLiteral("u1"), QStringLiteral("u2")}};
        const std::vector<WeekEntry> cell = entries(booked);
        EXPECT_TRUE(cell[0].isCover) << "Ada, a member, covering now";
        EXPECT_FALSE(cell[1].isCover) << "Bo is taken off, not added";
        EXPECT_FALSE(cell[3].isCover) << "Ada's own shift after the cover";
    }
}

} // namespace
} // namespace vo
