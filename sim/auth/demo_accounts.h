#pragma once

#include "sim/auth/accounts.h"

namespace sim {

// Seeds the demo users listed in sim/README.md ("Demo accounts").
void seedDemoAccounts(Accounts &accounts);

} // namespace sim
