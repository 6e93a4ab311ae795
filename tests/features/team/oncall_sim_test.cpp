// The on-call endpoints of the stand-in through the client's whole chain:
// North Works' board as its GoAlert holds it, rights by role, bodies checked
// strictly, fingerprints that go stale, edits that would leave alarms
// reaching nobody or move the pager, deletes that something still needs,
// cover that collides, and writes that are sent once while reads are retried.

#include "app/core/config/app_config.h"
#include "app/core/error/app_exception.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/http_clients.h"
#include "app/features/team/oncall_board_client.h"
#include "app/features/team/oncall_client.h"
#include "lib/time/calendar.h"
#include "sim/faults/fault_rule.h"
#include "sim/oncall/oncall_book.h"
#include "tests/sim/sim_harness.h"
#include "tests/features/team/team_rig.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace oncall_sim {

// The accounts differ in rights at North Works: the operator may not even read the board, the
// manager may edit schedules and cover but not the chain, and the admin may edit the chain too.
constexpr const char *kOperator = "operator@demo.vorantis.test";
constexpr const char *kManager = "manager@demo.vorantis.test";
constexpr const char *kAdmin = "admin@demo.vorantis.test";
const QString kNorth = QStringLiteral("north-works");

// Joins real clients to a simulated backend, so a test passes through sign-in, transport, retries
// and parsing. Each test gets a fresh fixture, so edits made to the site do not reach the next
// one.
struct OnCallAgainstStandIn : ::testing::Test {
    // The clocks are declared before the simulator and so are destroyed after it.
    FakeClock backoff; // the transport retry's waits
    FakeClock time;    // time-outs
    SimHarness sim;
    QStringList seen; // "METHOD /path status"

    // Replies are noted as the server gives them, including those to attempts the transport makes
    // by itself, which the callers of a client never see.
    OnCallAgainstStandIn()
    {
        sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
            seen << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
        });
    }
    // A destructor's body runs before the members go, so both clocks are retired while the
    // simulator still stands.
    ~OnCallAgainstStandIn() override
    {
        backoff.retire();
        time.retire();
    }
    // Builds a separate chain for each call, so two editors in one test share no client, though
    // they do share the clocks and the simulator.
    std::shared_ptr<http::Client> httpFor(const char *email) { return standInHttp(sim, email, &backoff, &time); }
    std::shared_ptr<OrbendOnCallBoardClient> boardClient(const char *email)
    {
        return std::make_shared<OrbendOnCallBoardClient>(httpFor(email));
    }
    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromLatin1(text));
        // A fatal check leaves just this helper: a rule that can't be parsed fails the test, but
        // the test goes on without the fault.
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
    // A prefix may stop before the status to count all attempts, or include it to count one
    // outcome.
    int sent(const QString &prefix) const
    {
        return int(
            std::count_if(seen.begin(), seen.end(), [&](const QString &s) { return s.startsWith(prefix); }));
    }
    // Runs the task, letting the retry's back-off pass on its clock.
    template <typename T> std::shared_ptr<TaskOutcome<T>> drive(QCoro::Task<T> task)
    {
        // The outcome is shared with the running task, and the caller looks into it for a value or
        // an error.
        auto out = startTask(std::move(task));
        // Real events get a turn first, and the back-off clock moves a second only if the task is
        // still waiting. Forty rounds bound the loop at 40 simulated seconds, and a task that
        // never ends comes back not done. The time-out clock is left alone, so this loop can't
        // cause a time-out.
        for (int i = 0; i < 40 && !out->done; ++i) {
            processUntil([&] { return out->done; }, 200);
            if (!out->done)
                backoff.advance(1s);
        }
        return out;
    }
    // The finders return a reference into the board, which has to outlive it. A name that isn't
    // there throws with that name, so a changed setup is told at once instead of through a bad
    // reference.
    static const BoardRotation &rotation(const OnCallBoard &b, const char *name)
    {
        for (const BoardRotation &r : b.rotations)
            if (r.name == QLatin1String(name))
                return r;
        throw std::runtime_error(std::string("no rotation ") + name);
    }
    static const BoardSchedule &schedule(const OnCallBoard &b, const char *name)
    {
        for (const BoardSchedule &s : b.schedules)
            if (s.name == QLatin1String(name))
                return s;
        throw std::runtime_error(std::string("no schedule ") + name);
    }
    static const ChainPolicy &policy(const OnCallBoard &b, const char *name)
    {
        for (const ChainPolicy &p : b.policies)
            if (p.name == QLatin1String(name))
                return p;
        throw std::runtime_error(std::string("no policy ") + name);
    }
    // People are looked up by label, the text shown on the board, not by their id.
    static const BoardPerson &person(const OnCallBoard &b, const char *label)
    {
        for (const BoardPerson &p : b.people)
            if (p.label == QLatin1String(label))
                return p;
        throw std::runtime_error(std::string("no person ") + label);
    }
};

