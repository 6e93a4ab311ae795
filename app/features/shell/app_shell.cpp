/*
 * Frames the branches with a header and a rail or bottom bar, or shows the no-sites screen
 * instead. Listeners and the router's signal store what changed and call relayout(), which picks
 * the layout, rebuilds the navigation if it no longer fits and sets the geometry by hand; a badge
 * change just updates the navigation in place. The shell also remembers under which site each
 * branch was last landed on, so that goBranch() can treat branches from another site differently.
 * Listeners with empty bodies keep background services running while the shell exists.
 */
#include "app/features/shell/app_shell.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/features/alerts/alert_live_sync.h"
#include "app/features/field_report/report_outbox_sync.h"
#include "app/features/live_updates/dashboard_live_sync.h"
#include "app/features/live_updates/data_live_sync.h"
#include "app/core/config/wall_mount.h"
#include "app/core/error/report_error.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/sites/site_access.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/components/controls/standard_keys.h"
#include "app/design_system/motion/ambient_motion.h"
#include "app/features/shell/shell_alert_badge.h"
#include "app/features/shell/shell_header.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"
#include "lib/router/router.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vo {

// A tab's position is not its branch number: without Team, Settings stands at position 3 but still
// opens branch 4. The two functions that convert between them are selectedTabPosition() and the
// selection callback in rebuildNavigation().
QList<ShellTab> tabsFor(bool canManageTeam)
{
    QList<ShellTab> tabs{
        {0, {QStringLiteral("Overview"), char16_t(0xE1BF), false}, QStringLiteral("solvane-nav-overview")},
        {1,
         {QStringLiteral("Dashboards"), char16_t(0xE0FF), false},
         QStringLiteral("solvane-nav-dashboards")},
        {2, {QStringLiteral("Alerts"), char16_t(0xE059), true}, QStringLiteral("solvane-nav-alerts")},
    };
    if (canManageTeam)
        tabs.push_back(
            {3, {QStringLiteral("Team"), char16_t(0xE1A4), false}, QStringLiteral("solvane-nav-team")});
    tabs.push_back(
        {4, {QStringLiteral("Settings"), char16_t(0xE154), false}, QStringLiteral("solvane-nav-settings")});
    return tabs;
}

// Without Team, branch 4 gives position 3. A branch that has no tab, such as 3 in that case, falls
// back to the first tab.
int selectedTabPosition(const QList<ShellTab> &tabs, int currentBranch)
{
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs[i].branch == currentBranch)
            return i;
    }
    return 0;
}

// The order matters: a compact window keeps its bottom bar even with wall mount active, and wall
// mount hides the frame on branch 0 alone, so the other branches keep their navigation.
ShellLayout shellLayoutFor(bool wallMountActive, int currentBranch, SolvaneFormFactor form)
{
    if (form == SolvaneFormFactor::compact)
        return ShellLayout::bottomBar;
    if (wallMountActive && currentBranch == 0)
        return ShellLayout::bare;
    return form == SolvaneFormFactor::large ? ShellLayout::railExpanded : ShellLayout::railMedium;
}

