#pragma once

// What the alert badge of the navigation shows. The shell only draws it: the
// composition binds it to the count of the overview's alarm conditions, so
// the badge counts what every other place counts.

#include "app/design_system/components/controls/solvane_nav_rail.h"
#include "lib/reactive/providers.h"

#include <optional>

namespace vo {

// None (no badge) until bound.
extern const reactive::Provider<std::optional<AlertBadgeSummary>> shellAlertBadgeProvider;

} // namespace vo
