// The session against the stand-in's user pool and against a scripted service.

#include "app/features/auth/demo_session.h"
#include "app/core/error/refresh_failure.h"
#include "app/core/error/report_error.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/bff_client.h"
#include "app/features/auth/cognito_auth_service.h"
#include "lib/jwt/jwt.h"
#include "tests/support/silent_keyring.h"
#include "tests/support/auth_test_support.h"
#include "tests/sim/sim_harness.h"
#include "lib/async/shared_task.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"
#include "tests/support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vo;
using vo::test::makeJwt;
using vo::test::tokensFor;

namespace {

// Drives the session code through a reactive container and checks the states it reaches, the
// tokens it leaves stored, and the error reports it makes. Tests that need pool behaviour sign in
// against a simulated backend or a small scripted HTTP route. The others use a scripted service
// whose refreshes stay pending until the test completes or fails them. A test usually saves tokens
// first, starts the session, triggers an action, then compares the container's state with the
// store. Fake clocks begin at this instant, so token lifetimes are written as offsets from it.
const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

// One session with its own container, store and clock, the auth service being supplied by the
// test. Members are destroyed in reverse order, so the subscription goes before the container, and
// the container before the clock it holds by raw pointer. The cleanup override captures this, so a
// Session must stay at the address where it was built.
struct Session {
    // keyring: what an earlier run left, none for an empty one.
    explicit Session(std::shared_ptr<AuthService> service,
                     std::shared_ptr<InMemorySecureStorage> keyring = {})
        : Session([service](vo::test::FakeClock &) { return service; }, std::move(keyring))
    {}
    // The factory form lets a service be built on this session's own clock, which does not exist
    // before the Session does. It is called in the constructor body, when every member is already
    // constructed.
    explicit Session(const std::function<std::shared_ptr<AuthService>(vo::test::FakeClock &)> &makeService,
                     std::shared_ptr<InMemorySecureStorage> keyring = {})
        : storage(keyring ? std::move(keyring) : std::make_shared<InMemorySecureStorage>()),
          store(std::make_shared<SecureTokenStore>(storage))
    {
        // The service, token store, clock and cleanup hook are replaced here; the session's
        // remaining bindings are appended below, and the container takes the whole list at once.
        std::vector<reactive::Override> o{
            authServiceProvider.overrideWithValue(makeService(clock)),
            tokenStoreProvider.overrideWithValue(std::shared_ptr<TokenStore>(store)),
            authClockProvider.overrideWithValue(static_cast<async::Clock *>(&clock)),
            signOutCleanupProvider.overrideWithValue(std::function<void()>([this] { ++cleanups; })),
        };
        for (auto &b : sessionBindings())
            o.push_back(std::move(b));
        container = std::make_unique<reactive::Container>(std::move(o));
    }
    // Starts the session and runs the event loop until the first state is known. Tokens meant to
    // be restored must be in the store before this call. A test that has to answer a refresh
    // during startup cannot use it, because it would wait here for that answer.
    void start()
    {
        // The subscription is kept in a member so that the provider stays listened to after this
        // method returns.
        sub = container->listen(authProvider, [](const auto &) {});
        vo::test::processUntil([&] { return !container->read(authProvider).isLoading(); });
    }
    reactive::AsyncValue<AuthState> value() { return container->read(authProvider); }
    // Returns a pointer into the member copy, since value() returns a temporary. The next call
    // overwrites that copy, so a state needed across calls has to be copied out. The result is
    // null when the session is in error, so callers that dereference it directly rely on there
    // being none.
    const AuthState *data()
    {
        current = value();
        return current.hasError() ? nullptr : current.valueOrNull();
    }
    AuthNotifier &auth() { return container->notifier(authProvider); }

    vo::test::FakeClock clock{kNow};
    std::shared_ptr<InMemorySecureStorage> storage;
    std::shared_ptr<SecureTokenStore> store;
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription sub;
    reactive::AsyncValue<AuthState> current;
    // Counts runs of the sign-out cleanup hook, so a test can tell that it ran and how often.
    int cleanups = 0;
};

// Recovers the typed reason by rethrowing the stored exception. The value must hold an error,
// which callers check first. An exception of another type is not caught and leaves the helper,
// failing the test.
AuthFailureReason reasonOf(const reactive::AsyncValue<AuthState> &v)
{
    try {
        std::rethrow_exception(v.error());
    } catch (const AuthException &e) {
        return e.reason;
    }
}

// Works like reasonOf but catches the wider AppException, as only the message is needed. The same
// precondition holds: the value must carry an error.
QString messageOf(const reactive::AsyncValue<AuthState> &v)
{
    try {
        std::rethrow_exception(v.error());
    } catch (const AppException &e) {
        return e.message();
    }
}

// ---- against the stand-in ----------------------------------------------------

struct PoolSession {
    // Declared first so that it is destroyed last and the simulated backend outlives the session
    // talking to it.
    vo::test::SimHarness sim;
    std::shared_ptr<CognitoAuthService> service;
    std::unique_ptr<Session> session;
    PoolSession()
    {
        // The backend's time is set to the instant at which the session's clock starts. Both sides
        // must agree, because expiry times come from one and are judged by the other. A test that
        // moves time has to move both.
        sim.now = kNow;
        auto settings = UserPoolSettings::forBackend(sim.url(QString()));
        // The Session constructor calls this factory before it returns, so capturing the local
        // settings by reference is sound. The typed service pointer is kept on the side, while the
        // session gets it as a plain AuthService.
        session = std::make_unique<Session>([&](vo::test::FakeClock &clock) {
            service = std::make_shared<CognitoAuthService>(settings, http::Client::create(), clock, clock);
            return std::shared_ptr<AuthService>(service);
        });
    }
};

TEST(PasswordSignIn, SrpRoundTripStoresTokensAndClaims)
{
    PoolSession p;
    p.session->start();
    ASSERT_TRUE(std::holds_alternative<Unauthenticated>(*p.session->data()));

    // The address has surrounding spaces and capitals on purpose: the session must come out with
    // the trimmed, lower-case form.
    vo::test::runTask(
        p.session->auth().loginWithPassword("  Operator@Demo.Vorantis.Test ", "Operator-demo-1"));
    const auto *state = p.session->data();
    ASSERT_TRUE(state && std::holds_alternative<Authenticated>(*state));
    const auto &a = std::get<Authenticated>(*state);
    EXPECT_EQ(a.email, "operator@demo.vorantis.test");
    EXPECT_FALSE(a.claims.entitledSites().isEmpty());
    EXPECT_EQ(p.session->auth().signInMethod(), SignInMethod::password);

    // Read back from the store rather than from the state, to show that both hold the same ID
    // token and expiry.
    const auto stored = vo::test::runTask(p.session->store->read());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->idToken, a.idToken);
    EXPECT_FALSE(stored->refreshToken.isEmpty());
    EXPECT_EQ(stored->expiry, a.expiresAt);

