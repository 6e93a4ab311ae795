// The page shown while the backend refuses this account the beta build:
// opening production, the message when that fails, and signing out through
// the real router and session against the stand-in.

#include "app/app.h"
#include "app/core/session/beta_access_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/beta_access/beta_access_screen.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/site_fixture.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

const QString kOpenFailed = QStringLiteral("Couldn't open Vorantis Solvane.");

// Fills the sign-out parameter in tests that never press that button.
QCoro::Task<> noSignOut()
{
    co_return;
}

struct OpenCase {
    const char *name;
    // Without a value nothing is denied in the container, and the page has to fall back to the
    // configured address.
    std::optional<BetaAccessDenial> denial;
    std::function<QCoro::Task<bool>(QUrl)> open;
    QString expectedUrl; // empty: the opener is not reached
    QString snack;       // empty: no message
};

TEST(BetaAccessScreen, OpensProductionAndSaysSoWhenItCannot)
{
    test::ThemeScope theme(AppearanceMode::dark);
    const QString fallback = ProdConfig().productionWebUrl().toString();
    const BetaAccessDenial eu{QStringLiteral("no"), QStringLiteral("https://eu.app.vorantis.io/start")};
    // Makes an opener that reports the given outcome at once, whatever address it gets.
    const auto answer = [](bool opened) { return [opened](QUrl) -> QCoro::Task<bool> { co_return opened; }; };
    const std::vector<OpenCase> cases = {
        {"opened: nothing to say", eu, answer(true), eu.productionUrl, {}},
        {"refused by the platform", eu, answer(false), eu.productionUrl, kOpenFailed},
        {"the opener throws", eu,
         [](QUrl) -> QCoro::Task<bool> {
             // The unreachable co_return below makes this lambda a coroutine. Without it the
             // exception would leave the call itself instead of being stored in the task and
             // rethrown where the task is awaited.
             throw std::runtime_error("no handler");
             co_return true;
         },
         eu.productionUrl, kOpenFailed},
        {"no denial any more: the default address", std::nullopt, answer(true), fallback, {}},
        {"a denial whose address does not parse",
         BetaAccessDenial{{}, QStringLiteral("https://exa mple.com:port")},
         answer(true),
         {},
         kOpenFailed},
    };
    for (const OpenCase &c : cases) {
        // The list and the container are new for each case, so a denial or an opened address
        // cannot carry over to the next.
        QList<QUrl> opened;
        auto open = c.open;
        reactive::Container container{{
            appConfigProvider.overrideWithValue(
                std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
            betaAccessOpenProvider.overrideWithValue(BetaAccessOpener([&opened, open](QUrl url) {
                // Noted before the opener runs, so the attempt counts even in the case that
                // throws.
                opened << url;
                return open(url);
            })),
        }};
        if (c.denial)
            container.notifier(betaAccessDenialProvider).deny(*c.denial);
        QWidget window;
        window.resize(800, 600);
        // The window owns the screen, and the message is later looked up on the window, not on the
        // screen.
        auto *screen = new BetaAccessScreen(container, noSignOut, &window);
        screen->resize(window.size());
        window.show();

        QTest::mouseClick(test::findByKey(&window, QStringLiteral("beta-access-open")), Qt::LeftButton);
        test::drainEvents();
        // An empty expectation means the address was rejected before the opener was called; the
        // message must then appear all the same.
        if (c.expectedUrl.isEmpty())
            EXPECT_TRUE(opened.isEmpty()) << c.name;
        else
            EXPECT_EQ(opened, QList<QUrl>{QUrl(c.expectedUrl)}) << c.name;
        EXPECT_EQ(SolvaneSnackHost::of(&window)->text(), c.snack) << c.name;
    }
}

TEST(BetaAccessScreen, TheMessageStillShowsWhenThePageWasLeftMeanwhile)
{
    test::ThemeScope theme(AppearanceMode::dark);
    // Stands for a platform that has not answered yet: the opener waits on this promise, which
    // lets the test remove the page in between.
    QPromise<bool> answer;
    reactive::Container container{{
        appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
        betaAccessOpenProvider.overrideWithValue(BetaAccessOpener(
            [future = answer.future()](QUrl) -> QCoro::Task<bool> { co_return co_await future; })),
    }};
    QWidget window;
    window.resize(800, 600);
    auto *screen = new BetaAccessScreen(container, noSignOut, &window);
    window.show();
    answer.start();
    QTest::mouseClick(test::findByKey(screen, QStringLiteral("beta-access-open")), Qt::LeftButton);
    // The click's coroutine is still waiting here. When it resumes the screen is gone, so the
    // message has to go through something that outlives it, and the window does.
    delete screen;
    // The result must be added before finish, since a finished promise takes no more results.
    answer.addResult(false);
    answer.finish();
    EXPECT_TRUE(test::processUntil([&] { return SolvaneSnackHost::of(&window)->text() == kOpenFailed; }));
}

TEST(BetaAccessScreen, AFailedSignOutLeavesThePageUsableAndIsReported)
{
    test::ThemeScope theme(AppearanceMode::dark);
    reactive::Container container{{
        appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
    }};
    QStringList reported;
    // The reporter is global and writes into a local list by reference, so it is reset further
    // down before that list goes out of scope.
    async::setErrorReporter([&](std::exception_ptr, const QString &context) { reported << context; });
    // Holds the sign-out open so that the busy state can be observed; the failure comes only once
    // the gate is finished.
    QPromise<void> gate;
    gate.start();
    QWidget window;
    auto *screen = new BetaAccessScreen(
        container,
        [future = gate.future()]() -> QCoro::Task<> {
            co_await future;
            throw std::runtime_error("sign-out failed");
        },
        &window);
    window.show();
    auto *signOut = test::findByKey<SolvaneButton>(screen, QStringLiteral("beta-access-sign-out"));
    QTest::mouseClick(signOut, Qt::LeftButton);
    EXPECT_TRUE(screen->isSigningOut());
    EXPECT_TRUE(signOut->isLoading());
    EXPECT_TRUE(signOut->isDisabledButton());
    gate.finish();
    // The busy flag must be cleared on the failure path too, or the button would stay disabled and
    // the user could not try again.
    EXPECT_TRUE(test::processUntil([&] { return !screen->isSigningOut(); }));
    EXPECT_TRUE(signOut->isEnabledButton());
    async::setErrorReporter({});
    // One failure gives exactly one report, named by its context.
    EXPECT_EQ(reported, QStringList{QStringLiteral("beta-access sign-out")});
}

// The backend is built on the server and the container points at its address, so they are declared
// in that order and destroyed in reverse. The app is a local of the test body and therefore goes
// before all of them.
struct GatedApp : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<reactive::Container> container;

    GatedApp()
    {
        // The server listens before its base URL is read for the client's overrides below.
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        prefs->set(kWhatsNewLastSeenSeq, 86);
        container = std::make_unique<reactive::Container>(
            test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain));
    }
    SessionStatus status() { return container->read(appSessionStatusProvider); }
};

