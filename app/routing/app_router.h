#pragma once

// The application's route table and router: five shell branches (overview,
// dashboards, alerts, team, settings) and the pages shown above the shell
// (sign-in, splash, beta access, release notes). Every navigation passes the
// application redirect, read from the state at that moment.

#include "app/routing/app_redirect.h"
#include "app/routing/app_screens.h"
#include "app/routing/page_transitions.h"
#include "lib/router/router.h"

#include <functional>
#include <memory>

namespace vo {

struct AppRouterDeps {
    // The state the redirect depends on, read afresh for each evaluation.
    std::function<RedirectState()> readState;
    std::shared_ptr<AppScreens> screens; // none: placeholders
    AnimationsDisabled animationsDisabled;
    async::AnimationClock *animationClock = nullptr; // none: the application's clock
    // Makes a site current; every evaluation of the redirect asks for it while
    // the current site lags the active one.
    std::function<void(const QString &slug)> setCurrentClientId;
};

// The table alone; `router` is what its pages navigate with once it exists.
router::RouterConfig appRouteTable(const AppRouterDeps &deps,
                                   std::shared_ptr<QPointer<router::Router>> router);

std::unique_ptr<router::Router> appRouter(const AppRouterDeps &deps);

} // namespace vo
