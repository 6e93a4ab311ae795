// The cookie session (backend-held tokens): present for completeness, never
// entered by the desktop build. Its paths against a scripted backend.

#include "app/core/config/app_config.h"
#include "app/features/auth/demo_session.h"
#include "tests/support/auth_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace vo;

namespace {

// The member order matters at the end of a test: the subscription is released before the
// container, and the container before the clock and the server that its providers use.
struct CookieBackend {
    vo::test::TestServer server;
    vo::test::FakeClock clock;
    QByteArray passwordAnswer = R"({"status":"ok"})";
    int meStatus = 200;
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription sub;
    // Keeps the last state read alive, because data() returns a pointer into it. The next call of
    // data() overwrites it, so earlier pointers must not be used after that.
    reactive::AsyncValue<AuthState> held;

    // Overrides the strategy, configuration, auth service, token store and timers, so the real
    // notifier runs against the local server. The handlers read passwordAnswer and meStatus at
    // each request, which lets a test change them between calls.
    CookieBackend()
    {
        server.route("POST", "/auth/password",
                     [this](const sim::Call &) { return sim::Reply::json(200, passwordAnswer); });
        server.route("POST", "/auth/logout", [](const sim::Call &) { return sim::Reply::json(204, {}); });
        server.route("GET", "/auth/me", [this](const sim::Call &) {
            return sim::Reply::json(meStatus, R"({"username":"u-1","email":"a@x.test","demo":true,
                                                "vo_roles":{"north":"manager"}})");
        });
        auto store = std::make_shared<SecureTokenStore>(std::make_shared<InMemorySecureStorage>());
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            sessionStrategyProvider.overrideWith([](reactive::Ref &) { return cookieSession(); }),
            appConfigProvider.overrideWithValue(
                std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>(server.url()))),
            authServiceProvider.overrideWithValue(
                std::shared_ptr<AuthService>(std::make_shared<vo::test::ScriptedAuthService>())),
            tokenStoreProvider.overrideWithValue(std::shared_ptr<TokenStore>(store)),
            authTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
        });
    }
    // Listening starts the restore, and the event loop is then run until the state is no longer
    // loading. Reading data() earlier would find no settled state.
    void start()
    {
        sub = container->listen(authProvider, [](const auto &) {});
        vo::test::processUntil([&] { return !container->read(authProvider).isLoading(); });
    }
    AuthNotifier &auth() { return container->notifier(authProvider); }
    // An error is checked for first, so a failed sign-in gives null even if an older value were
    // still held.
    const AuthState *data()
    {
        held = container->read(authProvider);
        return held.hasError() ? nullptr : held.valueOrNull();
    }
};

TEST(CookieSession, RestoreSignInAndSignOutGoThroughTheBackend)
{
    CookieBackend b;
    // Watched, as the screens do: without a preferences store the flag lives in memory.
    auto demo = b.container->listen(demoSessionProvider, [](const auto &) {});
    b.start();
    const auto *restored = b.data();
    ASSERT_TRUE(restored && std::holds_alternative<Authenticated>(*restored));
    const auto &a = std::get<Authenticated>(*restored);
    EXPECT_EQ(a.subject, "u-1");
    // The backend holds the tokens, so the signed-in state has none. Its expiry lies in the year
    // 9999, so nothing falls due on the client, and asking for an id token throws.
    EXPECT_TRUE(a.idToken.isEmpty());
    EXPECT_EQ(a.expiresAt.date().year(), 9999);
    EXPECT_EQ(a.claims.roleFor("north"), VoRole::manager);
    EXPECT_TRUE(b.container->read(demoSessionProvider));
    EXPECT_THROW(vo::test::runTask(b.auth().getIdToken()), AuthException);

    vo::test::runTask(b.auth().logout());
    EXPECT_EQ(b.server.requests().last().url.path(), "/auth/logout");
    EXPECT_EQ(*b.data(), AuthState(Unauthenticated{true}));

    b.passwordAnswer = R"({"status":"new_password_required","challenge":"ch-1"})";
    vo::test::runTask(b.auth().loginWithPassword("A@x.test", "pw"));
    EXPECT_EQ(*b.data(), AuthState(NewPasswordRequired{}));
    b.passwordAnswer = R"({"status":"reset_required"})";
    vo::test::runTask(b.auth().loginWithPassword("a@x.test", "pw"));
    // A required reset ends as an error state and not as a value, hence the null.
    EXPECT_FALSE(b.data());

    // Who-am-I keeps failing: three attempts, 200 and 400 ms apart, then the sign-in fails.
    b.passwordAnswer = R"({"status":"ok"})";
    b.meStatus = 500;
    // Drops the who-am-I request of the restore, so that the count below covers this sign-in
    // alone.
    b.server.clearRequests();
    // The task is started without waiting for it, because it pauses on the fake clock and only
    // this test can move that clock on.
    auto task = b.auth().loginWithPassword("a@x.test", "pw");
    // The timer must be pending before the clock moves. An advance made earlier would not count
    // towards a wait that had not begun, and the task would then hang. The attempts fall at 0, 200
    // and 600 ms.
    vo::test::processUntil([&] { return b.clock.pendingTimers() > 0; });
    b.clock.advance(std::chrono::milliseconds(200));
    vo::test::processUntil([&] { return b.clock.pendingTimers() > 0; });
    b.clock.advance(std::chrono::milliseconds(400));
    vo::test::runTask(std::move(task));
    EXPECT_FALSE(b.data());
    int probes = 0;
    // The password request is recorded too, so the probes are counted by their path.
    for (const auto &r : b.server.requests())
        probes += r.url.path() == QLatin1String("/auth/me");
    EXPECT_EQ(probes, 3);
}

} // namespace
