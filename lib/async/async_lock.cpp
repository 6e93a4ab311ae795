#include "lib/async/async_lock.h"

#include "lib/async/microtask.h"

namespace async {

void AsyncLock::Guard::unlock()
{
    auto state = std::move(m_state);
    m_state.reset();
    if (!state)
        return;
    if (state->waiters.empty()) {
        state->locked = false;
        return;
    }
    // The lock passes straight to the next waiter (it stays locked, so no
    // newcomer can jump the queue); the waiter resumes in a microtask rather
    // than deep inside this holder's stack.
    Completer<void> next = state->waiters.front();
    state->waiters.pop_front();
    microtask([next] { next.complete(); });
}

QCoro::Task<AsyncLock::Guard> AsyncLock::lock()
{
    auto state = m_state;
    if (!state->locked) {
        state->locked = true;
        co_return Guard(state);
    }
    Completer<void> turn;
    state->waiters.push_back(turn);
    co_await turn.task();
    co_return Guard(state);
}

} // namespace async
