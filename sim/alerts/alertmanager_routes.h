#pragma once

#include "sim/alerts/alert_book.h"
#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

namespace sim::alerts {

// The site Grafana's alert manager, v2 API, under
// /grafana/<site>/api/alertmanager/grafana/api/v2/: GET alerts (gettable
// alerts, filter and the active/silenced/inhibited switches), GET and POST
// silences (POST answers {"silenceID"}), GET and DELETE silence/<id> (an
// expired silence deletes again with 200, an unknown one is 404).
void installAlertmanagerRoutes(HttpServer &server, Accounts &accounts, const Plant &plant, AlertBook &book);

} // namespace sim::alerts
