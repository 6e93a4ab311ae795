// The steps of answering a challenge without the sheet: where a poll, a typed
// code and a passkey answer whose fate is unknown leave them, and what becomes
// of an approval still open on another device when they end.

#include "app/core/error/app_exception.h"
#include "app/features/stepup/stepup_steps.h"
#include "tests/features/stepup/stepup_fakes.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace vo::test {
namespace {

using namespace std::chrono_literals;
using Stage = StepUpView::Stage;

// What the steps show when a status read says denied. Polls and typed codes share it, so the two
// tests below compare with the same text.
const QString kDeniedThere = QStringLiteral("Denied on your other device.");
// Belongs to a status read that says expired. A refusal with challenge_expired is compared with
// the text for that refusal instead.
const QString kExpiredNow = QStringLiteral("This verification expired. Start again.");

// A network failure without any of the details a server's refusal would bring. The caller cannot
// tell whether the request was carried out, which is what makes the steps read the challenge back.
StepUpException lostOnTheWay()
{
    return StepUpException(std::make_shared<NetworkException>(QStringLiteral("No network connection")),
                           std::nullopt, std::nullopt, std::nullopt);
}

StepUpStatus stepStatus(const char *status, std::optional<QString> runId = std::nullopt)
{
    return StepUpStatus{QString::fromUtf8(status), std::nullopt, std::move(runId)};
}

// Goes through the same function the steps use for their messages, so these cases check which
// failure is shown and do not repeat its wording.
std::optional<QString> textOf(const StepUpException &e)
{
    return stepUpErrorText(std::make_exception_ptr(e));
}

// A challenge that offers a passkey, push to one device and a text message, so that a test can
// start on any of these without building its own. The id "ch-1" comes back in the expected
// results.
StepUpChallenge everyWay(std::optional<QString> runId = std::nullopt)
{
    StepUpChallenge c;
    c.challengeId = QStringLiteral("ch-1");
    c.runId = std::move(runId);
    c.rungs.passkeyOptions = boost::json::object{
        {"challenge", "Y2hhbGxlbmdl"},
        {"rpId", "app.vorantis.test"},
        {"allowCredentials",
         boost::json::array{boost::json::object{{"id", "cred-1"}, {"type", "public-key"}}}}};
    c.rungs.pushOffered = true;
    c.rungs.pushDevices.push_back(
        {QStringLiteral("dev-0"), QStringLiteral("Pixel 7"), QStringLiteral("android")});
    c.rungs.smsOffered = true;
    c.rungs.smsMasked = QStringLiteral("+44 •••• ••• 123");
    return c;
}

// Runs the steps without widgets or a server. A test sets the client's answers as functions, makes
// a choice, and then compares the view, the finished results and the number of calls. The steps
// hold a pointer to the clock, which is declared before them and so outlives them.
struct Stepping {
    FakeClock clock;
    std::shared_ptr<ScriptedStepUpClient> client = std::make_shared<ScriptedStepUpClient>();
    std::shared_ptr<SoftwarePasskeyBridge> bridge = std::make_shared<SoftwarePasskeyBridge>();
    std::unique_ptr<StepUpSteps> steps;
    // Collects each call of onFinished, so that a result reported twice would show as a size of 2.
    std::vector<StepUpResult> finished;

