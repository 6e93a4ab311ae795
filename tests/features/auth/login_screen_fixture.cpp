#include "tests/features/auth/login_screen_fixture.h"

namespace vo::test {

QCoro::Task<std::optional<AuthTokens>> MemoryTokenStore::read()
{
    // No stored tokens, so the restore finds nothing to resume and ends signed out.
    co_return std::nullopt;
}
QCoro::Task<> MemoryTokenStore::save(AuthTokens)
{
    co_return;
}
QCoro::Task<> MemoryTokenStore::clear()
{
    co_return;
}

QCoro::Task<PasswordLoginResult> UnusedAuthService::loginWithPassword(QString, QString)
{
    co_return PasswordLoginResult{};
}
QCoro::Task<AuthTokens> UnusedAuthService::completeNewPassword(CognitoNewPasswordChallenge, QString)
{
    co_return {};
}
QCoro::Task<AuthTokens> UnusedAuthService::refresh(QString)
{
    co_return {};
}
QCoro::Task<PasswordResetResult> UnusedAuthService::confirmPasswordReset(QString, QString, QString)
{
    // This result type is an enum, so a value is named; it is one that can never pass for a
    // successful reset.
    co_return PasswordResetResult::failed;
}
QCoro::Task<AuthTokens> UnusedAuthService::loginWithIdp(QString, QString)
{
    co_return {};
}
QCoro::Task<> UnusedAuthService::signOut()
{
    co_return;
}

QCoro::Task<> FakeLoginSession::loginWithPassword(QString email, QString password)
{
    calls << "password:" + email + ":" + password;
    co_return;
}
QCoro::Task<> FakeLoginSession::loginWithIdp(QString provider, QString hint)
{
    calls << "idp:" + provider + ":" + hint;
    co_return;
}
QCoro::Task<> FakeLoginSession::loginDemo()
{
    calls << "demo";
    co_return;
}
QCoro::Task<> FakeLoginSession::loginWithPasskey()
{
    calls << "passkey";
    co_return;
}
QCoro::Task<> FakeLoginSession::completePasskeyTotp(QString code)
{
    calls << "totp:" + code;
    co_return;
}
QCoro::Task<> FakeLoginSession::cancelPasskeyTotp()
{
    calls << "cancel-totp";
    co_return;
}
QCoro::Task<> FakeLoginSession::completeNewPassword(QString password)
{
    calls << "new-password:" + password;
    co_return;
}
QCoro::Task<InviteResult> FakeLoginSession::completeInvite(QString email, QString token, QString password)
{
    calls << "invite:" + email + ":" + token + ":" + password;
    // The call is recorded before this wait, so a test can check what was sent while the answer is
    // still open, and then settle it with invite.complete().
    co_return co_await invite.task();
}
QCoro::Task<PasswordResetResult> FakeLoginSession::resetPassword(QString email, QString code,
                                                                 QString password)
{
    calls << "reset:" + email + ":" + code + ":" + password;
    co_return co_await reset.task();
}
QCoro::Task<bool> FakeLoginSession::sendPasswordResetLink(QString email)
{
    calls << "reset-link:" + email;
    co_return co_await resetLink.task();
}

QCoro::Task<> FakeLoginSession::logout()
{
    calls << "logout";
    co_return;
}

void LoginScreenTest::makeContainer(const ScreenOptions &options)
{
    // The session is created here, so a test must have its container before it reads the calls or
    // completes an answer.
    session = std::make_shared<FakeLoginSession>();
    // Without an opener from the test, links are noted in opened and reported as opened, so no
    // browser is started.
    auto opener = options.opener ? options.opener : [this](QUrl url) -> QCoro::Task<bool> {
        opened << url;
        co_return true;
    };
    // This is a copy, so overrides added to extraOverrides after this point do not reach the
    // container.
    std::vector<reactive::Override> overrides = extraOverrides;
    overrides.insert(overrides.end(),
                     {
                         appConfigProvider.overrideWithValue(
                             std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
                         authServiceProvider.overrideWithValue(
                             std::shared_ptr<AuthService>(std::make_shared<UnusedAuthService>())),
                         tokenStoreProvider.overrideWithValue(
                             std::shared_ptr<TokenStore>(std::make_shared<MemoryTokenStore>())),
                         loginSessionProvider.overrideWithValue(std::shared_ptr<LoginSession>(session)),
                         loginPasskeyAvailableProvider.overrideWithValue(options.passkeys),
                         runningUnderTestHarnessProvider.overrideWithValue(options.testHarness),
                         loginLinkOpenerProvider.overrideWithValue(LinkOpener(opener)),
                     });
    container = std::make_unique<reactive::Container>(std::move(overrides));
    // Settle the restore: no stored tokens, signed out.
    container->read(authProvider);
    // Waiting here keeps the restore from finishing later, on top of a state that a test has set
    // by hand.
    processUntil([&] { return !container->read(authProvider).isLoading(); });
}

void LoginScreenTest::open(LoginLinks links, const ScreenOptions &options, AppearanceMode mode)
{
    // An existing container is kept, so the options count only when it is built here. A test that
    // calls makeContainer() itself must pass them there.
    if (!container)
        makeContainer(options);
    window = std::make_unique<QWidget>();
    setTheme(window.get(), vorantisTheme(mode));
    window->resize(480, 760);
    // The screen has two owners, this pointer and its parent window. TearDown therefore resets the
    // screen first; deleting the window first would delete the screen with it and leave the
    // pointer dangling.
    screen.reset(new LoginScreen(
        *container, std::move(links), [this](const QString &l) { navigations << l; }, window.get()));
    screen->resize(window->size());
    window->show();
    // Keyboard focus is reported only within an active window, and the tests type into fields by
    // focus.
    QApplication::setActiveWindow(window.get());
    drainEvents();
}

} // namespace vo::test
