/*
 * Implements a cancellable delay and a first-come lock as coroutine awaiters. In delay() a timer
 * and a cancel listener compete to finish a shared state, and the first one resumes the coroutine.
 * In the lock, a caller takes the free lock at once or queues its handle until unlock() resumes
 * it.
 */
#include "lib/http/async_wait.h"

namespace http {

namespace {

struct DelayState {
    std::coroutine_handle<> handle;
    std::shared_ptr<async::TimerHandle> timer;
    std::shared_ptr<CancelToken> token;
    int listener = -1;
    bool done = false;
    bool completed = false;

    void finish(bool full)
    {
        if (done)
            return;
        // Set first, so that a second call from the timer or the token cannot resume the coroutine
        // twice.
        done = true;
        completed = full;
        if (timer)
            timer->cancel();
        if (token && listener >= 0)
            token->removeListener(listener);
        // Comes last, since the resumed coroutine may run to its end; the callback's own reference
        // keeps this state alive meanwhile.
        if (handle)
            std::exchange(handle, nullptr).resume();
    }
};

struct DelayAwaiter {
    std::shared_ptr<DelayState> state;
    async::TimerSource &timers;
    std::chrono::milliseconds span;

    bool await_ready() const { return state->token && state->token->isCancelled(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        state->handle = h;
        // Weak, because the state holds the timer, whose callback would otherwise hold the state.
        std::weak_ptr<DelayState> weak = state;
        state->timer = timers.singleShot(span, [weak] {
            if (auto s = weak.lock())
                s->finish(true);
        });
        if (state->token)
            state->listener = state->token->onCancel([weak] {
                if (auto s = weak.lock())
                    s->finish(false);
            });
    }
    bool await_resume() const { return state->completed; }
};

} // namespace

QCoro::Task<bool> delay(async::TimerSource &timers, std::chrono::milliseconds span,
                        std::shared_ptr<CancelToken> token)
{
    auto state = std::make_shared<DelayState>();
    state->token = std::move(token);
    co_return co_await DelayAwaiter{state, timers, span};
}

void AsyncLock::Guard::release()
{
    if (m_lock)
        std::exchange(m_lock, nullptr)->unlock();
}

struct AsyncLock::Awaiter {
    AsyncLock *lock;
    bool await_ready()
    {
        if (!lock->m_locked) {
            lock->m_locked = true;
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> h) { lock->m_waiters.push_back(h); }
    void await_resume() {}
};

QCoro::Task<AsyncLock::Guard> AsyncLock::lock()
{
    co_await Awaiter{this};
    co_return Guard(this);
}

void AsyncLock::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // Ownership passes straight to the next waiter: the lock stays taken.
    auto next = m_waiters.front();
    // Removed before resuming, because the resumed waiter may release the lock and enter unlock()
    // again.
    m_waiters.pop_front();
    next.resume();
}

} // namespace http
