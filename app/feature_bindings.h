#pragma once

// The one place that binds the features to what the layers below them read
// through interfaces: the interceptors of the backend chains and the screens
// of the route table. The session is bound by the sign-in feature's
// sessionBindings(), which start-up adds beside these.

#include "lib/reactive/container.h"

#include <vector>

namespace vo {

std::vector<reactive::Override> featureBindings();

} // namespace vo
