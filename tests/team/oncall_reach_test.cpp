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
#include "tests/support/qt_printers.h"
#include "tests/team/team_rig.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo {
namespace oncall_reach {

// A Wednesday noon in London; the weekend rota's shift runs on Saturday.
const QDateTime kWednesday(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::utc());
// boardWith compares its time with this constant by equality, so a case gets the Saturday board
// only by passing this exact moment. It lies three days after kWednesday, inside the 14-day window
// counted from there.
const QDateTime kSaturday(QDate(2024, 5, 11), QTime(12, 0), QTimeZone::utc());

// Keeps the reachable flag and the channel list in step: a reachable person gets one SMS channel,
// anybody else an empty list.
BoardPerson who(const char *id, const char *label, bool reachable, bool onCall = false)
{
    BoardPerson p;
    p.goalertUserId = QString::fromLatin1(id);
    p.label = QString::fromLatin1(label);
    p.reachable = reachable;
    p.onCall = onCall;
    if (reachable)
        p.channels = {QStringLiteral("sms")};
    return p;
}

// Puts one target on a schedule with a single 08:00 to 16:00 rule. An empty day list also sets
// neverFires, so {"sat", "sun"} gives a rule that can fire, while {} gives someone who is on the
// schedule and never on call.
ScheduleTarget memberOn(const char *kind, const char *id, const char *label, QStringList days)
{
    ScheduleRule rule;
    rule.start = QStringLiteral("08:00");
    rule.end = QStringLiteral("16:00");
    rule.weekdays = days;
    rule.neverFires = days.isEmpty();
    return ScheduleTarget{QString::fromLatin1(kind), QString::fromLatin1(id), QString::fromLatin1(label), {rule}};
}

// The fourth field is true for each kind other than user, schedule and rotation: "slackChannel"
// gives true, "schedule" gives false. A new kind that stands for people has to be added to this
// test, or it will be built like a channel.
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
    OnCallBoard board;
    // A copy of board.policies[0], taken when the fixture is built. Editing one later leaves the
    // other as it was, so a test that changes the policy on the board must ask about the board,
    // not about this chain.
    ChainPolicy chain;
};

// Builds the whole board around the given time. The time moves the window's end, the day shift,
// Lena's on-call flag and the night shift; the silentStep argument becomes the second step and
// changes nothing else.
Fixture boardWith(std::vector<ChainTarget> silentStep, const QDateTime &now)
{
    Fixture f;
    OnCallBoard &b = f.board;
    b.unknown = false;
    b.windowEnd = now.addDays(14);
    // The order matters, because the hand-over test finds Sam as people[3]. Sam is on call yet
    // cannot be reached, which keeps those two facts apart, and Lena is on call only on the
    // Saturday board.
    b.people = {who("max", "Max Manager", true, true), who("jonas", "Jonas Field", true),
                who("lena", "Lena Shift", true, now == kSaturday), who("sam", "Sam Night", false, true)};

    BoardSchedule day, weekend, effluent, nights;
    day.id = QStringLiteral("day");
    day.name = QStringLiteral("Day shift");
    day.targets = {memberOn("user", "max", "Max Manager", {"mon", "tue", "wed", "thu", "fri"})};
    // This shift runs from an hour before the given time to an hour after it, whatever the
    // weekday, so Max is on call on both boards.
    day.shifts = {{QStringLiteral("max"), QStringLiteral("Max Manager"), now.addSecs(-3600), now.addSecs(3600)}};
    // The weekend schedule gets a name but no targets and no shifts, which makes it the empty one.
    // The effluent schedule below differs by having one person whose rule never fires.
    weekend.id = QStringLiteral("weekend");
    weekend.name = QStringLiteral("Weekend cover");
    effluent.id = QStringLiteral("effluent");
    effluent.name = QStringLiteral("Effluent standby");
    effluent.targets = {memberOn("user", "jonas", "Jonas Field", {})};
    // The boiler rota stands on the night schedule at weekends only.
    nights.id = QStringLiteral("nights");
    nights.name = QStringLiteral("Night shift");
    nights.targets = {memberOn("rotation", "boiler", "Boiler rota", {"sat", "sun"})};
    // Lena's shift is 11:00 to 13:00 UTC on Saturday on either board. Seen from Saturday noon it
    // is running; seen from Wednesday noon it is three days ahead, so the night schedule reaches
    // somebody later but nobody now.
    if (now == kSaturday)
        nights.shifts = {{QStringLiteral("lena"), QStringLiteral("Lena Shift"), now.addSecs(-3600), now.addSecs(3600)}};
    else
        nights.shifts = {{QStringLiteral("lena"), QStringLiteral("Lena Shift"), kSaturday.addSecs(-3600),
                          kSaturday.addSecs(3600)}};
    b.schedules = {day, weekend, effluent, nights};

    BoardRotation boiler, solo;
    boiler.id = QStringLiteral("boiler");
    boiler.name = QStringLiteral("Boiler rota");
    // Positions equal the indexes in the list, and the rotation cards are later asked for by
    // position. A participant added to the fixture should keep that match.
    boiler.participants = {{QStringLiteral("jonas"), QStringLiteral("Jonas Field"), 0},
                           {QStringLiteral("lena"), QStringLiteral("Lena Shift"), 1}};
    // Lena holds the turn on both boards. Whether that turn pages her depends on the night shift
    // above and not on the rotation itself.
    boiler.activeParticipant = boiler.participants[1];
    solo.id = QStringLiteral("solo");
    solo.name = QStringLiteral("Solo standby");
    solo.participants = {{QStringLiteral("sam"), QStringLiteral("Sam Night"), 0}};
    solo.activeParticipant = solo.participants[0];
    // The tests below use these by index: 0 is the boiler rota, 1 is the solo rota.
    b.rotations = {boiler, solo};

    ChainStep first, silent;
    first.id = QStringLiteral("s1");
    first.delayMinutes = 5;
    // The solo rota is named by the step itself, while the boiler rota is reached only through the
    // night schedule. The holder test relies on this difference.
    first.targets = {to("schedule", "day", "Day shift"), to("schedule", "nights", "Night shift"),
                     to("rotation", "solo", "Solo standby")};
    silent.id = QStringLiteral("s2");
    silent.delayMinutes = 5;
    silent.targets = std::move(silentStep);
    f.chain.id = QStringLiteral("main");
    f.chain.name = QStringLiteral("Main");
    f.chain.live = true;
    f.chain.repeat = 0;
    f.chain.steps = {first, silent};
    // The policy is copied here, so the chain has to be complete, with its steps and live flag,
    // before this line.
    b.policies = {f.chain};
    return f;
}

