/*
 * Drives the sign-in pages through route locations and checks which page and stage a link opens,
 * what a finished password reset hands to the next page, and where the keyboard focus lands. The
 * fixture adds a router override to the container; go() shows that router in a RouterView and
 * moves it to a location, and page() reads what is then on show. The recording session of the base
 * fixture answers the page's calls, so a test moves on by completing them.
 */
#include "tests/features/auth/login_screen_fixture.h"

#include "app/features/auth/splash_screen.h"
#include "app/routing/app_router_provider.h"
#include "app/vorantis_screens.h"
#include "lib/router/router_view.h"

namespace vo::test {
namespace {

// The sign-in pages as the application's route table places them, with a
// router built by the container (no redirects: the session is not wired).
class LoginRouteTest : public LoginScreenTest {
protected:
    void SetUp() override
    {
        LoginScreenTest::SetUp();
        // The override has to be in the list before makeContainer() runs, because that call copies
        // the list into the container it builds.
        extraOverrides.push_back(appRouterProvider.overrideWith([](reactive::Ref &ref) {
            AppRouterDeps deps;
            deps.screens = std::make_shared<VorantisScreens>(&ref.container());
            deps.animationsDisabled = [] { return true; };
            return std::shared_ptr<router::Router>(appRouter(deps).release());
        }));
        makeContainer();
    }
    void TearDown() override
    {
        // The view refers to the router held by the container, so it must be gone before the base
        // class destroys the container.
        view.reset();
        LoginScreenTest::TearDown();
    }
    router::Router &router() { return *container->read(appRouterProvider); }
    void go(const QString &location)
    {
        // The view is built on the first call and then kept, so later calls change pages inside
        // one window.
        if (!view) {
            view = std::make_unique<router::RouterView>(router());
            setTheme(view.get(), vorantisTheme(AppearanceMode::dark));
            view->resize(480, 760);
            view->show();
        }
        router().go(location);
        drainEvents();
    }
    // Null when the page on show is not a sign-in screen. A go() must come first, since that
    // creates the view.
    LoginScreen *page() { return qobject_cast<LoginScreen *>(view->currentPage()); }

    std::unique_ptr<router::RouterView> view;
};

TEST_F(LoginRouteTest, BuildersNeedTheContainer)
{
    VorantisScreens bare;
    std::unique_ptr<QWidget> login(bare.login({}));
    EXPECT_NE(qobject_cast<PlaceholderScreen *>(login.get()), nullptr);
    std::unique_ptr<QWidget> splash(bare.splash());
    EXPECT_NE(qobject_cast<SplashScreen *>(splash.get()), nullptr);
}

TEST_F(LoginRouteTest, ASentResetLinkDropsTheLinkAndKeepsTheNotice)
{
    go("/login?reset=1&email=ann%40plant.io&code=777");
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->stage(), LoginStage::reset);
    EXPECT_EQ(page()->links().resetCode, "777");
    QPointer<LoginScreen> first = page();
    screen.reset(); // the fixture's own screen is not used here

    findByKey<QLineEdit>(first, "solvane-login-new-password")->setText("Abcdefgh1234!");
    findByKey<QLineEdit>(first, "solvane-login-confirm-password")->setText("Abcdefgh1234!");
    findByKey<SolvaneButton>(first, "solvane-login-set-password")->activate();
    // passwordSet, unlike ok, means the password was changed without signing in, so the user must
    // end up at the sign-in stage.
    session->reset.complete(PasswordResetResult::passwordSet);
    drainEvents();

    EXPECT_EQ(router().location(), "/login");
    ASSERT_NE(page(), nullptr);
    // This holds whether the old page is already deleted, which makes the QPointer null, or still
    // alive: the page on show must be a new one.
    EXPECT_NE(page(), first.data());
    EXPECT_EQ(page()->stage(), LoginStage::signIn);
    EXPECT_TRUE(page()->passwordStep());
    EXPECT_EQ(findByKey<QLineEdit>(page(), "solvane-login-email")->text(), "ann@plant.io");
    EXPECT_EQ(findByKey<QLabel>(page(), "solvane-login-notice")->text(),
              "Password updated. Sign in with your new password.");

    // The hand-over is used once: a later sign-in screen starts afresh.
    go("/splash");
    go("/login");
    EXPECT_FALSE(page()->passwordStep());
    EXPECT_EQ(findByKey<QLineEdit>(page(), "solvane-login-email")->text(), "");
}

TEST_F(LoginRouteTest, InvitationLinkOpensItsStage)
{
    go("/login?invite=1&email=new%40plant.io&token=abc");
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->stage(), LoginStage::invite);
    go("/splash");
    EXPECT_NE(qobject_cast<SplashScreen *>(view->currentPage()), nullptr);
}

TEST_F(LoginRouteTest, APageTheRouterPutsUpTakesTheKeys)
{
    go("/login");
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // window is activated before the focus is read.
    QApplication::setActiveWindow(view.get());
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), findByKey<QLineEdit>(page(), "solvane-login-email"));

    go("/splash");
    // The window is active by now, so the new page must get the focus as it is swapped in, with no
    // window activation to bring it.
    go("/login?invite=1&email=new%40plant.io&token=abc");
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), findByKey<QLineEdit>(page(), "solvane-login-new-password"));
}

} // namespace
} // namespace vo::test