TEST_F(GatedApp, SigningOutFromTheGateLiftsItAndLandsOnSignIn)
{
    SolvaneApp app(*container);
    app.resize(1100, 700);
    app.show();
    // Start-up has to settle as signed out first, so that the login below does not run into the
    // session still being restored.
    ASSERT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedOut; }));
    AuthNotifier &auth = container->notifier(authProvider);
    test::runTask(auth.loginWithPassword(QStringLiteral("operator@demo.vorantis.test"),
                                         QStringLiteral("Operator-demo-1")));
    ASSERT_TRUE(test::processUntil([&] { return app.router().location() == QStringLiteral("/"); }));

    // The denial is set directly on its provider, not produced by a backend answer; the router has
    // to react to that change alone and leave "/" for the gate.
    container->notifier(betaAccessDenialProvider)
        .deny(BetaAccessDenial{{}, ProdConfig().productionWebUrl().toString()});
    ASSERT_TRUE(
        test::processUntil([&] { return app.router().location() == QStringLiteral("/beta-access"); }));
    // The location can change before the page is built, so the events are drained before its
    // widgets are looked up.
    test::drainEvents();
    auto *signOut = test::findByKey<SolvaneButton>(&app, QStringLiteral("beta-access-sign-out"));
    ASSERT_TRUE(signOut);
    EXPECT_TRUE(test::findByKey(&app, QStringLiteral("beta-access-heading")));

    // The busy state is checked with a sign-out that waits, in the test above.
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(test::processUntil([&] { return app.router().location() == QStringLiteral("/login"); }));
    EXPECT_EQ(status(), SessionStatus::signedOut);
    // Checked apart from the location: a denial left behind would still apply to the next account
    // that signs in.
    EXPECT_FALSE(container->read(betaAccessDenialProvider));
    test::drainEvents();
    // Draining first lets the old page's deferred deletion run, so the lookup proves that the gate
    // has left the widget tree.
    EXPECT_FALSE(test::findByKey(&app, QStringLiteral("beta-access-sign-out")));
}

} // namespace
