#pragma once

// A mutual-exclusion lock for coroutines on the event loop: holders run one at
// a time, waiters get the lock in the order they asked for it.

#include "lib/async/shared_task.h"

#include <QCoroTask>

#include <deque>
#include <memory>

namespace async {

class AsyncLock {
    struct State {
        bool locked = false;
        std::deque<Completer<void>> waiters;
    };

public:
    // Releases the lock when destroyed (or on unlock()).
    class [[nodiscard]] Guard {
    public:
        Guard() = default;
        Guard(Guard &&o) noexcept : m_state(std::move(o.m_state)) {}
        Guard &operator=(Guard &&o) noexcept
        {
            if (this != &o) {
                unlock();
                m_state = std::move(o.m_state);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { unlock(); }
        void unlock();
        bool ownsLock() const { return m_state != nullptr; }

    private:
        friend class AsyncLock;
        explicit Guard(std::shared_ptr<State> s) : m_state(std::move(s)) {}
        std::shared_ptr<State> m_state;
    };

    AsyncLock() : m_state(std::make_shared<State>()) {}

    QCoro::Task<Guard> lock();
    bool isLocked() const { return m_state->locked; }
    int waiting() const { return static_cast<int>(m_state->waiters.size()); }

private:
    std::shared_ptr<State> m_state;
};

} // namespace async
