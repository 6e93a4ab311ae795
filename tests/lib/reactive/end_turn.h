#pragma once

#include "lib/async/microtask.h"

// The end of the current event-loop turn: flushes and disposals run.
inline void endTurn()
{
    async::drainMicrotasks();
}