// Pins down the site the other tests edit; when the setup changes, this is the first test to look
// at.
TEST_F(OnCallAgainstStandIn, NorthWorksBoardShowsItsWholeSetup)
{
    const OnCallBoard b = runTask(boardClient(kAdmin)->readBoard(kNorth));
    ASSERT_FALSE(b.unknown);
    EXPECT_EQ(b.days, 14);
    // The board's time is the simulator's, not the machine's, which is why the weekdays and
    // hand-offs below can be fixed.
    EXPECT_EQ(b.asOf, sim.now);
    EXPECT_EQ(b.siteReachable, true);

    // A set, because several verdicts may share a code and their order doesn't matter. Comparing
    // for equality means that an extra code fails as much as a missing one.
    QSet<CoverageCode> codes;
    for (const CoverageVerdict &v : b.verdicts)
        codes.insert(v.code);
    EXPECT_EQ(codes, (QSet<CoverageCode>{CoverageCode::chainEmpty, CoverageCode::stepReachesNobody,
                                         CoverageCode::scheduleEmpty, CoverageCode::personOnCallUnreachable,
                                         CoverageCode::methodPendingNeverVerified}));

    const BoardSchedule &night = schedule(b, "Night shift (New York)");
    EXPECT_EQ(night.timeZone, QStringLiteral("America/New_York"));
    EXPECT_EQ(night.temporaryBlockCount, 1);
    EXPECT_EQ(night.people().front().describeHours(),
              QStringLiteral("10:00 PM\u20136:00 AM, Mon, Tue, Wed, Thu, Fri"));
    // The main chain pages this schedule at its first step, so it can't be deleted; the test on
    // deletes gets the reason.
    EXPECT_FALSE(night.deletable->ok);
    EXPECT_FALSE(night.shifts.empty());
    EXPECT_TRUE(schedule(b, "Weekend cover").targets.empty());
    // The rule exists but matches at no time, unlike Weekend cover just above, which has no
    // targets at all.
    EXPECT_TRUE(schedule(b, "Effluent standby").targets.front().rules.front().neverFires);
    // A rule's days come Sunday first, as GoAlert keeps them and as the hours editor lists them.
    EXPECT_EQ(schedule(b, "Day shift (London)").targets.at(1).rules.front().weekdays,
              (QStringList{"sun", "sat"}));
    // Jonas stands on Effluent standby with no days: its chain's only step reaches nobody.
    EXPECT_TRUE(policy(b, "Effluent pumps").steps.front().reachesNobody);
    // The counterpart: a first step with people behind it must not get the same flag.
    EXPECT_FALSE(policy(b, "North Works main").steps.front().reachesNobody);

    const QTimeZone london("Europe/London");
    const BoardRotation &week = rotation(b, "Supervisor week");
    ASSERT_FALSE(week.nextHandoffTimes.empty());
    // The hand-off is expected at 8:00 on the London wall clock the day after London's date.
    // Adding hours to the UTC time instead would be off when the clocks change.
    EXPECT_EQ(week.nextHandoffTimes.front(),
              caltime::atWallClock(caltime::localDate(sim.now, london).addDays(1), QTime(8, 0), london));
    EXPECT_EQ(week.activeParticipant->label, QStringLiteral("Max Manager"));
    // A rotation may have no hand-offs to come, so callers can't take the front of this list
    // without asking.
    EXPECT_TRUE(rotation(b, "Solo standby").nextHandoffTimes.empty());
    const BoardRotation &boilers = rotation(b, "Boiler house rota");
    // One person may stand in an order more than once, so a turn is told by its position and not
    // by the user id.
    EXPECT_EQ(boilers.participants.front().goalertUserId, boilers.participants.back().goalertUserId);
    EXPECT_EQ(boilers.describeCadence(), QStringLiteral("Every 2 days"));

    // A policy can be live, a draft, a fixture or without steps, and the board has to keep these
    // apart.
    EXPECT_TRUE(policy(b, "North Works main").live);
    EXPECT_FALSE(policy(b, "Weekend draft").live);
    EXPECT_TRUE(policy(b, "Demo fixture").fixture);
    EXPECT_TRUE(policy(b, "Chemical dosing").steps.empty());
    const ChainStep &third = policy(b, "North Works main").steps.at(2);
    // This step does have a target, but a channel is no person: it counts as reaching nobody, and
    // its target is marked opaque.
    EXPECT_TRUE(third.reachesNobody);
    EXPECT_EQ(third.targets.front().label, QStringLiteral("#nw-control-room"));
    EXPECT_TRUE(third.targets.front().opaque);
    // Fingerprints carry the characters a query must encode.
    EXPECT_EQ(week.fingerprint.size(), 16);

    // Being on call and being reachable are independent. Sam is on call and can't be reached,
    // which is the gap the board is meant to show.
    EXPECT_FALSE(person(b, "Sam Night").reachable);
    EXPECT_TRUE(person(b, "Sam Night").onCall);
    EXPECT_EQ(person(b, "Sam Night").pushState, PushState::noDevice);
    EXPECT_FALSE(person(b, "Priya Pending").reachable);
    EXPECT_TRUE(person(b, "Demo account").notPaged);
    // Channels are joined into one phrase in words, ready to stand in a sentence.
    EXPECT_EQ(person(b, "Max Manager").describeChannels(), QStringLiteral("text message and this app"));
    EXPECT_TRUE(person(b, "Max Manager").onCall);
}

