#pragma once

#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

namespace sim {

// The user a request's "Authorization: Bearer <ID token>" names, or none.
User *authenticatedUser(Accounts &accounts, const Call &call);
Reply unauthorized();

// The backend's sign-in endpoints under /auth and /me; with withMailbox, also the
// stand-in's mailbox of reset codes and invitations (only for loopback use).
void installAuthRoutes(HttpServer &server, Accounts &accounts, bool withMailbox);

} // namespace sim
