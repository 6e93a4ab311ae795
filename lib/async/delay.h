#pragma once

#include "lib/async/cancellation.h"
#include "lib/async/clock.h"

#include <QCoroTask>

#include <chrono>

namespace async {

// Resumes after span on timers (a FakeClock in tests). Throws Cancelled when
// token is cancelled first; the timer is then stopped.
QCoro::Task<> delay(TimerSource &timers, std::chrono::milliseconds span, CancellationToken token = {});

} // namespace async
