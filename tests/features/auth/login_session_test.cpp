/*
 * Runs the login session that works through the auth notifier, with a scripted sign-in service
 * behind it and a local HTTP server giving the backend's replies. SessionFixture puts both into a
 * container, keeps the auth state watched and waits for it to settle before creating the session.
 * A test picks the service's answer or the server's reply, runs a session call to its end, and
 * checks the result, the recorded calls and the auth state. Answers are looked up when a request
 * arrives, so they must be set before the call that needs them.
 */
#include "app/core/config/config_providers.h"
#include "app/core/error/app_exception.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/bff_client.h"
#include "app/features/auth/login_form.h"

#include "tests/support/auth_test_support.h"
#include "tests/features/auth/login_screen_fixture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// The sign-in service as the screen's session reaches it through the notifier.
class PasswordService final : public AuthService {
public:
    // This choice steers only the password sign-in. A reset has its own result in resetResult, so
    // a test can let the reset succeed and the sign-in after it fail.
    enum class Answer { tokens, newPassword, refused };
    Answer answer = Answer::tokens;
    PasswordResetResult resetResult = PasswordResetResult::ok;
    QString subject = "ann"; // whom the next sign-in's tokens name
    QStringList calls;

    QCoro::Task<PasswordLoginResult> loginWithPassword(QString email, QString password) override
    {
        // The call is noted before the outcome is chosen, so refused attempts are recorded too.
        calls << "password:" + email + ":" + password;
        if (answer == Answer::refused)
            throw AuthException("Incorrect username or password.", AuthFailureReason::unauthorized);
        if (answer == Answer::newPassword)
            co_return PasswordLoginNewPasswordRequired{{email, "user", "session"}};
        // The tokens name the subject field, not the address passed in. A test that signs in
        // someone else has to change subject as well as the address.
        co_return PasswordLoginSuccess{tokensFor(subject, QDateTime::currentDateTimeUtc().addSecs(3600))};
    }
    QCoro::Task<AuthTokens> completeNewPassword(CognitoNewPasswordChallenge, QString) override
    {
        co_return {};
    }
    QCoro::Task<AuthTokens> refresh(QString) override { co_return {}; }
    QCoro::Task<PasswordResetResult> confirmPasswordReset(QString email, QString code,
                                                          QString password) override
    {
        calls << "confirm:" + email + ":" + code + ":" + password;
        co_return resetResult;
    }
    QCoro::Task<AuthTokens> loginWithIdp(QString, QString) override { co_return {}; }
    QCoro::Task<> signOut() override { co_return; }
};

// Members are destroyed in reverse order, so the subscription and the session go before the
// container, and the container before the server it talks to. The handlers hold a pointer to the
// fixture, so it must stay where it was built.
struct SessionFixture {
    TestServer server;
    int status = 200;
    QByteArray body;
    std::shared_ptr<PasswordService> service = std::make_shared<PasswordService>();
    std::unique_ptr<reactive::Container> container;
    std::shared_ptr<LoginSession> session;
    reactive::Subscription watching; // the application always watches the session
    int cleanups = 0;                // sign-out clean-ups run

