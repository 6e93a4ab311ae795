#pragma once

// What the header's freshness counts beside the data layer's own deliveries:
// every alert list of the active site that arrives. The composition binds it.

#include "app/data/freshness/freshness.h"

namespace vo {

// Listens to the active alerts: a new value that holds data and is not
// loading is a delivery; one still loading or holding only an error is not.
AlertDeliveries shellAlertDeliveries();

} // namespace vo
