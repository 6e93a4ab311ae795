#pragma once

// The application's one router, kept for the life of the process. Start-up
// overrides appRouterWiringProvider with what the redirect reads and what
// makes it run again; the application component watches appRouterProvider.

#include "app/routing/app_router.h"
#include "lib/reactive/reactive.h"

#include <memory>

namespace vo {

struct AppRouterWiring {
    AppRouterDeps deps;
    // The refresh triggers; none: the router is only refreshed by hand.
    std::shared_ptr<RouterRefreshSources> refreshSources;
    // The current site, for the new-active-site trigger.
    std::function<std::optional<QString>()> currentClientId;
    // Attaches listeners to the built router (the route trail); returns their detach.
    std::function<std::function<void()>(router::Router &)> attach;
};

inline const auto appRouterWiringProvider = reactive::Provider<std::shared_ptr<const AppRouterWiring>>::required(
    QStringLiteral("appRouterWiringProvider"), QStringLiteral("appRouterWiringProvider must be overridden in bootstrap()"));

std::shared_ptr<router::Router> buildAppRouter(reactive::Ref &ref);

inline const auto appRouterProvider =
    reactive::Provider<std::shared_ptr<router::Router>>(QStringLiteral("appRouterProvider"), buildAppRouter)
        .keepAlive();

} // namespace vo
