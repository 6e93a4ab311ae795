/*
 * Runs the app's router with widgets, a clock stepped by hand and a session the tests control, to
 * see which page a location leads to and how it appears. Fixture builds the router directly over a
 * mutable RedirectState, so a test changes the state and then calls go() or refresh().
 * ProviderFixture gets the router from the reactive container, where a change takes effect through
 * flush() and, for the current site, only after the events are drained. RecordingScreens tells a
 * page that was built anew from one that was only told about its new query.
 */
#include "app/design_system/theme/theme_access.h"
#include "app/routing/animated_branch_container.h"
#include "app/routing/app_router.h"
#include "app/routing/app_router_provider.h"
#include "app/routing/route_error_screen.h"
#include "app/core/config/config_providers.h"
#include "app/core/observability/diagnostic_providers.h"
#include "app/core/session/beta_access_providers.h"
#include "app/core/sites/site_providers.h"
#include "lib/router/router_view.h"

#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_session.h"

#include <QTemporaryDir>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// Records what each screen was opened with or told.
class RecordingScreens : public AppScreens {
public:
    // Gets an entry each time a screen is built, so a count above one means that the page was
    // replaced and not kept.
    QStringList opened;
    // Gets an entry when an existing page is told of a new query, without being built again.
    QStringList told;
    // These hold the latest value only, whether it came with a new page or, for show and tab, with
    // a later change.
    std::optional<int> focusPanel;
    std::optional<QString> show;
    std::optional<TeamTab> tab;
    std::optional<QString> backLabel;

    QWidget *dashboardViewer(const QString &uid, std::optional<int> focus, LeavePage leave,
                             GoBack back) override
    {
        // The base class still builds the page, so the tests see its placeholder in the view; this
        // class only adds the record.
        opened << "viewer:" + uid;
        focusPanel = focus;
        return AppScreens::dashboardViewer(uid, focus, std::move(leave), std::move(back));
    }
    QWidget *alertList(const std::optional<QString> &s) override
    {
        opened << "alerts";
        show = s;
        return AppScreens::alertList(s);
    }
    QWidget *manageTeam(TeamTab t) override
    {
        opened << "team";
        tab = t;
        return AppScreens::manageTeam(t);
    }
    void alertListShowChanged(QWidget *page, const std::optional<QString> &s) override
    {
        told << "alerts:" + s.value_or("none");
        // Kept up to date here as well, so a test reads the current value in one place however it
        // reached the page.
        show = s;
        AppScreens::alertListShowChanged(page, s);
    }
    void manageTeamTabChanged(QWidget *page, TeamTab t) override
    {
        told << "team:" + QString::number(static_cast<int>(t));
        tab = t;
        AppScreens::manageTeamTabChanged(page, t);
    }
    QWidget *settings(const std::optional<QString> &section, const std::optional<QString> &child,
                      const std::optional<QString> &back) override
    {
        opened << "settings:" + section.value_or("") + "/" + child.value_or("");
        backLabel = back;
        // Stands in for a settings page that animates its own content: the transition moves the
        // inner label, while the outer widget is what the router gets. The object name lets the
        // animation test find the label below the page.
        auto *inner = new QLabel("section");
        inner->setObjectName("settings-inner");
        auto *outer = new QWidget;
        new SolvaneDetailTransition(inner, outer);
        return outer;
    }
};

// The router's callbacks capture this object and its clock by address, so it has to outlive the
// router and must not be copied or moved once deps() has been called.
struct Fixture {
    RedirectState state;
    QStringList clientIdsSet;
    bool reducedMotion = false;
    async::AnimationClock clock;
    std::shared_ptr<RecordingScreens> screens = std::make_shared<RecordingScreens>();