    // The backend accepts the ID token the session hands out.
    const QString token = vo::test::runTask(p.session->auth().getIdToken());
    EXPECT_EQ(p.sim.get("/me", token.toLatin1()).status, 200);
}

TEST(PasswordSignIn, RefusalsCarryThePoolsMessageAndReason)
{
    PoolSession p;
    p.session->start();
    struct Case {
        const char *email, *password;
        AuthFailureReason reason;
    };
    // All three refusals run on one session, so this also shows that a failed sign-in leaves the
    // session able to take another attempt and that each error replaces the one before.
    for (const Case &c :
         {Case{"operator@demo.vorantis.test", "wrong-Password-1", AuthFailureReason::unauthorized},
          Case{"nobody@demo.vorantis.test", "Whatever-1", AuthFailureReason::unauthorized},
          Case{"reset@demo.vorantis.test", "Forgotten-1", AuthFailureReason::passwordResetRequired}}) {
        SCOPED_TRACE(c.email);
        vo::test::runTask(p.session->auth().loginWithPassword(c.email, c.password));
        const auto v = p.session->value();
        ASSERT_TRUE(v.hasError());
        EXPECT_EQ(reasonOf(v), c.reason);
        EXPECT_FALSE(messageOf(v).isEmpty());
        EXPECT_FALSE(messageOf(v).contains(c.password)); // no secret in the error text
        // A refused sign-in must leave nothing in the store that a later start could restore.
        EXPECT_FALSE(vo::test::runTask(p.session->store->read()));
    }
}

TEST(PasswordSignIn, NewPasswordChallengeKeepsTheChallengeUntilAnAcceptedPassword)
{
    PoolSession p;
    p.session->start();
    vo::test::runTask(p.session->auth().loginWithPassword("new@demo.vorantis.test", "Temporary-1"));
    ASSERT_TRUE(std::holds_alternative<NewPasswordRequired>(*p.session->data()));

    // A password the pool rejects turns the state into an error, which hides the
    // NewPasswordRequired state. The pending challenge is therefore checked separately: it has to
    // survive so that the next attempt can answer it.
    vo::test::runTask(p.session->auth().completeNewPassword("weak"));
    ASSERT_TRUE(p.session->value().hasError());
    EXPECT_EQ(reasonOf(p.session->value()), AuthFailureReason::unauthorized);
    EXPECT_TRUE(p.session->auth().hasPendingNewPasswordChallenge());

    vo::test::runTask(p.session->auth().completeNewPassword("Chosen-Password-9"));
    ASSERT_TRUE(p.session->data() && std::holds_alternative<Authenticated>(*p.session->data()));
    // Once a password is accepted the challenge is used up and must not be offered again.
    EXPECT_FALSE(p.session->auth().hasPendingNewPasswordChallenge());

    // The new password now signs in directly.
    vo::test::runTask(p.session->auth().loginWithPassword("new@demo.vorantis.test", "Chosen-Password-9"));
    EXPECT_TRUE(std::holds_alternative<Authenticated>(*p.session->data()));
}

TEST(PasswordSignIn, RefreshAgainstThePoolKeepsTheSentRefreshToken)
{
    PoolSession p;
    p.session->start();
    vo::test::runTask(p.session->auth().loginWithPassword("operator@demo.vorantis.test", "Operator-demo-1"));
    // This has to be a copy: a reference would point into the fixture's current value, which the
    // later data() call overwrites.
    const auto before = std::get<Authenticated>(*p.session->data());
    // The pool and the session move forward together by half an hour. The pool issues the new
    // tokens by its own time, so the new expiry lands after the old one.
    p.sim.now = kNow.addSecs(1800);
    p.session->clock.set(kNow.addSecs(1800));
    const QString fresh = vo::test::runTask(p.session->auth().forceRefresh());
    const auto after = std::get<Authenticated>(*p.session->data());
    EXPECT_EQ(after.idToken, fresh);
    EXPECT_EQ(after.refreshToken, before.refreshToken); // the pool returns none on refresh
    EXPECT_GT(after.expiresAt, before.expiresAt);
}

