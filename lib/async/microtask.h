#pragma once

// Work that runs at the end of the current event-loop turn, before other
// queued events: batch flushes and coalesced notifications. Runs in FIFO
// order; a microtask queued while the queue drains runs in the same drain.

#include <functional>

namespace async {

void microtask(std::function<void()> fn);

// Runs every queued microtask now (tests, and code that must settle the turn).
void drainMicrotasks();

bool microtasksPending();

} // namespace async