// Returns the text of the first line with this key, or nullopt when the box has none. A missing
// line thus stays distinct from an empty one, and the result compares directly with a case's
// optional warning.
std::optional<QString> lineOf(const StepCardContent &box, const char *key)
{
    for (const StepCardLine &l : box.lines)
        if (l.key == QLatin1String(key))
            return l.text;
    return std::nullopt;
}

// Runs each case on the Wednesday board and derives the expected answer of every part from one
// fact, whether the case has a warning. A part that judges the step by a rule of its own then
// disagrees with the others and fails.
TEST(OnCallReach, EveryPartOfTheBoardTellsWhomAStepReachesOneWay)
{
    struct Case {
        const char *name;
        std::vector<ChainTarget> step;
        // What the step's box warns of; none when it reaches somebody.
        std::optional<QString> warning;
        // The target picker's row of the step's schedule, when it has one.
        const char *schedule = nullptr;
        QString pickerDetail = {};
        bool pickerAttention = false;
    };
    // The last two cases mark the border of "nobody". The night schedule shows 0 people, since its
    // one target is a rotation, yet it needs no warning. Sam cannot be alerted, but a step naming
    // him still has somebody behind it.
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
        {"a person who cannot be alerted", {to("user", "sam", "Sam Night")}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f = boardWith(c.step, kWednesday);
        const ChainStep &step = f.chain.steps[1];
        const bool nobody = c.warning.has_value();
        EXPECT_EQ(stepReachesNobody(f.board, step), nobody);

        // The step's box: boxed as a warning that says why, or not at all.
        const StepCardContent box = stepCardContent(f.chain, 1, 5, f.board, kWednesday);
        EXPECT_EQ(box.warning, nobody);
        // Compares optionals, so one line checks the exact wording for a silent step and the
        // absence of the line for the others.
        EXPECT_EQ(lineOf(box, "step-nobody"), c.warning);
        EXPECT_FALSE(lineOf(box, "step-pages-nobody")) << "no muted line for a step nobody stands behind";

        // The step before it says where the alarm goes after it.
        const QString before = silentStepSequel(f.board, f.chain, 0);
        // Index 0 is the step before the case's own. With a silent second step nothing follows it;
        // otherwise the wait lasts until step 2.
        EXPECT_EQ(before, nobody ? QStringLiteral("the escalation stops here")
                                 : QStringLiteral("nobody is told until step 2"));

        // The facts count it, and the timeline marks it.
        const SideCardContent facts = chainFactsContent(f.board, f.chain);
        // The count is at most 1, because the first step names the day shift and so reaches Max.
        EXPECT_EQ(facts.rows[2].value, nobody ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(facts.rows[2].attention, nobody);
        const SideCardContent timeline = chainTimelineContent(f.board, f.chain, kWednesday);
        EXPECT_EQ(timeline.rows[1].attention, nobody) << timeline.rows[1].subtitle.toStdString();

        // The coverage row of a step that reaches nobody says the same of what follows.
        CoverageVerdict verdict;
        verdict.code = CoverageCode::stepReachesNobody;
        verdict.codeText = QStringLiteral("step_reaches_nobody");
        verdict.subjects = {{QStringLiteral("step"), QStringLiteral("Step 2")}, {QStringLiteral("policy"), f.chain.name}};
        verdict.fixIntent = QStringLiteral("escalation.addTarget");
        verdict.fixTarget = step.id;
        if (nobody) {
            // Index 1 asks what follows the silent step itself, whereas the check above asked from
            // the step before it. The coverage text must close with that same phrase and a full
            // stop.
            EXPECT_TRUE(OnCallBoardView::_verdictCopy(verdict, QStringLiteral("North"), false, f.board)
                            .body.endsWith(silentStepSequel(f.board, f.chain, 1) + u'.'));
        }

        // The picker warns of a schedule that never reaches anybody.
        if (c.schedule) {
            bool found = false;
            for (const auto &choice : OnCallSheetRules::chainTargetChoices({}, f.board))
                if (choice.label == QLatin1String(c.schedule)) {
                    found = true;
                    EXPECT_EQ(choice.detail, c.pickerDetail);
                    EXPECT_EQ(choice.attention, c.pickerAttention);
                }
            // Without this, a schedule missing from the picker would pass, as the checks in the
            // loop would not run.
            EXPECT_TRUE(found);
        }
    }
}

TEST(OnCallReach, ARotationsHolderIsOnCallOnlyWhileThatPagesThem)
{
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
        // The second step pages Max directly, so each rotation's result comes from the first step
        // alone.
        const Fixture f = boardWith({to("user", "max", "Max Manager")}, c.now);
        const BoardRotation &rota =
            *std::find_if(f.board.rotations.begin(), f.board.rotations.end(),
                          [&](const BoardRotation &r) { return r.id == QLatin1String(c.rotation); });
        RotationOrderStrip strip(rota, f.board, c.now);
        const qint64 held = rota.activeParticipant->position;
        // The holder's position serves as the card's index: 1 for Lena on the boiler rota, 0 for
        // Sam on the solo rota.
        EXPECT_EQ(strip.cardContent(int(held)).holding, c.holding);
        // The card says "On call now" exactly for whom the list of who is on call now names.
        QStringList listed;
        for (const BoardPerson &p : f.board.onCallNow())
            listed << p.goalertUserId;
        // An equality, so it fails both when a card claims a holder the list leaves out and when
        // the list names a holder whose card says something else.
        EXPECT_EQ(strip.cardContent(int(held)).holdingText() == QStringLiteral("On call now"),
                  listed.contains(rota.activeParticipant->goalertUserId));
    }
    // Nothing names the rota at all: its holder's turn pages nobody.
    Fixture loose = boardWith({to("user", "max", "Max Manager")}, kSaturday);
    // Drops the night schedule and the solo rota from the live policy. Lena's Saturday shift is
    // still running, but no step leads to it any more.
    loose.board.policies[0].steps[0].targets = {to("schedule", "day", "Day shift")};
    EXPECT_FALSE(rotationPagesHolderNow(loose.board, loose.board.rotations[0], kSaturday));
    Fixture draft = boardWith({to("user", "max", "Max Manager")}, kWednesday);
    // True although Sam cannot be reached: this asks whether the chain leads to the holder, not
    // whether the page would arrive. It also shows that the false below comes from the live flag
    // alone.
    EXPECT_TRUE(rotationPagesHolderNow(draft.board, draft.board.rotations[1], kWednesday));
    draft.board.policies[0].live = false;
    EXPECT_FALSE(rotationPagesHolderNow(draft.board, draft.board.rotations[1], kWednesday)) << "a draft pages nobody";
}

