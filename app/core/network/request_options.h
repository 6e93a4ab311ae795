#pragma once

// Per-request options the backend chain reads from a request's extra map.

#include "lib/http/request.h"

#include <QVariantMap>

namespace vo {

inline constexpr auto kActingAsExtraKey = "solvane.actingAs";

// True when the request runs as the real user even during a view-as session:
// its extra map holds "solvane.actingAs" = false exactly.
bool isActorOnly(const http::Request &request);
// Extra options that make a request actor-only.
QVariantMap actorOnlyOptions();

} // namespace vo
