// The whole session path against the stand-in: restore, password sign-in,
// the shell, the signed-in user's cache, and sign-out back to the sign-in page.

#include "app/app.h"
#include "tests/app/composed_app.h"
#include "app/bootstrap.h"
#include "app/feature_bindings.h"
#include "app/core/config/config_providers.h"
#include "app/core/device/device_providers.h"
#include "app/core/platform/appearance_providers.h"
#include "app/data/grafana/grafana_cache_store.h"
#include "app/data/local/solvane_database_provider.h"
#include "app/features/auth/auth_notifier.h"
#include "app/core/session/beta_access_providers.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// The keychain, preferences and directory belong to the fixture, not to the container, so they
// outlast a client and a second start() finds what the first one left. dir is declared before
// prefs, which takes its path from it.
struct SessionFlow : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<reactive::Container> container;

    SessionFlow()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        // Keeps release notes from being the landing page: both tests expect "/" after sign-in.
        prefs->set(kWhatsNewLastSeenSeq, 86);
    }

    // Needs the server to be listening already, since the overrides take its base URL.
    void start()
    {
        auto o = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain);
        container = std::make_unique<reactive::Container>(std::move(o));
    }

    SessionStatus status() { return container->read(appSessionStatusProvider); }
};

TEST_F(SessionFlow, SignsInToTheShellKeepsTheUsersCacheAndSignsOut)
{
    start();
    SolvaneApp app(*container);
    app.resize(1100, 700);
    app.show();
    // The keychain is empty, so the restore has nothing to find and loading has to end as signed
    // out.
    ASSERT_TRUE(vo::test::processUntil([&] { return status() != SessionStatus::loading; }));
    EXPECT_EQ(status(), SessionStatus::signedOut);
    EXPECT_EQ(app.router().location(), QStringLiteral("/login"));

    // This reference is used again after the sign-out, so the container must stay the same one
    // throughout the test.
    AuthNotifier &auth = container->notifier(authProvider);
    vo::test::runTask(auth.loginWithPassword(QStringLiteral("operator@demo.vorantis.test"),
                                             QStringLiteral("Operator-demo-1")));
    ASSERT_TRUE(vo::test::processUntil([&] { return status() == SessionStatus::signedIn; }));
    // The route may change later than the status, so it has its own wait; the exact location is
    // checked once the sign-in page is left.
    ASSERT_TRUE(vo::test::processUntil([&] { return !app.router().location().startsWith("/login"); }));
    EXPECT_EQ(app.router().location(), QStringLiteral("/"));
    // The tokens are in secure storage, nowhere else.
    EXPECT_TRUE(vo::test::runTask(keychain->read(QStringLiteral("solvane_session"))));

    // The signed-in user's cache takes a row.
    auto store = container->read(grafanaCacheStoreProvider);
    // The site comes first here and "boiler" last, while the lookup at the end of the test takes
    // "boiler" first and the site second.
    vo::test::runTask(store->upsertDashboard(QStringLiteral("north-works"), QDateTime::currentDateTimeUtc(),
                                             "{}", QStringLiteral("boiler")));

    // Settings › Account › Sign out.
    app.router().go(QStringLiteral("/settings/account"));
    // Lets the account page be built before its button is searched for.
    vo::test::drainEvents();
    QWidget *signOut = vo::test::findByAccessibleName(&app, QStringLiteral("Sign out"));
    ASSERT_TRUE(signOut);
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(vo::test::processUntil([&] { return app.router().location() == QStringLiteral("/login"); }));
    EXPECT_EQ(status(), SessionStatus::signedOut);
    // An empty optional: signing out removed the stored session, which a later run would otherwise
    // restore.
    EXPECT_FALSE(vo::test::runTask(keychain->read(QStringLiteral("solvane_session"))));

    // Signing in again finds nothing of the earlier session's plant data.
    vo::test::runTask(auth.loginWithPassword(QStringLiteral("operator@demo.vorantis.test"),
                                             QStringLiteral("Operator-demo-1")));
    ASSERT_TRUE(vo::test::processUntil([&] { return status() == SessionStatus::signedIn; }));
    // Read again rather than reusing store, so the lookup goes through what the provider gives the
    // new session. The user is the same as before, so a row that is gone was cleared by signing
    // out, not hidden by a change of account.
    auto again = container->read(grafanaCacheStoreProvider);
    EXPECT_FALSE(
        vo::test::runTask(again->dashboard(QStringLiteral("boiler"), QStringLiteral("north-works"))));
}

TEST_F(SessionFlow, ARestoredSessionOpensTheShell)
{
    start();
    {
        // Watched for the whole run, as the application does.
        auto keep = container->listen(authProvider, [](const auto &) {});
        // The reference and the subscription both end with this block, before container.reset()
        // destroys what they refer to.
        AuthNotifier &auth = container->notifier(authProvider);
        // Lets the first restore finish, so that it cannot overlap with the password sign-in.
        ASSERT_TRUE(vo::test::processUntil([&] { return status() != SessionStatus::loading; }));
        // No wait for signedIn follows: the second run relies on the session being in the keychain
        // by the time this task completes.
        vo::test::runTask(auth.loginWithPassword(QStringLiteral("manager@demo.vorantis.test"),
                                                 QStringLiteral("Manager-demo-1")));
    }
    // A new run with the same keychain restores the session.
    container.reset();
    start();
    SolvaneApp app(*container);
    // Waiting for loading to end, rather than for signedIn, lets a failed restore show at once as
    // a wrong status in the next line instead of as a timeout.
    ASSERT_TRUE(vo::test::processUntil([&] { return status() != SessionStatus::loading; }));
    ASSERT_EQ(status(), SessionStatus::signedIn);
    ASSERT_TRUE(vo::test::processUntil([&] { return app.router().location() == QStringLiteral("/"); }));
}

} // namespace