    SessionFixture()
    {
        // One handler covers every path for both methods and reads status and body at each
        // request, so answer() applies to whatever request comes next.
        for (const char *m : {"GET", "POST"})
            server.route(m, ".*", [this](const sim::Call &) { return sim::Reply::json(status, body); });
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            authServiceProvider.overrideWithValue(std::shared_ptr<AuthService>(service)),
            tokenStoreProvider.overrideWithValue(
                std::shared_ptr<TokenStore>(std::make_shared<MemoryTokenStore>())),
            bffClientProvider.overrideWithValue(BffClient::forBase(server.url().toString())),
            signOutCleanupProvider.overrideWithValue(std::function<void()>([this] { ++cleanups; })),
        });
        watching = container->listen(authProvider, [](const reactive::AsyncValue<AuthState> &) {});
        container->read(authProvider);
        // The first auth state arrives asynchronously. Waiting here lets every test start from a
        // settled state.
        processUntil([&] { return !container->read(authProvider).isLoading(); });
        session = notifierLoginSession(*container);
    }
    void answer(int s, const QByteArray &b)
    {
        status = s;
        body = b;
    }
    const reactive::AsyncValue<AuthState> &state() { return container->read(authProvider); }
    // The error is tested apart from the value, so a state that holds an error never counts as
    // signed in, whatever value may come with it.
    bool signedIn()
    {
        const AuthState *s = state().valueOrNull();
        return !state().hasError() && s && std::holds_alternative<Authenticated>(*s);
    }
    // "Quietly" means signed out with no error left in the state, so there is nothing for the
    // screen to report.
    bool signedOutQuietly()
    {
        const AuthState *s = state().valueOrNull();
        return !state().hasError() && s && *s == AuthState(Unauthenticated{});
    }
};

TEST(NotifierLoginSession, ResetSignsInWithTheNewPassword)
{
    SessionFixture f;
    EXPECT_EQ(runTask(f.session->resetPassword(" Ann@Plant.io ", "123", "New-pass-1234")),
              PasswordResetResult::ok);
    EXPECT_EQ(f.service->calls,
              (QStringList{"confirm:ann@plant.io:123:New-pass-1234", "password:ann@plant.io:New-pass-1234"}));
    EXPECT_TRUE(f.signedIn());
}

TEST(NotifierLoginSession, ResetThatCannotSignInFallsBack)
{
    SessionFixture f;
    // The reset itself succeeds, but the sign-in after it asks for yet another password. The
    // caller gets passwordSet, and the state returns to signed out without passing that demand on.
    f.service->answer = PasswordService::Answer::newPassword;
    EXPECT_EQ(runTask(f.session->resetPassword("ann@plant.io", "123", "pw")),
              PasswordResetResult::passwordSet);
    EXPECT_TRUE(f.signedOutQuietly());

    f.service->answer = PasswordService::Answer::refused;
    EXPECT_EQ(runTask(f.session->resetPassword("ann@plant.io", "123", "pw")),
              PasswordResetResult::passwordSet);
    EXPECT_TRUE(f.signedOutQuietly()); // no error shown for the sign-in underneath

    // The list is cleared so that the size below counts this attempt alone: one confirm call and
    // no password call.
    f.service->calls.clear();
    f.service->resetResult = PasswordResetResult::codeInvalid;
    EXPECT_EQ(runTask(f.session->resetPassword("ann@plant.io", "123", "pw")),
              PasswordResetResult::codeInvalid);
    EXPECT_EQ(f.service->calls.size(), 1); // no sign-in attempted
    EXPECT_TRUE(f.signedOutQuietly());
}

// Gives an empty string when there is no value or the state is not Authenticated, so comparing the
// result with a name fails in those cases.
QString subjectOf(const reactive::AsyncValue<AuthState> &state)
{
    const AuthState *s = state.valueOrNull();
    const auto *a = s ? std::get_if<Authenticated>(s) : nullptr;
    return a ? a->subject : QString();
}

