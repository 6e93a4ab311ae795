/*
 * Builds the route table that turns a location into a page, and the router that runs it. Each page
 * route holds a closure that takes what it needs from the RouteState and asks the shared
 * AppScreens for a widget. Settings routes are generated from the section list and carry redirects
 * of their own beside the application-wide one. Pages that must navigate reach the router through
 * a shared slot, which appRouter fills only after the table has been built.
 */
#include "app/routing/app_router.h"

#include "app/routing/animated_branch_container.h"
#include "app/routing/route_error_screen.h"

namespace vo {

namespace {

using router::Route;
using router::RouteState;

// Absent text, text that is not a number and a number too large for an int all give none: "12"
// gives 12, "12a" gives none.
std::optional<int> wholeNumber(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int n = text->toInt(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// An absent or unknown tab falls back to the people tab, so a mistyped link still opens the team
// page.
TeamTab teamTabFrom(const std::optional<QString> &tab)
{
    if (tab == QStringLiteral("oncall"))
        return TeamTab::onCall;
    if (tab == QStringLiteral("escalation"))
        return TeamTab::escalation;
    return TeamTab::people;
}

std::optional<QString> backLabelOf(const QVariant &extra)
{
    // The exact type is required as well, since canConvert alone also accepts a value of another
    // type that merely converts. Other extras give no back label.
    if (extra.canConvert<SettingsBackTo>() && extra.userType() == qMetaTypeId<SettingsBackTo>())
        return extra.value<SettingsBackTo>().title;
    return std::nullopt;
}

const SettingsSectionRoute *findSection(const std::vector<SettingsSectionRoute> &sections, const QString &id)
{
    const auto it = std::find_if(sections.begin(), sections.end(),
                                 [&](const SettingsSectionRoute &s) { return s.id == id; });
    return it == sections.end() ? nullptr : &*it;
}

// Which settings routes exist is fixed by one read of the state when the table is built, while
// each route's redirect reads the state again to decide whether it may open now. Without readState
// the list is empty, so no redirect that would call it is created.
std::vector<Route> settingsRoutes(const AppRouterDeps &deps, const std::shared_ptr<AppScreens> &screens)
{
    const auto detail =
        solvaneDetailPage(deps.animationsDisabled, /*selfAnimated=*/true, deps.animationClock);
    const auto readState = deps.readState;
    std::vector<Route> routes;
    // The conditional yields a vector of its own, not a reference into the temporary state, so it
    // lives until the loop ends.
    for (const SettingsSectionRoute &section :
         readState ? readState().settingsSections : std::vector<SettingsSectionRoute>{}) {
        // Copied, because the closures outlive both the loop and the list.
        const QString sectionId = section.id;
        Route sectionRoute(sectionId, [screens, sectionId](const RouteState &s) {
            return screens->settings(sectionId, std::nullopt, backLabelOf(s.extra));
        });
        sectionRoute.transition = detail;
        // A section present at build time may since have been hidden or removed; both lead back to
        // the settings root.
        sectionRoute.redirect = [readState, sectionId](const RouteState &) -> std::optional<QString> {
            const RedirectState state = readState();
            const auto *now = findSection(state.settingsSections, sectionId);
            if (now && now->visible)
                return std::nullopt;
            return QStringLiteral("/settings");
        };
        for (const SettingsChildRoute &child : section.children) {
            const QString childId = child.id;
            Route childRoute(childId, [screens, sectionId, childId](const RouteState &s) {
                return screens->settings(sectionId, childId, backLabelOf(s.extra));
            });
            childRoute.transition = detail;
            childRoute.redirect = [readState, sectionId,
                                   childId](const RouteState &) -> std::optional<QString> {
                const RedirectState state = readState();
                const auto *now = findSection(state.settingsSections, sectionId);
                // A child opens only if its section is still visible and its own gate allows it,
                // so hiding a section closes its children even when they are allowed.
                if (now && now->visible) {
                    const auto c = std::find_if(now->children.begin(), now->children.end(),
                                                [&](const SettingsChildRoute &x) { return x.id == childId; });
                    if (c != now->children.end() && c->allowed)
                        return std::nullopt;
                }
                return QStringLiteral("/settings");
            };
            sectionRoute.routes.push_back(std::move(childRoute));
        }
        routes.push_back(std::move(sectionRoute));
    }
    return routes;
}

} // namespace

// The closures share the slot and test it on use, since the QPointer in it is null before the
// router exists and after it is destroyed. Until it is filled, the navigation callbacks do
// nothing.
router::RouterConfig appRouteTable(const AppRouterDeps &deps,
                                   std::shared_ptr<QPointer<router::Router>> router)
{
    const std::shared_ptr<AppScreens> screens = deps.screens ? deps.screens : std::make_shared<AppScreens>();
    const auto detail = solvaneDetailPage(deps.animationsDisabled, false, deps.animationClock);

    router::ShellRoute shell;

    Route overview(QStringLiteral("/"), [screens](const RouteState &s) {
        return screens->commandCenter(s.queryParameter(QStringLiteral("commandRun")));
    });
    // A run to show on the overview keeps the overview as it is.
    overview.queryChanged = [screens](QWidget *page, const RouteState &s) {
        screens->commandRunChanged(page, s.queryParameter(QStringLiteral("commandRun")));
    };
    Route approve(QStringLiteral("/approve/:challengeId"), [screens](const RouteState &s) {
        return screens->approval(s.pathParameters.value(QStringLiteral("challengeId")));
    });
    shell.branches.push_back({{overview, approve}, QStringLiteral("/")});

    Route viewer(QStringLiteral("d/:uid"), [screens, router](const RouteState &s) {
        const quint64 page = s.pageKey;
        return screens->dashboardViewer(
            s.pathParameters.value(QStringLiteral("uid")),
            wholeNumber(s.queryParameter(QStringLiteral("focusPanel"))),
            [router, page] {
                if (router && *router)
                    (*router)->popPage(page);
            },
            [router, page] {
                // The dashboard list is the fallback when back returns false.
                if (router && *router && !(*router)->back(page))
                    (*router)->go(QStringLiteral("/dashboards"));
            });
    });
    viewer.transition = detail;
    Route dashboards(QStringLiteral("/dashboards"),
                     [screens](const RouteState &) { return screens->dashboardList(); }, {viewer});
    shell.branches.push_back({{dashboards}, QStringLiteral("/dashboards")});

    // The alerts and team screens keep their state across a new filter or tab.
    Route alerts(QStringLiteral("/alerts"), [screens](const RouteState &s) {
        return screens->alertList(s.queryParameter(QStringLiteral("show")));
    });
    alerts.queryChanged = [screens](QWidget *page, const RouteState &s) {
        screens->alertListShowChanged(page, s.queryParameter(QStringLiteral("show")));
    };
    shell.branches.push_back({{alerts}, QStringLiteral("/alerts")});

    Route partner(QStringLiteral("partners/:partner"), [screens](const RouteState &s) {
        return screens->partnerTeam(s.pathParameters.value(QStringLiteral("partner")));
    });
    partner.transition = detail;
    // The short forms turn into a query: "/team/oncall" becomes "/team?tab=oncall", which
    // teamTabFrom reads as the on-call tab. The tabs thus share one route, and changing between
    // them goes through queryChanged.
    Route team(
        QStringLiteral("/team"),
        [screens](const RouteState &s) { return screens->manageTeam(teamTabFrom(s.queryParameter("tab"))); },
        {Route::redirecting(QStringLiteral("oncall"),
                            [](const RouteState &) { return std::optional<QString>("/team?tab=oncall"); }),
         Route::redirecting(
             QStringLiteral("escalation"),
             [](const RouteState &) { return std::optional<QString>("/team?tab=escalation"); }),
         partner});
    team.queryChanged = [screens](QWidget *page, const RouteState &s) {
        screens->manageTeamTabChanged(page, teamTabFrom(s.queryParameter("tab")));
    };
    shell.branches.push_back({{team}, QStringLiteral("/team")});

    Route settings(QStringLiteral("/settings"), [screens](const RouteState &s) {
        return screens->settings(std::nullopt, std::nullopt, backLabelOf(s.extra));
    });
    settings.routes = settingsRoutes(deps, screens);
    shell.branches.push_back({{settings}, QStringLiteral("/settings")});

    const AnimationsDisabled animationsDisabled = deps.animationsDisabled;
    async::AnimationClock *clock = deps.animationClock;
    shell.containerBuilder = [animationsDisabled, clock](const QList<QWidget *> &navigators) {
        return new AnimatedBranchContainer(navigators, animationsDisabled, clock);
    };
    shell.builder = [screens](router::Router &r, QWidget *container) {
        return screens->appShell(r, container);
    };

    router::RouterConfig config;
    config.shell = std::move(shell);
    config.routes = {
        Route(QStringLiteral("/login"),
              [screens](const RouteState &s) { return screens->login(s.queryParameters); }),
        Route(QStringLiteral("/splash"), [screens](const RouteState &) { return screens->splash(); }),
        Route(QStringLiteral("/beta-access"),
              [screens](const RouteState &) { return screens->betaAccess(); }),
        Route(QStringLiteral("/whats-new"), [screens](const RouteState &) { return screens->whatsNew(); }),
    };
    config.initialLocation = QStringLiteral("/");
    config.redirectLimit = 5;
    const auto readState = deps.readState;
    const auto setCurrentClientId = deps.setCurrentClientId;
    // Takes the full uri, because appRedirect needs the query for sign-in links and return
    // locations. The site request is passed on before the answer is returned, and also when there
    // is no redirect, so setCurrentClientId must tolerate repeated calls during a navigation.
    config.redirect = [readState, setCurrentClientId](const RouteState &s) -> std::optional<QString> {
        if (!readState)
            return std::nullopt;
        const RedirectDecision d = appRedirect(s.uri, readState());
        if (d.currentClientId && setCurrentClientId)
            setCurrentClientId(*d.currentClientId);
        return d.location;
    };
    config.errorBuilder = [router](const RouteState &s) -> QWidget * {
        return new RouteErrorScreen(s.uri, [router] {
            if (router && *router)
                (*router)->go(QStringLiteral("/"));
        });
    };
    return config;
}

// The order matters: the table captures the empty slot, the router is made from the table, and
// only then is the slot pointed at the router. The table's closures hold no ownership of the
// router, so the caller's unique_ptr alone decides how long it lives.
std::unique_ptr<router::Router> appRouter(const AppRouterDeps &deps)
{
    auto slot = std::make_shared<QPointer<router::Router>>();
    auto r = std::make_unique<router::Router>(appRouteTable(deps, slot));
    *slot = r.get();
    return r;
}

} // namespace vo
