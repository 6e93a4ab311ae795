// The session's other ways in, end to end against the stand-in: the staff
// identity provider through the browser, passkeys with the authenticator
// code, the demo account, invitations and password resets; and the
// effective claims.

#include "app/core/config/app_config.h"
#include "app/core/error/report_error.h"
#include "app/features/auth/cognito_auth_service.h"
#include "app/features/auth/demo_session.h"
#include "app/features/auth/passkey_login_preference.h"
#include "app/core/session/session_providers.h"
#include "sim/auth/passkeys.h"
#include "sim/faults/fault_rule.h"
#include "tests/support/auth_test_support.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/form_browser.h"
#include "tests/support/run_task.h"
#include "tests/support/software_authenticator.h"

#include <QHttpServerRequest>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// The platform passkey facility, answered by a software key.
class SoftwarePasskeyBridge final : public PasskeyBridge {
public:
    // Holds the private half of the passkey. The backend only knows it once
    // StandIn::registerPasskey has posted the public half, so a test that skips that step signs
    // with an unknown key.
    vo::test::SoftwareAuthenticator key;
    bool available = true;
    bool dismiss = false;
    // Counts calls to authenticate, dismissed ones included, since the count goes up before
    // dismiss is looked at.
    int prompts = 0;
    QCoro::Task<bool> isPlatformAuthenticatorAvailable() override { co_return available; }
    QCoro::Task<boost::json::object> registerPasskey(boost::json::object) override
    {
        throw PasskeyUnavailableException(QStringLiteral("not used"));
        // The co_return is what makes this function a coroutine, so the exception above is
        // delivered through the task when it is awaited, not thrown at the call itself.
        co_return boost::json::object{};
    }
    QCoro::Task<boost::json::object> authenticate(boost::json::object options) override
    {
        ++prompts;
        if (dismiss)
            throw PasskeyCancelledException();
        co_return key.assert_(options);
    }
};

// Keeps the preference in a plain field, so a test can set it directly before StandIn::start() and
// no stored settings carry over between tests.
class MemoryPreference final : public PasskeyLoginPreference {
public:
    bool value = false;
    QCoro::Task<bool> read() override { co_return value; }
    QCoro::Task<> write(bool v) override
    {
        value = v;
        co_return;
    }
};

// Keeps only the context string of each report. Tests use it to tell failures that are reported,
// such as "login" or "passkey cold start", from outcomes that must stay silent.
struct Reports final : ErrorReporter {
    QStringList contexts;
    void report(const std::exception_ptr &, const QString &context, const QString &) override
    {
        contexts << context;
    }
};

// The whole client wired to a simulated backend. Member order matters: clock is built from sim,
// prefs from dir and store from storage. Destruction runs backwards, so the subscription goes
// before the container, and the container before the clock its overrides point at.
struct StandIn {
    vo::test::SimHarness sim;
    vo::test::FakeClock clock{sim.now};
    vo::test::FormBrowser browser;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<SoftwarePasskeyBridge> bridge = std::make_shared<SoftwarePasskeyBridge>();
    std::shared_ptr<MemoryPreference> preference = std::make_shared<MemoryPreference>();
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<SecureTokenStore> store = std::make_shared<SecureTokenStore>(storage);
    std::shared_ptr<CognitoAuthService> service;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    // Built by the constructor, but two tests swap in a container with fewer overrides. They do so
    // before start(), while sub is still empty.
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription sub;
    // Read by the viewAsClaimsProvider override below. It is an ordinary field, so after changing
    // it a test has to invalidate that provider for the new value to be seen.
    std::optional<VoClaims> viewed;