AppShell::AppShell(reactive::Container &container, router::Router &router, QWidget *branchContainer,
                   QWidget *parent)
    : Themed<QWidget>(parent), m_container(container), m_router(&router),
      m_ledger(new AmbientMotionLedger(this)), m_content(branchContainer)
{
    setObjectName(QStringLiteral("solvane-app-shell"));
    AmbientMotionScope::provide(this, m_ledger);
    reactive::Container &c = container;

    m_headerBlock = new QWidget(this);
    m_headerBlock->setObjectName(QStringLiteral("solvane-shell-header-block"));
    auto *block = new QVBoxLayout(m_headerBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(0);
    m_header = new ShellHeader(c, router.currentBranch(), m_headerBlock);
    block->addWidget(m_header);
    m_stripSlot = new QWidget(m_headerBlock);
    m_stripSlot->setObjectName(QStringLiteral("solvane-shell-strip-slot"));
    auto *strip = new QVBoxLayout(m_stripSlot);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    m_stripSlot->hide();
    block->addWidget(m_stripSlot);

    m_content->setParent(this);

    // The kept-alive services start with the first watch and outlive the shell.
    reactive::listen(c, wallMountWakeLockProvider, this, [](const std::monostate &) {});

    // The callback refers to the container itself, not to the shell, so the container has to
    // outlive the timer. An error in one slide is reported here instead of leaving the timer's
    // callback.
    m_slideTimer = c.read(appTimersProvider)->periodic(kSlideInterval, [&c] {
        try {
            c.notifier(timeRangeProvider).slideIfDue();
        } catch (...) {
            reportError(std::current_exception(), QStringLiteral("shell time range slide"));
        }
    });
    // The starting site and landing are recorded by hand because the listener below skips the
    // current value. The first change then has something to be compared with.
    const std::optional<Site> &site = c.read(activeSiteProvider);
    m_lastSiteSlug = site ? std::optional(site->slug) : std::nullopt;
    onLanded();
    reactive::listen(
        c, activeSiteProvider, this,
        [this](const std::optional<Site> &s) { onSiteChanged(s ? std::optional(s->slug) : std::nullopt); },
        /*fireImmediately=*/false);

    reactive::listen(c, canManageCurrentTeamProvider, this,
                     [this](bool canManage) { setTabs(tabsFor(canManage)); });
    // The strip's height counts towards the header block, so showing or hiding it moves everything
    // below.
    reactive::listen(c, isActingProvider, this, [this](bool acting) {
        m_stripSlot->setVisible(acting);
        relayout();
    });
    reactive::listen(c, hasNoSitesProvider, this, [this](bool none) {
        m_noSites = none;
        relayout();
    });
    reactive::listen(c, wallMountActiveProvider, this, [this](bool active) {
        m_wallMountActive = active;
        relayout();
    });
    // The rail holds a copy of the clock it was built with. Clearing the mark makes relayout()
    // build the navigation anew with the current one.
    reactive::listen(c, freshnessClockProvider, this, [this](const FreshnessClock &) {
        m_navigationBuiltFor.reset();
        relayout();
    });
    // The live data feed runs while the shell is shown: pushed data refreshes
    // the panels on screen.
    reactive::listen(c, dataLiveSyncProvider, this, [](const auto &) {});
    // So does the dashboard-change feed: saved, added and deleted dashboards
    // reload the list and the open dashboard.
    reactive::listen(c, dashboardLiveSyncProvider, this, [](const auto &) {});
    // And the alert live sync: new alerts notify, acknowledged ones clear, and
    // the alert lists follow the socket.
    reactive::listen(c, alerts::alertLiveSyncProvider, this, [](const auto &) {});
    // And the field-report outbox: what waits there goes at start, when the
    // device is back online and when someone signs in.
    reactive::listen(c, reportOutboxSyncProvider, this, [](const std::monostate &) {});
    // A backend that answers again is noticed on the next read: the reads that
    // failed meanwhile are made again.
    reactive::listen(c, failedReadsRecoveryProvider, this, [](bool) {});
    // A role given or taken elsewhere while the user is signed in shows
    // within a minute, and the pages follow it.
    reactive::listen(c, siteAccessWatchProvider, this, [](const std::monostate &) {});
    // A badge changes no sizes, so no relayout is needed. The value is kept for navigation built
    // later.
    reactive::listen(c, shellAlertBadgeProvider, this, [this](const std::optional<AlertBadgeSummary> &badge) {
        m_badge = badge;
        applyNavigationState();
    });
    connect(&router, &router::Router::stacksChanged, this, &AppShell::onStacksChanged);
    relayout();
}

AppShell::~AppShell()
{
    if (m_slideTimer)
        m_slideTimer->cancel();
}

// Takes ownership of `screen` and deletes the former one; nullptr leaves none. The new screen
// stays hidden until relayout() finds that it is due.
void AppShell::setNoSitesScreen(QWidget *screen)
{
    delete m_noSitesScreen;
    m_noSitesScreen = screen;
    if (screen) {
        screen->setParent(this);
        screen->hide();
    }
    relayout();
}

int AppShell::branchCount() const
{
    return m_router && m_router->config().shell ? int(m_router->config().shell->branches.size()) : 0;
}

// The router gets `true` in two cases: the branch already shown is picked again, or the branch is
// marked stale after a change of site.
void AppShell::goBranch(int index)
{
    if (!m_router)
        return;
    if (index == m_router->currentBranch()) {
        m_router->goBranch(index, true);
        return;
    }
    // Reads and clears the mark in one step, before the router moves: the move can lead to
    // onLanded(), which removes the mark as well.
    const bool stale = m_staleBranches.erase(index) > 0;
    m_router->goBranch(index, stale);
}

// The branch and its page keys together identify where the user is, so a page pushed or popped
// counts as a new landing too. Callers check m_router first.
std::pair<int, std::vector<quint64>> AppShell::currentLanding() const
{
    const int branch = m_router->currentBranch();
    std::vector<quint64> keys;
    if (branch >= 0 && branch < branchCount()) {
        for (const auto &page : m_router->branchStack(branch))
            keys.push_back(page.key);
    }
    return {branch, std::move(keys)};
}

void AppShell::onLanded()
{
    if (!m_router)
        return;
    m_landedOn = currentLanding();
    const int branch = m_landedOn->first;
    // Landing on a branch ends its stale state and ties it to the active site. With no active
    // site, the slug noted earlier stays.
    m_staleBranches.erase(branch);
    if (const std::optional<Site> &site = m_container.read(activeSiteProvider))
        m_branchSites[branch] = site->slug;
}

void AppShell::onSiteChanged(const std::optional<QString> &slug)
{
    // A moment without a site is passed over and the last slug kept: A, none, A marks nothing,
    // while A, none, B counts as a change from A to B.
    if (!slug)
        return;
    const std::optional<QString> last = std::exchange(m_lastSiteSlug, slug);
    if (!last || *last == *slug)
        return;
    // Marks branches last landed on under another site, and those not visited yet. After a change
    // from A to B, a branch landed on under A is marked, the current one included, until the next
    // landing clears it.
    for (int i = 0; i < branchCount(); ++i) {
        const auto it = m_branchSites.find(i);
        if (it == m_branchSites.end() || it->second != *slug)
            m_staleBranches.insert(i);
    }
}

void AppShell::onStacksChanged()
{
    if (!m_router)
        return;
    // A signal that leaves branch and pages as they were is no landing and must not clear a stale
    // mark.
    if (m_landedOn != currentLanding())
        onLanded();
    m_header->setBranch(m_router->currentBranch());
    relayout();
}

void AppShell::setTabs(QList<ShellTab> tabs)
{
    if (tabs == m_tabs)
        return;
    m_tabs = std::move(tabs);
    // The layout may be the same as before, so the mark has to be cleared for relayout() to
    // rebuild with the new tabs.
    m_navigationBuiltFor.reset();
    relayout();
}

void AppShell::rebuildNavigation()
{
    delete m_rail;
    m_rail = nullptr;
    delete m_bottom;
    m_bottom = nullptr;
    // Set before the early return for `bare`, so that having no navigation also counts as built
    // and is not attempted again on each relayout.
    m_navigationBuiltFor = m_layout;
    QList<SolvaneNavItem> items;
    for (const ShellTab &t : m_tabs)
        items.push_back(t.item);
    // Translates the position into a branch through m_tabs as it is at the time of the click,
    // hence the range check.
    const auto onSelect = [this](int position) {
        if (position >= 0 && position < m_tabs.size())
            goBranch(m_tabs[position].branch);
    };
    QList<SolvaneNavItemButton *> buttons;
    switch (m_layout) {
    case ShellLayout::bare:
        return;
    case ShellLayout::railExpanded:
    case ShellLayout::railMedium: {
        m_rail = new SolvaneNavRail(
            items, m_layout == ShellLayout::railExpanded ? RailDensity::expanded : RailDensity::medium, this);
        // The rail shows the local wall-clock time of the application's clock.
        m_rail->setClock([clock = m_container.read(freshnessClockProvider)] { return clock().toLocalTime(); },
                         m_container.read(appTimersProvider));
        m_rail->setOnSelect(onSelect);
        buttons = m_rail->items();
        break;
    }
    case ShellLayout::bottomBar:
        m_bottom = new SolvaneBottomNav(items, this);
        m_bottom->setOnSelect(onSelect);
        buttons = m_bottom->items();
        break;
    }
    for (int i = 0; i < buttons.size() && i < m_tabs.size(); ++i)
        buttons[i]->setObjectName(m_tabs[i].key);
    if (m_rail)
        m_rail->show();
    if (m_bottom)
        m_bottom->show();
}

void AppShell::applyNavigationState()
{
    const int position = selectedTabPosition(m_tabs, m_router ? m_router->currentBranch() : 0);
    if (m_rail) {
        m_rail->setSelectedIndex(position);
        m_rail->setBadge(m_badge);
    }
    if (m_bottom) {
        m_bottom->setSelectedIndex(position);
        m_bottom->setBadge(m_badge);
    }
}

void AppShell::relayout()
{
    if (!m_router)
        return;
    m_layout = shellLayoutFor(m_wallMountActive, m_router->currentBranch(), formFactorOf(this));
    // An empty mark differs from every layout, so clearing it forces a rebuild. The state is
    // applied afterwards because new widgets know neither selection nor badge.
    if (m_navigationBuiltFor != m_layout)
        rebuildNavigation();
    applyNavigationState();

    const int w = width();
    const int h = height();
    if (showsNoSites()) {
        // Nothing of a site: no site chip, no freshness, no branch to go to.
        // Only the view-as strip stays, for the administrator to end it.
        if (m_rail)
            m_rail->hide();
        if (m_bottom)
            m_bottom->hide();
        m_content->hide();
        m_header->hide();
        // Asks whether the strip would show if the block did. isVisible() would be false while the
        // block is hidden, and the strip could then not bring it back.
        const bool strip = m_stripSlot->isVisibleTo(m_headerBlock);
        const int top = strip ? m_stripSlot->sizeHint().height() : 0;
        m_headerBlock->setVisible(strip);
        m_headerBlock->setGeometry(0, 0, w, top);
        // The screen is used unchecked, so showsNoSites() must hold only while one is set.
        m_noSitesScreen->setGeometry(0, top, w, std::max(0, h - top));
        m_noSitesScreen->show();
        m_noSitesScreen->raise();
        return;
    }
    if (m_noSitesScreen)
        m_noSitesScreen->hide();
    m_content->show();
    m_header->show();
    if (m_rail)
        m_rail->show();
    if (m_bottom)
        m_bottom->show();
    if (m_layout == ShellLayout::bare) {
        m_headerBlock->hide();
        m_content->setGeometry(0, 0, w, h);
        return;
    }
    // Has to be read before show(), which changes the answer.
    const bool headerWasHidden = m_headerBlock->isHidden();
    m_headerBlock->show();
    if (headerWasHidden)
        m_header->rebuildTimeRange(); // the control built while hidden did not show again
    m_header->syncToWindow();
    const int headerHeight =
        m_header->height() + (m_stripSlot->isVisibleTo(m_headerBlock) ? m_stripSlot->sizeHint().height() : 0);
    m_headerBlock->setGeometry(0, 0, w, headerHeight);
    // With a height of 800, a width of 1000 and a header of 64, 736 remain. A rail of 80 leaves
    // the content 920 by 736; a bar of 56 sits at 744 and leaves 680 of height. The limits at zero
    // keep tiny windows from giving negative sizes.
    const int below = std::max(0, h - headerHeight);
    if (m_rail) {
        const int railWidth = m_rail->width();
        m_rail->setGeometry(0, headerHeight, railWidth, below);
        m_content->setGeometry(railWidth, headerHeight, std::max(0, w - railWidth), below);
    } else if (m_bottom) {
        const int barHeight = m_bottom->sizeHint().height();
        m_bottom->setGeometry(0, h - barHeight, w, barHeight);
        m_content->setGeometry(0, headerHeight, w, std::max(0, below - barHeight));
    }
}

// A key press gets here when the focused child has not accepted it. Accepting it stops it from
// going on to the parent; other keys take the default way.
void AppShell::keyPressEvent(QKeyEvent *event)
{
    // F5 and Ctrl+R do what the header's refresh does, where the header
    // offers it; a screen with a refresh of its own answers them first.
    if (isRefreshKey(event) && m_layout != ShellLayout::bare && !showsNoSites() && m_router &&
        branchShowsTimeRange(m_router->currentBranch())) {
        ShellHeader::refresh(m_container);
        event->accept();
        return;
    }
    Themed<QWidget>::keyPressEvent(event);
}

// A new size can change the form factor too, so the whole relayout runs, not just the geometry.
void AppShell::resizeEvent(QResizeEvent *)
{
    relayout();
}

void AppShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
}

} // namespace vo

#include "moc_app_shell.cpp"
