/*
 * Provides the default "now" function, which asks the system clock on each call, so whoever holds
 * it gets the current time.
 */
#include "app/core/config/freshness_clock.h"

#include "lib/async/clock.h"

namespace vo {

const reactive::Provider<FreshnessClock> freshnessClockProvider = reactive::Provider<FreshnessClock>(
    QStringLiteral("freshnessClockProvider"),
    [](reactive::Ref &) -> FreshnessClock { return [] { return async::systemClock().now(); }; });

} // namespace vo