    StandIn()
    {
        // The reporter is global, so the StandIn built last receives the reports. With two alive
        // in one test, the first one's list stops growing once the second is constructed.
        setErrorReporter(reports);
        service = std::make_shared<CognitoAuthService>(UserPoolSettings::forBackend(sim.url(QString())),
                                                       http::Client::create(), clock, clock);
        // Pages the service wants to show go to the form browser, which records them in opened and
        // can fill them in or ignore them, depending on its mode.
        service->setBrowser(browser.opener());
        auto config = std::make_shared<ProdConfig>(sim.url(QString()));
        std::vector<reactive::Override> o{
            authServiceProvider.overrideWithValue(std::shared_ptr<AuthService>(service)),
            tokenStoreProvider.overrideWithValue(std::shared_ptr<TokenStore>(store)),
            authClockProvider.overrideWithValue(static_cast<async::Clock *>(&clock)),
            authTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
            appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(config)),
            sharedPreferencesProvider.overrideWithValue(prefs),
            signInPasskeyBridgeProvider.overrideWithValue(std::shared_ptr<PasskeyBridge>(bridge)),
            passkeyLoginPreferenceProvider.overrideWithValue(
                std::shared_ptr<PasskeyLoginPreference>(preference)),
            signInDeviceIdProvider.overrideWithValue(DeviceIdReader([]() -> QCoro::Task<QString> {
                co_return QStringLiteral("0123456789abcdef0123456789abcdef");
            })),
            viewAsClaimsProvider.overrideWith([this](reactive::Ref &) { return viewed; }),
        };
        // The app's own session bindings are added to the test overrides, so the session logic
        // under test is the real one and only its surroundings are replaced.
        for (auto &b : sessionBindings())
            o.push_back(std::move(b));
        container = std::make_unique<reactive::Container>(std::move(o));
    }
    // Clears the global reporter so that nothing is reported into a fixture that is gone.
    ~StandIn() { setErrorReporter(nullptr); }

    // Makes the software key known to the simulated backend for this account. Call it before
    // start() when the start-up passkey sign-in is meant to succeed, because that sign-in runs
    // inside start().
    void registerPasskey(const char *email)
    {
        const auto r = sim.postJson(
            QStringLiteral("/sim/passkeys"),
            {{"email", email},
             {"public_key", vo::test::SoftwareAuthenticator::b64(bridge->key.publicKeyDer()).toStdString()}});
        // A failed ASSERT returns from this helper only, not from the test that called it, and the
        // key is then left without the backend's credential id.
        ASSERT_EQ(r.status, 201);
        // The backend chooses the credential id, so the key has to take it over for its later
        // assertions to be matched to the account.
        bridge->key.credentialId = QString::fromStdString(vo::test::str(r.json().at("credential_id")));
    }
    // Brings the session up and waits for its first settled state. Whatever start-up depends on,
    // such as the passkey preference, the bridge flags and the registered key, must be set before
    // this call.
    void start()
    {
        // The callback does nothing; the subscription is there to build the provider and keep it
        // alive for the rest of the test.
        sub = container->listen(authProvider, [](const auto &) {});
        // Runs the event loop until loading ends, because start-up work is asynchronous and would
        // not progress in a plain wait.
        vo::test::processUntil([&] { return !container->read(authProvider).isLoading(); });
    }
    AuthNotifier &auth() { return container->notifier(authProvider); }
    reactive::AsyncValue<AuthState> value() { return container->read(authProvider); }
    // False when the session holds an error or no value, whatever S is. A test expecting
    // is<Unauthenticated>() therefore also checks that no error is showing.
    template <typename S> bool is()
    {
        const auto v = value();
        return !v.hasError() && v.valueOrNull() && std::holds_alternative<S>(*v.valueOrNull());
    }
    // Valid only while signed in: std::get throws for another state, and an error leaves no value
    // to read. That is why tests assert is<Authenticated>() first.
    QString email()
    {
        const auto v = value();
        return std::get<Authenticated>(*v.valueOrNull()).email;
    }
    // Gives an empty string when there is no error, the message of an AppException, and "?" for
    // other exceptions, so an unexpected type shows up as a mismatch without ending the test.
    QString errorText()
    {
        const auto v = value();
        if (!v.hasError())
            return {};
        try {
            // An exception_ptr cannot be inspected directly; rethrowing it lets the handlers below
            // sort it by type.
            std::rethrow_exception(v.error());
        } catch (const AppException &e) {
            return e.message();
        } catch (...) {
            return QStringLiteral("?");
        }
    }
    bool demo() { return container->read(demoSessionProvider); }
    // Returns the code of the last message in the mailbox, or an empty string when there is none.
    // Taking the last one matters where a test asks for a second reset link to the same address.
    QString mailedCode(const char *to)
    {
        const auto r = sim.get(QStringLiteral("/sim/mailbox?to=") + QString::fromLatin1(to));
        const auto &messages = r.json().at("messages").as_array();
        return messages.empty() ? QString()
                                : QString::fromStdString(vo::test::str(messages.back().at("code")));
    }
};

