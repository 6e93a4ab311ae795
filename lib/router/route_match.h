#pragma once

#include "lib/router/route.h"

#include <optional>
#include <vector>

namespace router {

struct MatchedRoute {
    const Route *route = nullptr;
    QString matchedLocation; // "/dashboards/d/abc" for "d/:uid" under "/dashboards"
    QString fullPath;        // "/dashboards/d/:uid"
};

struct RouteMatch {
    std::vector<MatchedRoute> chain; // outermost first; the last is the matched route
    int branch = -1;                 // shell branch, or -1 for a top-level route
    QHash<QString, QString> pathParameters;
};

// Finds the route for a path (no query): shell branches first, in order, then
// the top-level routes. One trailing "/" is ignored; empty segments never match.
std::optional<RouteMatch> matchPath(const RouterConfig &config, const QString &path);

} // namespace router
