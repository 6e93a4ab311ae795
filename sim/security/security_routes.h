#pragma once

#include "sim/auth/accounts.h"
#include "sim/auth/passkeys.h"
#include "sim/server/http_server.h"
#include "sim/stepup/stepup_store.h"

namespace sim {

// The purpose of the challenges POST /me/security/challenge issues; a passkey
// removal spends only one of these.
inline constexpr const char *kSecurityPurpose = "security";

// /me/security: the signed-in user's passkeys, passkey sign-in, mobile number
// and approval devices over the step-up store's factor records (see sim/README.md).
void installSecurityRoutes(HttpServer &server, Accounts &accounts, PasskeySignIn &passkeys,
                           StepUpStore &stepUp);

// The demo users' passkeys (listed, renamed and removed; they sign nothing).
void seedDemoPasskeys(PasskeySignIn &passkeys, Accounts &accounts);

} // namespace sim