// A reset or invitation that signs another account in while one is signed in
// drops the first account's data first, as a sign-out would; the same
// account signing in again keeps it.
TEST(NotifierLoginSession, AnotherAccountSigningInOverASessionDropsTheFirstAccountsData)
{
    SessionFixture f;
    // Nobody was signed in before, so there is no earlier data to drop and the count stays at
    // zero.
    runTask(f.session->loginWithPassword("ann@plant.io", "Ann-pass-1234"));
    ASSERT_EQ(subjectOf(f.state()), "ann");
    EXPECT_EQ(f.cleanups, 0);

    EXPECT_EQ(runTask(f.session->resetPassword("ann@plant.io", "123", "New-pass-1234")),
              PasswordResetResult::ok);
    EXPECT_EQ(f.cleanups, 0) << "the same account";

    // From here on each sign-in names a new subject over a live session, and the count rises by
    // one each time: bob makes it 1 and cy makes it 2.
    f.service->subject = "bob";
    EXPECT_EQ(runTask(f.session->resetPassword("bob@plant.io", "456", "Bob-pass-12345")),
              PasswordResetResult::ok);
    EXPECT_EQ(subjectOf(f.state()), "bob");
    EXPECT_EQ(f.cleanups, 1);

    f.service->subject = "cy";
    f.answer(200, R"({"status":"ok"})");
    EXPECT_EQ(runTask(f.session->completeInvite("cy@plant.io", "tok", "Cy-pass-123456")), InviteResult::ok);
    EXPECT_EQ(subjectOf(f.state()), "cy");
    EXPECT_EQ(f.cleanups, 2);

    // After a sign-out the next account finds nothing left to drop.
    runTask(f.session->logout());
    EXPECT_EQ(f.cleanups, 3);
    f.service->subject = "ann";
    runTask(f.session->loginWithPassword("ann@plant.io", "Ann-pass-1234"));
    EXPECT_EQ(f.cleanups, 3);
}

TEST(NotifierLoginSession, InvitationOutcomes)
{
    SessionFixture f;
    // The server reports only that the password was set. The session then signs in with it, and
    // because that works the result is ok and not passwordSet.
    f.answer(200, R"({"status":"password_set"})");
    EXPECT_EQ(runTask(f.session->completeInvite("New@Plant.io", "tok", "New-pass-1234")), InviteResult::ok);
    EXPECT_TRUE(f.signedIn());

    // A signed-in user whose invitation is refused stays signed in.
    f.answer(400, R"({"detail":"invite_invalid"})");
    EXPECT_EQ(runTask(f.session->completeInvite("new@plant.io", "tok", "pw")), InviteResult::inviteInvalid);
    EXPECT_TRUE(f.signedIn());
}

TEST(NotifierLoginSession, AcceptedResetLinkClearsTheSignInError)
{
    SessionFixture f;
    f.service->answer = PasswordService::Answer::refused;
    runTask(f.session->loginWithPassword("ann@plant.io", "wrong"));
    ASSERT_TRUE(f.state().hasError());

    // A request that fails must leave the earlier sign-in error where it is.
    f.answer(500, "{}");
    EXPECT_FALSE(runTask(f.session->sendPasswordResetLink("ann@plant.io")));
    EXPECT_TRUE(f.state().hasError());

    // An empty 204 reply counts as accepted, and only then is the error cleared. The request
    // carries the trimmed address in lower case.
    f.answer(204, "");
    EXPECT_TRUE(runTask(f.session->sendPasswordResetLink(" Ann@plant.io ")));
    EXPECT_TRUE(f.signedOutQuietly());
    EXPECT_TRUE(f.server.requests().last().body.contains("ann@plant.io"));
}

TEST(NotifierLoginSession, DemoUsesTheHandedOutCredential)
{
    SessionFixture f;
    // The credential comes from the backend's reply and then goes through the ordinary password
    // sign-in, as the recorded call shows.
    f.answer(200, R"({"email":"demo@plant.io","password":"Demo-pass-1"})");
    runTask(f.session->loginDemo());
    EXPECT_EQ(f.service->calls, QStringList{"password:demo@plant.io:Demo-pass-1"});
    EXPECT_TRUE(f.signedIn());

    // Without a credential there is nothing to sign in with. The failure is put into the auth
    // state, even though the demo account was signed in before.
    f.answer(503, "{}");
    runTask(f.session->loginDemo());
    EXPECT_TRUE(f.state().hasError());
    EXPECT_EQ(signInErrorText(f.state().error(), true, false), "Demo sign-in failed. Please try again.");
}

} // namespace
} // namespace vo::test
