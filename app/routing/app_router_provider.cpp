#include "app/routing/app_router_provider.h"

namespace vo {

std::shared_ptr<router::Router> buildAppRouter(reactive::Ref &ref)
{
    const auto wiring = ref.read(appRouterWiringProvider);
    std::shared_ptr<router::Router> r(appRouter(wiring->deps).release());
    if (wiring->refreshSources) {
        // The counter belongs to the router and goes with it.
        new RouterRefreshCounter(*r, *wiring->refreshSources, wiring->currentClientId, wiring->deps.setCurrentClientId,
                                 r.get());
    }
    if (wiring->attach) {
        if (auto detach = wiring->attach(*r))
            ref.onDispose(std::move(detach));
    }
    return r;
}

} // namespace vo
