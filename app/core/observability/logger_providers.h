#pragma once

#include "app/core/observability/logger.h"
#include "lib/reactive/providers.h"

#include <memory>

namespace vo {

// The application logger; start-up overrides it with the one it installed as
// the error reporter, otherwise a fresh logger is built.
extern const reactive::Provider<std::shared_ptr<AppLogger>> loggerProvider;

} // namespace vo