// The snapshot is a second, smaller read next to the board, and its people are found by e-mail
// address.
TEST_F(OnCallAgainstStandIn, TheSnapshotJoinsByAddress)
{
    // The client is a temporary, which lasts until the end of this statement; runTask has the
    // result by then.
    const OnCallSnapshot s = runTask(OrbendOnCallClient(httpFor(kManager)).read(kNorth));
    ASSERT_FALSE(s.unknown);
    EXPECT_EQ(s.asOf, sim.now);
    const auto max = std::find_if(s.people.begin(), s.people.end(),
                                  [](const OnCallPerson &p) { return p.email == QLatin1String(kManager); });
    // Needed before the iterator is used below.
    ASSERT_NE(max, s.people.end());
    EXPECT_TRUE(max->onCall && max->reachable);
    // A count that is missing becomes 0 here and fails the check, instead of passing unseen.
    EXPECT_GE(s.onCallCount.value_or(0), 3);
}

// A lack of rights comes back as an AuthException, not as an OnCallRefusal, so callers can tell
// "you may not" from "this change won't do".
TEST_F(OnCallAgainstStandIn, RightsFollowTheRoleAtTheSite)
{
    // The operator is refused the read itself, before any edit comes into question.
    auto asOperator = drive(boardClient(kOperator)->readBoard(kNorth));
    EXPECT_TRUE(asOperator->failedWith<AuthException>(
        [](const AuthException &e) { EXPECT_EQ(e.reason, AuthFailureReason::unauthorized); }));
    // A manager manages the schedules but not the chain.
    auto manager = boardClient(kManager);
    const OnCallBoard b = runTask(manager->readBoard(kNorth));
    const ChainPolicy &main = policy(b, "North Works main");
    // Sent with the fingerprint just read, so the role is the one thing left to refuse it for.
    auto chain = drive(manager->setChainRepeat(kNorth, main.id, 1, main.fingerprint));
    EXPECT_TRUE(chain->failedWith<AuthException>([](const AuthException &) {}));
    const BoardSchedule &day = schedule(b, "Day shift (London)");
    // One all-day window on Sundays, with no times. The same manager gets this through, which
    // shows that the refusal above was about the chain and not about the account.
    HoursSet hours{{HoursIntent{true, {}, {}, {"sun"}}}};
    runTask(manager->setSchedulePerson(kNorth, day.id, person(b, "Olivia Operator").goalertUserId, hours,
                                       day.fingerprint));
}

