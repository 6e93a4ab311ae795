/*
 * The fixture builds a container whose clocks, timers, platform signals, site, rights and loads
 * are replaced by ones a test sets by hand. The window then puts the real AppShell into a router
 * with small label pages and shows it. State flows from a setter through a test provider into the
 * overridden one, and settle() carries it on to the widgets. The shell works on the fixture's
 * container, so a window has to be closed before its fixture is destroyed.
 */
#include "tests/features/shell/shell_fixture.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/device_preferences.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/platform/appearance_providers.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/shell_freshness.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "lib/router/router.h"
#include "lib/router/router_view.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"

#include <QLabel>

namespace vo::test {

namespace {

// Opens the protected way of changing a notifier's state to the tests. It starts from T{}, so a
// site or online state begins empty and a right begins as false.
template <typename T> class Settable final : public reactive::Notifier<T> {
public:
    T build() override { return T{}; }
    void set(T v) { this->setState(std::move(v)); }
};

// These constants are shared by all fixtures, but the values are set and read through a container,
// so each fixture has its own.
const reactive::NotifierProvider<Settable<std::optional<Site>>> testSiteProvider("testSiteProvider");
const reactive::NotifierProvider<Settable<bool>> testCanManageProvider("testCanManageProvider");
const reactive::NotifierProvider<Settable<PlatformAppearanceSignals>>
    testAppearanceProvider("testAppearanceProvider");
// Optional, so that a test can also leave connectivity unknown.
const reactive::NotifierProvider<Settable<std::optional<bool>>> testOnlineProvider("testOnlineProvider");

QWidget *page(const QString &text)
{
    auto *label = new QLabel(text);
    // The object name is what a test looks a page up by, as with "page overview".
    label->setObjectName(QStringLiteral("page ") + text);
    return label;
}

} // namespace

// prefs is initialised from dir, so dir has to be constructed first.
ShellFixture::ShellFixture(ShellFixtureOptions options)
    : prefs(std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini"))))
{
    // The overrides capture a pointer to the clock and copies of the queue handles. They thus push
    // into the very queues that the tests answer from, and the clock must outlive the container.
    FakeClock *fake = &clock;
    // A fixed time pins the freshness clock only; the time range clock and the timers go on with
    // the fake one.
    const std::optional<QDateTime> fixed = options.fixedClock;
    const auto loads = dashboardLoads;
    const auto loadCount = dashboardLoadCount;
    const auto alertAnswers = alertLoads;
    const auto alertCount = alertLoadCount;
    const bool canSwitch = options.canSwitchSites;
    std::vector<reactive::Override> o{
        sharedPreferencesProvider.overrideWithValue(prefs),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(fake)),
        grafanaTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(fake)),
        freshnessClockProvider.overrideWithValue(
            FreshnessClock([fake, fixed] { return fixed ? *fixed : fake->now(); })),
        timeRangeClockProvider.overrideWithValue(TimeRangeClock([fake] { return fake->now(); })),
        wakeLockServiceProvider.overrideWithValue(std::shared_ptr<WakeLockService>(wakeLock)),
        activeSiteProvider.overrideWith([](reactive::Ref &ref) { return ref.watch(testSiteProvider); }),
        canManageCurrentTeamProvider.overrideWith(
            [](reactive::Ref &ref) { return ref.watch(testCanManageProvider); }),
        canSwitchSitesProvider.overrideWith([canSwitch](reactive::Ref &) { return canSwitch; }),
        platformAppearanceSignalsProvider.overrideWith(
            [](reactive::Ref &ref) { return ref.watch(testAppearanceProvider); }),
        platformReduceMotionProvider.overrideWithValue(true),
        onlineStatusProvider.overrideWith([](reactive::Ref &ref, reactive::Emitter<bool> send) {
            // Tests whether a value is present, not whether it is true: offline is sent as false,
            // while an empty state sends nothing and stays unknown.
            if (const auto online = ref.watch(testOnlineProvider))
                send(*online);
        }),
        siteDashboardsProvider.overrideWith(
            [loads, loadCount](reactive::Ref &) -> QCoro::Task<SiteDashboards> {
                // Counted before the wait, so a load that is never answered counts as well.
                ++*loadCount;
                // Only the queue holds the answer: when the test ends unanswered,
                // dropping the queue breaks the promise and this load ends too.
                async::SharedTask<SiteDashboards> pending;
                {
                    // The inner block drops this local copy before the coroutine suspends. Kept in
                    // the coroutine's frame, it would hold the promise open, and clearing the
                    // queue would end nothing.
                    async::Completer<SiteDashboards> answer;
                    loads->push_back(answer);
                    pending = answer.task();
                }
                co_return co_await pending;
            }),
        alerts::activeAlertsProvider.overrideWith(
            [alertAnswers, alertCount](reactive::Ref &) -> QCoro::Task<std::vector<alerts::Alert>> {
                ++*alertCount;
                async::SharedTask<std::vector<alerts::Alert>> pending;
                {
                    // Alert loads have their own queue, so a test can answer one kind and leave
                    // the other pending. The local copy must go before the wait here too.
                    async::Completer<std::vector<alerts::Alert>> answer;
                    alertAnswers->push_back(answer);
                    pending = answer.task();
                }
                co_return co_await pending;
            }),
        alertDeliveriesProvider.overrideWithValue(shellAlertDeliveries()),
    };
    // The appearance follows the platform set by hand, as when the user left it to the system.
    prefs->set(kAppearanceModePref, QStringLiteral("system"));
    container = std::make_unique<reactive::Container>(std::move(o));
    // The initial values aren't settled here; ShellWindow's constructor does that after building
    // the view.
    container->notifier(testSiteProvider).set(options.site);
    container->notifier(testCanManageProvider).set(options.canManageTeam);
    container->notifier(testAppearanceProvider).set(options.appearance);
}

