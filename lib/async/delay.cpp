#include "lib/async/delay.h"

#include "lib/async/shared_task.h"
#include "lib/async/timeout.h"

namespace async {

QCoro::Task<> delay(TimerSource &timers, std::chrono::milliseconds span, CancellationToken token)
{
    token.throwIfCancelled();
    Completer<void> done;
    detail::TimerGuard guard{timers.singleShot(span, [done] { done.complete(); })};
    auto registration = token.onCancel([done] { done.fail(std::make_exception_ptr(Cancelled())); });
    co_await done.task();
}

} // namespace async
