#pragma once

// The application's route table and router: five shell branches (overview,
// dashboards, alerts, team, settings) and the pages shown above the shell
// (sign-in, splash, beta access, release notes). Every navigation passes the
// application redirect, read from the state at that moment.

#include "app/routing/app_redirect.h"
#include "app/routing/app_screens.h"
#include "app/routing/page_transitions.h"
#include "lib/router/router.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vo {

struct AppRouterDeps {
    // The state the redirect depends on, read afresh for each evaluation.
    std::function<RedirectState()> readState;
    // Makes a site current; the redirect asks for it while signed in.
    std::function<void(const QString &slug)> setCurrentClientId;
    std::shared_ptr<AppScreens> screens; // none: placeholders
    AnimationsDisabled animationsDisabled;
    async::AnimationClock *animationClock = nullptr; // none: the application's clock
};

// The table alone; `router` is what its pages navigate with once it exists.
router::RouterConfig appRouteTable(const AppRouterDeps &deps, std::shared_ptr<QPointer<router::Router>> router);

std::unique_ptr<router::Router> appRouter(const AppRouterDeps &deps);

// What makes the router evaluate its redirect again. The application connects
// these to the session, the site list, the beta-access denial and the active site.
class RouterRefreshSources : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void sessionChanged();
    void sitesChanged();
    void betaAccessDenialChanged();
    // Only for a site, never for none.
    void activeSiteChanged(const QString &slug);
};

// Counts the refreshes; each one makes the router evaluate its redirect for the
// current location. A new active site first becomes the current site, on a
// later event-loop turn, and then refreshes.
class RouterRefreshCounter final : public QObject {
    Q_OBJECT
public:
    RouterRefreshCounter(router::Router &router, RouterRefreshSources &sources,
                         std::function<std::optional<QString>()> currentClientId,
                         std::function<void(const QString &slug)> setCurrentClientId, QObject *parent = nullptr);

    int value() const { return m_value; }
    void increment();

private:
    QPointer<router::Router> m_router;
    std::function<std::optional<QString>()> m_currentClientId;
    std::function<void(const QString &)> m_setCurrentClientId;
    int m_value = 0;
};

} // namespace vo
