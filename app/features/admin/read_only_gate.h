#pragma once

#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as.h"

#include <functional>
#include <optional>

namespace vo {

// The refusal for a write during a read-only view-as session, or none.
std::optional<ActingReadOnlyException> actingReadOnlyRefusal(const std::optional<ActingAs> &session);

// Every mutating operation calls this first, before anything is sent: throws
// ActingReadOnlyException while an administrator views as someone with actions off.
void requireActionsAllowed(const std::optional<ActingAs> &session);
void requireActionsAllowedBy(const std::function<std::optional<ActingAs>()> &readSession);

} // namespace vo
