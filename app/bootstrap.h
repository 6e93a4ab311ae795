#pragma once

#include "lib/platform/channels.h"

namespace vo {

// Runs the start-up sequence inside the host's window. Returns 0 when the
// application is up and the host should enter the event loop, else the exit code.
int bootstrap(platform::HostContext &context);

} // namespace vo
