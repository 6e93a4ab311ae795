#pragma once

// What the application records for field reports while it runs, kept for the
// run: the failed requests and the route trail.

#include "app/core/observability/failure_log.h"
#include "app/core/observability/route_trail.h"
#include "lib/reactive/providers.h"

#include <memory>

namespace vo {

extern const reactive::Provider<std::shared_ptr<FailureLog>> failureLogProvider;
extern const reactive::Provider<std::shared_ptr<RouteTrail>> routeTrailProvider;

} // namespace vo