ShellFixture::~ShellFixture()
{
    // Clearing the queues first ends the pending loads while the container still exists. The
    // container then goes before the clock and preferences its overrides refer to, whatever the
    // order of the members.
    dashboardLoads->clear();
    alertLoads->clear();
    container.reset();
}

// Like the other setters it settles before returning, so the result can be checked on the next
// line.
void ShellFixture::setSite(std::optional<Site> site)
{
    container->notifier(testSiteProvider).set(std::move(site));
    settle();
}

void ShellFixture::setCanManageTeam(bool canManage)
{
    container->notifier(testCanManageProvider).set(canManage);
    settle();
}

void ShellFixture::setAppearance(PlatformAppearanceSignals appearance)
{
    container->notifier(testAppearanceProvider).set(appearance);
    settle();
}

void ShellFixture::setOnline(std::optional<bool> online)
{
    container->notifier(testOnlineProvider).set(online);
    settle();
}

void ShellFixture::settle()
{
    // The first flush applies pending state, the event loop then handles what that posted, and the
    // second flush applies state changed by those events. Events posted by the second flush wait
    // for the next settle().
    container->flush();
    drainEvents();
    container->flush();
}

ShellWindow::ShellWindow(ShellFixture &f, int width, int height) : m_fixture(f)
{
    using router::Route;
    using router::RouteState;
    // A branch's number is its place in this push order, 0 for the overview up to 4 for settings,
    // and must agree with the branch of the shell's tabs.
    router::ShellRoute shell;
    shell.branches.push_back(
        {{Route(QStringLiteral("/"), [](const RouteState &) { return page("overview"); })}});
    // The child path is relative, so "d/:uid" matches /dashboards/d/x, and the page shows that
    // path.
    shell.branches.push_back(
        {{Route(QStringLiteral("/dashboards"), [](const RouteState &) { return page("dashboards"); },
                {Route(QStringLiteral("d/:uid"), [](const RouteState &s) { return page(s.path); })})}});
    shell.branches.push_back(
        {{Route(QStringLiteral("/alerts"), [](const RouteState &) { return page("alerts"); },
                {Route(QStringLiteral("a/:id"), [](const RouteState &s) { return page(s.path); })})}});
    // The route exists whatever the team right says, so the router can stay on /team after the
    // right is lost and its tab is gone.
    shell.branches.push_back(
        {{Route(QStringLiteral("/team"), [](const RouteState &) { return page("team"); })}});
    shell.branches.push_back(
        {{Route(QStringLiteral("/settings"), [](const RouteState &) { return page("settings"); })}});
    // The builder keeps this raw pointer and runs later, when the view needs the shell.
    reactive::Container *c = f.container.get();
    shell.builder = [c](router::Router &r, QWidget *content) { return new AppShell(*c, r, content); };
    router::RouterConfig config;
    config.shell = std::move(shell);
    config.routes = {Route(QStringLiteral("/login"), [](const RouteState &) { return page("login"); })};
    config.initialLocation = QStringLiteral("/");
    m_router = std::make_unique<router::Router>(std::move(config));
    m_view = std::make_unique<router::RouterView>(*m_router);
    m_view->resize(width, height);
    // Needed because isVisible() is false for any widget whose window was never shown.
    m_view->show();
    f.settle();
}

ShellWindow::~ShellWindow()
{
    closeView();
}

QWidget *ShellWindow::window() const
{
    return m_view.get();
}

AppShell *ShellWindow::shell() const
{
    // Null once the view is closed, and also when the view has no AppShell to give.
    return m_view ? qobject_cast<AppShell *>(m_view->shellWidget()) : nullptr;
}

void ShellWindow::resize(int width, int height)
{
    // Call only while the view is open. Settling afterwards lets the shell choose its layout for
    // the new width before a test looks.
    m_view->resize(width, height);
    m_fixture.settle();
}

// Takes a branch number, finds its tab by key and presses the actual control, so the shell's own
// tab handling runs and not just the router. Returns false without a shell or when the tab isn't
// offered, as for branch 3 without the team right.
bool ShellWindow::selectTab(int branch)
{
    AppShell *s = shell();
    if (!s)
        return false;
    for (const ShellTab &tab : s->tabs()) {
        if (tab.branch != branch)
            continue;
        auto *item = findByKey<SolvaneControl>(s, tab.key);
        // An item that is missing from the current layout or hidden can't be pressed by a user, so
        // it counts as a failed selection.
        if (!item || !item->isVisible())
            return false;
        item->activate();
        m_fixture.settle();
        return true;
    }
    return false;
}

void ShellWindow::closeView()
{
    // Only the view goes; the router stays, since the view refers to it. A second call, as from
    // the destructor after a test closed the view, finds nothing to reset.
    m_view.reset();
    drainEvents();
}

} // namespace vo::test
