#pragma once

// Bounds the wait for an operation by a time-out on an injectable TimerSource.

#include "lib/async/cancellation.h"
#include "lib/async/clock.h"
#include "lib/async/shared_task.h"

#include <QCoroTask>

#include <chrono>
#include <concepts>
#include <stdexcept>
#include <string>

namespace async {

class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(std::chrono::milliseconds after)
        : std::runtime_error("timed out after " + std::to_string(after.count()) + " ms"), m_after(after)
    {
    }
    std::chrono::milliseconds after() const { return m_after; }

private:
    std::chrono::milliseconds m_after;
};

namespace detail {

template <typename T>
QCoro::Task<> pipeInto(QCoro::Task<T> task, Completer<T> done)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            done.complete();
        } else {
            done.complete(co_await task);
        }
    } catch (...) {
        done.fail(std::current_exception());
    }
}

struct TimerGuard {
    std::shared_ptr<TimerHandle> timer;
    ~TimerGuard()
    {
        if (timer)
            timer->cancel();
    }
};

} // namespace detail

// Fails with TimeoutError when task has not settled within timeout. The task
// itself runs on (it cannot be stopped from outside); its late result is
// dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout,
                           TimerSource &timers = systemTimers())
{
    Completer<T> done;
    detail::TimerGuard guard{timers.singleShot(
        timeout, [done, timeout] { done.fail(std::make_exception_ptr(TimeoutError(timeout))); })};
    detail::pipeInto(std::move(task), done);
    co_return co_await done.task();
}

// As above, for work that takes a cancellation token: on time-out the token is
// cancelled, so the work can stop (abort its request, drop its timers).
template <typename F>
    requires std::invocable<F &, CancellationToken>
auto withTimeout(F makeTask, std::chrono::milliseconds timeout, TimerSource &timers = systemTimers())
    -> std::invoke_result_t<F &, CancellationToken>
{
    using Task = std::invoke_result_t<F &, CancellationToken>;
    using T = typename Task::value_type;
    CancellationSource source;
    Completer<T> done;
    detail::TimerGuard guard{timers.singleShot(timeout, [done, source, timeout] {
        done.fail(std::make_exception_ptr(TimeoutError(timeout)));
        source.cancel();
    })};
    detail::pipeInto(makeTask(source.token()), done);
    co_return co_await done.task();
}

} // namespace async
