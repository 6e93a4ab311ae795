#pragma once

#include "sim/auth/accounts.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

namespace sim {

// The sites a user may see: every site for a super admin, else the sites of the
// user's roles in claim order.
QList<const Site *> visibleSites(const Plant &plant, const User &user);
bool canSeeSite(const User &user, const QString &slug);

// /clients (the alert peers serve /me/fleet from their alarms).
void installPlantRoutes(HttpServer &server, Accounts &accounts, const Plant &plant);

} // namespace sim