    Fixture()
    {
        // Time moves only when a test calls step(), so positions and opacities can be checked at
        // exact moments.
        clock.setManual(true);
        state.session = SessionStatus::signedIn;
        state.activeSiteSlug = "plant-a";
        state.currentClientId = "plant-a";
        // A super admin without single roles may open the team and partner pages, which keeps
        // rights out of the routing tests.
        state.claims = VoClaims{{}, /*superAdmin=*/true, {}};
        state.settingsSections = {{"appearance", "Appearance", true, {}},
                                  {"notifications", "Notifications", true, {{"contact-methods", true}}},
                                  {"admin", "Admin tools", false, {}}};
    }
    // The router and its host widget, shown.
    struct Shown {
        // Declared before the view, which refers to it: members are destroyed in reverse order, so
        // the view goes first.
        std::unique_ptr<router::Router> router;
        std::unique_ptr<router::RouterView> view;
    };
    Shown show()
    {
        Shown s{appRouter(deps()), nullptr};
        // The view is bound to the router object and not to the pointer, so returning the struct
        // by move leaves the reference intact.
        s.view = std::make_unique<router::RouterView>(*s.router);
        s.view->resize(800, 600);
        s.view->show();
        return s;
    }

    AppRouterDeps deps()
    {
        // The state and the motion setting are read through callbacks at the moment they are
        // needed, so a test can change them after the router has been built.
        return {[this] { return state; }, screens, [this] { return reducedMotion; }, &clock, {}};
    }
};

} // namespace

TEST(AppRoutes, ParametersReachTheScreens)
{
    Fixture f;
    auto r = appRouter(f.deps());
    router::RouterView view(*r);

    // A panel id that is not a number is treated as missing and does not keep the viewer from
    // opening.
    r->go("/dashboards/d/abc?focusPanel=x");
    EXPECT_EQ(f.screens->opened.last(), "viewer:abc");
    EXPECT_EQ(f.screens->focusPanel, std::nullopt);
    r->go("/dashboards/d/abc?focusPanel=7");
    EXPECT_EQ(f.screens->focusPanel, 7);

    // A path of its own for a tab is turned into the query form, so the same tab has one location.
    r->go("/team/oncall");
    EXPECT_EQ(r->location(), "/team?tab=oncall");
    EXPECT_EQ(f.screens->tab, TeamTab::onCall);
    r->go("/team/escalation");
    EXPECT_EQ(f.screens->tab, TeamTab::escalation);
    // An unknown tab falls back to people; the tab before was escalation, so the value must really
    // have been set again.
    r->go("/team?tab=whatever");
    EXPECT_EQ(f.screens->tab, TeamTab::people);

    r->go("/alerts?show=unacked");
    EXPECT_EQ(f.screens->show, "unacked");

    // The back label travels beside the location as an extra value and does not appear in the
    // address.
    r->go("/settings/notifications/contact-methods", QVariant::fromValue(SettingsBackTo{"Notifications"}));
    EXPECT_EQ(f.screens->opened.last(), "settings:notifications/contact-methods");
    EXPECT_EQ(f.screens->backLabel, "Notifications");
}

TEST(AppRoutes, AlertsAndTeamScreensStayWhenOnlyTheirQueryChanges)
{
    Fixture f;
    auto shown = f.show();
    auto &r = *shown.router;
    auto &view = *shown.view;
    // Looks up the current page on every call, and gives a readable text instead of a null pointer
    // when that page is of another kind.
    const auto detailOf = [&] {
        auto *placeholder = qobject_cast<PlaceholderScreen *>(view.currentPage());
        return placeholder ? placeholder->detail() : QStringLiteral("not a placeholder");
    };

    r.go("/alerts?show=unacked");
    // A QPointer becomes null when its widget is deleted, so the comparison below cannot be fooled
    // by a new page at the old address.
    QPointer<QWidget> alerts = view.currentPage();
    r.go("/alerts?show=held");
    r.go("/alerts");
    EXPECT_EQ(view.currentPage(), alerts.data());
    EXPECT_EQ(f.screens->opened.count("alerts"), 1);
    // The first visit builds the page and tells it nothing; the two later ones give one entry
    // each, with none for the missing query.
    EXPECT_EQ(f.screens->told, (QStringList{"alerts:held", "alerts:none"}));
    EXPECT_EQ(detailOf(), "");
    r.go("/alerts?show=held");
    EXPECT_EQ(detailOf(), "Show: held");

    // Cleared so that the next list holds only what the team page is told.
    f.screens->told.clear();
    r.go("/team");
    QPointer<QWidget> team = view.currentPage();
    r.go("/team/oncall"); // a jump between tabs
    r.go("/team?tab=escalation");
    EXPECT_EQ(view.currentPage(), team.data());
    EXPECT_EQ(f.screens->opened.count("team"), 1);
    // The numbers are the enum values of TeamTab, 1 for onCall and 2 for escalation. The redirect
    // from /team/oncall to the query form must not cause a second entry.
    EXPECT_EQ(f.screens->told, (QStringList{"team:1", "team:2"}));
    EXPECT_EQ(detailOf(), "Escalation");
    EXPECT_EQ(r.location(), "/team?tab=escalation");

    // Another path is another page; screens that do not follow their query are built again.
    r.go("/team/partners/acme");
    EXPECT_NE(view.currentPage(), team.data());
    r.go("/dashboards/d/abc?focusPanel=1");
    r.go("/dashboards/d/abc?focusPanel=2");
    // The dashboard viewer does not follow its query in place, so another focus panel gives a
    // second viewer.
    EXPECT_EQ(f.screens->opened.count("viewer:abc"), 2);
    EXPECT_EQ(f.screens->focusPanel, 2);
}