TEST(IdpSignIn, StaffSignInThroughTheBrowserEndsSignedIn)
{
    StandIn s;
    s.start();
    s.browser.email = QStringLiteral("super@vorantis.test");
    s.browser.password = QStringLiteral("Super-demo-1");
    vo::test::runTask(s.auth().loginWithIdp(QStringLiteral("Google"), QStringLiteral("super@vorantis.test")));
    ASSERT_TRUE(s.is<Authenticated>()) << s.errorText().toStdString();
    EXPECT_EQ(s.email(), "super@vorantis.test");
    EXPECT_EQ(s.auth().signInMethod(), SignInMethod::idp);
    EXPECT_TRUE(vo::test::runTask(s.store->read()));
    // value(0) yields an empty entry if no page was opened, so the expectations below fail instead
    // of indexing out of range.
    const QUrlQuery sent(s.browser.opened.value(0));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("identity_provider")), "Google");
    // With prompt=login the identity provider is asked to authenticate the user again, even if the
    // browser still has a session there.
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("prompt")), "login");
    EXPECT_EQ(s.container->read(voClaimsProvider)->superAdmin, true);
}

TEST(IdpSignIn, CancelledOrEmptyHintedSignIn)
{
    StandIn s;
    s.start();
    // The page is opened but never answered, which holds the sign-in open long enough to be
    // cancelled.
    s.browser.mode = vo::test::FormBrowser::Mode::Ignore;
    bool done = false;
    // The lambda captures nothing and takes pointers as parameters, because parameters are copied
    // into the coroutine frame while captures would live only as long as the lambda object.
    auto run = [](AuthNotifier *a, bool *done) -> QCoro::Task<> {
        co_await a->loginWithIdp(QStringLiteral("Google"), QString());
        *done = true;
    };
    // Started without runTask, which would wait for an end that only the cancel below can bring.
    // The task is kept in a local so the coroutine stays owned meanwhile.
    auto task = run(&s.auth(), &done);
    // Cancelling makes sense only once the browser step is reached, so wait for the page first.
    vo::test::processUntil([&] { return !s.browser.opened.isEmpty(); });
    EXPECT_TRUE(s.is<AuthLoading>());
    // An empty email hint must leave the parameter out altogether, not send it empty.
    EXPECT_FALSE(QUrlQuery(s.browser.opened.first()).hasQueryItem(QStringLiteral("login_hint")));
    s.auth().cancelIdpSignIn();
    // The awaiting coroutine has to finish after the cancel; if it were left hanging, this wait
    // would not be met.
    vo::test::processUntil([&] { return done; });
    // Cancelling here ends in an error that is also reported, unlike a dismissed passkey prompt,
    // which goes quietly back to signed out.
    EXPECT_EQ(s.errorText(), "Sign-in cancelled");
    EXPECT_TRUE(s.reports->contexts.contains("login"));
    EXPECT_FALSE(vo::test::runTask(s.store->read()));
}

