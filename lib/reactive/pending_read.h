#pragma once

// A read that must not finish for a build that is over: it stays pending
// until the build ends, then fails as cancelled. It fails only after the next
// build has taken over, so the stale outcome is dropped instead of flashing as
// the provider's error.

#include "lib/async/cancellation.h"
#include "lib/async/microtask.h"
#include "lib/async/shared_task.h"
#include "lib/reactive/container.h"

#include <exception>

namespace reactive {

template <typename T> async::SharedTask<T> pendingUntilRebuilt(Ref &ref)
{
    async::Completer<T> never;
    ref.onDispose(
        [never] { async::microtask([never] { never.fail(std::make_exception_ptr(async::Cancelled())); }); });
    return never.task();
}

} // namespace reactive