// Goes round the typed client, which could not send such bodies, and posts raw bytes to see what
// the backend itself lets in.
TEST_F(OnCallAgainstStandIn, BodiesAreCheckedStrictly)
{
    // A token is issued straight from the accounts, as no client signs in here. With an admin's
    // rights, the refusals can only be about the body.
    const sim::User *admin = sim.backend().accounts().findByEmail(QString::fromLatin1(kAdmin));
    const QList<QPair<QByteArray, QByteArray>> auth{
        {"Authorization", "Bearer " + sim.backend().accounts().issueTokens(*admin).idToken}};
    const QString base = QStringLiteral("/clients/north-works/oncall");
    struct Case {
        const char *name;
        const char *method;
        QString path;
        QByteArray body;
    };
    // Each body has one thing wrong: "[]" is proper JSON but not an object, the first rotation has
    // a shiftLength of 0, and the second has that right but lacks the Z after its start. The cover
    // has a schedule and a window but no person to add.
    const Case cases[] = {
        {"not an object", "POST", base + "/schedules", "[]"},
        {"a key it does not know", "POST", base + "/schedules",
         R"({"name":"A","timeZone":"UTC","colour":"red"})"},
        {"a blank name", "POST", base + "/schedules", R"({"name":"  ","timeZone":"UTC"})"},
        {"a turn of no length", "POST", base + "/rotations",
         R"({"name":"A","timeZone":"UTC","cadence":"weekly","shiftLength":0,"firstHandoffAt":"2026-12-17T08:00:00Z","participants":[]})"},
        {"an instant without a zone", "POST", base + "/rotations",
         R"({"name":"A","timeZone":"UTC","cadence":"weekly","shiftLength":1,"firstHandoffAt":"2026-12-17T08:00:00","participants":[]})"},
        {"a cover that adds nobody", "POST", base + "/cover",
         R"({"scheduleId":"5ca1ab01-0000-4002-8000-000000000001","intent":"add","start":"2026-12-17T08:00:00Z","end":"2026-12-17T09:00:00Z"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SimResponse r = sim.send(c.method, c.path, c.body, auth);
        EXPECT_EQ(r.status, 400);
        const boost::json::value body = r.json();
        // A body that is no refusal gives an empty code and so fails the comparison, with the
        // case's name in the trace.
        EXPECT_EQ(OnCallRefusal::tryFrom(&body).value_or(OnCallRefusal()).code,
                  QStringLiteral("invalid_request"));
    }
    // Through the client the backend's sentence is what the user reads.
    auto zone = drive(boardClient(kAdmin)->createSchedule(kNorth, QStringLiteral("Nights"),
                                                          QStringLiteral("Mars/Olympus")));
    EXPECT_TRUE(zone->failedWith<OnCallRefusal>([](const OnCallRefusal &r) {
        EXPECT_EQ(r.message, QStringLiteral("Mars/Olympus is not a time zone."));
    }));
}

// These requests are well formed, so they pass the check of the body and are refused for what they
// ask, each with its own code.
TEST_F(OnCallAgainstStandIn, NamesZonesAndCoversAreRefusedAsGoAlertWould)
{
    auto admin = boardClient(kAdmin);
    const OnCallBoard b = runTask(admin->readBoard(kNorth));
    // Taken now, because the lambda named schedule further down hides the finder of that name.
    const QString day = schedule(b, "Day shift (London)").id;
    const QString lena = person(b, "Lena Shift").goalertUserId;
    const QDateTime first = sim.now.addDays(1);
    struct Case {
        const char *name;
        // A function instead of a task, since a QCoro task starts running as soon as it is made:
        // the whole table would otherwise be sent at once. The bool gives calls with different
        // results one type.
        std::function<QCoro::Task<bool>()> send; // true: sent and taken
        const char *code;
    };
    // The values are captured by copy, and a coroutine lambda keeps its captures in the lambda,
    // not in the running task. The table holds the lambdas until the loop is over, so they outlive
    // each send.
    const auto schedule = [admin](QString name, const char *zone) {
        return [admin, name, zoneName = QString::fromUtf8(zone)]() -> QCoro::Task<bool> {
            co_await admin->createSchedule(kNorth, name, zoneName);
            co_return true;
        };
    };
    const auto rotationNamed = [admin, first, lena](const char *name) {
        // GCC 12 cannot brace-initialise inside a coroutine: the list comes in a capture.
        return [admin, first, people = QStringList{lena}, named = QString::fromUtf8(name),
                zone = QString::fromLatin1("UTC")]() -> QCoro::Task<bool> {
            co_await admin->createRotation(kNorth, named, zone, RotationCadence::weekly, 1, first, people);
            co_return true;
        };
    };
    // The name rules are tried from several sides: the first sign, too short, a sign that isn't
    // allowed, and 65 letters. The taken name differs from the stored one only in case, so the
    // comparison must ignore case.
    const Case cases[] = {
        {"a name from a digit", schedule(QStringLiteral("9 lives"), "UTC"), "invalid_name"},
        {"a one-letter name", schedule(QStringLiteral("N"), "UTC"), "invalid_name"},
        {"a name with other signs", schedule(QStringLiteral("Nights (B)"), "UTC"), "invalid_name"},
        {"a name of 65 letters", schedule(QString(65, u'N'), "UTC"), "invalid_name"},
        {"a rotation's name in use, in another case", rotationNamed("supervisor WEEK"), "name_taken"},
        {"a zone that does not exist", schedule(QStringLiteral("Nights"), "Mars/Olympus"), "unknown_zone"},
        {"a cover that has ended",
         [&]() -> QCoro::Task<bool> {
             // The window runs from two hours ago to one minute ago. A cover that had merely begun
             // in the past would not be refused for this.
             std::optional<QString> add = lena;
             co_await admin->createCover(kNorth, day, CoverIntent::add, sim.now.addSecs(-7200), sim.now.addSecs(-60),
                                         add, std::nullopt);
             co_return true;
         },
         "cover_ended"},
        {"undoing a cover that is gone",
         [&, gone = QString::fromLatin1("gone")]() -> QCoro::Task<bool> {
             co_await admin->deleteCover(kNorth, gone, day);
             co_return true;
         },
         "not_found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sent only now, one after the other, so each refusal belongs to the case in the trace.
        auto out = drive(c.send());
        EXPECT_TRUE(out->failedWith<OnCallRefusal>([&](const OnCallRefusal &r) {
            EXPECT_EQ(r.code, QString::fromLatin1(c.code));
            // The code is for the program and the message for the user, so neither may be missing.
            EXPECT_FALSE(r.message.isEmpty());
        }));
    }
    // A good name is taken, and a cover is kept to the minute.
    runTask(admin->createSchedule(kNorth, QStringLiteral("Night's watch-2"), QStringLiteral("UTC")));
    std::optional<QString> add = lena;
    // An hour and 42 seconds from now: the odd seconds are there to be cut off, so the start is
    // kept at an hour from now.
    const QDateTime start = sim.now.addSecs(3600 + 42);
    runTask(admin->createCover(kNorth, day, CoverIntent::add, start, start.addSecs(3600), add, std::nullopt));
    // Looks into the simulator's own book instead of reading the board, so it is the stored value
    // that is checked. The newest override comes last.
    const auto &kept = sim.backend().onCall().site(kNorth)->overrides.last();
    EXPECT_EQ(kept.start, start.addSecs(-42));
    EXPECT_EQ(kept.end.time().second(), 0);
}

// Each edit carries the fingerprint of the rotation as the editor saw it, and the backend takes it
// only while that still matches.
TEST_F(OnCallAgainstStandIn, ASecondEditorOfARotationIsToldItWentStale)
{
    auto first = boardClient(kAdmin);
    auto second = boardClient(kManager);
    // One read serves both editors: they start from the same fingerprint, as two people with the
    // board open would.
    const OnCallBoard seenByBoth = runTask(first->readBoard(kNorth));
    const BoardRotation &week = rotation(seenByBoth, "Supervisor week");
    QStringList order;
    for (const RotationParticipant &p : week.participants)
        order << p.goalertUserId;
    // Names the holder to keep, so that reordering does not move the pager and no confirmation is
    // asked for.
    std::optional<QString> keep = week.activeParticipant->goalertUserId;
    QStringList reversed(order.rbegin(), order.rend());
    // Goes through and changes the rotation, which makes the fingerprint in week out of date for
    // anyone still holding it.
    runTask(first->setRotationParticipants(kNorth, week.id, reversed, keep, week.fingerprint, false, false));
    // Asks for the order as it was at first. That it would simply undo the first edit doesn't
    // matter: the old fingerprint alone gets it refused.
    auto late =
        drive(second->setRotationParticipants(kNorth, week.id, order, keep, week.fingerprint, false, false));
    EXPECT_TRUE(late->failedWith<OnCallRefusal>([](const OnCallRefusal &r) {
        EXPECT_EQ(r.code, QStringLiteral("plan_stale"));
        EXPECT_EQ(r.message,
                  QStringLiteral("This rotation changed since the board was read. The board now shows it "
                                 "as it stands: look it over and make your change again."));
        // Nothing is offered to confirm with. The way on is to look at the new board, not to push
        // the old edit through.
        EXPECT_FALSE(r.confirmWith);
    }));
    const OnCallBoard after = runTask(second->readBoard(kNorth));
    EXPECT_NE(rotation(after, "Supervisor week").fingerprint, week.fingerprint);
    EXPECT_EQ(rotation(after, "Supervisor week").activeParticipant->label, QStringLiteral("Max Manager"))
        << "kept on call through the new order";
}

// Two edits that are allowed but ask first. The refusal names the flag to send again with:
// "confirm" for alarms left unreached, "confirmHandoff" for a pager that moves.
TEST_F(OnCallAgainstStandIn, EditsThatLeaveAlarmsUnreachedOrMoveThePagerAskFirst)
{
    auto admin = boardClient(kAdmin);
    // Read again after each edit, because edits change fingerprints. References into the board are
    // used only until the next assignment to it.
    OnCallBoard b = runTask(admin->readBoard(kNorth));
    // Jonas on Effluent standby on Sundays (it is a Wednesday): the chain
    // reaches him at some hour, nobody now.
    const QString jonas = schedule(b, "Effluent standby").targets.front().id;
    // Gives Jonas eight hours on Sundays. His rule had no days before, so this is what first makes
    // the chain reach somebody.
    runTask(admin->setSchedulePerson(kNorth, schedule(b, "Effluent standby").id, jonas,
                                     HoursSet{{HoursIntent{false, QStringLiteral("08:00"), QStringLiteral("16:00"),
                                                           {QStringLiteral("sun")}}}},
                                     schedule(b, "Effluent standby").fingerprint));
    b = runTask(admin->readBoard(kNorth));
    // This flag looks at all hours, while the verdict below looks at the present moment, so the
    // two may differ: Sunday is covered, Wednesday is not.
    EXPECT_FALSE(policy(b, "Effluent pumps").steps.front().reachesNobody);
    const auto nobodyNow = std::find_if(b.verdicts.begin(), b.verdicts.end(), [](const CoverageVerdict &v) {
        return v.code == CoverageCode::noOneOnCall;
    });
    ASSERT_NE(nobodyNow, b.verdicts.end());
    EXPECT_EQ(nobodyNow->subject(QStringLiteral("policy"))->label, QStringLiteral("Effluent pumps"));
    const BoardSchedule &effluent = schedule(b, "Effluent standby");
    // Sent without the confirmation. Taking Jonas off would leave the chain with nobody at any
    // hour.
    auto dark = drive(admin->removeSchedulePerson(kNorth, effluent.id, jonas, false, effluent.fingerprint));
    EXPECT_TRUE(dark->failedWith<OnCallRefusal>([](const OnCallRefusal &r) {
        EXPECT_EQ(r.confirmWith, QStringLiteral("confirm"));
        EXPECT_EQ(r.darkPolicies, QStringList{"Effluent pumps"});
        // One chain going dark is not the whole site: others are still reached through the main
        // chain, as the last check here shows.
        EXPECT_FALSE(r.siteDark());
        EXPECT_EQ(r.subjects, QStringList{"Jonas Field"});
        EXPECT_FALSE(r.reachesNowStructural.isEmpty());
    }));
    // The same request with the confirmation, and with the same fingerprint, which still holds
    // because the refused attempt changed nothing.
    runTask(admin->removeSchedulePerson(kNorth, effluent.id, jonas, true, effluent.fingerprint));
    b = runTask(admin->readBoard(kNorth));
    EXPECT_TRUE(schedule(b, "Effluent standby").targets.empty());

    // Dropping the holder from the order asks to hand the pager over.
    const BoardRotation &week = rotation(b, "Supervisor week");
    // Leaves out position 0, where the holder Max stands, and names nobody to keep.
    const QStringList without{week.participants[1].goalertUserId, week.participants[2].goalertUserId};
    auto handoff = drive(admin->setRotationParticipants(kNorth, week.id, without, std::nullopt,
                                                        week.fingerprint, false, false));
    EXPECT_TRUE(handoff->failedWith<OnCallRefusal>([](const OnCallRefusal &r) {
        EXPECT_EQ(r.confirmWith, QStringLiteral("confirmHandoff"));
        EXPECT_EQ(r.subjects, QStringList{"Max Manager"});
    }));
    // The last argument is the hand-off confirmation; the one before it stays false, as the two
    // are asked for separately.
    runTask(admin->setRotationParticipants(kNorth, week.id, without, std::nullopt, week.fingerprint, false,
                                           true));
    b = runTask(admin->readBoard(kNorth));
    EXPECT_EQ(rotation(b, "Supervisor week").activeParticipant->label, QStringLiteral("Ada Admin"))
        << "the first of the new order takes the pager";
}

// A step is edited by single targets, so taking one off must neither drop the step nor touch its
// neighbours.
TEST_F(OnCallAgainstStandIn, ATargetTakenOffAStepLeavesItsOtherTargets)
{
    auto admin = boardClient(kAdmin);
    const OnCallBoard b = runTask(admin->readBoard(kNorth));
    const ChainPolicy &main = policy(b, "North Works main");
    const ChainStep &last = main.steps.back();
    // With a single target the step would be left empty, and the checks below would show nothing.
    ASSERT_GE(last.targets.size(), 2u);
    const ChainTarget gone = last.targets.back();
    // A target is named by kind and id together. No confirmation is given and none is asked for,
    // so this removal leaves no alarm unreached.
    runTask(admin->removeChainStepTarget(kNorth, main.id, last.id, gone.kind, gone.id, false, main.fingerprint));
    // Copied out as a whole, since the board it comes from is a temporary that is gone after this
    // statement.
    const ChainStep after = policy(runTask(admin->readBoard(kNorth)), "North Works main").steps.back();
    ASSERT_EQ(after.targets.size(), last.targets.size() - 1);
    // Compares the whole target, not just its id.
    EXPECT_EQ(after.targets.front(), last.targets.front());
}

// Something still in use can't be deleted by confirming: the user has to take it out of the places
// listed first.
TEST_F(OnCallAgainstStandIn, DeletesOfWhatIsStillUsedAreRefusedWithTheirDependents)
{
    auto admin = boardClient(kAdmin);
    const OnCallBoard b = runTask(admin->readBoard(kNorth));
    auto used = drive(admin->deleteSchedule(kNorth, schedule(b, "Night shift (New York)").id));
    EXPECT_TRUE(used->failedWith<OnCallRefusal>([](const OnCallRefusal &r) {
        EXPECT_EQ(r.code, QStringLiteral("has_dependents"));
        // The entry below is indexed, so a wrong count has to stop here.
        ASSERT_EQ(r.dependents.size(), 1u);
        EXPECT_EQ(r.dependents[0].sentence(),
                  QStringLiteral("The North Works main escalation policy still pages it at step 1."));
    }));
    // Nothing depends on this draft, so the same kind of call goes through and the board has one
    // policy less.
    runTask(admin->deletePolicy(kNorth, policy(b, "Weekend draft").id));
    const OnCallBoard after = runTask(admin->readBoard(kNorth));
    EXPECT_EQ(after.policies.size(), b.policies.size() - 1);
}

// Follows one cover from booking through the board and a clash to its removal.
TEST_F(OnCallAgainstStandIn, CoverThatCollidesNamesTheWindowAndThePeople)
{
    auto manager = boardClient(kManager);
    const OnCallBoard b = runTask(manager->readBoard(kNorth));
    const QString day = schedule(b, "Day shift (London)").id;
    const QString lena = person(b, "Lena Shift").goalertUserId;
    std::optional<QString> add = lena;
    const QDateTime start = sim.now.addDays(1);
    const CoverBooking booked = runTask(
        manager->createCover(kNorth, day, CoverIntent::add, start, start.addSecs(7200), add, std::nullopt));
    // The id comes from the backend and is needed both to find the cover on the board and to
    // delete it at the end.
    EXPECT_FALSE(booked.id.isEmpty());
    EXPECT_EQ(booked.scheduleId, day);
    // The board lists it as booked, its ends cut to the minute.
    const BoardSchedule listed = schedule(runTask(manager->readBoard(kNorth)), "Day shift (London)");
    // Checked before the size, because covers may be unset, which is not the same as an empty
    // list.
    ASSERT_TRUE(listed.covers);
    ASSERT_EQ(listed.covers->size(), 1u);
    // Whole-number division drops the seconds, and multiplying by 60 turns the minutes back into
    // seconds: 125 becomes 2 and then 120.
    const QDateTime minute =
        QDateTime::fromSecsSinceEpoch(start.toSecsSinceEpoch() / 60 * 60, QTimeZone::utc());
    // The last value is unset because an add takes nobody off.
    EXPECT_EQ(listed.covers->front(),
              (BoardCover{booked.id, minute, minute.addSecs(7200), lena, std::nullopt}));
    // Runs from one hour to two and a half hours after the start, so it shares an hour with the
    // first cover's two.
    auto clash = drive(manager->createCover(kNorth, day, CoverIntent::add, start.addSecs(3600),
                                            start.addSecs(9000), add, std::nullopt));
    EXPECT_TRUE(clash->failedWith<OnCallRefusal>([&](const OnCallRefusal &r) {
        EXPECT_EQ(r.code, QStringLiteral("cover_conflict"));
        // The window named is the one already booked, not the one asked for, which began an hour
        // later. That is what lets the user find and change it.
        EXPECT_EQ(r.conflictingWindow.start, start);
        EXPECT_EQ(r.subjects, QStringList{"Lena Shift"});
    }));
    // Removing a cover takes its schedule's id as well as its own.
    runTask(manager->deleteCover(kNorth, booked.id, day));
}

// After a lost answer the client can't know whether a write was done, so sending it again might do
// it twice. A read changes nothing and may be repeated.
TEST_F(OnCallAgainstStandIn, AWriteWhoseAnswerIsLostIsSentOnceWhileReadsAreRetried)
{
    auto admin = boardClient(kAdmin);
    const OnCallBoard b = runTask(admin->readBoard(kNorth));
    const BoardRotation &week = rotation(b, "Supervisor week");
    // The backend makes the edit and then drops the connection. The rule works once, so a second
    // attempt would succeed and show up in the count below.
    fault("PUT /clients/*/oncall/rotations/*/active commit_then_drop count=1");
    const QString ada = week.participants[1].goalertUserId;
    auto lost = drive(admin->setRotationActive(kNorth, week.id, ada, week.fingerprint));
    EXPECT_TRUE(lost->failedWith<NetworkException>([](const NetworkException &) {}));
    // One attempt in all. The drive loop had moved the back-off clock on where needed, so a retry
    // would have had time to happen.
    EXPECT_EQ(sent(QStringLiteral("PUT /clients/north-works/oncall/rotations/")), 1);
    // Two attempts fail and the third gets through, while the loop lets the waits between them
    // pass.
    fault("GET /clients/*/oncall/board status=503 count=2");
    auto read = drive(admin->readBoard(kNorth));
    // A read that gave up would have no value to look into.
    ASSERT_TRUE(read->value);
    EXPECT_EQ(rotation(*read->value, "Supervisor week").activeParticipant->label, QStringLiteral("Ada Admin"))
        << "the edit was made before the answer was lost";
    // The status is part of the prefix, so the successful third attempt is not counted.
    EXPECT_EQ(sent(QStringLiteral("GET /clients/north-works/oncall/board 503")), 2);
}

} // namespace oncall_sim
} // namespace vo::test
