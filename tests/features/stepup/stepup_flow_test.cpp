// The step-up sheet's calls without the sheet: how asking for a code, and
// for another one, ends for each answer of the backend.

#include "app/core/error/app_exception.h"
#include "app/features/stepup/stepup_flow.h"
#include "tests/features/stepup/stepup_fakes.h"
#include "tests/support/event_loop.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

#include <functional>

namespace vo::test {
namespace {

using namespace std::chrono_literals;
using Phase = StepUpCodeDispatch::Phase;

// The two masks differ, so a test can see which rung's mask was used. No push devices are set
// here; the push test adds its own.
StepUpChallenge codeChallenge()
{
    StepUpChallenge c;
    c.challengeId = QStringLiteral("ch-1");
    c.rungs.smsMasked = QStringLiteral("+41 •• ••• •• 12");
    c.rungs.emailMasked = QStringLiteral("m•••@example.com");
    return c;
}

// A failure with a network cause and no status, code or detail: the request may or may not have
// arrived, and the flow must not treat it as a refusal.
StepUpException lostAnswer()
{
    return StepUpException(std::make_shared<NetworkException>(QStringLiteral("No network connection")),
                           std::nullopt, std::nullopt, std::nullopt);
}

// Sending a code reports its outcome as a value with a phase, a mask and a wait, whether the
// backend sent, refused or could not be heard.
TEST(StepUpFlow, AskingForACodeEndsAsTheBackendAnswered)
{
    struct Case {
        const char *name;
        StepUpRung rung;
        std::function<StepUpCodeSent(StepUpRung)> backend;
        Phase phase;
        QString masked;
        std::chrono::seconds wait;
        // Absent means that no failure may be reported, which holds for uncertain outcomes as well
        // as sent ones.
        std::optional<QString> failureCode;
    };
    // A lost answer brings no mask, so the text message case shows +41 •• ••• •• 12 from the
    // challenge with a wait of 0s. An answer with sent false counts as a failure: its 30s are
    // dropped and the code is that of an unavailable rung.
    const std::vector<Case> cases = {
        {"sent", StepUpRung::email,
         [](StepUpRung) { return StepUpCodeSent{true, QStringLiteral("m•••@example.com"), 30s}; }, Phase::sent,
         QStringLiteral("m•••@example.com"), 30s, std::nullopt},
        {"lost by text message: the challenge's own mask, no wait", StepUpRung::sms,
         [](StepUpRung) -> StepUpCodeSent { throw lostAnswer(); }, Phase::uncertain,
         QStringLiteral("+41 •• ••• •• 12"), 0s, std::nullopt},
        {"lost by e-mail", StepUpRung::email, [](StepUpRung) -> StepUpCodeSent { throw lostAnswer(); },
         Phase::uncertain, QStringLiteral("m•••@example.com"), 0s, std::nullopt},
        {"refused", StepUpRung::email,
         [](StepUpRung) -> StepUpCodeSent { throw stepUpRefusal(410, QStringLiteral("challenge_expired")); },
         Phase::failed, QString(), 0s, QStringLiteral("challenge_expired")},
        {"answered but not sent", StepUpRung::sms, [](StepUpRung) { return StepUpCodeSent{false, {}, 30s}; },
         Phase::failed, QString(), 0s, StepUpException::rungUnavailable().code},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<ScriptedStepUpClient>();
        client->onCodeSend = c.backend;
        const StepUpFlow flow(client, codeChallenge());
        auto done = startTask(flow.sendCode(c.rung));
        ASSERT_TRUE(processUntil([&] { return done->done; }));
        // Even a refusal must not be thrown; it travels in the value's failure.
        ASSERT_FALSE(done->error);
        ASSERT_TRUE(done->value);
        EXPECT_EQ(done->value->phase, c.phase);
        EXPECT_EQ(done->value->masked, c.masked);
        EXPECT_EQ(done->value->wait, c.wait);
        EXPECT_EQ(bool(done->value->failure), bool(c.failureCode));
        if (c.failureCode) {
            EXPECT_EQ(stepUpFailureIn(done->value->failure).value().code, c.failureCode);
        }
        // One call even when the answer was lost, since a repeat could send the user a second
        // code.
        EXPECT_EQ(client->count(QStringLiteral("codeSend")), 1);
    }
}

// Unlike the first request, asking again gives back only the wait and throws in the other cases.
TEST(StepUpFlow, AnotherCodeGivesItsWaitOrSaysWhyNot)
{
    const auto resend = [](std::function<StepUpCodeSent(StepUpRung)> backend) {
        auto client = std::make_shared<ScriptedStepUpClient>();
        client->onCodeSend = std::move(backend);
        // The flow is a temporary that ends with this statement, so the task must not depend on it
        // afterwards.
        auto done = startTask(StepUpFlow(client, codeChallenge()).resendCode(StepUpRung::sms));
        EXPECT_TRUE(processUntil([&] { return done->done; }));
        return done;
    };
    auto sent = resend([](StepUpRung) { return StepUpCodeSent{true, QStringLiteral("x"), 45s}; });
    EXPECT_EQ(sent->value, 45s);

    auto lost = resend([](StepUpRung) -> StepUpCodeSent { throw lostAnswer(); });
    // A lost answer has its own type, so the caller can tell "perhaps sent" from a refusal.
    EXPECT_THROW(std::rethrow_exception(lost->error), StepUpAnswerLost);

    auto refused = resend([](StepUpRung) -> StepUpCodeSent {
        throw stepUpRefusal(429, QStringLiteral("too_many_codes"));
    });
    EXPECT_THROW(std::rethrow_exception(refused->error), StepUpException);

    auto unavailable = resend([](StepUpRung) { return StepUpCodeSent{false, {}, 0s}; });
    // The call itself succeeded, but sent is false, so it has to end as a failure too.
    EXPECT_THROW(std::rethrow_exception(unavailable->error), StepUpException);
}

// Same three outcomes as for codes, with a number of devices in place of a mask and a wait.
TEST(StepUpFlow, APushEndsAsTheBackendAnswered)
{
    using Push = StepUpPushDispatch::Phase;
    struct Case {
        const char *name;
        std::function<StepUpPushSent()> backend;
        Push phase;
        int devices;
    };
    const std::vector<Case> cases = {
        {"sent to two", [] { return StepUpPushSent{2}; }, Push::sent, 2},
        // Lost: it may have reached every device the challenge offers.
        {"lost", []() -> StepUpPushSent { throw lostAnswer(); }, Push::uncertain, 3},
        {"refused", []() -> StepUpPushSent { throw stepUpRefusal(410, QStringLiteral("challenge_expired")); },
         Push::failed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<ScriptedStepUpClient>();
        client->onPush = c.backend;
        StepUpChallenge challenge = codeChallenge();
        // Three devices give the lost case its count of 3; the sent case must report the backend's
        // 2 instead.
        challenge.rungs.pushDevices.resize(3);
        auto done = startTask(StepUpFlow(client, challenge).sendPush());
        ASSERT_TRUE(processUntil([&] { return done->done; }));
        ASSERT_TRUE(done->value);
        EXPECT_EQ(done->value->phase, c.phase);
        EXPECT_EQ(done->value->devices, c.devices);
        // A push stays open when sent and when uncertain, because a device may still answer it;
        // only a refusal closes it and carries a failure.
        EXPECT_EQ(done->value->open(), c.phase != Push::failed);
        EXPECT_EQ(bool(done->value->failure), c.phase == Push::failed);
    }
}

// Withdrawing is done with a denial, and a caller must not have to handle its failure.
TEST(StepUpFlow, AWithdrawalThatFailsIsSwallowed)
{
    auto client = std::make_shared<ScriptedStepUpClient>();
    client->onDeny = [] { throw lostAnswer(); };
    bool done = false;
    bool threw = false;
    // Awaits the withdrawal in a coroutine so that a throw can be seen. The flags are references
    // to the test's locals, which is why the test waits for done before it ends.
    [](QCoro::Task<> withdrawal, bool &done, bool &threw) -> QCoro::Task<> {
        try {
            co_await std::move(withdrawal);
        } catch (...) {
            threw = true;
        }
        // Set on both paths, so a throw shows in the other flag and not as a timeout.
        done = true;
    }(StepUpFlow(client, codeChallenge()).withdraw(), done, threw);
    ASSERT_TRUE(processUntil([&] { return done; }));
    EXPECT_FALSE(threw);
    // Exactly one denial: the failed one was tried, and not repeated.
    EXPECT_EQ(client->calls, QStringList{QStringLiteral("deny")});
}

} // namespace
} // namespace vo::test
