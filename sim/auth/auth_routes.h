#pragma once

#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

namespace sim {

// The user a request's "Authorization: Bearer <ID token>" names, or none.
User *authenticatedUser(Accounts &accounts, const Call &call);
Reply unauthorized();

// The backend's sign-in endpoints under /auth, /me, and the stand-in's mailbox.
void installAuthRoutes(HttpServer &server, Accounts &accounts);

} // namespace sim