TEST(PasswordSignIn, UnreachablePoolGivesTheUnreachableReason)
{
    // Port 1 on the loopback address normally has no listener, so the connection is refused at
    // once and no simulated backend is needed.
    Session s(std::make_shared<CognitoAuthService>(UserPoolSettings::forBackend(QUrl("http://127.0.0.1:1")),
                                                   http::Client::create()));
    s.start();
    vo::test::runTask(s.auth().loginWithPassword("operator@demo.vorantis.test", "Operator-demo-1"));
    ASSERT_TRUE(s.value().hasError());
    EXPECT_EQ(reasonOf(s.value()), AuthFailureReason::unreachable);
    // Only the start of the text is fixed; what follows the bracket depends on the transport
    // error.
    EXPECT_TRUE(messageOf(s.value()).startsWith("Could not reach the sign-in service ("));
}

// ---- restore, refresh and sign-out -------------------------------------------

TEST(Restore, StoredTokensDecideTheFirstState)
{
    // The three sessions share this service but each has its own empty keyring, so nothing stored
    // in one block reaches the next.
    auto service = std::make_shared<vo::test::ScriptedAuthService>();
    {
        Session s(service);
        s.start();
        // As these tests use it, the first field of Unauthenticated is true after the user's own
        // logout(), the second after a session was ended for them, and the third carries that
        // account's e-mail. A start with nothing stored has none of these.
        EXPECT_EQ(*s.data(), AuthState(Unauthenticated{false}));
    }
    {
        Session s(service);
        // Saved before start(), because the first state is decided from what the store holds then.
        // An hour of validity is well clear of the last minute, in which a token would be
        // refreshed first.
        vo::test::runTask(s.store->save(tokensFor("alice", kNow.addSecs(3600))));
        s.start();
        const auto &a = std::get<Authenticated>(*s.data());
        EXPECT_EQ(a.subject, "alice");
        EXPECT_EQ(s.auth().signInMethod(), SignInMethod::restored);
        EXPECT_EQ(service->refreshCalls, 0); // no network call for valid tokens
    }
    {
        // An unreadable ID token that is still valid is no session; it is not kept.
        Session s(service);
        vo::test::runTask(s.store->save({"not-a-jwt", "", "r", kNow.addSecs(3600)}));
        s.start();
        EXPECT_EQ(*s.data(), AuthState(Unauthenticated{false}));
        // The unusable set must leave the keyring too, or every later start would run into it
        // again.
        EXPECT_FALSE(s.storage->contains(SecureTokenStore::kSession));
    }
}

// Only the pool's refusal of the refresh token ends a session; being offline,
// throttled, a TLS failure or anything unexpected keeps it.
struct RefreshFailureCase {
    // Shown through SCOPED_TRACE, so a failing check names its row.
    const char *name;
    // An exception_ptr lets one table hold unrelated exception types, which the scripted service
    // then hands to whoever awaits the refresh.
    std::exception_ptr failure;
    // True only for the pool's refusal of the refresh token: the state becomes signed out and the
    // store is emptied.
    bool endsSession;
    bool reported; // kept, and worth a report at start
};

// The table used for both the startup refresh and a forced one. The first three rows share the
// reason refreshFailed and differ in the error code, so it is the code and not the reason that
// must decide. Of the nine rows, one ends the session, five keep it and are reported, and three
// are plain connection trouble, kept without a report.
std::vector<RefreshFailureCase> refreshFailureCases()
{
    using Kind = http::TransportError::Kind;
    // Only there because a TransportError carries the request it belongs to; nothing is sent.
    const http::Request request = http::Request::post(QUrl("https://pool.example/"), {});
    return {
        {"refused",
         std::make_exception_ptr(AuthException("Invalid Refresh Token", AuthFailureReason::refreshFailed,
                                               QString(kRefreshTokenRefusedCode))),
         true, false},
        {"throttled",
         std::make_exception_ptr(AuthException("Rate exceeded", AuthFailureReason::refreshFailed,
                                               QStringLiteral("TooManyRequestsException"))),
         false, true},
        {"no session in the answer",
         std::make_exception_ptr(AuthException("Token refresh failed", AuthFailureReason::refreshFailed)),
         false, true},
        {"tls",
         std::make_exception_ptr(http::TransportError(Kind::BadCertificate, request, "certificate expired")),
         false, true},
        {"unknown transport", std::make_exception_ptr(http::TransportError(Kind::Unknown, request)), false,
         true},
        {"unexpected", std::make_exception_ptr(std::runtime_error("boom")), false, true},
        {"unreachable", std::make_exception_ptr(NetworkException("connection refused")), false, false},
        {"pool down",
         std::make_exception_ptr(
             AuthException("Could not reach the sign-in service (x)", AuthFailureReason::unreachable)),
         false, false},
        {"dropped", std::make_exception_ptr(http::TransportError(Kind::Connection, request)), false, false},
    };
}

// Records the context of each report so that tests can count them. It is installed through a
// global setter, so a test has to put the previous reporter back.
class CountingReporter final : public ErrorReporter {
public:
    void report(const std::exception_ptr &, const QString &context, const QString &) override
    {
        contexts << context;
    }
    QStringList contexts;
};

