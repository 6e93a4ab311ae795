#pragma once

#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

namespace sim {

// POST /me/account-deletion: turns the signed-in user off at once and promises
// the deletion within 14 days; the shared demo account is refused with 409.
void installAccountRoutes(HttpServer &server, Accounts &accounts);

} // namespace sim
