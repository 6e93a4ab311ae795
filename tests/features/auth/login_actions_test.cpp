// The sign-in screen's calls that answer later, without the screen: each
// answers as the event its state takes, once its answer arrives, and a legal
// page that did not open says so.

#include "app/features/auth/login_actions.h"
#include "tests/features/auth/login_screen_fixture.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo::test {
namespace {

// Both calls are started first and answered afterwards, so the test can tell an event that waited
// for its answer from one sent too early.
TEST(LoginActions, EachCallAnswersAsTheEventOfItsAnswer)
{
    auto session = std::make_shared<FakeLoginSession>();
    std::vector<LoginEvent> answers;
    const LoginAnswer answer = [&](const LoginEvent &e) { answers.push_back(e); };

    sendResetLinkFor(session, QStringLiteral("dana@north.example"), answer);
    // The third argument is evaluated before the call: the fake records the invitation and
    // suspends on its completer, so answerPasswordStage is handed a task that is still open.
    answerPasswordStage(session, LoginStage::invite,
                        session->completeInvite(QStringLiteral("dana@north.example"), QStringLiteral("t"),
                                                QStringLiteral("pw")),
                        answer);
    drainEvents();
    EXPECT_TRUE(answers.empty()) << "nothing before the answers";

    session->resetLink.complete(true);
    session->invite.complete(InviteResult::inviteInvalid);
    drainEvents();
    // A wrong count has to stop the test here, since answers[0] and answers[1] are read below.
    // Their order is the order in which the two completers were settled.
    ASSERT_EQ(answers.size(), 2u);
    const auto *sent = std::get_if<login::ResetLinkAnswered>(&answers[0]);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->email, QStringLiteral("dana@north.example"));
    EXPECT_TRUE(sent->sent);
    const auto *invited = std::get_if<login::PasswordAnswered>(&answers[1]);
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->stage, LoginStage::invite);
    EXPECT_EQ(invited->outcome, outcomeOf(InviteResult::inviteInvalid));
}

TEST(LoginActions, ALegalPageThatDidNotOpenSaysSo)
{
    struct Case {
        const char *name;
        LinkOpener opener;
        bool failed;
    };
    // The throwing lambda has no co_return, so it is no coroutine: the exception leaves the call
    // itself, before there is a task to await. The last row passes an empty std::function, which
    // throws std::bad_function_call if it is called.
    const std::vector<Case> cases = {
        {"opened", [](QUrl) -> QCoro::Task<bool> { co_return true; }, false},
        {"refused", [](QUrl) -> QCoro::Task<bool> { co_return false; }, true},
        {"the opener failed", [](QUrl) -> QCoro::Task<bool> { throw std::runtime_error("no browser"); },
         true},
        {"no opener", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int failed = 0;
        // Counting the calls, rather than setting a flag, also catches a failure that is reported
        // twice.
        openLegalLink(c.opener, QUrl(QStringLiteral("https://vorantis.test/terms")), [&] { ++failed; });
        drainEvents();
        EXPECT_EQ(failed, c.failed ? 1 : 0);
    }
}

} // namespace
} // namespace vo::test
