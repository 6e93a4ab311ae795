/*
 * Builds the shared FailureLog and RouteTrail behind two providers, both marked keepAlive:
 * recorded failures live only in the log object, so a rebuilt one would start with none.
 */
#include "app/core/observability/diagnostic_providers.h"

namespace vo {

const reactive::Provider<std::shared_ptr<FailureLog>> failureLogProvider =
    reactive::Provider<std::shared_ptr<FailureLog>>(
        QStringLiteral("failureLogProvider"), [](reactive::Ref &) { return std::make_shared<FailureLog>(); })
        .keepAlive();

const reactive::Provider<std::shared_ptr<RouteTrail>> routeTrailProvider =
    reactive::Provider<std::shared_ptr<RouteTrail>>(
        QStringLiteral("routeTrailProvider"), [](reactive::Ref &) { return std::make_shared<RouteTrail>(); })
        .keepAlive();

} // namespace vo
