#pragma once

// A container for the shell, its header and the freshness and wall-mount
// state: the active site, the rights and the platform appearance set by hand
// (the appearance is left to the system),
// one fake clock for every clock and timer, the site's dashboards and the
// active alerts answered by hand (the alerts counted by the freshness as the
// composition binds it), and a wake-lock service that counts its calls.

#include "app/core/config/preferences.h"
#include "app/core/platform/appearance.h"
#include "app/core/platform/platform_switches.h"
#include "app/core/sites/site.h"
#include "app/data/models/dashboard.h"
#include "app/features/alerts/alert.h"
#include "lib/async/shared_task.h"
#include "lib/reactive/reactive.h"
#include "tests/support/fake_clock.h"
#include "tests/support/site_fixture.h"

#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

namespace router {
class Router;
class RouterView;
} // namespace router

namespace vo {
class AppShell;
}

namespace vo::test {

class CountingWakeLock final : public WakeLockService {
public:
    void acquire() override { ++acquired; }
    void release() override { ++released; }
    bool held() const { return acquired > released; }
    int acquired = 0;
    int released = 0;
};

struct ShellFixtureOptions {
    std::optional<Site> site = Site{QStringLiteral("North Plant"), QStringLiteral("site-a")};
    bool canManageTeam = true;
    bool canSwitchSites = false;
    PlatformAppearanceSignals appearance{PlatformBrightness::dark, false};
    // A clock for freshness that stays put while the timers move.
    std::optional<QDateTime> fixedClock = std::nullopt;
};

struct ShellFixture {
    explicit ShellFixture(ShellFixtureOptions options = {});
    ~ShellFixture();

    void setSite(std::optional<Site> site);
    void setCanManageTeam(bool canManage);
    void setAppearance(PlatformAppearanceSignals appearance);
    void setOnline(std::optional<bool> online);
    // Ends the turn: flushes the container and runs queued events.
    void settle();

    ThemeScope theme{AppearanceMode::dark};
    QTemporaryDir dir;
    FakeClock clock;
    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<CountingWakeLock> wakeLock = std::make_shared<CountingWakeLock>();
    // Each load of the site's dashboards waits here until the test answers it.
    std::shared_ptr<std::deque<async::Completer<SiteDashboards>>> dashboardLoads =
        std::make_shared<std::deque<async::Completer<SiteDashboards>>>();
    std::shared_ptr<int> dashboardLoadCount = std::make_shared<int>(0);
    // Each load of the active alerts likewise.
    std::shared_ptr<std::deque<async::Completer<std::vector<alerts::Alert>>>> alertLoads =
        std::make_shared<std::deque<async::Completer<std::vector<alerts::Alert>>>>();
    std::shared_ptr<int> alertLoadCount = std::make_shared<int>(0);
    std::unique_ptr<reactive::Container> container;
};

// A router with the five branches ("/", "/dashboards" with "d/:uid",
// "/alerts" with "a/:id", "/team", "/settings") shown in an AppShell, in a
// top-level view of the given size.
class ShellWindow {
public:
    ShellWindow(ShellFixture &f, int width, int height = 720);
    ~ShellWindow();

    router::Router &router() { return *m_router; }
    QWidget *window() const;
    AppShell *shell() const;
    void resize(int width, int height = 720);
    // Activates the navigation item of the branch; false when none shows.
    bool selectTab(int branch);
    // Destroys the view and its shell, keeping the router.
    void closeView();

private:
    ShellFixture &m_fixture;
    std::unique_ptr<router::Router> m_router;
    std::unique_ptr<router::RouterView> m_view;
};

} // namespace vo::test
