/*
 * Registers one POST route that refuses callers who aren't signed in (401) and the demo account
 * (409), then disables the user and answers with a delete-by time.
 */
#include "sim/account/account_routes.h"

#include "sim/auth/auth_routes.h"
#include "sim/server/json_io.h"
#include "lib/time/wire_instant.h"

namespace sim {

namespace {
constexpr int kDeletionDays = 14;
}

void installAccountRoutes(HttpServer &server, Accounts &accounts)
{
    // The handler keeps a reference to accounts, which must outlive the server's routes.
    server.route("POST", QStringLiteral("/me/account-deletion"), [&accounts](const Call &call) {
        User *user = authenticatedUser(accounts, call);
        if (!user)
            return unauthorized();
        if (user->demo)
            return jsonReply(
                409, boost::json::object{{"detail",
                                          {{"error", "demo_account"},
                                           {"message", "The shared demo account can't be deleted."}}}});
        accounts.disable(*user);
        // Counted in UTC from the accounts' own clock: 1 March 10:00:00 gives 15 March 10:00:00.
        const QDateTime deleteBy = accounts.now().toUTC().addDays(kDeletionDays);
        return jsonReply(200, boost::json::object{{"status", "scheduled"},
                                                  {"deleteBy", toJson(wiretime::isoSecondsUtc(deleteBy))}});
    });
}

} // namespace sim