TEST(Restore, OnlyARefusedRefreshTokenClearsTheStoredSession)
{
    for (const auto &c : refreshFailureCases()) {
        SCOPED_TRACE(c.name);
        const auto previous = errorReporter();
        auto reporter = std::make_shared<CountingReporter>();
        setErrorReporter(reporter);
        auto service = std::make_shared<vo::test::ScriptedAuthService>();
        Session s(service);
        // Thirty seconds left is within the last minute, so startup asks for a refresh instead of
        // using the stored token as it is. That is what makes the failure below reach the restore
        // path.
        vo::test::runTask(s.store->save(tokensFor("alice", kNow.addSecs(30))));
        // Listens by hand instead of calling start(), which would wait for a settled state while
        // the refresh is still waiting for this test to fail it.
        s.sub = s.container->listen(authProvider, [](const auto &) {});
        vo::test::processUntil([&] { return !service->pendingRefreshes.empty(); });
        service->pendingRefreshes.front().fail(c.failure);
        vo::test::processUntil([&] { return !s.container->read(authProvider).isLoading(); });
        // Restored before the first ASSERT, since a failing ASSERT returns from the test at once
        // and would leave this reporter installed for the tests after it.
        setErrorReporter(previous);
        // Even a failed refresh must settle as a state, signed in or signed out, and not as an
        // error.
        ASSERT_FALSE(s.value().hasError());
        if (c.endsSession) {
            EXPECT_EQ(*s.data(), AuthState(Unauthenticated{false, true, "alice@example.test"}));
            EXPECT_FALSE(vo::test::runTask(s.store->read()));
        } else {
            // The session is kept on its old token although the refresh failed; the stored set
            // stays as well, so the next start can try again.
            const auto *kept = std::get_if<Authenticated>(s.data());
            EXPECT_TRUE(kept && kept->subject == "alice");
            EXPECT_TRUE(vo::test::runTask(s.store->read()));
        }
        EXPECT_EQ(reporter->contexts.size(), c.reported ? 1 : 0);
    }
}

TEST(Refresh, ConcurrentCallersShareOneRefresh)
{
    auto service = std::make_shared<vo::test::ScriptedAuthService>();
    Session s(service);
    vo::test::runTask(s.store->save(tokensFor("alice", kNow.addSecs(3600))));
    s.start();
    // 3600 minus 3590 leaves ten seconds, so a plain getIdToken() now needs a refresh too.
    s.clock.set(kNow.addSecs(3590)); // within the last minute

    auto controller = s.container->read(authTokenControllerProvider);
    std::vector<QString> got;
    // Everything the coroutine uses comes in as a parameter, which is copied into its frame and
    // lives as long as it does. Captures would live in the lambda object instead.
    auto collect = [](std::shared_ptr<AuthTokenController> c, std::vector<QString> *out,
                      bool force) -> QCoro::Task<> {
        QString token;
        if (force)
            token = co_await c->forceRefresh();
        else
            token = co_await c->getIdToken();
        out->push_back(token);
    };
    // Two callers ask for a token and one forces a refresh. QCoro tasks begin running when called,
    // so all three are under way before the service answers, and both ways in must join the same
    // refresh.
    auto a = collect(controller, &got, false);
    auto b = collect(controller, &got, false);
    auto c = collect(controller, &got, true);
    vo::test::processUntil([&] { return !service->pendingRefreshes.empty(); });
    EXPECT_EQ(service->refreshCalls, 1);

    // The empty third argument makes the answer carry no refresh token, while the set saved above
    // has the default "r-1". The store must still hold "r-1" afterwards.
    AuthTokens fresh = tokensFor("alice", kNow.addSecs(7200), QString());
    service->pendingRefreshes.front().complete(fresh);
    vo::test::processUntil([&] { return got.size() == 3; });
    for (const QString &t : got)
        EXPECT_EQ(t, fresh.idToken);
    // Checked again after all three callers have their token, in case one of them began a second
    // refresh once the first had settled.
    EXPECT_EQ(service->refreshCalls, 1);
    // An empty refresh token in the answer keeps the one that was sent.
    EXPECT_EQ(vo::test::runTask(s.store->read())->refreshToken, "r-1");
    EXPECT_EQ(std::get<Authenticated>(*s.data()).idToken, fresh.idToken);

    // Settled: the next refresh is a new one.
    auto d = collect(controller, &got, true);
    // Answered refreshes stay in the list, so the new one is the second entry and is reached with
    // back().
    vo::test::processUntil([&] { return service->pendingRefreshes.size() == 2; });
    EXPECT_EQ(service->refreshCalls, 2);
    service->pendingRefreshes.back().complete(fresh);
    vo::test::processUntil([&] { return got.size() == 4; });
}

// The same failures as at startup, but met by a running session that still has an hour left, so
// the refresh happens only because it is forced.
TEST(Refresh, OnlyARefusedRefreshTokenSignsOut)
{
    for (const auto &c : refreshFailureCases()) {
        SCOPED_TRACE(c.name);
        auto service = std::make_shared<vo::test::ScriptedAuthService>();
        Session s(service);
        vo::test::runTask(s.store->save(tokensFor("alice", kNow.addSecs(3600))));
        s.start();
        bool failed = false;
        // Turns the failure into a flag: the caller of forceRefresh() sees an exception for every
        // row, whether the session is kept or ended. Waiting for the flag makes sure the failure
        // was fully handled before the state is checked.
        auto run = [](AuthNotifier *n, bool *failed) -> QCoro::Task<> {
            try {
                co_await n->forceRefresh();
            } catch (...) {
                *failed = true;
            }
        };
        auto t = run(&s.auth(), &failed);
        vo::test::processUntil([&] { return !service->pendingRefreshes.empty(); });
        service->pendingRefreshes.front().fail(c.failure);
        vo::test::processUntil([&] { return failed; });
        if (c.endsSession) {
            EXPECT_EQ(*s.data(), AuthState(Unauthenticated{false, true, "alice@example.test"}));
            EXPECT_FALSE(vo::test::runTask(s.store->read()));
            // The bearer interceptor drops the session too: it stays ended.
            vo::test::runTask(s.auth().forceLogout());
            EXPECT_EQ(*s.data(), AuthState(Unauthenticated{false, true, "alice@example.test"}));
        } else {
            // The exception reached the caller, yet the session and its stored tokens are
            // untouched.
            EXPECT_TRUE(std::holds_alternative<Authenticated>(*s.data()));
            EXPECT_TRUE(vo::test::runTask(s.store->read()));
            // A forced sign-out of the session held ends it.
            vo::test::runTask(s.auth().forceLogout());
            EXPECT_EQ(*s.data(), AuthState(Unauthenticated{false, true, "alice@example.test"}));
        }
    }
}