TEST(PasskeySignIn, PasskeyThenAuthenticatorCode)
{
    StandIn s;
    s.registerPasskey("manager@demo.vorantis.test");
    s.start();
    vo::test::runTask(s.auth().loginWithPasskey());
    ASSERT_TRUE(s.is<PasskeyTotpRequired>()) << s.errorText().toStdString();

    // Worked out for the simulated time, not the wall clock, so it matches what the backend
    // expects at that moment.
    const QString right = sim::totpCode(QStringLiteral("JBSWY3DPEHPK3PXP"), s.sim.now);
    // Guarantees a code that differs from the right one: if the right code happens to be 000000,
    // 111111 is sent instead.
    const QString wrong =
        right == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    vo::test::runTask(s.auth().completePasskeyTotp(wrong));
    EXPECT_EQ(s.errorText(), "Code not accepted");
    EXPECT_TRUE(s.auth().hasPendingPasskeyTotp()) << "another code may be typed";
    EXPECT_TRUE(s.reports->contexts.isEmpty()) << "a refused code is not reported";

    // The same pending session takes the right code after a refused one, and the spaces typed
    // around it do no harm.
    vo::test::runTask(s.auth().completePasskeyTotp(QStringLiteral(" ") + right + QStringLiteral(" ")));
    ASSERT_TRUE(s.is<Authenticated>()) << s.errorText().toStdString();
    EXPECT_EQ(s.email(), "manager@demo.vorantis.test");
    EXPECT_EQ(s.auth().signInMethod(), SignInMethod::passkey);
    EXPECT_FALSE(s.auth().hasPendingPasskeyTotp());
    EXPECT_FALSE(s.demo());

    // Cancelling the code step goes back to signed out.
    vo::test::runTask(s.auth().loginWithPasskey());
    ASSERT_TRUE(s.is<PasskeyTotpRequired>());
    s.auth().cancelPasskeyTotp();
    EXPECT_TRUE(s.is<Unauthenticated>());
    // The code is still the right one, so the missing pending session is the only reason nothing
    // happens.
    vo::test::runTask(s.auth().completePasskeyTotp(right));
    EXPECT_TRUE(s.is<Unauthenticated>()) << "no pending session: nothing happens";
}

TEST(PasskeySignIn, RefusalsDismissalAndAnUnavailablePlatform)
{
    StandIn s;
    s.registerPasskey("admin@demo.vorantis.test");
    s.start();
    vo::test::runTask(s.auth().loginWithPasskey());
    // Registering the key succeeded, so this refusal comes from the account's own setting and not
    // from an unknown passkey.
    EXPECT_EQ(s.errorText(), "Passkey sign-in is off for this account");

    s.bridge->dismiss = true;
    vo::test::runTask(s.auth().loginWithPasskey());
    // The error of the previous attempt is gone too, since is() is false while one is held. The
    // empty report list below covers both the refusal and the dismissal.
    EXPECT_TRUE(s.is<Unauthenticated>());
    EXPECT_TRUE(s.reports->contexts.isEmpty());

    // This platform has no passkey facility: the bridge over the host says so.
    StandIn bare;
    // Leaves out the bridge override, so the provider falls back to its own default. It is
    // replaced before start(), when nothing is listening to the old container yet.
    bare.container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
        authServiceProvider.overrideWithValue(std::shared_ptr<AuthService>(bare.service)),
        tokenStoreProvider.overrideWithValue(std::shared_ptr<TokenStore>(bare.store)),
        appConfigProvider.overrideWithValue(
            std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>(bare.sim.url(QString())))),
    });
    bare.start();
    EXPECT_TRUE(bare.is<Unauthenticated>());
    vo::test::runTask(bare.auth().loginWithPasskey());
    EXPECT_EQ(bare.errorText(), "Passkey sign-in failed");
    // Reports land in bare.reports because bare was constructed after s and took over the global
    // reporter.
    EXPECT_TRUE(bare.reports->contexts.contains("passkey login"));
}

TEST(PasskeySignIn, StartUpSignInFollowsThePreferenceAndThePlatform)
{
    {
        StandIn s;
        s.registerPasskey("operator@demo.vorantis.test");
        s.preference->value = true;
        s.start();
        // This account goes straight to signed in, with no authenticator code step, so start-up
        // can finish without further input.
        ASSERT_TRUE(s.is<Authenticated>()) << s.errorText().toStdString();
        EXPECT_EQ(s.auth().signInMethod(), SignInMethod::passkey);
        EXPECT_EQ(s.bridge->prompts, 1);
    }
    // Each pair switches off just one of the two conditions, showing that either one missing is
    // enough to prevent the prompt.
    for (auto [available, preferred] : {std::pair{false, true}, std::pair{true, false}}) {
        StandIn s;
        s.registerPasskey("operator@demo.vorantis.test");
        s.bridge->available = available;
        s.preference->value = preferred;
        s.start();
        EXPECT_TRUE(s.is<Unauthenticated>());
        EXPECT_EQ(s.bridge->prompts, 0) << "no prompt without platform or preference";
    }
    {
        StandIn s;
        s.preference->value = true; // a passkey the backend does not know
        s.start();
        EXPECT_TRUE(s.is<Unauthenticated>()) << "no error is shown at start-up";
        // The failure is hidden from the user but not lost: it still reaches the error reporter.
        EXPECT_TRUE(s.reports->contexts.contains("passkey cold start"));
    }
}