TEST(AppRoutes, HiddenSettingsPagesLeadToTheHub)
{
    Fixture f;
    auto r = appRouter(f.deps());
    r->go("/settings/admin");
    EXPECT_EQ(r->location(), "/settings");
    // Closes the one child of notifications. The next go() reads the state afresh, so no refresh
    // is needed in between.
    f.state.settingsSections[1].children[0].allowed = false;
    r->go("/settings/notifications/contact-methods");
    EXPECT_EQ(r->location(), "/settings");
    // An open section is still reachable, so the two answers above come from the flags and not
    // from a general refusal.
    r->go("/settings/appearance");
    EXPECT_EQ(r->location(), "/settings/appearance");
}

TEST(AppRoutes, SessionChangesMoveTheRouter)
{
    Fixture f;
    f.state.session = SessionStatus::loading;
    auto r = appRouter(f.deps());
    // The redirect already applies to the initial location, before any call to go().
    EXPECT_EQ(r->location(), "/splash");

    r->go("/alerts?show=x");
    // The wanted page is kept in the address while the session loads. Once signed in, refresh()
    // applies the rules to the current location again, and the return place is unpacked from it.
    EXPECT_EQ(r->location(), "/splash?from=%2Falerts%3Fshow%3Dx");
    f.state.session = SessionStatus::signedIn;
    r->refresh();
    EXPECT_EQ(r->location(), "/alerts?show=x");

    f.state.session = SessionStatus::signedOut;
    // Signing out on purpose leaves no return place behind, which is why the next sign-in leads to
    // / and not back to the alerts.
    f.state.signedOutBySelf = true;
    r->refresh();
    EXPECT_EQ(r->location(), "/login");

    f.state.signedOutBySelf = false;
    f.state.session = SessionStatus::signedIn;
    r->refresh();
    EXPECT_EQ(r->location(), "/");
    // The denial moves a signed-in user away from a page that was allowed until then, as soon as
    // the rules are applied again.
    f.state.betaAccessDenied = true;
    r->refresh();
    EXPECT_EQ(r->location(), "/beta-access");
}

TEST(AppRoutes, UnknownLocationShowsTheErrorScreenWithAWayHome)
{
    setApplicationTheme(vorantisTheme(AppearanceMode::light));
    // Must stay above the fixture and the view: locals are destroyed in reverse order, so the
    // theme is reset only after the widgets that use it are gone.
    struct ThemeReset {
        ~ThemeReset() { setApplicationTheme(nullptr); } // after the screen is gone
    } themeReset;
    Fixture f;
    auto shown = f.show();
    auto &r = shown.router;
    auto &view = *shown.view;
    r->go("/nowhere?x=1");
    auto *screen = qobject_cast<RouteErrorScreen *>(view.currentPage());
    ASSERT_NE(screen, nullptr);
    // The error page stands outside the shell, so there is no navigation around it and its own
    // button has to lead home.
    EXPECT_EQ(view.shellWidget(), nullptr);
    auto *location = screen->findChild<QLabel *>("route-error-location");
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->text(), "/nowhere?x=1");
    // The location can hold any text; plain text format keeps QLabel from detecting markup in it
    // and rendering that.
    EXPECT_EQ(location->textFormat(), Qt::PlainText);
    EXPECT_EQ(screen->findChild<QLabel *>("route-error-headline")->text(), "This page doesn’t exist");
    screen->findChild<QPushButton *>("route-error-home")->click();
    EXPECT_EQ(r->location(), "/");
}

