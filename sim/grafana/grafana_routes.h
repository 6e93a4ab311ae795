#pragma once

#include "sim/auth/accounts.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

namespace sim {

// /dashboards/<site> and the per-site Grafana proxy under /grafana/<site>:
// dashboards by uid, the organisation, Grafana's query endpoint and the
// backend's batch endpoint "/ds/batch".
void installGrafanaRoutes(HttpServer &server, Accounts &accounts, const Plant &plant);

} // namespace sim