// The shared demo account signs in by its own button: an ended demo session
// leaves no e-mail for the sign-in screen to offer.
TEST(Refresh, AnEndedDemoSessionNamesNoAccount)
{
    auto service = std::make_shared<vo::test::ScriptedAuthService>();
    Session s(service);
    vo::test::runTask(s.store->save(tokensFor("demo", kNow.addSecs(3600))));
    s.start();
    // Marks the running session as the demo one before it is ended. The ended state expected below
    // then has no e-mail, unlike the one for alice in the test above.
    s.container->notifier(demoSessionProvider).set(true);
    vo::test::runTask(s.auth().forceLogout());
    EXPECT_EQ(*s.data(), AuthState(Unauthenticated{false, true}));
}

// The pool's own answers, as the sign-in service turns them into failures.
TEST(Refresh, ThePoolsThrottlingKeepsTheSessionItsRefusalEndsIt)
{
    vo::test::TestServer pool;
    // The route captures this by reference, so each round changes the reply without registering
    // the route again.
    QByteArray answer;
    pool.route("POST", QStringLiteral("/cognito/"), [&](const sim::Call &) {
        // Both answers have status 400, so the service can tell throttling from refusal only by
        // the "__type" in the body.
        sim::Reply r = sim::Reply::json(400, answer);
        r.contentType = "application/x-amz-json-1.1";
        return r;
    });
    for (const auto &[type, endsSession] :
         {std::pair<QByteArray, bool>{"TooManyRequestsException", false}, {"NotAuthorizedException", true}}) {
        SCOPED_TRACE(type.toStdString());
        answer = R"({"__type":")" + type + R"(","message":"no"})";
        Session s(std::make_shared<CognitoAuthService>(UserPoolSettings::forBackend(pool.url()),
                                                       http::Client::create()));
        vo::test::runTask(s.store->save(tokensFor("alice", kNow.addSecs(3600))));
        s.start();
        // The call throws in both rounds; what differs is the state left behind, checked on the
        // next line.
        EXPECT_THROW(vo::test::runTask(s.auth().forceRefresh()), AuthException);
        EXPECT_EQ(std::holds_alternative<Authenticated>(*s.data()), !endsSession);
    }
}

// The session ends when the access token says: its "exp", in whole seconds.
// One that no date can hold is as malformed as none.
TEST(Refresh, TheExpiryIsTheAccessTokensExpInWholeSeconds)
{
    vo::test::TestServer pool;
    // Captured by reference in the route below and set for each case just before the refresh.
    QJsonValue exp;
    pool.route("POST", QStringLiteral("/cognito/"), [&](const sim::Call &) {
        QJsonObject claims{{"sub", "alice"}};
        if (!exp.isUndefined())
            claims["exp"] = exp;
        const QByteArray token = makeJwt(claims).toLatin1();
        // One token serves as both ID and access token. The answer has no refresh token, which is
        // why the result is expected to carry the "r-1" that was sent.
        sim::Reply r = sim::Reply::json(200, R"({"AuthenticationResult":{"IdToken":")" + token +
                                                 R"(","AccessToken":")" + token + R"("}})");
        r.contentType = "application/x-amz-json-1.1";
        return r;
    });
    CognitoAuthService service(UserPoolSettings::forBackend(pool.url()), http::Client::create());
    // 1797415200 is the tests' start instant in epoch seconds. With .9 added it must give the same
    // second, so the fraction is cut and not rounded up. Zero and negative values are refused.
    // 1e17 fits a 64-bit count of seconds but not one of milliseconds, which QDateTime works in.
    // The digits as a string and a JSON null are refused for their type.
    const struct {
        QJsonValue exp;
        std::optional<QDateTime> expiry;
    } cases[] = {
        {1797415200, QDateTime::fromSecsSinceEpoch(1797415200, Qt::UTC)},
        {1797415200.9, QDateTime::fromSecsSinceEpoch(1797415200, Qt::UTC)},
        {0, std::nullopt},
        {-5, std::nullopt},
        {1e17, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {9.3e18, std::nullopt}, // past a 64-bit count of seconds
        {"1797415200", std::nullopt},
        {QJsonValue(), std::nullopt},
    };
    for (const auto &c : cases) {
        exp = c.exp;
        // The value is wrapped in an array because a QJsonDocument holds only an object or an
        // array at its top level.
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.exp}).toJson(QJsonDocument::Compact).toStdString());
        if (c.expiry) {
            const AuthTokens tokens = vo::test::runTask(service.refresh("r-1"));
            EXPECT_EQ(tokens.expiry, *c.expiry);
            EXPECT_EQ(tokens.refreshToken, "r-1");
        } else {
            // Written out instead of EXPECT_THROW so that the reason can be checked. ADD_FAILURE
            // records the miss without leaving the loop, so the remaining cases still run.
            try {
                vo::test::runTask(service.refresh("r-1"));
                ADD_FAILURE() << "a session without a readable expiry";
            } catch (const AuthException &e) {
                EXPECT_EQ(e.reason, AuthFailureReason::refreshFailed);
            }
        }
    }
}