TEST(RouteErrorScreen, LongLocationIsCutToTwoLines)
{
    QFont font;
    // 641 characters, far more than two lines of 300 pixels can hold.
    const QString longLocation = "/" + QString("segment/").repeated(80);
    const QString shown = elideToLines(longLocation, font, 300, 2);
    // One line break means two lines. The exact text is not compared, because where it breaks
    // depends on the metrics of the font.
    EXPECT_EQ(shown.count('\n'), 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // A text that fits comes back unchanged, without an ellipsis.
    EXPECT_EQ(elideToLines("/short", font, 300, 2), "/short");
}

TEST(DetailPage, FadesAndRisesUnlessMotionIsReduced)
{
    Fixture f;
    auto shown = f.show();
    auto &r = shown.router;
    auto &view = *shown.view;

    // Set before the page opens: with reduced motion the page is in its final place from the
    // start, with no animation and no opacity effect to remove later.
    f.reducedMotion = true;
    r->go("/dashboards/d/a");
    EXPECT_EQ(pageAnimationOf(view.currentPage()), nullptr);
    EXPECT_EQ(view.currentPage()->graphicsEffect(), nullptr);
    EXPECT_EQ(view.currentPage()->y(), 0);

    f.reducedMotion = false;
    r->push("/dashboards/d/b");
    QWidget *page = view.currentPage();
    Tween *animation = pageAnimationOf(page);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), std::chrono::milliseconds(200));
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // Before the first step the page is fully transparent and sits 8 pixels below its place.
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);
    EXPECT_EQ(page->y(), 8);
    f.clock.step(std::chrono::milliseconds(100)); // ease-out-cubic: 0.875 at half time
    EXPECT_NEAR(effect->opacity(), 0.875, 1e-6);
    // The offset shrinks on the same curve as the opacity grows: 1 - 0.5 cubed is 0.875, and 8 *
    // (1 - 0.875) leaves 1 pixel.
    EXPECT_EQ(page->y(), 1);
    f.clock.step(std::chrono::milliseconds(100));
    // The effect is removed at the end and not just left at full opacity, so the page is painted
    // directly again.
    EXPECT_EQ(page->graphicsEffect(), nullptr);
    EXPECT_EQ(page->y(), 0);
}

TEST(DetailPage, SelfAnimatedSettingsPageMovesOnlyItsContent)
{
    Fixture f;
    auto shown = f.show();
    auto &r = shown.router;
    auto &view = *shown.view;
    r->go("/settings/appearance");
    QWidget *page = view.currentPage();
    Tween *animation = pageAnimationOf(page);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), std::chrono::milliseconds(200));
    // The page brings its own transition, so the page itself gets no opacity effect; only the
    // content fades and rises, while whatever surrounds it stays still.
    EXPECT_EQ(page->graphicsEffect(), nullptr);
    auto *inner = page->findChild<QWidget *>("settings-inner");
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->graphicsEffect(), nullptr);
    EXPECT_EQ(inner->y(), 8);
    // One step over the full duration must end in the same clean state as several small ones.
    f.clock.step(std::chrono::milliseconds(200));
    EXPECT_EQ(inner->graphicsEffect(), nullptr);
    EXPECT_EQ(inner->y(), 0);
}

