#pragma once

// Small awaitables the client and its interceptors need: a delay on an
// injectable TimerSource that a cancel token cuts short, and an async lock
// for interceptors that handle one request at a time.

#include "lib/async/clock.h"
#include "lib/http/request.h"

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>

namespace http {

// Waits for delay on timers; returns early (false) when token is cancelled
// meanwhile. True when the full delay passed.
QCoro::Task<bool> delay(async::TimerSource &timers, std::chrono::milliseconds delay,
                        std::shared_ptr<CancelToken> token = {});

// A FIFO async mutex: lock() resumes waiters in arrival order.
class AsyncLock {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncLock *lock) : m_lock(lock) {}
        Guard(Guard &&o) noexcept : m_lock(std::exchange(o.m_lock, nullptr)) {}
        Guard &operator=(Guard &&o) noexcept
        {
            if (this != &o) {
                release();
                m_lock = std::exchange(o.m_lock, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release();

    private:
        AsyncLock *m_lock = nullptr;
    };

    QCoro::Task<Guard> lock();
    bool isLocked() const { return m_locked; }
    int waiting() const { return static_cast<int>(m_waiters.size()); }

private:
    struct Awaiter;
    void unlock();
    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace http