TEST(DemoSession, DemoAccountSetsTheFlagAndOrdinarySignInClearsIt)
{
    StandIn s;
    s.start();
    vo::test::runTask(s.auth().loginDemo());
    ASSERT_TRUE(s.is<Authenticated>()) << s.errorText().toStdString();
    EXPECT_EQ(s.email(), "demo@vorantis.test");
    EXPECT_TRUE(s.demo());
    EXPECT_TRUE(s.prefs->get(kDemoSessionPref));

    vo::test::runTask(s.auth().logout());
    EXPECT_FALSE(s.demo());
    EXPECT_FALSE(s.prefs->contains(kDemoSessionPref)) << "false removes the key";

    // The demo account signed in by hand is still the demo account: /me says so.
    vo::test::runTask(s.auth().loginWithPassword("demo@vorantis.test", "Shared-demo-1"));
    EXPECT_TRUE(s.demo());
    // There is no logout in between, so the flag has to be cleared by the sign-in itself.
    vo::test::runTask(s.auth().loginWithPassword("operator@demo.vorantis.test", "Operator-demo-1"));
    EXPECT_FALSE(s.demo());
}

TEST(DemoSession, UnavailableCredentialFailsWithoutCallingThePool)
{
    StandIn s;
    // Nothing is expected to answer at this address, so whatever the demo sign-in needs from the
    // backend cannot be fetched.
    auto config = std::make_shared<ProdConfig>(QUrl(QStringLiteral("http://127.0.0.1:1")));
    s.container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
        authServiceProvider.overrideWithValue(
            std::shared_ptr<AuthService>(std::make_shared<vo::test::ScriptedAuthService>())),
        tokenStoreProvider.overrideWithValue(std::shared_ptr<TokenStore>(s.store)),
        appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(config)),
    });
    s.start();
    vo::test::runTask(s.auth().loginDemo());
    EXPECT_EQ(s.errorText(), "Demo sign-in failed");
}

TEST(InviteAndReset, InvitationAndResetSignInWithTheNewPassword)
{
    StandIn s;
    s.start();
    // No request comes before this: the simulator starts with the invitation already in the
    // mailbox.
    const QString token = s.mailedCode("invitee@demo.vorantis.test");
    ASSERT_FALSE(token.isEmpty());
    // The address is given with a leading space and capitals. A password refused by the policy
    // does not use up the token, as the next call succeeds with the same one.
    EXPECT_EQ(vo::test::runTask(s.auth().completeInvite(" Invitee@Demo.Vorantis.Test", token, "short")),
              InviteResult::passwordPolicy);
    EXPECT_TRUE(s.is<Unauthenticated>());
    EXPECT_EQ(
        vo::test::runTask(s.auth().completeInvite("invitee@demo.vorantis.test", token, "Invited-pass-1")),
        InviteResult::ok);
    ASSERT_TRUE(s.is<Authenticated>());
    EXPECT_EQ(s.email(), "invitee@demo.vorantis.test");
    EXPECT_EQ(s.auth().signInMethod(), SignInMethod::password);

    // A refused invitation leaves a signed-in user signed in.
    EXPECT_EQ(
        vo::test::runTask(s.auth().completeInvite("invitee@demo.vorantis.test", token, "Invited-pass-2")),
        InviteResult::inviteInvalid);
    EXPECT_TRUE(s.is<Authenticated>());
    vo::test::runTask(s.auth().logout());

    // A failed sign-in, then the reset link clears its error.
    vo::test::runTask(s.auth().loginWithPassword("reset@demo.vorantis.test", "Forgotten-1"));
    // Checks only that there is some error, so that its disappearance after the reset link means
    // something.
    EXPECT_FALSE(s.errorText().isEmpty());
    EXPECT_TRUE(vo::test::runTask(s.auth().sendPasswordResetLink(" Reset@demo.vorantis.test ")));
    EXPECT_TRUE(s.is<Unauthenticated>());
    const QString code = s.mailedCode("reset@demo.vorantis.test");
    // A wrong code leaves the mailed one usable; the next call succeeds with it, spaces around it
    // included.
    EXPECT_EQ(
        vo::test::runTask(s.auth().resetPassword("reset@demo.vorantis.test", "999999x", "Renewed-pass-1")),
        PasswordResetResult::codeInvalid);
    EXPECT_TRUE(s.is<Unauthenticated>());
    EXPECT_EQ(vo::test::runTask(
                  s.auth().resetPassword("reset@demo.vorantis.test", " " + code + " ", "Renewed-pass-1")),
              PasswordResetResult::ok);
    ASSERT_TRUE(s.is<Authenticated>());
    EXPECT_EQ(s.email(), "reset@demo.vorantis.test");
}