TEST(OnCallReach, HandingThePagerToSomeoneNobodyCanAlertSaysSo)
{
    const Fixture f = boardWith({to("user", "max", "Max Manager")}, kWednesday);
    BoardRotation rota = f.board.rotations[0];
    // The rota is a copy, so Sam joins it as third participant while the board's own boiler rota
    // keeps two. The board still supplies what is known about him, by his id.
    rota.participants.push_back({QStringLiteral("sam"), QStringLiteral("Sam Night"), 2});
    const QString plain = QStringLiteral("Jonas Field takes the pager immediately, and Lena Shift stops being paged by "
                                         "this rotation. The order does not change; the next hand-off still happens "
                                         "on schedule.");
    // Full equality, so a reachable person gets no added paragraph. Lena appears in the text
    // because she holds the turn now.
    EXPECT_EQ(OnCallBoardFlows::handOverBody(f.board, rota, rota.participants[0]), plain);
    EXPECT_TRUE(OnCallBoardFlows::handOverBody(f.board, rota, rota.participants[2])
                    .endsWith(QStringLiteral("\n\nSam Night has no working way to be reached, so while they hold the "
                                             "pager this rotation pages nobody.")));
    OnCallBoard demo = f.board;
    // Sam stays unreachable here and gains only the demo flag, so the changed reason shows that
    // the flag takes precedence over the general wording.
    demo.people[3].demoAccount = true;
    EXPECT_TRUE(OnCallBoardFlows::handOverBody(demo, rota, rota.participants[2])
                    .endsWith(QStringLiteral("is a demo account and is not paged by design, so while they hold the "
                                             "pager this rotation pages nobody.")));
}

} // namespace oncall_reach
} // namespace vo
