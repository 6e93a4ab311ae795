// Answering a challenge with this device's passkey, without a screen: how each
// answer of the prompt and the backend ends, and that nothing is sent for a
// screen that went away during the prompt.

#include "app/features/stepup/passkey_approval.h"
#include "app/features/stepup/stepup_challenge.h"
#include "app/core/error/app_exception.h"
#include "tests/features/stepup/stepup_fakes.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

#include <functional>

namespace vo::test {
namespace {

using ApprovalPhase = PasskeyApprovalState::Phase;

// Fixed passkey request options passed to every answer() call here. The tests vary the bridge and
// the client instead, so these values never decide an outcome.
boost::json::object requestOptions()
{
    return boost::json::object{{"challenge", "Y2hhbGxlbmdl"},
                               {"rpId", "app.vorantis.test"},
                               {"allowCredentials", boost::json::array{boost::json::object{
                                                        {"id", "cred-1"}, {"type", "public-key"}}}}};
}

// One approval with its own clock, client and bridge, built anew per case so that call and prompt
// counts start from zero. Declaration order matters: approval is built from the three members
// above it, and on destruction owner and approval go before them.
struct Approving {
    FakeClock clock;
    std::shared_ptr<ScriptedStepUpClient> client = std::make_shared<ScriptedStepUpClient>();
    std::shared_ptr<SoftwarePasskeyBridge> bridge = std::make_shared<SoftwarePasskeyBridge>();
    PasskeyApproval approval{client, bridge, &clock};
    QObject owner;