// A password write whose answer is lost is sent once, then told by signing in
// with the new password: in, the password was set; refused, it was not; and
// when the sign-in cannot tell, that it may have been set.
TEST(InviteAndReset, APasswordWriteWhoseAnswerIsLostIsToldBySigningInWithIt)
{
    StandIn s;
    QStringList sent; // the invitation's and the pool's writes, by operation
    // The hook sees requests that a fault then drops as well, so sent counts attempts and not
    // answers. Sign-ins and other calls add nothing to it.
    s.sim.server().onRequest([&](const QHttpServerRequest &r) {
        // The header has the form Service.Operation and the last section is the operation, so a
        // target ending in ".ConfirmForgotPassword" gives "ConfirmForgotPassword". Requests
        // without the header give an empty string.
        const QString target = QString::fromLatin1(r.value("x-amz-target")).section(u'.', -1);
        if (r.url().path() == QLatin1String("/auth/invite"))
            sent << QStringLiteral("invite");
        else if (target == QLatin1String("ConfirmForgotPassword"))
            sent << target;
        else if (r.body().contains("NEW_PASSWORD_REQUIRED"))
            sent << QStringLiteral("new password");
    });
    // Adds one fault rule to the simulator. With count=1 a rule is used up by the first request it
    // matches, so the moment it is added decides which request it hits.
    const auto fault = [&](const char *rule) {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        // Ends only this lambda when the rule does not parse; the test would go on without the
        // fault.
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        s.sim.server().faults().add(std::move(*parsed.rule));
    };
    s.start();

    // Lost before the invitation was taken: signing in with it is refused.
    const QString token = s.mailedCode("invitee@demo.vorantis.test");
    // Dropped before the backend acted, so the token is still unspent and the next attempt can use
    // the same one.
    fault("POST /auth/invite drop count=1");
    EXPECT_EQ(
        vo::test::runTask(s.auth().completeInvite("invitee@demo.vorantis.test", token, "Invited-pass-1")),
        InviteResult::failed);
    EXPECT_TRUE(s.is<Unauthenticated>());
    // Taken, then the connection dropped: signed in with it.
    fault("POST /auth/invite commit_then_drop count=1");
    EXPECT_EQ(
        vo::test::runTask(s.auth().completeInvite("invitee@demo.vorantis.test", token, "Invited-pass-1")),
        InviteResult::ok);
    ASSERT_TRUE(s.is<Authenticated>());
    // Two completeInvite calls and two entries: an automatic resend after a lost answer would show
    // up as a third.
    EXPECT_EQ(sent, (QStringList{QStringLiteral("invite"), QStringLiteral("invite")})) << "each sent once";
    vo::test::runTask(s.auth().logout());

    // A reset made, then dropped: signed in with the new password.
    sent.clear();
    ASSERT_TRUE(vo::test::runTask(s.auth().sendPasswordResetLink("reset@demo.vorantis.test")));
    // Added after the reset link has been sent, so its single use is left for the password write.
    fault("POST /cognito/ commit_then_drop count=1");
    EXPECT_EQ(vo::test::runTask(s.auth().resetPassword(
                  "reset@demo.vorantis.test", s.mailedCode("reset@demo.vorantis.test"), "Renewed-pass-1")),
              PasswordResetResult::ok);
    ASSERT_TRUE(s.is<Authenticated>());
    EXPECT_EQ(sent, QStringList{QStringLiteral("ConfirmForgotPassword")});
    vo::test::runTask(s.auth().logout());

    // Made, and the sign-in after it answered with a server error: it may have been set.
    sent.clear();
    ASSERT_TRUE(vo::test::runTask(s.auth().sendPasswordResetLink("reset@demo.vorantis.test")));
    fault("POST /cognito/ commit_then_drop count=1");
    // Both rules match the same path and are used in turn: the first takes the
    // ConfirmForgotPassword call, this one the sign-in that follows it. The server error says
    // nothing about the password, hence unconfirmed and not failed.
    fault("POST /cognito/ status=500 count=1");
    EXPECT_EQ(vo::test::runTask(s.auth().resetPassword(
                  "reset@demo.vorantis.test", s.mailedCode("reset@demo.vorantis.test"), "Renewed-pass-2")),
              PasswordResetResult::unconfirmed);
    EXPECT_TRUE(s.is<Unauthenticated>());
    EXPECT_EQ(sent, QStringList{QStringLiteral("ConfirmForgotPassword")});
    // With both faults used up, an ordinary sign-in settles the question.
    vo::test::runTask(s.auth().loginWithPassword("reset@demo.vorantis.test", "Renewed-pass-2"));
    EXPECT_TRUE(s.is<Authenticated>()) << "it had been set";
    vo::test::runTask(s.auth().logout());

    // The first sign-in's new password, answered and dropped: signed in with it.
    sent.clear();
    vo::test::runTask(s.auth().loginWithPassword("new@demo.vorantis.test", "Temporary-1"));
    ASSERT_TRUE(s.is<NewPasswordRequired>());
    EXPECT_FALSE(std::get<NewPasswordRequired>(*s.value().valueOrNull()).mergedLogins)
        << "a first sign-in merged nothing";
    // Added after the temporary password was accepted; earlier, the sign-in request would have
    // used it up.
    fault("POST /cognito/ commit_then_drop count=1");
    vo::test::runTask(s.auth().completeNewPassword("Chosen-Password-9"));
    ASSERT_TRUE(s.is<Authenticated>()) << s.errorText().toStdString();
    // The challenge is no longer pending although its own answer never arrived; the sign-in that
    // followed settled it.
    EXPECT_FALSE(s.auth().hasPendingNewPasswordChallenge());
    EXPECT_EQ(sent, QStringList{QStringLiteral("new password")});
    vo::test::runTask(s.auth().logout());

    // Someone whose two logins were merged is told so by the pool's challenge.
    vo::test::runTask(s.auth().loginWithPassword("merged@demo.vorantis.test", "Temporary-2"));
    ASSERT_TRUE(s.is<NewPasswordRequired>());
    EXPECT_TRUE(std::get<NewPasswordRequired>(*s.value().valueOrNull()).mergedLogins);
}

