#pragma once

#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as.h"
#include "lib/reactive/reactive.h"

#include <functional>
#include <optional>

namespace vo {

class SolvaneButton;

// The refusal for a write during a read-only view-as session, or none.
std::optional<ActingReadOnlyException> actingReadOnlyRefusal(const std::optional<ActingAs> &session);

// Every mutating operation calls this first, before anything is sent: throws
// ActingReadOnlyException while an administrator views as someone with actions off.
void requireActionsAllowed(const std::optional<ActingAs> &session);
void requireActionsAllowedBy(const std::function<std::optional<ActingAs>()> &readSession);

// The same rule, read before the user starts: none while the view may act,
// else why it may not (the refusal's message). A control whose action writes
// is drawn disabled and says this, so that nobody fills in a form the gate
// would refuse at the end. It follows the session: turning actions on or off
// changes it at once.
std::optional<QString> actionsOffReason(const std::optional<ActingAs> &session);
extern const reactive::Provider<std::optional<QString>> actionsOffReasonProvider;

// A button whose action writes: it offers the action, or, with a reason,
// is drawn disabled and gives the reason on hover and to assistive technology.
void offerWrite(SolvaneButton &button, std::function<void()> action,
                const std::optional<QString> &actionsOff);

} // namespace vo
