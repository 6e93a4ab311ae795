// Riding out a busy challenge: one wait, one status read, at most one more
// submission, on the fake clock.

#include "app/features/stepup/orbend_stepup_client.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace vo::test {
namespace {

using namespace std::chrono_literals;

// Drives submitRidingBusy with a scripted client and a fake clock, so that its wait, status read
// and resubmission can be checked without real time passing. A test queues submission outcomes,
// starts the task through BusyRun and pumps events until it ends. Where a wait is expected, the
// clock is moved only once a timer is pending, since time that passes before the wait begins
// cannot count toward it. The checks then compare the value or exception held by the task outcome,
// the number of submissions and the ids whose status was read.
StepUpException busyRefusal(std::optional<std::chrono::seconds> retryAfter = std::nullopt)
{
    return StepUpException(std::make_shared<ConflictException>("Busy"), 409, QStringLiteral("challenge_busy"),
                           std::nullopt, std::nullopt, retryAfter);
}

// The HTTP status is 410 whatever the code. This is why the row where the status read itself
// throws challenge_consumed expects 410, while a status answer of consumed is expected to end in
// 409.
StepUpException refusalWithCode(const QString &code, std::optional<QString> detail = std::nullopt)
{
    return StepUpException(std::make_shared<ApiException>("API error: 410"), 410, code, std::move(detail));
}

// Answers status reads as told and counts submissions.
class ScriptedStepUp final : public OrbendStepUpClient {
public:
    // Null is enough for the base here, because status is overridden and submit below uses only
    // the script.
    ScriptedStepUp() : OrbendStepUpClient(nullptr) {}

    // Left unchanged, the answer is pending, after which the code is submitted again. The test of
    // the wait relies on this for its second submission.
    std::function<StepUpStatus()> statusAnswer = [] {
        return StepUpStatus{QStringLiteral("pending"), {}, {}};
    };
    QStringList statusReads;
    // Each submission takes the next outcome; past the end, verified.
    std::deque<std::function<StepUpVerified()>> outcomes;
    int submissions = 0;

    QCoro::Task<StepUpStatus> status(QString challengeId) override
    {
        statusReads << challengeId;
        // A script that throws does so inside the coroutine, so the exception reaches whoever
        // awaits the task, like a read that failed.
        co_return statusAnswer();
    }
    QCoro::Task<StepUpVerified> submit()
    {
        // Counted before the outcome runs, so a submission that throws is counted as well.
        ++submissions;
        std::function<StepUpVerified()> next = [] { return StepUpVerified{QStringLiteral("verified"), {}}; };
        // The outcome leaves the queue before it runs, so one that throws is spent. With a busy
        // refusal and then a success queued, the first call throws and the second returns the
        // success.
        if (!outcomes.empty()) {
            next = outcomes.front();
            outcomes.pop_front();
        }
        co_return next();
    }
};

// One clock and one client for a single run, so counts and timers do not carry over between cases.
// The task is handed the clock's address, so this object has to outlive the task.
struct BusyRun {
    FakeClock clock;
    std::shared_ptr<ScriptedStepUp> client = std::make_shared<ScriptedStepUp>();