TEST(EffectiveClaims, ViewAsClaimsWinOverTheSignedInUsersOwn)
{
    StandIn s;
    s.start();
    EXPECT_FALSE(s.container->read(voClaimsProvider));
    vo::test::runTask(s.auth().loginWithPassword("super@vorantis.test", "Super-demo-1"));
    // Keeps the provider alive between reads, so the changes below have to reach it through its
    // dependencies and not through a fresh build.
    auto sub = s.container->listen(voClaimsProvider, [](const auto &) {});
    EXPECT_TRUE(s.container->read(voClaimsProvider)->superAdmin);

    VoClaims viewedClaims;
    // One ordinary role and no super admin right, so these claims cannot be mistaken for the
    // signed-in user's own.
    viewedClaims.roles = {{QStringLiteral("north-works"), VoRole::operatorRole}};
    s.viewed = viewedClaims;
    s.container->invalidate(viewAsClaimsProvider);
    EXPECT_EQ(*s.container->read(voClaimsProvider), viewedClaims);
    // The user's own claims stay available unchanged while others are being viewed.
    EXPECT_TRUE(s.container->read(realClaimsProvider)->superAdmin);

    s.viewed.reset();
    s.container->invalidate(viewAsClaimsProvider);
    // Once nothing is viewed, the effective claims fall back to the user's own without a new
    // sign-in.
    EXPECT_TRUE(s.container->read(voClaimsProvider)->superAdmin);
    vo::test::runTask(s.auth().logout());
    EXPECT_FALSE(s.container->read(voClaimsProvider));
}

} // namespace
