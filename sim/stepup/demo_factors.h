#pragma once

#include "sim/auth/accounts.h"
#include "sim/stepup/stepup_store.h"

namespace sim {

// Seeds the demo users' second factors listed in sim/README.md ("Step-up").
void seedDemoFactors(StepUpStore &store, Accounts &accounts);

// Seeds the manager's registered devices (sim/README.md, "Registered
// devices"): the approval devices above among them, one device for each way
// the devices list reads a device's push.
void seedDemoDevices(DeviceBook &book, Accounts &accounts);

} // namespace sim