TEST(BranchContainer, CrossFadesOrSwitchesAtOnce)
{
    // Captured by reference below, so a change here applies to the next switch without building a
    // new container.
    bool reduced = false;
    async::AnimationClock clock;
    clock.setManual(true);
    QList<QWidget *> navs{new QWidget, new QWidget, new QWidget};
    AnimatedBranchContainer c(
        navs, [&] { return reduced; }, &clock);
    c.resize(300, 200);
    c.show();
    // The first branch appears at full opacity without any step of the clock.
    c.setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(c.opacityOf(0), 1.0);
    EXPECT_FALSE(navs[1]->isVisible());

    c.setCurrentIndex(1);
    ASSERT_NE(c.fade(), nullptr);
    EXPECT_EQ(c.fade()->duration(), std::chrono::milliseconds(150));
    // Half of the 150 milliseconds, when both branches are equally visible.
    clock.step(std::chrono::milliseconds(75));
    EXPECT_NEAR(c.opacityOf(1), 0.5, 1e-6);
    EXPECT_NEAR(c.opacityOf(0), 0.5, 1e-6);
    // The outgoing branch can still be seen but must not take clicks any more; they belong to the
    // incoming one from the start of the fade.
    EXPECT_TRUE(navs[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(navs[1]->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.step(std::chrono::milliseconds(75));
    EXPECT_DOUBLE_EQ(c.opacityOf(1), 1.0);
    EXPECT_FALSE(navs[0]->isVisible()) << "a faded-out branch leaves focus and accessibility";

    reduced = true;
    c.setCurrentIndex(2);
    // Nothing is waiting for the clock, so the switch is complete without a step.
    EXPECT_EQ(clock.subscriberCount(), 0);
    EXPECT_DOUBLE_EQ(c.opacityOf(2), 1.0);
    EXPECT_TRUE(navs[2]->isVisible());
    EXPECT_FALSE(navs[1]->isVisible());

    reduced = false;
    c.setCurrentIndex(0);
    // A disabled clock gives no more ticks, so a fade that did not finish here would leave both
    // branches half visible.
    clock.setEnabled(false); // motion turned off while fading: the fade ends at once
    EXPECT_DOUBLE_EQ(c.opacityOf(0), 1.0);
    EXPECT_FALSE(navs[2]->isVisible());
}

namespace {

// The order matters: while no site has been chosen, the first entry becomes the active one.
const SiteList kSites{{"Plant A", "plant-a"}, {"Plant B", "plant-b"}};

// The router as the container builds it, over a session set by hand and a
// fixed site list.
struct ProviderFixture {
    // Declared before the container, so the folder that holds the preferences file is removed only
    // after the container is gone.
    QTemporaryDir dir;
    std::shared_ptr<RecordingScreens> screens = std::make_shared<RecordingScreens>();
    reactive::Container container{{
        vo::test::testSessionBinding(),
        clientsProvider.overrideWithValue(kSites),
        appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
        sharedPreferencesProvider.overrideWithValue(std::make_shared<Preferences>(dir.filePath("prefs.ini"))),
        appScreensProvider.overrideWithValue(std::shared_ptr<AppScreens>(screens)),
    }};
    // The flush passes the new session on inside the container; draining then runs what this has
    // posted to the event loop, such as setting the current site.
    void setSession(SessionStatus s, bool signedOutBySelf = false)
    {
        container.notifier(vo::test::testSessionProvider).set(s, {}, signedOutBySelf);
        container.flush();
        vo::test::drainEvents();
    }
};

} // namespace

TEST(AppRouterProvider, OneRouterThatFollowsTheRedirectStateAndRecordsItsTrail)
{
    ProviderFixture f;
    f.setSession(SessionStatus::loading);
    const auto r = f.container.read(appRouterProvider);
    // Both reads must give the same router, since a second one would start without the location
    // and history of the first.
    EXPECT_EQ(f.container.read(appRouterProvider), r);
    EXPECT_EQ(r->location(), "/splash");

    r->go("/alerts?show=x");
    // No refresh() is called here: the provider itself has the router apply its rules again when
    // the session changes.
    f.setSession(SessionStatus::signedIn);
    EXPECT_EQ(r->location(), "/alerts?show=x");

    f.setSession(SessionStatus::signedOut, /*signedOutBySelf=*/true);
    EXPECT_EQ(r->location(), "/login");

    f.setSession(SessionStatus::signedIn);
    EXPECT_EQ(r->location(), "/");
    f.container.notifier(betaAccessDenialProvider).deny(BetaAccessDenial{"no", "https://vorantis.io"});
    f.container.flush();
    EXPECT_EQ(r->location(), "/beta-access");

    QStringList trail;
    for (const auto &e : f.container.read(routeTrailProvider)->entries())
        trail << e.route;
    // Only the ends and one stop between them are checked, so further entries caused by redirects
    // do not matter.
    EXPECT_EQ(trail.first(), "/splash");
    EXPECT_EQ(trail.last(), "/beta-access");
    EXPECT_TRUE(trail.contains("/alerts?show=x"));
}

TEST(AppRouterProvider, TheActiveSiteBecomesCurrentOnALaterTurn)
{
    ProviderFixture f;
    f.setSession(SessionStatus::signedIn);
    f.container.read(appRouterProvider);
    // No site chosen yet: the active site is the first listed, and becomes current.
    vo::test::drainEvents();
    EXPECT_EQ(f.container.read(currentClientIdProvider), "plant-a");

    // Counts changes from here on. The listener must not be called on registration, or the count
    // below would be 2.
    int writes = 0;
    reactive::listen(
        f.container, currentClientIdProvider, &*f.container.read(appRouterProvider),
        [&](const std::optional<QString> &) { ++writes; }, false);
    // Choosing a listed site makes it the active one too, so the redirect finds both in step and
    // writes nothing more.
    f.container.notifier(currentClientIdProvider).set("plant-b");
    f.container.flush();
    vo::test::drainEvents();
    EXPECT_EQ(f.container.read(currentClientIdProvider), "plant-b");
    EXPECT_EQ(writes, 1) << "the current site is set again only when it differs";

    // A slug outside the user's list never becomes the active site: the
    // current id falls back in step with it.
    f.container.notifier(currentClientIdProvider).set("elsewhere");
    f.container.flush();
    EXPECT_EQ(f.container.read(currentClientIdProvider), "elsewhere") << "not within the same turn";
    vo::test::drainEvents();
    // The flush alone left the unknown id in place; the correction arrives with the drained
    // events.
    EXPECT_NE(f.container.read(currentClientIdProvider), "elsewhere");
}

TEST(AppRouterProvider, TheCurrentSiteFollowsTheActiveSiteAfterAReset)
{
    ProviderFixture f;
    f.setSession(SessionStatus::signedIn);
    f.container.read(appRouterProvider);
    vo::test::drainEvents();
    // The starting point of the rounds below, so the test stops here if the first site has not
    // become current.
    ASSERT_EQ(f.container.read(currentClientIdProvider), "plant-a");

    // The end of a view-as session clears the current site; the active site
    // stays what it was, so only the redirect's own rule sets it back.
    for (int round = 0; round < 2; ++round) {
        // A rule that reacted only to a change of the active site would miss this, since that site
        // stays plant-a. The second round shows that the reset is noticed again when nothing but
        // the current id has changed.
        f.container.notifier(currentClientIdProvider).set(std::nullopt);
        f.container.flush();
        vo::test::drainEvents();
        EXPECT_EQ(f.container.read(activeSiteProvider), (Site{"Plant A", "plant-a"}));
        EXPECT_EQ(f.container.read(currentClientIdProvider), "plant-a") << round;
        // The site config derived from the current id must be back in step as well.
        EXPECT_EQ(f.container.read(currentSiteConfigProvider).slug, "plant-a") << round;
    }

    // Signed out, nothing is made current.
    f.setSession(SessionStatus::signedOut);
    // The same reset as in the rounds above, but now the empty id has to survive the drained
    // events.
    f.container.notifier(currentClientIdProvider).set(std::nullopt);
    f.container.flush();
    vo::test::drainEvents();
    EXPECT_EQ(f.container.read(currentClientIdProvider), std::nullopt);
}
