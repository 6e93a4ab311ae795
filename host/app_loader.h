#pragma once

#include "lib/platform/channels.h"

#include <QString>

namespace host {

// Finds libvorantis_app.so (VO_APP_LIBRARY, then the installed layout's private
// folder relative to the executable, lib/<multiarch>/vorantis beside its bin/,
// then the build tree's ../lib, then the executable's own directory), loads it
// and resolves its entry point.
// On failure returns nullptr and a message a person can act on.
platform::AppEntryPoint loadAppLibrary(QString *error);

} // namespace host
