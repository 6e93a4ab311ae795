// The mobile-number check without its sheet, against the stand-in: where
// each answer to the texted code leaves it, that the code typed back verifies
// the number once, and that answers after the end change nothing.

#include "app/core/error/app_exception.h"
#include "app/features/security/phone_verification.h"
#include "app/features/security/security_providers.h"
#include "tests/features/security/security_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/task_probe.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

using namespace std::chrono_literals;
using Phase = PhoneVerificationState::Phase;

const QString kNumber = QStringLiteral("+447700900456");
const QString kMasked = QStringLiteral("+44 •••• ••0456");

// Used twice in one row: thrown as the answer, and passed to stepUpErrorText for the expected
// text, so the two cannot drift apart.
StepUpException tooSoon()
{
    return StepUpException(std::make_shared<ApiException>(QStringLiteral("too_soon")), 429,
                           QStringLiteral("too_soon"), QStringLiteral("Wait a moment before asking again."));
}

// Members are destroyed in reverse order, so the flow goes before the rig whose container it was
// given. The callbacks capture this, so an instance must stay where it was built.
struct Verifying {
    SecurityRig rig;
    std::unique_ptr<PhoneVerification> flow;
    int changes = 0;
    int verified = 0;

    explicit Verifying(std::function<std::optional<StepUpCodeSent>()> onSend = {})
    {
        rig.start("operator@demo.vorantis.test");
        rig.client->onSend = std::move(onSend);
        flow = std::make_unique<PhoneVerification>(*rig.container);
        flow->onChanged = [this] { ++changes; };
        flow->onVerified = [this] { ++verified; };
    }
    // A failed send settles too, since any phase but sending will do; the caller checks which one
    // it became.
    bool settled()
    {
        return processUntil([&] { return flow->state().phase != Phase::sending; });
    }
    // Checks `code`; the failure, if any.
    std::exception_ptr check(const QString &code)
    {
        // The lambda captures nothing and takes the flow and the code as parameters. A coroutine
        // copies its parameters into its frame, while captures would live in the temporary lambda,
        // which is gone before the task ends.
        auto p = probe([](PhoneVerification *f, QString c) -> QCoro::Task<bool> {
            co_await f->check(std::move(c));
            co_return true;
        }(flow.get(), code));
        EXPECT_TRUE(processUntil([&] { return p->done; }));
        return p->error;
    }
};

TEST(PhoneVerification, SendingEndsAsTheBackendAnswered)
{
    struct Case {
        const char *name;
        std::function<std::optional<StepUpCodeSent>()> onSend;
        Phase phase;
        std::optional<QString> error;
        std::chrono::seconds wait;
    };
    const std::vector<Case> cases = {
        {"texted by the stand-in", {}, Phase::codeSent, std::nullopt, 30s},
        {"texted, with no wait",
         [] {
             return StepUpCodeSent{true, kMasked, 0s};
         },
         Phase::codeSent, std::nullopt, 0s},
        {"nothing went out",
         [] {
             // The answer carries 30s but the expected wait is 0s: a wait counts only when a code
             // went out, so the user can try again at once.
             return StepUpCodeSent{false, kMasked, 30s};
         },
         Phase::notSent, QStringLiteral("We could not send the code. Try again in a moment."), 0s},
        {"refused", []() -> std::optional<StepUpCodeSent> { throw tooSoon(); }, Phase::notSent,
         stepUpErrorText(std::make_exception_ptr(tooSoon())), 0s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Verifying v(c.onSend);
        v.flow->send();
        // No events have run since send(), so this shows that the sending state is announced from
        // within the call and not first with the answer.
        EXPECT_GE(v.changes, 1);
        ASSERT_TRUE(v.settled());
        EXPECT_EQ(v.flow->state(), (PhoneVerificationState{c.phase, c.error, c.wait}));
        EXPECT_EQ(v.rig.client->sends, 1);
    }
}

TEST(PhoneVerification, TheTextedCodeVerifiesTheNumberOnce)
{
    Verifying v;
    v.flow->send();
    ASSERT_TRUE(v.settled());
    const QString code = v.rig.textedCode(kNumber);
    ASSERT_EQ(code.size(), 6);
    // The guess has to differ from the real code: if that is 000000, 111111 is used, otherwise
    // 000000.
    const QString wrong =
        code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");

    const std::exception_ptr refused = v.check(wrong);
    ASSERT_TRUE(refused);
    // One wrong code leaves 4 tries, and the same code must still verify below.
    EXPECT_EQ(stepUpErrorText(refused), QStringLiteral("That code isn't right. 4 tries left."));
    EXPECT_EQ(v.verified, 0);

    EXPECT_FALSE(v.check(code));
    EXPECT_EQ(v.verified, 1);
    auto read = probe(v.rig.client->OrbendSecurityClient::get());
    ASSERT_TRUE(processUntil([&] { return read->done; }));
    ASSERT_TRUE(read->value && read->value->phone);
    EXPECT_TRUE(read->value->phone->verified); // on the stand-in
}

TEST(PhoneVerification, AnotherCodeThatWentNowhereFailsAndAnEndedCheckChangesNothing)
{
    {
        Verifying v([] { return StepUpCodeSent{false, kMasked, 0s}; });
        // A failed resend comes out of the task as an exception, where a failed send() is kept in
        // the state.
        auto p = probe(v.flow->resend());
        ASSERT_TRUE(processUntil([&] { return p->done; }));
        ASSERT_TRUE(p->error);
        EXPECT_EQ(stepUpErrorText(p->error),
                  QStringLiteral("We could not send the code. Try again in a moment."));
    }
    {
        // The stand-in answers later than the end: nothing changes, nothing is told.
        Verifying v;
        v.flow->send();
        // Counted after send(), so its own announcement is included and a later one would show. No
        // events run between send() and end().
        const int changes = v.changes;
        v.flow->end();
        ASSERT_TRUE(processUntil([&] { return !v.rig.textedCode(kNumber).isEmpty(); }));
        // A read sent after the send is answered after it.
        auto read = probe(v.rig.client->OrbendSecurityClient::get());
        ASSERT_TRUE(processUntil([&] { return read->done; }));
        drainEvents();
        // Ending leaves the phase as it was, so sending is the expected last state here and not a
        // sign of a send still waited for.
        EXPECT_EQ(v.flow->state().phase, Phase::sending);
        EXPECT_EQ(v.changes, changes);
    }
}

} // namespace
} // namespace vo::test