TEST(SignOut, ClearsTokensRunsCleanupAndDropsAnInFlightRefresh)
{
    auto service = std::make_shared<vo::test::ScriptedAuthService>();
    Session s(service);
    vo::test::runTask(s.store->save(tokensFor("alice", kNow.addSecs(3600))));
    s.start();

    bool refreshFailed = false;
    auto run = [](AuthNotifier *n, bool *failed) -> QCoro::Task<> {
        try {
            co_await n->forceRefresh();
        } catch (const AuthException &) {
            *failed = true;
        }
    };
    auto t = run(&s.auth(), &refreshFailed);
    // Waits until the refresh has reached the service, so that the sign-out below really overtakes
    // a running one.
    vo::test::processUntil([&] { return !service->pendingRefreshes.empty(); });

    vo::test::runTask(s.auth().logout());
    // The user's own sign-out sets the first flag and names no ended account.
    EXPECT_EQ(*s.data(), AuthState(Unauthenticated{true}));
    EXPECT_EQ(s.cleanups, 1);
    EXPECT_FALSE(s.storage->contains(SecureTokenStore::kIdToken));

    // The refresh that was running answers after the sign-out: nothing is stored.
    service->pendingRefreshes.front().complete(tokensFor("alice", kNow.addSecs(7200)));
    // The service succeeded, but the caller must still get an AuthException, because the session
    // the tokens were meant for is gone.
    vo::test::processUntil([&] { return refreshFailed; });
    EXPECT_FALSE(s.storage->contains(SecureTokenStore::kIdToken));
    EXPECT_EQ(*s.data(), AuthState(Unauthenticated{true}));

    // With no session there is no token to hand out, so asking for one throws instead of returning
    // an empty string.
    EXPECT_THROW(vo::test::runTask(s.auth().getIdToken()), AuthException);
    vo::test::runTask(s.auth().forceLogout());
    // A late refusal after the user's own sign-out: no session of theirs was ended.
    EXPECT_EQ(*s.data(), AuthState(Unauthenticated{false}));
    // The forced sign-out runs the cleanup again, even though the user had already signed out.
    EXPECT_EQ(s.cleanups, 2);
}

// ---- values ------------------------------------------------------------------

// Lets a number of keyring writes through, then fails every call, as a crash
// between two writes would leave the keyring.
class CrashingStorage final : public SecureStorage {
public:
    // Works on a shared keyring, so whatever was written before the cut can be read back
    // afterwards through a working store.
    CrashingStorage(std::shared_ptr<InMemorySecureStorage> keyring, int writes)
        : m_keyring(std::move(keyring)), m_writesLeft(writes)
    {}
    // Reads pass straight through and do not use up the budget.
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_keyring->read(key); }
    QCoro::Task<> write(QString key, QString value) override
    {
        // With a budget of 2 the first two calls pass, taking the counter to 1 and 0. The third
        // throws, and so does each later one as the counter goes negative. This is no coroutine
        // itself, so the exception leaves at the call and not at the co_await.
        if (m_writesLeft-- <= 0)
            throw SecureStorageError("crashed");
        return m_keyring->write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        // Removals draw on the same budget as writes, so the cut can also fall between a write and
        // the clean-up after it.
        if (m_writesLeft-- <= 0)
            throw SecureStorageError("crashed");
        return m_keyring->remove(key);
    }

private:
    std::shared_ptr<InMemorySecureStorage> m_keyring;
    int m_writesLeft;
};

TEST(TokenStore, ASaveCutShortLeavesTheOldSetOrTheNewOneNeverAMix)
{
    const AuthTokens before = tokensFor("alice", kNow, "r-alice");
    // Differs from the old set in every field, so a mix of the two would equal neither.
    const AuthTokens after{tokensFor("bob", kNow.addSecs(3600)).idToken, "access-bob", "r-bob",
                           kNow.addSecs(3600)};
    // A budget of 0 fails on the first change to the keyring, and each round lets one more
    // through. Rounds with enough budget finish the save, which is why the catch below may see
    // nothing.
    for (int writes = 0; writes <= 5; ++writes) {
        SCOPED_TRACE(writes);
        // Each round gets a new keyring with the old set fully saved, so no round builds on what
        // the one before left.
        auto keyring = std::make_shared<InMemorySecureStorage>();
        vo::test::runTask(SecureTokenStore(keyring).save(before));
        SecureTokenStore crashing(std::make_shared<CrashingStorage>(keyring, writes));
        try {
            vo::test::runTask(crashing.save(after));
        } catch (const SecureStorageError &) {
        }
        // Read through a new store without the crashing layer, as the next run of the program
        // would.
        const auto read = vo::test::runTask(SecureTokenStore(keyring).read());
        ASSERT_TRUE(read);
        EXPECT_TRUE(*read == before || *read == after) << read->refreshToken.toStdString();
    }
}

