/*
 * Makes the failure log and the route trail available as shared objects through two providers; as
 * inline variables they are one object each for the program, however many sources include this
 * header.
 */
#pragma once

#include "app/features/field_report/failure_log.h"
#include "app/features/field_report/route_trail.h"
#include "lib/reactive/providers.h"

#include <memory>

namespace vo {

// Kept for the run: field reports read what they recorded.
inline const auto failureLogProvider =
    reactive::Provider<std::shared_ptr<FailureLog>>(QStringLiteral("failureLogProvider"), [](reactive::Ref &) {
        return std::make_shared<FailureLog>();
    }).keepAlive();

inline const auto routeTrailProvider =
    reactive::Provider<std::shared_ptr<RouteTrail>>(QStringLiteral("routeTrailProvider"), [](reactive::Ref &) {
        return std::make_shared<RouteTrail>();
    }).keepAlive();

} // namespace vo
