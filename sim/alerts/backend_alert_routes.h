#pragma once

#include "sim/alerts/alert_book.h"
#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

namespace sim::alerts {

// The backend's alert endpoints: /me/fleet (alarm counts from the alert
// book), /me/alerts, /me/alerts/history (pages of at most 200, newest first,
// "nextCursor" while more remain), GET, PUT and DELETE /me/alert-mutes (per
// effective user), and the GoAlert proxy POST /goalert/<site>/graphql.
void installBackendAlertRoutes(HttpServer &server, Accounts &accounts, const Plant &plant, AlertBook &book);

// The stand-in's own controls, answered on loopback only: POST
// /sim/alerts/fire and /sim/alerts/resolve ({"clientId", "rule"}), GET
// /sim/alerts/rules?clientId= and GET /sim/alerts/acks (every
// acknowledgement GoAlert applied).
void installAlertControlRoutes(HttpServer &server, AlertBook &book);

} // namespace sim::alerts