TEST(TokenStore, TheEarlierItemByItemLayoutIsReadOnceWhenComplete)
{
    const AuthTokens t = tokensFor("a", kNow);
    auto storage = std::make_shared<InMemorySecureStorage>();
    // Writes the four separate items by hand. The expiry keeps its milliseconds so that the set
    // read back can equal the original exactly.
    auto writeLegacy = [&] {
        vo::test::runTask(storage->write(SecureTokenStore::kIdToken, t.idToken));
        vo::test::runTask(storage->write(SecureTokenStore::kAccessToken, t.accessToken));
        vo::test::runTask(storage->write(SecureTokenStore::kRefreshToken, t.refreshToken));
        vo::test::runTask(storage->write(SecureTokenStore::kExpiry, t.expiry.toString(Qt::ISODateWithMs)));
    };
    SecureTokenStore store(storage);

    // A user signed in before keeps the session, now stored as one item.
    writeLegacy();
    EXPECT_EQ(*vo::test::runTask(store.read()), t);
    EXPECT_TRUE(storage->contains(SecureTokenStore::kSession));
    EXPECT_FALSE(storage->contains(SecureTokenStore::kIdToken));
    EXPECT_FALSE(storage->contains(SecureTokenStore::kRefreshToken));
    // The separate items are gone by now, so this second read proves that the single item alone
    // holds the full set.
    EXPECT_EQ(*vo::test::runTask(store.read()), t);

    // An incomplete or unreadable earlier set is no session.
    vo::test::runTask(store.clear());
    EXPECT_FALSE(storage->contains(SecureTokenStore::kSession));
    writeLegacy();
    vo::test::runTask(storage->remove(SecureTokenStore::kAccessToken));
    // A missing access token does not spoil the set: it is read with an empty one. The ID token,
    // refresh token and expiry are still there.
    EXPECT_EQ(vo::test::runTask(store.read())->accessToken, QString());
    vo::test::runTask(store.clear());
    writeLegacy();
    vo::test::runTask(storage->write(SecureTokenStore::kExpiry, "yesterday"));
    EXPECT_FALSE(vo::test::runTask(store.read()));
    // Nor one whose expiry the one item could not hold: moved, it would be lost at the next start.
    vo::test::runTask(storage->write(SecureTokenStore::kExpiry, "9999-12-31T23:59:59.999-14:00"));
    EXPECT_FALSE(vo::test::runTask(store.read()));
    EXPECT_FALSE(storage->contains(SecureTokenStore::kSession));
    // A valid expiry is put back first, so that it cannot be the reason why the next read finds no
    // session.
    vo::test::runTask(storage->write(SecureTokenStore::kExpiry, t.expiry.toString(Qt::ISODateWithMs)));
    vo::test::runTask(storage->remove(SecureTokenStore::kRefreshToken));
    EXPECT_FALSE(vo::test::runTask(store.read()));
    vo::test::runTask(store.clear());
    EXPECT_FALSE(storage->contains(SecureTokenStore::kIdToken));
}

// Each stored text is read twice. The first read finds no usable session, removes the item and
// reports it; the second finds nothing and stays quiet, which makes one report per text. Of the
// two dates with offsets, the first falls in the year 10000 when taken to UTC and the other before
// the year 1, so neither can be written back as a four-digit year.
TEST(TokenStore, AnUnreadableStoredSetIsClearedAndReportedOnce)
{
    const auto previous = errorReporter();
    auto reporter = std::make_shared<CountingReporter>();
    setErrorReporter(reporter);
    auto storage = std::make_shared<InMemorySecureStorage>();
    SecureTokenStore store(storage);
    // The last two read, but their expiry, written back, would not.
    for (const char *stored : {"not json", R"({"idToken":"x","refreshToken":"r"})",
                               R"({"idToken":"x","refreshToken":"r","expiry":"soon"})", "[1,2]",
                               R"({"idToken":"x","refreshToken":"r","expiry":"9999-12-31T23:59:59-14:00"})",
                               R"({"idToken":"x","refreshToken":"r","expiry":"0001-01-01T00:00:00+14:00"})"}) {
        SCOPED_TRACE(stored);
        // Emptied for each text so that the count below covers this one alone.
        reporter->contexts.clear();
        vo::test::runTask(storage->write(SecureTokenStore::kSession, stored));
        EXPECT_FALSE(vo::test::runTask(store.read()));
        EXPECT_FALSE(storage->contains(SecureTokenStore::kSession));
        EXPECT_FALSE(vo::test::runTask(store.read()));
        EXPECT_EQ(reporter->contexts.size(), 1);
    }
    setErrorReporter(previous);
}

// Builds its container by hand because Session has a plain in-memory keyring, while this test
// needs the storage that falls back to memory when the keyring is silent. The wait runs on the
// fake clock, so the three seconds pass without real time.
TEST(Restore, AKeyringThatNeverAnswersEndsInASignedOutStartAfterThreeSeconds)
{
    vo::test::FakeClock clock{kNow};
    int fallbacks = 0;
    auto keyring = std::make_shared<vo::test::SilentKeyring>();
    auto storage = std::make_shared<KeyringOrMemoryStorage>(
        keyring, [&](const QString &) { ++fallbacks; }, nullptr, clock);
    std::vector<reactive::Override> overrides{
        authServiceProvider.overrideWithValue(
            std::shared_ptr<AuthService>(std::make_shared<vo::test::ScriptedAuthService>())),
        tokenStoreProvider.overrideWithValue(
            std::shared_ptr<TokenStore>(std::make_shared<SecureTokenStore>(storage))),
        authClockProvider.overrideWithValue(static_cast<async::Clock *>(&clock)),
    };
    for (auto &b : sessionBindings())
        overrides.push_back(std::move(b));
    reactive::Container container(std::move(overrides));
    auto sub = container.listen(authProvider, [](const auto &) {});
    // Lets the start get as far as waiting for the keyring before the clock moves; a wait begun
    // after the jump would count its three seconds from later.
    vo::test::drainEvents();
    // One millisecond short of the limit the start must still be loading. The single millisecond
    // added next makes it 3000, and the state settles.
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(container.read(authProvider).isLoading()) << "the splash waits for the keyring a while";
    clock.advance(std::chrono::milliseconds(1));
    vo::test::processUntil([&] { return !container.read(authProvider).isLoading(); });
    ASSERT_FALSE(container.read(authProvider).hasError());
    EXPECT_EQ(*container.read(authProvider).valueOrNull(), AuthState(Unauthenticated{false}));

    // The sign-in of this run is kept in memory, without waiting again.
    vo::test::runTask(container.read(tokenStoreProvider)->save(tokensFor("alice", kNow.addSecs(3600))));
    EXPECT_EQ(vo::test::runTask(container.read(tokenStoreProvider)->read())->refreshToken, "r-1");
    // One fallback for the start, the save and the read together: after giving up once, the
    // storage does not try the silent keyring again.
    EXPECT_EQ(fallbacks, 1);
    keyring->giveUp();
}