    explicit Stepping(StepUpChallenge challenge = everyWay())
        : steps(std::make_unique<StepUpSteps>(client, bridge, &clock, nullptr, std::move(challenge)))
    {
        // Set before start(), so that a result could not be reported before anyone listens.
        // Draining the events afterwards lets the work that start() begins come to rest.
        steps->onFinished = [this](const StepUpResult &r) { finished.push_back(r); };
        steps->start();
        drainEvents();
    }
    const StepUpView &view() const { return steps->view(); }
    void settle() { drainEvents(); }
    // Moving the clock makes timers due; the draining then lets the requests they start be
    // answered by the scripted client.
    void advance(std::chrono::milliseconds span)
    {
        clock.advance(span);
        drainEvents();
    }
    // Checks a code; the failure it throws, if any.
    std::exception_ptr check(const QString &code)
    {
        // The steps and the code are parameters and not captures. The lambda object is gone at the
        // end of this statement, while a coroutine keeps copies of its parameters. The bool is
        // there to give the task a value, and an exception from checkCode ends up in the probe's
        // error.
        auto done = startTask([](StepUpSteps *s, QString c) -> QCoro::Task<bool> {
            co_await s->checkCode(std::move(c));
            co_return true;
        }(steps.get(), code));
        EXPECT_TRUE(processUntil([&] { return done->done; }));
        return done->error;
    }
};

// One tick of the poll for each state a challenge can be in. Pending and a lost answer keep the
// poll going, a verified or consumed challenge ends it with a result, and a denied, expired or
// spent one goes back to the choice with an error.
TEST(StepUpSteps, APollEndsAsTheChallengeStands)
{
    struct Case {
        const char *name;
        std::function<StepUpStatus()> status;
        Stage stage;
        bool polling;
        bool spent;
        std::optional<QString> error;
        std::optional<StepUpResult> result;
    };
    // Thrown by the status read itself, so the steps have a refusal but no readable state. The
    // text expected is then that of the refusal, and the challenge counts as spent.
    const StepUpException consumed = stepUpRefusal(409, QStringLiteral("challenge_consumed"));
    const std::vector<Case> cases = {
        {"still pending: it asks again", [] { return stepStatus("pending"); }, Stage::push, true, false,
         std::nullopt, std::nullopt},
        {"verified with its run", [] { return stepStatus("consumed", QStringLiteral("run-3")); }, Stage::push,
         false, false, std::nullopt, StepUpResult{QStringLiteral("ch-1"), QStringLiteral("run-3")}},
        {"denied there: back to the choice", [] { return stepStatus("denied"); }, Stage::choose, false, false,
         kDeniedThere, std::nullopt},
        {"expired: nothing is left", [] { return stepStatus("expired"); }, Stage::choose, false, true,
         kExpiredNow, std::nullopt},
        {"spent meanwhile and unreadable after", [consumed]() -> StepUpStatus { throw consumed; },
         Stage::choose, false, true, textOf(consumed), std::nullopt},
        {"lost on the way: the next tick asks again", []() -> StepUpStatus { throw lostOnTheWay(); },
         Stage::push, true, false, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stepping s;
        s.steps->choosePush();
        s.settle();
        ASSERT_EQ(s.view().stage, Stage::push);
        ASSERT_TRUE(s.view().polling);
        // Scripted after the push has gone out, so that the answer is met by the poll and not by
        // anything before it.
        s.client->onStatus = c.status;
        s.advance(2s);
        // At least one and not exactly one, because a refused poll may be followed by another read
        // of the challenge.
        EXPECT_GE(s.client->count(QStringLiteral("status")), 1);
        EXPECT_EQ(s.view().stage, c.stage);
        EXPECT_EQ(s.view().polling, c.polling);
        EXPECT_EQ(s.view().spent, c.spent);
        EXPECT_EQ(s.view().error, c.error);
        EXPECT_EQ(s.view().result, c.result);
        // The callback and the view have to agree: one report where the case has a result, none
        // where it has not.
        EXPECT_EQ(s.finished.size(), c.result ? 1u : 0u);
        EXPECT_FALSE(s.view().busy);
    }
}

// The answer to the check decides first, and the challenge's state is read where that answer
// leaves the outcome open: after an "already used" refusal and after a lost one. The end is then
// one of three: a result, a spent challenge shown by the sheet, or an error that the code entry
// shows while the user stays there.
TEST(StepUpSteps, ATypedCodeEndsAsTheBackendAndThenTheChallengeSay)
{
    enum class Ends { verified, spent, entryShows };
    struct Case {
        const char *name;
        std::function<StepUpVerified(QString)> verify;
        std::function<StepUpStatus()> status; // the read that follows, if any
        Ends ends;
        std::optional<QString> runOrError; // the result's run, the sheet's or the entry's error
        bool lostAnswer = false;           // the entry shows a StepUpAnswerLost
    };
    const auto refusal = [](int status, const char *code) {
        return [status, code](QString) -> StepUpVerified {
            throw stepUpRefusal(status, QString::fromUtf8(code));
        };
    };
    const auto lost = [](QString) -> StepUpVerified { throw lostOnTheWay(); };
    // Returns a function that keeps its own copy of the status and the run, since it is called
    // long after this line. Without a run it stands for a challenge that is verified but started
    // nothing.
    const auto readAs = [](const char *status, std::optional<QString> run = std::nullopt) {
        return [status, run] { return stepStatus(status, run); };
    };
    const auto unreadable = []() -> StepUpStatus { throw lostOnTheWay(); };
    const std::vector<Case> cases = {
        {"verified",
         [](QString) {
             return StepUpVerified{QStringLiteral("verified"), QStringLiteral("run-1")};
         },
         {},
         Ends::verified,
         QStringLiteral("run-1")},
        {"answered but not verified",
         [](QString) {
             return StepUpVerified{QStringLiteral("pending"), {}};
         },
         {},
         Ends::entryShows,
         textOf(StepUpException::unexpectedAnswer())},
        {"a wrong code",
         refusal(400, "invalid_code"),
         {},
         Ends::entryShows,
         textOf(stepUpRefusal(400, QStringLiteral("invalid_code")))},
        {"already used, verified and not yet spent", refusal(409, "challenge_consumed"), readAs("verified"),
         Ends::verified, std::nullopt},
        {"already used, with the run it started", refusal(409, "challenge_consumed"),
         readAs("consumed", QStringLiteral("run-9")), Ends::verified, QStringLiteral("run-9")},
        {"already used: denied meanwhile", refusal(409, "challenge_consumed"), readAs("denied"), Ends::spent,
         kDeniedThere},
        {"expired",
         refusal(410, "challenge_expired"),
         {},
         Ends::spent,
         textOf(stepUpRefusal(410, QStringLiteral("challenge_expired")))},
        {"lost, and the challenge still open", lost, readAs("pending"), Ends::entryShows,
         QStringLiteral(
             "The answer was lost on the way and your code was not accepted. Check the code again."),
         true},
        {"lost, and the challenge unreadable", lost, unreadable, Ends::entryShows,
         QStringLiteral(
             "Your code may have been accepted: its answer was lost and we couldn't check. Check the "
             "code again to find out; nothing is done twice."),
         true},
        {"lost, but it was taken", lost, readAs("consumed", QStringLiteral("run-4")), Ends::verified,
         QStringLiteral("run-4")},
        {"lost, and expired meanwhile", lost, readAs("expired"), Ends::spent, kExpiredNow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stepping s;
        // A text message is the code rung that everyWay() offers; the email rung is not set there.
        s.steps->chooseCode(StepUpRung::sms);
        s.settle();
        ASSERT_EQ(s.view().stage, Stage::code);
        s.client->onCodeVerify = c.verify;
        s.client->onStatus = c.status;
        // The digits do not matter, because the scripted answer decides how the check ends.
        const std::exception_ptr thrown = s.check(QStringLiteral("123456"));
        EXPECT_EQ(s.client->count(QStringLiteral("codeVerify")), 1); // a code is sent once
        // An empty status function means that the case must settle without reading the challenge,
        // so it doubles as the expected number of reads: 0 or 1.
        EXPECT_EQ(s.client->count(QStringLiteral("status")), c.status ? 1 : 0);
        switch (c.ends) {
        case Ends::verified:
            EXPECT_FALSE(thrown);
            ASSERT_EQ(s.finished.size(), 1u);
            EXPECT_EQ(s.finished.front(), (StepUpResult{QStringLiteral("ch-1"), c.runOrError}));
            EXPECT_EQ(s.view().result, s.finished.front());
            break;
        case Ends::spent:
            // A spent challenge is reported through the view and not thrown, since the code entry
            // is no longer on screen to show it.
            EXPECT_FALSE(thrown);
            EXPECT_TRUE(s.finished.empty());
            EXPECT_TRUE(s.view().spent);
            EXPECT_EQ(s.view().stage, Stage::choose);
            EXPECT_EQ(s.view().error, c.runOrError);
            break;
        case Ends::entryShows:
            // The failure goes to the caller of checkCode, and the view stays on the code stage
            // unspent, so the user can check again.
            ASSERT_TRUE(thrown);
            EXPECT_EQ(stepUpErrorText(thrown), c.runOrError);
            EXPECT_EQ(s.finished.empty(), true);
            EXPECT_FALSE(s.view().spent);
            EXPECT_EQ(s.view().stage, Stage::code);
            if (c.lostAnswer) {
                // The type tells the entry that the answer was lost and not refused, which the
                // text alone would not do.
                EXPECT_THROW(std::rethrow_exception(thrown), StepUpAnswerLost);
            }
            break;
        }
    }
}

// A passkey answer is sent once. If its fate is unknown, the challenge is read: open means that it
// was not taken, unreadable means that it may have been, and consumed gives the result with its
// run.
TEST(StepUpSteps, APasskeyAnswerWhoseFateIsUnknownIsReadBack)
{
    struct Case {
        const char *name;
        std::function<StepUpStatus()> status;
        std::optional<QString> error;
        std::optional<StepUpResult> result;
    };
    const std::vector<Case> cases = {
        {"still open: nothing was taken", [] { return stepStatus("pending"); },
         QStringLiteral("The answer was lost on the way and your passkey was not accepted. Try again."),
         std::nullopt},
        {"unreadable", []() -> StepUpStatus { throw lostOnTheWay(); },
         QStringLiteral(
             "Your passkey may have been accepted: its answer was lost and we couldn't check. Try again "
             "to find out; nothing is done twice."),
         std::nullopt},
        {"taken", [] { return stepStatus("consumed", QStringLiteral("run-2")); }, std::nullopt,
         StepUpResult{QStringLiteral("ch-1"), QStringLiteral("run-2")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stepping s;
        // The question whether this device has an authenticator must be settled before
        // choosePasskey(), and this shows that the drained start() has done so.
        ASSERT_EQ(s.view().authenticator, true);
        s.client->onPasskey = [](boost::json::object) -> StepUpVerified { throw lostOnTheWay(); };
        s.client->onStatus = c.status;
        s.steps->choosePasskey();
        // Either condition ends the wait, so a view that stays busy after its result does not hold
        // it up.
        ASSERT_TRUE(processUntil([&] { return !s.view().busy || s.view().result; }));
        EXPECT_EQ(s.client->count(QStringLiteral("passkey")), 1);
        EXPECT_EQ(s.view().error, c.error);
        EXPECT_EQ(s.view().result, c.result);
        // A success leaves the stage where it was, while a failure returns to the choice, where
        // the passkey or another way can be tried.
        EXPECT_EQ(s.view().stage, c.result ? Stage::passkey : Stage::choose);
    }
}

// An approval left open on another device is withdrawn when the steps end, but not when the user
// merely goes back to the choice, and not after a result.
TEST(StepUpSteps, AnOpenPushIsWithdrawnOnceWhenTheStepsEndWithoutAResult)
{
    {
        Stepping s;
        s.steps->choosePush();
        s.settle();
        s.steps->cancelPush(); // back to the choice: the approval there stays open
        EXPECT_EQ(s.client->count(QStringLiteral("deny")), 0);
        s.steps->abandon();
        // Both endings happen here, abandon() and then destruction, and the count below must still
        // be 1. The client is held by the fixture as well, so it can be asked after the steps are
        // gone.
        s.steps.reset();
        s.settle();
        EXPECT_EQ(s.client->count(QStringLiteral("deny")), 1);
    }
    {
        Stepping s;
        s.steps->choosePush();
        s.settle();
        s.client->onStatus = [] { return stepStatus("verified"); };
        s.advance(2s);
        ASSERT_EQ(s.finished.size(), 1u);
        // Destroyed without abandon(). The poll has already brought a result, so the approval is
        // settled and no deny may follow.
        s.steps.reset();
        s.settle();
        EXPECT_EQ(s.client->count(QStringLiteral("deny")), 0);
    }
}

} // namespace
} // namespace vo::test
