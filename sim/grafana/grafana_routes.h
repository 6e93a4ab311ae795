#pragma once

#include "sim/auth/accounts.h"
#include "sim/grafana/dashboard_store.h"
#include "sim/grafana/data_socket_endpoint.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

namespace sim {

// /dashboards/<site> and the per-site Grafana proxy under /grafana/<site>:
// dashboards by uid (saved and deleted through Grafana's own endpoints, which
// the store announces), the organisation, Grafana's query endpoint and the
// backend's batch endpoint "/ds/batch", which remembers the request behind
// each cache key it hands out in memory (for the data socket).
void installGrafanaRoutes(HttpServer &server, Accounts &accounts, const Plant &plant, QueryMemory &memory,
                          DashboardStore &dashboards);

} // namespace sim
