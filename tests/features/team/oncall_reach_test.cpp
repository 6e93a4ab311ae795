// Who an alarm reaches, and when, told one way everywhere: for a table of
// small boards (an empty schedule, a person with no days, silent steps, a
// channel, a rota paged only at weekends, people nobody can alert) the
// target picker, the step boxes, the timeline, the policy's facts, the
// coverage rows, the rotation cards and the list of who is on call now agree.

#include "app/features/team/escalation_side_card.h"
#include "app/features/team/escalation_step_card.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_board_flows.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/oncall_modals.h"
#include "app/features/team/rotation_order_strip.h"
#include "app/features/team/team_hub_rules.h"
#include "app/features/team/team_roster.h"
#include "app/features/team/team_tab_bar.h"
#include "tests/support/qt_printers.h"
#include "tests/features/team/team_rig.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo {
namespace oncall_reach {

// A Wednesday noon in London; the weekend rota's shift runs on Saturday.
const QDateTime kWednesday(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::utc());
// Three days after kWednesday. boardWith compares `now` with this exact instant to decide whether
// the weekend shift is running, so a test that wants Saturday must pass this constant and not
// another time on the same day.
const QDateTime kSaturday(QDate(2024, 5, 11), QTime(12, 0), QTimeZone::utc());

// The defaults make a person who is off call. Being reachable and being on call are set apart, so
// a board can hold somebody like Sam, who is on call though no alert gets through to him.
BoardPerson who(const char *id, const char *label, bool reachable, bool onCall = false)
{
    BoardPerson p;
    p.goalertUserId = QString::fromLatin1(id);
    p.label = QString::fromLatin1(label);
    p.reachable = reachable;
    p.onCall = onCall;
    // Somebody unreachable keeps an empty channel list, so the flag and the list never contradict
    // each other.
    if (reachable)
        p.channels = {QStringLiteral("sms")};
    return p;
}

// Puts one person or rota on a schedule with a single rule from 08:00 to 16:00. An empty `days`
// stands for a member who was added but given no hours.
ScheduleTarget memberOn(const char *kind, const char *id, const char *label, QStringList days)
{
    ScheduleRule rule;
    rule.start = QStringLiteral("08:00");
    rule.end = QStringLiteral("16:00");
    rule.weekdays = days;
    // The flag is worked out from the days so the two agree: {"sat", "sun"} gives false, {} gives
    // true. The cases about people with no hours rest on it.
    rule.neverFires = days.isEmpty();
    return ScheduleTarget{QString::fromLatin1(kind), QString::fromLatin1(id), QString::fromLatin1(label), {rule}};
}

// The flag after the label is true for a kind that is no user, schedule or rotation:
// "slackChannel" gives true, "schedule" gives false. That is how a step can tell a channel and
// still page no person.
ChainTarget to(const char *kind, const char *id, const char *label)
{
    const bool person = QLatin1String(kind) == QLatin1String("user") ||
                        QLatin1String(kind) == QLatin1String("schedule") ||
                        QLatin1String(kind) == QLatin1String("rotation");
    return ChainTarget{QString::fromLatin1(kind), QString::fromLatin1(id), QString::fromLatin1(label), !person, {}};
}

// One live chain; the last step is the one each case is about, behind a
// first step that pages Max, who is on the day shift now.
struct Fixture {
    // The board holds its own copy of the chain in `policies`. A test that edits `chain`
    // afterwards must assign it to the board again, or functions that read the board still see the
    // old steps.
    OnCallBoard board;
    ChainPolicy chain;
};

// Builds the whole board around one variable step. `silentStep` becomes steps[1] whether or not it
// reaches anybody, and `now` decides which shifts are running and whether Lena is on call.
Fixture boardWith(std::vector<ChainTarget> silentStep, const QDateTime &now)
{
    Fixture f;
    OnCallBoard &b = f.board;
    b.unknown = false;
    // Fourteen days from Wednesday takes in the Saturday shift three days later, so a weekend
    // shift that has not begun yet still lies inside the board's window.
    b.windowEnd = now.addDays(14);
    // The order matters: a later test picks Sam as people[3]. Max and Sam are on call at either
    // time, Lena only when `now` is kSaturday, and Sam and Priya are the two who cannot be
    // reached.
    b.people = {who("max", "Max Manager", true, true), who("jonas", "Jonas Field", true),
                who("lena", "Lena Shift", true, now == kSaturday), who("sam", "Sam Night", false, true),
                who("priya", "Priya Pending", false)};

    // Four schedules, each silent or not for its own reason. `weekend` is given neither targets
    // nor shifts below, which makes it the schedule with nobody on it.
    BoardSchedule day, weekend, effluent, nights;
    day.id = QStringLiteral("day");
    day.name = QStringLiteral("Day shift");
    // Priya stands beside Max with no days, so the picker counts her apart: 1 person on it, and 1
    // with no hours.
    day.targets = {memberOn("user", "max", "Max Manager", {"mon", "tue", "wed", "thu", "fri"}),
                   memberOn("user", "priya", "Priya Pending", {})};
    // The shift is written around `now`, not worked out from the weekday rule above, so Max is on
    // shift from an hour before to an hour after whichever time a test passes.
    day.shifts = {{QStringLiteral("max"), QStringLiteral("Max Manager"), now.addSecs(-3600), now.addSecs(3600)}};
    weekend.id = QStringLiteral("weekend");
    weekend.name = QStringLiteral("Weekend cover");
    effluent.id = QStringLiteral("effluent");
    effluent.name = QStringLiteral("Effluent standby");
    // Jonas is the only member and has no days, so this schedule has a person on it and still
    // reaches nobody. Its warning must therefore differ from that of the empty Weekend cover.
    effluent.targets = {memberOn("user", "jonas", "Jonas Field", {})};
    // The boiler rota stands on the night schedule at weekends only.
    nights.id = QStringLiteral("nights");
    nights.name = QStringLiteral("Night shift");
    nights.targets = {memberOn("rotation", "boiler", "Boiler rota", {"sat", "sun"})};
    // On Saturday Lena's shift is running. On Wednesday the same shift, 11:00 to 13:00 on the
    // Saturday, lies ahead: the schedule does reach somebody in the window, but the rota's holder
    // is not paged now.
    if (now == kSaturday)
        nights.shifts = {{QStringLiteral("lena"), QStringLiteral("Lena Shift"), now.addSecs(-3600), now.addSecs(3600)}};
    else
        nights.shifts = {{QStringLiteral("lena"), QStringLiteral("Lena Shift"), kSaturday.addSecs(-3600),
                          kSaturday.addSecs(3600)}};
    b.schedules = {day, weekend, effluent, nights};

    BoardRotation boiler, solo;
    boiler.id = QStringLiteral("boiler");
    boiler.name = QStringLiteral("Boiler rota");
    boiler.participants = {{QStringLiteral("jonas"), QStringLiteral("Jonas Field"), 0},
                           {QStringLiteral("lena"), QStringLiteral("Lena Shift"), 1}};
    // Lena holds the turn at both times. Only the shifts on Night shift decide whether holding it
    // means being paged.
    boiler.activeParticipant = boiler.participants[1];
    solo.id = QStringLiteral("solo");
    solo.name = QStringLiteral("Solo standby");
    solo.participants = {{QStringLiteral("sam"), QStringLiteral("Sam Night"), 0}};
    solo.activeParticipant = solo.participants[0];
    // Tests pick these by index, Boiler rota as 0 and Solo standby as 1, so a new rota belongs at
    // the end.
    b.rotations = {boiler, solo};

    ChainStep first, silent;
    first.id = QStringLiteral("s1");
    first.delayMinutes = 5;
    // This step gives each rota its route to a page: Boiler rota through Night shift, and only
    // during its shift, Solo standby by being named directly. Day shift makes sure that the step
    // always reaches Max.
    first.targets = {to("schedule", "day", "Day shift"), to("schedule", "nights", "Night shift"),
                     to("rotation", "solo", "Solo standby")};
    silent.id = QStringLiteral("s2");
    silent.delayMinutes = 5;
    silent.targets = std::move(silentStep);
    f.chain.id = QStringLiteral("main");
    f.chain.name = QStringLiteral("Main");
    f.chain.live = true;
    // With no repeat nothing follows the second step, which is why a silent one ends in "the
    // escalation stops here". Tests of repeating chains raise this themselves.
    f.chain.repeat = 0;
    f.chain.steps = {first, silent};
    b.policies = {f.chain};
    return f;
}

// Gives the text of the first line with this key, or nullopt when the box has no such line. A
// missing line can so be compared directly with a case that expects no warning.
std::optional<QString> lineOf(const StepCardContent &box, const char *key)
{
    for (const StepCardLine &l : box.lines)
        if (l.key == QLatin1String(key))
            return l.text;
    return std::nullopt;
}

TEST(OnCallReach, EveryPartOfTheBoardTellsWhomAStepReachesOneWay)
{
    // Each case gives the second step's targets and what the board's parts should say of them.
    // `warning` has two uses: its text is the expected line, and its presence marks the step as
    // reaching nobody.
    struct Case {
        const char *name;
        std::vector<ChainTarget> step;
        // What the step's box warns of; none when it reaches somebody.
        std::optional<QString> warning;
        // The target picker's row of the step's schedule, when it has one.
        const char *schedule = nullptr;
        // Read only when `schedule` is set, so a case without a schedule can leave this and the
        // attention flag at their defaults.
        QString pickerDetail = {};
        bool pickerAttention = false;
        // Whom the timeline says the step pages, when it pages somebody.
        std::optional<QString> timelinePaged = std::nullopt;
    };
    // The picker judges a schedule by itself, not the step. Weekend cover keeps its mark even
    // beside Max, who makes the step reach somebody. Night shift also counts 0 people, since its
    // one member is a rota, but is not marked because that rota has days.
    const Case cases[] = {
        {"an empty schedule",
         {to("schedule", "weekend", "Weekend cover")},
         QStringLiteral("Reaches nobody \u2014 Weekend cover has nobody on it, so the escalation stops here."),
         "Weekend cover", QStringLiteral("Schedule \u00B7 0 people on it"), true},
        {"a person with no days",
         {to("schedule", "effluent", "Effluent standby")},
         QStringLiteral("Reaches nobody \u2014 nobody on Effluent standby has any hours set, so the escalation stops "
                        "here."),
         "Effluent standby",
         QStringLiteral("Schedule \u00B7 1 person on it \u2014 never on call, so it pages nobody"), true},
        {"a channel beside an empty schedule",
         {to("slackChannel", "C1", "#control-room"), to("schedule", "weekend", "Weekend cover")},
         QStringLiteral("Reaches no person \u2014 Weekend cover has nobody on it, so only #control-room is told, and "
                        "nobody is paged.")},
        {"a rota on a schedule at weekends only",
         {to("schedule", "nights", "Night shift")}, std::nullopt, "Night shift",
         QStringLiteral("Schedule \u00B7 0 people on it")},
        {"a person who cannot be alerted", {to("user", "sam", "Sam Night")}, std::nullopt, nullptr, {}, false,
         QStringLiteral("Sam Night is paged")},
        {"an empty schedule beside a person",
         {to("schedule", "weekend", "Weekend cover"), to("user", "max", "Max Manager")}, std::nullopt,
         "Weekend cover", QStringLiteral("Schedule \u00B7 0 people on it"), true,
         QStringLiteral("Max Manager is paged")},
        {"a schedule with someone who has no days",
         {to("schedule", "day", "Day shift")}, std::nullopt, "Day shift",
         QStringLiteral("Schedule \u00B7 1 person on it, and 1 with no hours, who is never on call"), false,
         QStringLiteral("Day shift is paged")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f = boardWith(c.step, kWednesday);
        const ChainStep &step = f.chain.steps[1];
        // One expected answer is drawn from the case and held against every part below, so a part
        // that judges the step differently fails here by the case's name.
        const bool nobody = c.warning.has_value();
        EXPECT_EQ(stepReachesNobody(f.board, step), nobody);

        // The step's box: boxed as a warning that says why, or not at all.
        const StepCardContent box = stepCardContent(f.chain, 1, 5, f.board, kWednesday);
        EXPECT_EQ(box.warning, nobody);
        // Compares two optionals: a step that reaches somebody must have no such line at all, not
        // merely an empty one.
        EXPECT_EQ(lineOf(box, "step-nobody"), c.warning);
        EXPECT_FALSE(lineOf(box, "step-pages-nobody")) << "no muted line for a step nobody stands behind";

        // The step before it says where the alarm goes after it.
        const QString before = silentStepSequel(f.board, f.chain, 0);
        // Asked of the first step, the answer depends on the second. If that one reaches somebody,
        // the wait ends at step 2; if not, the chain has nothing left, as it does not repeat.
        EXPECT_EQ(before, nobody ? QStringLiteral("the escalation stops here")
                                 : QStringLiteral("nobody is told until step 2"));

        // The facts count it, and the timeline marks it.
        const SideCardContent facts = chainFactsContent(f.board, f.chain);
        // The third fact counts the steps that reach nobody. The first step always reaches Max, so
        // the count can only be 0 or 1.
        EXPECT_EQ(facts.rows[2].value, nobody ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(facts.rows[2].attention, nobody);
        const SideCardContent timeline = chainTimelineContent(f.board, f.chain, kWednesday);
        EXPECT_EQ(timeline.rows[1].attention, nobody) << timeline.rows[1].subtitle.toStdString();
        if (c.timelinePaged) {
            EXPECT_EQ(timeline.rows[1].subtitle, *c.timelinePaged);
        }

        // The coverage row of a step that reaches nobody says the same of what follows.
        CoverageVerdict verdict;
        verdict.code = CoverageCode::stepReachesNobody;
        verdict.codeText = QStringLiteral("step_reaches_nobody");
        verdict.subjects = {{QStringLiteral("step"), QStringLiteral("Step 2")}, {QStringLiteral("policy"), f.chain.name}};
        verdict.fixIntent = QStringLiteral("escalation.addTarget");
        // The id ties the verdict to its step. The copy needs to know which step is meant to say
        // what follows it, and the subjects carry only names to show.
        verdict.fixTarget = step.id;
        if (nobody) {
            EXPECT_TRUE(OnCallBoardView::_verdictCopy(verdict, QStringLiteral("North"), false, f.board)
                            .body.endsWith(silentStepSequel(f.board, f.chain, 1) + u'.'));
        }

        // The picker warns of a schedule that never reaches anybody.
        if (c.schedule) {
            // Without this flag a schedule missing from the choices would pass unnoticed, since
            // the checks inside the loop would never run.
            bool found = false;
            for (const auto &choice : OnCallSheetRules::chainTargetChoices({}, f.board))
                if (choice.label == QLatin1String(c.schedule)) {
                    found = true;
                    EXPECT_EQ(choice.detail, c.pickerDetail);
                    EXPECT_EQ(choice.attention, c.pickerAttention);
                }
            EXPECT_TRUE(found);
        }
    }
}

TEST(OnCallReach, ARotationsHolderIsOnCallOnlyWhileThatPagesThem)
{
    // The same rota appears at two times to show that holding the turn is not enough: Lena holds
    // it in both, and only the running shift turns turnNotPaged into onCall.
    struct Case {
        const char *name;
        QDateTime now;
        const char *rotation;
        RotationHolding holding;
    };
    const Case cases[] = {
        {"the weekend rota on a Wednesday", kWednesday, "boiler", RotationHolding::turnNotPaged},
        {"the weekend rota on its Saturday shift", kSaturday, "boiler", RotationHolding::onCall},
        {"a rota the chain names, held by someone nobody can alert", kWednesday, "solo",
         RotationHolding::onCallUnreachable},
    };
    test::TeamUi ui; // the cards read the theme
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second step pages Max directly and names no rota, so what the cards say comes from
        // the first step alone.
        const Fixture f = boardWith({to("user", "max", "Max Manager")}, c.now);
        // The search result is used without a check for the end, so each id in the table has to be
        // one that boardWith creates.
        const BoardRotation &rota =
            *std::find_if(f.board.rotations.begin(), f.board.rotations.end(),
                          [&](const BoardRotation &r) { return r.id == QLatin1String(c.rotation); });
        RotationOrderStrip strip(rota, f.board, c.now);
        // The holder's position serves as the card's index. This works because the fixture numbers
        // participants from 0 in list order: Lena is 1 on Boiler rota, Sam 0 on Solo standby.
        const qint64 held = rota.activeParticipant->position;
        EXPECT_EQ(strip.cardContent(int(held)).holding, c.holding);
        // The card says "On call now" exactly for whom the list of who is on call now names.
        QStringList listed;
        for (const BoardPerson &p : f.board.onCallNow())
            listed << p.goalertUserId;
        // Both sides must agree in the negative too. On Wednesday Lena is off the list and her
        // card must not say "On call now", while Sam, whom no alert reaches, is on the list and
        // his card does say it.
        EXPECT_EQ(strip.cardContent(int(held)).holdingText() == QStringLiteral("On call now"),
                  listed.contains(rota.activeParticipant->goalertUserId));
    }
    // Nothing names the rota at all: its holder's turn pages nobody.
    Fixture loose = boardWith({to("user", "max", "Max Manager")}, kSaturday);
    // The edit goes to the board's copy of the chain, the one rotationPagesHolderNow is given.
    // Dropping Night shift cuts Boiler rota's only route, so even Lena's running Saturday shift
    // pages nobody through the chain.
    loose.board.policies[0].steps[0].targets = {to("schedule", "day", "Day shift")};
    EXPECT_FALSE(rotationPagesHolderNow(loose.board, loose.board.rotations[0], kSaturday));
    Fixture draft = boardWith({to("user", "max", "Max Manager")}, kWednesday);
    EXPECT_TRUE(rotationPagesHolderNow(draft.board, draft.board.rotations[1], kWednesday));
    // Only `live` changes between the two checks, so the switch from true to false can come from
    // nothing else.
    draft.board.policies[0].live = false;
    EXPECT_FALSE(rotationPagesHolderNow(draft.board, draft.board.rotations[1], kWednesday)) << "a draft pages nobody";
}

TEST(OnCallReach, HandingThePagerOverSaysWhoStopsBeingPagedOnlyWhenTheyAre)
{
    // Lena holds the weekend rota: on a Wednesday it pages nobody, on its
    // Saturday shift it pages her.
    const QString rest = QStringLiteral(" The order does not change; the next hand-off still happens on schedule.");
    struct Case {
        const char *name;
        QDateTime now;
        QString body;
    };
    const Case cases[] = {
        {"a weekday, when the rota pages nobody", kWednesday,
         QStringLiteral("Jonas Field takes the pager immediately, and Lena Shift gives up the turn, though this "
                        "rotation is not paging them right now.") +
             rest},
        {"its Saturday shift", kSaturday,
         QStringLiteral("Jonas Field takes the pager immediately, and Lena Shift stops being paged by this rotation.") +
             rest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f = boardWith({to("user", "max", "Max Manager")}, c.now);
        const BoardRotation &rota = f.board.rotations[0];
        // participants[0] is Jonas, who takes over from Lena. The time is passed in because the
        // sentence about her depends on whether the rota is paging her at that moment.
        EXPECT_EQ(OnCallBoardFlows::handOverBody(f.board, rota, rota.participants[0], c.now), c.body);
    }
    const Fixture f = boardWith({to("user", "max", "Max Manager")}, kWednesday);
    // A copy, so adding Sam as a third participant leaves the board's own rota as it was. Whether
    // he can be reached is looked up among the board's people by his id.
    BoardRotation rota = f.board.rotations[0];
    rota.participants.push_back({QStringLiteral("sam"), QStringLiteral("Sam Night"), 2});
    EXPECT_TRUE(OnCallBoardFlows::handOverWarning(f.board, rota.participants[0]).isEmpty());
    EXPECT_EQ(OnCallBoardFlows::handOverWarning(f.board, rota.participants[2]),
              QStringLiteral("Sam Night has no working way to be reached, so while they hold the pager this rotation "
                             "pages nobody."));
    // Sam stays unreachable in this copy and only becomes a demo account as well. The demo wording
    // must win over the one about having no working way to be reached.
    OnCallBoard demo = f.board;
    demo.people[3].demoAccount = true;
    EXPECT_EQ(OnCallBoardFlows::handOverWarning(demo, rota.participants[2]),
              QStringLiteral("Sam Night is a demo account and is not paged by design, so while they hold the pager "
                             "this rotation pages nobody."));
}

// A step that reaches nobody tells where the alarm goes after it, and a chain
// that repeats through nothing but such steps does not stop there.
TEST(OnCallReach, WhatFollowsAStepThatReachesNobody)
{
    // `firstReaches` tells whether the step before the silent one pages somebody, and `repeat` is
    // the chain's own setting. Together they decide `afterLast`, the end of the sentence about the
    // last step.
    struct Case {
        const char *name;
        bool firstReaches;
        qint64 repeat;
        QString afterLast;
    };
    const Case cases[] = {
        {"a lone silent step that never repeats", false, 0, QStringLiteral("the escalation stops here")},
        {"a lone silent step on a chain that repeats", false, 1,
         QStringLiteral("nobody is told, however often the chain starts again")},
        {"a silent step behind one that reaches, repeating", true, 2,
         QStringLiteral("nobody is told until the chain starts again")},
        {"a silent step behind one that reaches, not repeating", true, 0, QStringLiteral("the escalation stops here")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = boardWith({to("schedule", "effluent", "Effluent standby")}, kWednesday);
        // Puts the empty Weekend cover in place of the targets that reach Max, so neither step
        // reaches anybody and a repeat only runs through silence again.
        if (!c.firstReaches)
            f.chain.steps[0].targets = {to("schedule", "weekend", "Weekend cover")};
        f.chain.repeat = c.repeat;
        // The sequel and the warning take the chain as an argument, but the coverage copy is given
        // only the board, so the board needs the edited chain too.
        f.board.policies = {f.chain};
        EXPECT_EQ(silentStepSequel(f.board, f.chain, 1), c.afterLast);
        EXPECT_EQ(silentStepWarning(f.board, f.chain, 1, kWednesday),
                  QStringLiteral("Reaches nobody \u2014 nobody on Effluent standby has any hours set, so ") +
                      c.afterLast + u'.');
        CoverageVerdict verdict;
        verdict.code = CoverageCode::stepReachesNobody;
        verdict.subjects = {{QStringLiteral("policy"), f.chain.name}};
        verdict.fixTarget = f.chain.steps[1].id;
        EXPECT_TRUE(OnCallBoardView::_verdictCopy(verdict, QStringLiteral("North"), false, f.board)
                        .body.endsWith(QStringLiteral(", so ") + c.afterLast + u'.'));
    }
}

// Who is on call is counted, named and described by who a page reaches: a
// demo account on the rota is on call without being paged.
TEST(OnCallReach, TheCountsOfWhoIsOnCallLeaveOutWhomNoPageReaches)
{
    // Two separate ways to be on call without being paged: a flag on the person, or the person's
    // id in the board's `notPaged` set. Each case uses just one, so each is shown to be enough by
    // itself.
    struct Case {
        const char *name;
        bool demoAccount;
        bool inNotPagedSet;
    };
    const Case cases[] = {
        {"a demo account", true, false},
        {"someone the alerting system does not page", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = boardWith({to("user", "max", "Max Manager")}, kWednesday);
        // Unreachable and on call, exactly like Sam, who is still counted below. Being unreachable
        // is thus not what leaves somebody out of the counts.
        BoardPerson demo = who("demo", "Demo account", false, true);
        demo.demoAccount = c.demoAccount;
        f.board.people.push_back(demo);
        if (c.inNotPagedSet)
            f.board.notPaged.insert(demo.goalertUserId);
        // Set by hand and not worked out from the people, as Max can be reached. It brings about
        // the sentence below that none of them has a working way to be alerted.
        f.board.siteReachable = false;
        QStringList paged;
        for (const BoardPerson &p : pagedOnCallNow(f.board))
            paged << p.label;
        EXPECT_EQ(paged, (QStringList{QStringLiteral("Max Manager"), QStringLiteral("Sam Night")}));

        // The tile and the tab badge are both fed from this one headline, so they must show the
        // same two people; the site's row is built from the board itself.
        const OnCallHeadline headline = deriveOnCallHeadline(reactive::AsyncValue<OnCallBoard>::data(f.board));
        const QList<TeamStatTileModel> tiles = teamStatTiles(std::nullopt, false, headline);
        EXPECT_EQ(tiles[2].value, std::optional<QString>(QStringLiteral("2")));
        EXPECT_EQ(tiles[2].detail, std::optional<QString>(QStringLiteral("Max Manager \u00B7 Sam Night")));
        EXPECT_EQ(teamTabBadges(std::nullopt, headline).value(TeamTab::onCall), QStringLiteral("2 now"));
        const auto row = siteOnCallRowFor(reactive::AsyncValue<OnCallBoard>::data(f.board), OnCallIndex{},
                                          QStringLiteral("North"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text, QStringLiteral("2 people are on call at North, but none of them has a working way "
                                                "to be alerted."));
        // The demo account still shows in the list of who is on call, as what it is.
        EXPECT_EQ(onCallNowReading(f.board.people.back(), f.board).status, QStringLiteral("Demo account"));
        // In the second case `demoAccount` is false, so the note must come from the `notPaged` set
        // and still read the same.
        EXPECT_EQ(personReachNote(f.board, f.board.people.back()),
                  std::optional<QString>(QStringLiteral("Demo account \u2014 not paged by design")));
    }
}

// A demo account in a rotation reads as it does everywhere else: not paged
// by design, with no warning of a hole.
TEST(OnCallReach, ADemoAccountInARotationIsNotPagedByDesign)
{
    test::TeamUi ui;
    Fixture f = boardWith({to("rotation", "boiler", "Boiler rota")}, kWednesday);
    // Made unreachable on purpose: without the demo flag this person would get the same warning as
    // Sam does at the end of the test.
    BoardPerson demo = who("demo", "Demo account", false);
    demo.demoAccount = true;
    f.board.people.push_back(demo);
    const RotationParticipant p{QStringLiteral("demo"), QStringLiteral("Demo account"), 0};
    const ParticipantCardContent card = participantCardContent(0, p, &f.board.people.back(), false, false, std::nullopt);
    EXPECT_EQ(card.reach, QStringLiteral("Demo account \u2014 not paged by design"));
    EXPECT_FALSE(card.reachWarning);
    // The participant is still the demo one and only the person passed with it changes, which
    // shows that the reach line and its warning come from the person's record.
    const ParticipantCardContent sam = participantCardContent(0, p, f.board.person(QStringLiteral("sam")), false,
                                                              false, std::nullopt);
    EXPECT_EQ(sam.reach, QStringLiteral("No working way to be reached"));
    EXPECT_TRUE(sam.reachWarning);
}

} // namespace oncall_reach
} // namespace vo