    std::shared_ptr<TaskOutcome<StepUpVerified>> start()
    {
        // The lambda holds a plain pointer; the client member keeps the object behind it alive
        // while the task runs.
        ScriptedStepUp *c = client.get();
        return startTask(submitRidingBusy(
            client, QStringLiteral("ch-1"), [c] { return c->submit(); }, &clock));
    }
};

TEST(SubmitRidingBusy, AnAnswerOrAnyOtherRefusalGoesStraightBack)
{
    BusyRun ok;
    ok.client->outcomes.push_back([] {
        return StepUpVerified{QStringLiteral("verified"), QStringLiteral("r1")};
    });
    auto done = ok.start();
    ASSERT_TRUE(processUntil([&] { return done->done; }));
    ASSERT_TRUE(done->value);
    EXPECT_EQ(*done->value, (StepUpVerified{QStringLiteral("verified"), QStringLiteral("r1")}));
    // No timer was started at all, so a first answer comes back without any wait.
    EXPECT_EQ(ok.clock.timersStarted(), 0u);

    BusyRun wrong;
    wrong.client->outcomes.push_back(
        []() -> StepUpVerified { throw refusalWithCode(QStringLiteral("code_invalid")); });
    auto refused = wrong.start();
    ASSERT_TRUE(processUntil([&] { return refused->done; }));
    EXPECT_TRUE(refused->failedWith<StepUpException>(
        [](const StepUpException &e) { EXPECT_EQ(e.code, QStringLiteral("code_invalid")); }));
    EXPECT_EQ(wrong.client->submissions, 1);
    // An empty list shows that a refusal with another code is not taken for a busy one: it causes
    // neither a read nor a second submission.
    EXPECT_TRUE(wrong.client->statusReads.isEmpty());

    BusyRun broken;
    // An exception that is not a StepUpException has to come through with its own type, not
    // wrapped.
    broken.client->outcomes.push_back([]() -> StepUpVerified { throw std::runtime_error("malformed"); });
    auto failed = broken.start();
    ASSERT_TRUE(processUntil([&] { return failed->done; }));
    EXPECT_TRUE(failed->failedWith<std::runtime_error>([](const std::runtime_error &) {}));
    EXPECT_EQ(broken.client->submissions, 1);
}

TEST(SubmitRidingBusy, WaitsWhatTheRefusalAskedOrOneSecondBeforeReadingTheStatus)
{
    struct Case {
        std::optional<std::chrono::seconds> retryAfter;
        std::chrono::milliseconds wait;
    };
    // No value means one second, while zero and negative values mean no wait: for -5s the expected
    // wait is 0 ms, and the clock moves by just 1 ms.
    for (const Case &c : std::vector<Case>{{3s, 3000ms}, {std::nullopt, 1000ms}, {0s, 0ms}, {-5s, 0ms}}) {
        SCOPED_TRACE(c.wait.count());
        BusyRun run;
        run.client->outcomes.push_back([&]() -> StepUpVerified { throw busyRefusal(c.retryAfter); });
        auto done = run.start();
        // Either condition ends the pumping, because a run with nothing to wait for may finish
        // without leaving a timer pending.
        processUntil([&] { return run.clock.pendingTimers() > 0 || done->done; }, 2000);
        if (c.wait > 0ms) {
            // For 3 s the clock stops at 2999 ms, where a read would be too early; the 1 ms added
            // below completes the wait.
            run.clock.advance(c.wait - 1ms);
            EXPECT_TRUE(run.client->statusReads.isEmpty()) << "the status is read only once the wait is over";
        }
        run.clock.advance(1ms);
        ASSERT_TRUE(processUntil([&] { return done->done; }));
        EXPECT_EQ(run.client->statusReads, QStringList{QStringLiteral("ch-1")});
        EXPECT_EQ(run.client->submissions, 2) << "a challenge still open is submitted once more";
        ASSERT_TRUE(done->value);
        EXPECT_TRUE(done->value->isVerified());
    }
}

TEST(SubmitRidingBusy, TheStatusAfterTheWaitDecides)
{
    // A row with a result expects success. Otherwise code, httpStatus and detail describe the
    // expected exception.
    struct Case {
        const char *name;
        std::function<StepUpStatus()> status;
        int submissions;
        std::optional<StepUpVerified> result;
        std::optional<QString> code; // of the failure
        std::optional<int> httpStatus;
        std::optional<QString> detail;
    };
    const auto statusOf = [](const char *s, std::optional<QString> runId = std::nullopt) {
        return [s, runId] { return StepUpStatus{QString::fromLatin1(s), StepUpRung::push, runId}; };
    };
    // The run id second tells an answer to the resubmission apart from run-7, which comes from the
    // status read.
    const StepUpVerified resubmitted{QStringLiteral("verified"), QStringLiteral("second")};
    const std::vector<Case> cases{
        {"verified meanwhile",
         statusOf("verified", QStringLiteral("run-7")),
         1,
         StepUpVerified{QStringLiteral("verified"), QStringLiteral("run-7")},
         {},
         {},
         {}},
        {"expired", statusOf("expired"), 1, {}, QStringLiteral("challenge_expired"), 410, {}},
        {"denied", statusOf("denied"), 1, {}, QStringLiteral("challenge_consumed"), 409, {}},
        {"consumed", statusOf("consumed"), 1, {}, QStringLiteral("challenge_consumed"), 409, {}},
        {"still open", statusOf("open"), 2, resubmitted, {}, {}, {}},
        {"pending", statusOf("pending"), 2, resubmitted, {}, {}, {}},
        {"no status word", statusOf(""), 2, resubmitted, {}, {}, {}},
        {"status read offline",
         []() -> StepUpStatus {
             // Carries neither status nor code. A read that fails like this decides nothing, so
             // the code is submitted again.
             throw StepUpException(std::make_shared<NetworkException>("No network connection"), {}, {}, {});
         },
         2,
         resubmitted,
         {},
         {},
         {}},
        {"status read refused otherwise",
         []() -> StepUpStatus { throw refusalWithCode(QStringLiteral("stepup_unavailable")); },
         2,
         resubmitted,
         {},
         {},
         {}},
        {"status read malformed",
         []() -> StepUpStatus { throw std::runtime_error("not an object"); },
         2,
         resubmitted,
         {},
         {},
         {}},
        {"status read says expired",
         []() -> StepUpStatus { throw refusalWithCode(QStringLiteral("challenge_expired"), "Gone"); },
         1,
         {},
         QStringLiteral("challenge_expired"),
         410,
         QStringLiteral("Gone")},
        {"status read says consumed",
         []() -> StepUpStatus { throw refusalWithCode(QStringLiteral("challenge_consumed"), "Used"); },
         1,
         {},
         QStringLiteral("challenge_consumed"),
         410,
         QStringLiteral("Used")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BusyRun run;
        run.client->statusAnswer = c.status;
        // Busy first, then a success. Rows that end with the status read leave the second outcome
        // unused, hence their count of 1.
        run.client->outcomes.push_back([]() -> StepUpVerified { throw busyRefusal(); });
        run.client->outcomes.push_back([=] { return resubmitted; });
        auto done = run.start();
        processUntil([&] { return run.clock.pendingTimers() > 0 || done->done; }, 2000);
        // This refusal names no delay, so the wait is the default second and this step is exactly
        // long enough.
        run.clock.advance(1s);
        ASSERT_TRUE(processUntil([&] { return done->done; }));
        EXPECT_EQ(run.client->submissions, c.submissions);
        if (c.result) {
            ASSERT_TRUE(done->value);
            EXPECT_EQ(*done->value, *c.result);
        } else {
            EXPECT_TRUE(done->failedWith<StepUpException>([&](const StepUpException &e) {
                EXPECT_EQ(e.code, c.code);
                EXPECT_EQ(e.status, c.httpStatus);
                // Empty values are compared too, so the expired row also checks that no detail is
                // made up.
                EXPECT_EQ(e.detail, c.detail);
            }));
        }
    }
}

TEST(SubmitRidingBusy, ASecondBusyRefusalReachesTheCallerAndNothingIsSentAThirdTime)
{
    BusyRun run;
    run.client->outcomes.push_back([]() -> StepUpVerified { throw busyRefusal(2s); });
    run.client->outcomes.push_back([]() -> StepUpVerified { throw busyRefusal(2s); });
    auto done = run.start();
    processUntil([&] { return run.clock.pendingTimers() > 0 || done->done; }, 2000);
    run.clock.advance(2s);
    ASSERT_TRUE(processUntil([&] { return done->done; }));
    EXPECT_TRUE(done->failedWith<StepUpException>([](const StepUpException &e) {
        EXPECT_EQ(e.code, QStringLiteral("challenge_busy"));
        EXPECT_EQ(e.retryAfter, std::chrono::seconds(2));
        EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(e)),
                  QStringLiteral("This verification is already being completed. Try again in a moment."));
    }));
    EXPECT_EQ(run.client->submissions, 2);
    EXPECT_EQ(run.client->statusReads.size(), 1);
    // Time moves well past the 2 s named by the second refusal, which would set off any further
    // wait or submission still scheduled.
    run.clock.advance(10s);
    EXPECT_EQ(run.client->submissions, 2);
    EXPECT_EQ(run.clock.pendingTimers(), 0);
}

} // namespace
} // namespace vo::test