TEST(Restore, ACorruptStoredIdTokenIsClearedAndReportedOnce)
{
    const auto previous = errorReporter();
    auto reporter = std::make_shared<CountingReporter>();
    setErrorReporter(reporter);
    auto keyring = std::make_shared<InMemorySecureStorage>();
    // The stored set is well formed and has an hour left, and only the ID token inside cannot be
    // decoded. The fault therefore shows when the session is built from the tokens, not when the
    // store reads them.
    vo::test::runTask(SecureTokenStore(keyring).save({"not-a-jwt", "access", "r-1", kNow.addSecs(3600)}));
    // Both starts share one keyring. The first finds the bad token, clears the set and reports it;
    // the second must find the keyring empty and report no stored session.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Session s(std::make_shared<vo::test::ScriptedAuthService>(), keyring);
        s.start();
        ASSERT_FALSE(s.value().hasError());
        EXPECT_EQ(*s.data(), AuthState(Unauthenticated{false}));
        EXPECT_FALSE(vo::test::runTask(s.store->read()));
    }
    setErrorReporter(previous);
    // (This fixture has no passkey bridge: each start also reports the cold start's failure.)
    EXPECT_EQ(reporter->contexts.count(QStringLiteral("stored session")), 1);
}

TEST(Jwt, PayloadAndSessionClaims)
{
    // A token must have exactly three parts, so two and four are both refused.
    EXPECT_THROW(jwt::decodeJwtPayload("a.b"), jwt::FormatError);
    EXPECT_THROW(jwt::decodeJwtPayload("a.b.c.d"), jwt::FormatError);
    // The payload encodes to "WzFd", which is valid base64url and valid JSON, so the decoder gets
    // as far as checking that it is an object.
    const QString array = "x." +
                          QString::fromLatin1(QByteArray("[1]").toBase64(QByteArray::Base64UrlEncoding |
                                                                         QByteArray::OmitTrailingEquals)) +
                          ".y";
    try {
        jwt::decodeJwtPayload(array);
        FAIL();
    } catch (const jwt::FormatError &e) {
        // The exact text is compared to make sure the refusal comes from the object check and not
        // from an earlier one.
        EXPECT_STREQ(e.what(), "JWT payload is not a JSON object");
    }

    // With both claims present the subject is "user-1": "cognito:username" wins over "sub".
    const auto both =
        sessionFromTokens({makeJwt({{"sub", "s-1"}, {"cognito:username", "user-1"}}), "", "r", kNow});
    EXPECT_EQ(both.subject, "user-1");
    // With neither claim the subject is empty and the session is still built, so callers cannot
    // take a non-empty subject for granted.
    const auto neither = sessionFromTokens({makeJwt({{"email", "x@y.z"}}), "", "r", kNow});
    EXPECT_EQ(neither.subject, "");
    EXPECT_EQ(neither.email, "x@y.z");

    // The person's name, so that they are named by it as everyone else is.
    struct NameCase {
        QJsonValue claim; // undefined: no "name" claim
        // The name expected on both paths: trimmed, and absent when the claim is missing, blank or
        // not a string.
        std::optional<QString> name;
    };
    for (const NameCase &c :
         std::vector<NameCase>{{QJsonValue(QJsonValue::Undefined), std::nullopt},
                               {QStringLiteral(" Max Manager "), QStringLiteral("Max Manager")},
                               {QStringLiteral("   "), std::nullopt},
                               {42, std::nullopt},
                               {QJsonValue(QJsonValue::Null), std::nullopt}}) {
        QJsonObject claims{{"sub", "s-1"}, {"email", "manager@demo.vorantis.test"}};
        // Keeps a missing claim apart from an explicit null, which is inserted as such.
        if (!c.claim.isUndefined())
            claims.insert("name", c.claim);
        EXPECT_EQ(sessionFromTokens({makeJwt(claims), "", "r", kNow}).name, c.name)
            << c.claim.toVariant().toString().toStdString();
        // The same person as the /me answer would describe them. An absent and a null claim both
        // leave "name" out here, while 42 is passed on as a number.
        boost::json::object me{{"username", "s-1"}, {"email", "manager@demo.vorantis.test"}};
        if (c.claim.isString())
            me["name"] = c.claim.toString().toStdString();
        else if (c.claim.isDouble())
            me["name"] = 42;
        // Both ways of building a session must agree on the name, or one person would be shown
        // differently depending on how they signed in.
        EXPECT_EQ(authenticatedFromMe(VoMe::fromJson(me)).name, c.name) << "from /me";
    }
}

} // namespace
