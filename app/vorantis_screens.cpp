/*
 * Builds the feature screens when there is a container, and falls back to the AppScreens
 * placeholders when there is none. The change methods go by the type of the page instead of the
 * container, so a placeholder is still updated by the base class. Callbacks given to screens
 * capture the container's pointer, not this object, so the container must outlive those screens.
 */
#include "app/vorantis_screens.h"

#include "app/features/admin/acting_as_strip.h"
#include "app/features/alert_screens/alert_list_screen.h"
#include "app/features/alerts/alerts_landing.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/login_screen.h"
#include "app/features/beta_access/beta_access_screen.h"
#include "app/features/auth/splash_screen.h"
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"
#include "app/features/dashboards/dashboard_list_screen.h"
#include "app/features/overview/overview_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/sites/no_sites_screen.h"
#include "app/features/stepup/approval_screen.h"
#include "app/features/team/manage_team_screen.h"
#include "app/features/team/partner_team_screen.h"
#include "app/features/shell/app_shell.h"
#include "app/features/whats_new/whats_new_screen.h"
#include "app/routing/app_router_provider.h"

#include <QLayout>

namespace vo {

QWidget *VorantisScreens::commandCenter(const std::optional<QString> &commandRun)
{
    if (!container())
        return AppScreens::commandCenter(commandRun);
    return new overview::CommandCenterScreen(*container(), commandRun);
}

// `page` is expected to come from commandCenter(). A placeholder fails the cast and goes to the
// base class, which in turn ignores what is not a placeholder.
void VorantisScreens::commandRunChanged(QWidget *page, const std::optional<QString> &commandRun)
{
    if (auto *screen = qobject_cast<overview::CommandCenterScreen *>(page))
        screen->setCommandRun(commandRun);
    else
        AppScreens::commandRunChanged(page, commandRun);
}

QWidget *VorantisScreens::approval(const QString &challengeId)
{
    if (!container())
        return AppScreens::approval(challengeId);
    return new ApprovalScreen(*container(), challengeId);
}

QWidget *VorantisScreens::dashboardList()
{
    if (!container())
        return AppScreens::dashboardList();
    return new DashboardListScreen(*container());
}

QWidget *VorantisScreens::dashboardViewer(const QString &uid, std::optional<int> focusPanel, LeavePage leave,
                                          GoBack back)
{
    if (!container())
        return AppScreens::dashboardViewer(uid, focusPanel, std::move(leave), std::move(back));
    // An absent panel stays absent, and a panel number is widened to qint64. The two callbacks are
    // moved in one branch or the other, so neither is used after its move.
    return new DashboardViewerScreen(*container(), uid,
                                     focusPanel ? std::optional<qint64>(*focusPanel) : std::nullopt,
                                     std::move(leave), std::move(back));
}

QWidget *VorantisScreens::alertList(const std::optional<QString> &show)
{
    if (!container())
        return AppScreens::alertList(show);
    reactive::Container &c = *container();
    // The raw query value is parsed here, so the screen receives a landing or none. A missing
    // "show" skips the parser.
    return new alert_screens::AlertListScreen(c, show ? alerts::tryParseAlertsLanding(*show) : std::nullopt,
                                              alert_screens::appAlertListRoute(c));
}

void VorantisScreens::alertListShowChanged(QWidget *page, const std::optional<QString> &show)
{
    if (auto *screen = qobject_cast<alert_screens::AlertListScreen *>(page))
        screen->setLanding(show ? alerts::tryParseAlertsLanding(*show) : std::nullopt);
    else
        AppScreens::alertListShowChanged(page, show);
}

QWidget *VorantisScreens::manageTeam(TeamTab tab)
{
    if (!container())
        return AppScreens::manageTeam(tab);
    return new ManageTeamScreen(*container(), tab);
}

void VorantisScreens::manageTeamTabChanged(QWidget *page, TeamTab tab)
{
    // The page stays, and with it the board view and what it holds.
    if (auto *screen = qobject_cast<ManageTeamScreen *>(page))
        screen->setTab(tab);
    else
        AppScreens::manageTeamTabChanged(page, tab);
}

QWidget *VorantisScreens::partnerTeam(const QString &partnerKey)
{
    if (!container())
        return AppScreens::partnerTeam(partnerKey);
    return new PartnerTeamScreen(*container(), partnerKey);
}

QWidget *VorantisScreens::settings(const std::optional<QString> &section, const std::optional<QString> &child,
                                   const std::optional<QString> &backLabel)
{
    if (!container())
        return AppScreens::settings(section, child, backLabel);
    // The back label goes before the child here, unlike in this method's own parameters. Both have
    // the same type, so the compiler would not notice a swap.
    return new SettingsScreen(*container(), section, backLabel, child);
}

QWidget *VorantisScreens::login(const router::QueryItems &query)
{
    if (!container())
        return AppScreens::login(query);
    reactive::Container *c = container();
    // The query is turned into LoginLinks before the screen is built. The router is read from the
    // container when the callback runs, not while the screen is being built.
    return new LoginScreen(*c, LoginLinks::fromQuery(query),
                           [c](const QString &location) { c->read(appRouterProvider)->go(location); });
}

QWidget *VorantisScreens::splash()
{
    // Takes no container, so this one needs no fallback and is the same with or without one.
    return new SplashScreen;
}

QWidget *VorantisScreens::betaAccess()
{
    if (!container())
        return AppScreens::betaAccess();
    reactive::Container *c = container();
    // Passes on what logout() returns, so the screen gets the result of the sign-out it asked for.
    return new BetaAccessScreen(*c, [c] { return c->notifier(authProvider).logout(); });
}

QWidget *VorantisScreens::whatsNew()
{
    if (!container())
        return AppScreens::whatsNew();
    return new WhatsNewScreen(*container());
}

// Without a container the base class returns the branch container itself, with no shell around it.
// With one, the shell is built first, because the strip, the listener and the no-sites screen are
// all attached to it.
QWidget *VorantisScreens::appShell(router::Router &router, QWidget *branchContainer)
{
    if (!container())
        return AppScreens::appShell(router, branchContainer);
    auto *shell = new AppShell(*container(), router, branchContainer);
    // The view-as band under the header; the shell shows its slot only while acting.
    shell->stripSlot()->layout()->addWidget(new ActingAsStrip(*container(), shell->stripSlot()));
    listenActingAsTransitions(*container(), shell);
    reactive::Container *c = container();
    // Made without a parent and handed straight to the shell. Its callback signs out in the same
    // way as the one in betaAccess().
    shell->setNoSitesScreen(new NoSitesScreen(*c, [c] { return c->notifier(authProvider).logout(); }));
    return shell;
}

} // namespace vo
