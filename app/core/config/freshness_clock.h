#pragma once

// The application's one injectable clock. Every text that shows a clock time,
// an age or a remaining time reads "now" through it (feature clocks watch it
// and hand its function on), so replacing it moves every clock at once.

#include "lib/reactive/providers.h"

#include <QDateTime>

#include <functional>

namespace vo {

using FreshnessClock = std::function<QDateTime()>;

extern const reactive::Provider<FreshnessClock> freshnessClockProvider;

} // namespace vo
