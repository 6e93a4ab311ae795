#include "lib/async/delay.h"

#include "lib/async/shared_task.h"
#include "lib/async/timeout.h"

namespace async {

QCoro::Task<> delay(TimerSource &timers, std::chrono::milliseconds span, CancellationToken token)
{
    token.throwIfCancelled();
    // This frame holds only the task. The completer lives in the timer's
    // callback (and weakly in the cancellation's): when the timers let go of
    // the callback without calling it (their owner went away), the completer
    // goes too and the wait ends with BrokenPromise instead of keeping this
    // frame, and whoever awaits it, for ever.
    SharedTask<void> elapsed;
    detail::TimerGuard guard;
    CancellationRegistration registration;
    {
        auto done = std::make_shared<Completer<void>>();
        elapsed = done->task();
        const std::weak_ptr<Completer<void>> weak = done;
        registration = token.onCancel([weak] {
            if (const auto d = weak.lock())
                d->fail(std::make_exception_ptr(Cancelled()));
        });
        guard.timer = timers.singleShot(span, [done] { done->complete(); });
    }
    co_await elapsed;
}

} // namespace async
