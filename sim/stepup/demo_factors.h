#pragma once

#include "sim/auth/accounts.h"
#include "sim/stepup/stepup_store.h"

namespace sim {

// Seeds the demo users' second factors listed in sim/README.md ("Step-up").
void seedDemoFactors(StepUpStore &store, Accounts &accounts);

} // namespace sim