    // Runs one answer to its end. No exception may escape the task: refusals and lost connections
    // have to come back as a state, which is what the cases compare.
    PasskeyApprovalState answer()
    {
        auto done = startTask(approval.answer(&owner, QStringLiteral("ch-1"), requestOptions()));
        EXPECT_TRUE(processUntil([&] { return done->done; }));
        EXPECT_FALSE(done->error);
        return done->value.value_or(PasskeyApprovalState{});
    }
};

TEST(PasskeyApproval, EachAnswerEndsInItsPhase)
{
    struct Case {
        const char *name;
        bool dismiss;
        // Stands for the backend's reply to the submitted passkey: it either returns a result or
        // throws.
        std::function<StepUpVerified(boost::json::object)> backend;
        ApprovalPhase phase;
        std::optional<QString> runId;
        // False only for the closed prompt, which ends before there is anything to send.
        bool submitted;
    };
    // The run is captured by value because the returned lambda outlives this call.
    const auto verifiedFor = [](std::optional<QString> run) {
        return [run](boost::json::object) { return StepUpVerified{QStringLiteral("verified"), run}; };
    };
    const std::vector<Case> cases = {
        {"verified with a run", false, verifiedFor(QStringLiteral("run-7")), ApprovalPhase::verified,
         QStringLiteral("run-7"), true},
        {"verified without a run", false, verifiedFor(std::nullopt), ApprovalPhase::verified, std::nullopt,
         true},
        {"answered but not verified", false,
         [](boost::json::object) {
             // The call succeeds here, but any status other than verified must not count as
             // approval, so it ends as refused and carries no failure.
             return StepUpVerified{QStringLiteral("pending"), std::nullopt};
         },
         ApprovalPhase::refused, std::nullopt, true},
        {"refused: expired", false,
         [](boost::json::object) -> StepUpVerified {
             // A status and a code mean the backend did answer, so the outcome is known and the
             // phase is failed.
             throw stepUpRefusal(410, QStringLiteral("challenge_expired"));
         },
         ApprovalPhase::failed, std::nullopt, true},
        {"answer lost", false,
         [](boost::json::object) -> StepUpVerified {
             // No status and no code came back, so the answer may or may not have been taken. That
             // has to stay apart from failed, hence unknown.
             throw StepUpException(std::make_shared<NetworkException>(QStringLiteral("No network connection")),
                                   std::nullopt, std::nullopt, std::nullopt);
         },
         ApprovalPhase::unknown, std::nullopt, true},
        {"prompt closed", true, verifiedFor(std::nullopt), ApprovalPhase::cancelled, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Approving a;
        // The bridge and client are set up before answer(), which reads them while it runs.
        a.bridge->dismiss = c.dismiss;
        a.client->onPasskey = c.backend;
        const PasskeyApprovalState ended = a.answer();
        EXPECT_EQ(ended.phase, c.phase);
        EXPECT_EQ(ended.runId, c.runId);
        // Only a thrown error leaves a failure behind. A pending answer and a closed prompt end
        // without one.
        EXPECT_EQ(bool(ended.failure), c.phase == ApprovalPhase::failed || c.phase == ApprovalPhase::unknown);
        EXPECT_TRUE(ended.settled());
        // The returned state and the one the approval keeps must agree, whichever of them a caller
        // reads.
        EXPECT_EQ(a.approval.state(), ended);
        // Exactly one also rules out a second submission after an error.
        EXPECT_EQ(a.client->count(QStringLiteral("passkey")), c.submitted ? 1 : 0);
        EXPECT_EQ(a.bridge->prompts, 1);
    }
}

TEST(PasskeyApproval, NothingIsSentForAScreenThatWentAwayDuringThePrompt)
{
    FakeClock clock;
    auto client = std::make_shared<ScriptedStepUpClient>();
    auto bridge = std::make_shared<SoftwarePasskeyBridge>();
    // Holds the prompt open until complete() is called, so the test can act in the middle of it.
    bridge->prompt.emplace();
    auto approval = std::make_unique<PasskeyApproval>(client, bridge, &clock);
    auto owner = std::make_unique<QObject>();

    auto done = startTask(approval->answer(owner.get(), QStringLiteral("ch-1"), requestOptions()));
    // Waiting for the prompt makes sure the task is suspended inside it. Removing the owner
    // earlier would exercise a different point.
    ASSERT_TRUE(processUntil([&] { return bridge->prompts == 1; }));
    EXPECT_EQ(approval->state().phase, ApprovalPhase::prompting);
    // The screen goes, and with it the approval it kept.
    owner.reset();
    approval.reset();
    // The prompt succeeds, so the missing request can only be due to the departed owner. The task
    // resumes with both the owner and the approval gone and must touch neither.
    bridge->prompt->complete(true);
    ASSERT_TRUE(processUntil([&] { return done->done; }));
    ASSERT_TRUE(done->value);
    EXPECT_EQ(done->value->phase, ApprovalPhase::abandoned);
    EXPECT_EQ(client->count(QStringLiteral("passkey")), 0);
}

TEST(PasskeyApproval, TurningDownEndsAsTheBackendAnswered)
{
    struct Case {
        const char *name;
        // A plain return means that the backend took the denial.
        std::function<void()> backend;
        ApprovalPhase phase;
    };
    const std::vector<Case> cases = {
        {"taken", [] {}, ApprovalPhase::denied},
        {"refused", [] { throw stepUpRefusal(410, QStringLiteral("challenge_consumed")); },
         ApprovalPhase::failed},
        {"answer lost",
         [] {
             throw StepUpException(std::make_shared<NetworkException>(QStringLiteral("No network connection")),
                                   std::nullopt, std::nullopt, std::nullopt);
         },
         ApprovalPhase::unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Approving a;
        a.client->onDeny = c.backend;
        auto done = startTask(a.approval.deny(&a.owner, QStringLiteral("ch-1")));
        ASSERT_TRUE(processUntil([&] { return done->done; }));
        ASSERT_TRUE(done->value);
        EXPECT_EQ(done->value->phase, c.phase);
        EXPECT_EQ(a.approval.state(), *done->value);
        // Turning down needs no passkey, so the prompt must never open.
        EXPECT_EQ(a.bridge->prompts, 0);
    }
}

TEST(PasskeyApproval, AnUnreadableChallengeReadsBackAsNone)
{
    Approving a;
    a.client->onGet = []() -> StepUpInfo { throw stepUpRefusal(500, QStringLiteral("internal")); };
    auto done = startTask(a.approval.readBack(QStringLiteral("ch-1")));
    ASSERT_TRUE(processUntil([&] { return done->done; }));
    // Two layers: the outer value shows that the task ended without throwing, the inner one is the
    // challenge and stays empty after the 500.
    ASSERT_TRUE(done->value);
    EXPECT_FALSE(*done->value);
}

TEST(PasskeyApproval, TheDeviceCanAnswerOnlyWhenItsBridgeSaysSo)
{
    const auto ask = [](std::shared_ptr<PasskeyBridge> bridge) {
        auto done = startTask(PasskeyApproval::deviceCanAnswer(std::move(bridge)));
        EXPECT_TRUE(processUntil([&] { return done->done; }));
        // Falling back to true makes a task without a result fail the checks that expect false.
        return done->value.value_or(true);
    };
    auto bridge = std::make_shared<SoftwarePasskeyBridge>();
    EXPECT_TRUE(ask(bridge));
    // The same bridge is asked again after the change, so the answer has to follow its current
    // flag.
    bridge->available = false;
    EXPECT_FALSE(ask(bridge));
    // Having no bridge at all is an ordinary no and must not be dereferenced.
    EXPECT_FALSE(ask(nullptr));
}

} // namespace
} // namespace vo::test
