#pragma once

// One in-flight operation with any number of awaiters. A SharedTask is a
// cheap, copyable handle; every awaiter gets the same outcome (a copy of the
// value, or the same exception). A Completer settles one by hand; when the
// last copy of a Completer goes away unsettled, the task fails with
// BrokenPromise, so its awaiters end instead of waiting (and holding their
// coroutine frames) for ever.

#include "lib/async/spawn.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

namespace async {

// Every Completer of a task was dropped without settling it.
class BrokenPromise : public std::runtime_error {
public:
    BrokenPromise() : std::runtime_error("abandoned without an outcome") {}
};

namespace detail {

// False once the application object is gone: work left over while the process
// winds down is not resumed any more.
bool mayResumeAbandoned();

template <typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
struct SharedState {
    std::variant<std::monostate, StoredValue<T>, std::exception_ptr> result;
    bool settled = false;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void()>> onSettled;

    void settle()
    {
        settled = true;
        // Callbacks first, so bookkeeping (a coalescer's map) is current
        // before any awaiter resumes and looks at it.
        auto callbacks = std::move(onSettled);
        onSettled.clear();
        for (auto &cb : callbacks) {
            try {
                cb();
            } catch (...) {
                reportUnhandled(std::current_exception(), QStringLiteral("shared task"));
            }
        }
        auto resume = std::move(waiters);
        waiters.clear();
        for (auto h : resume)
            h.resume();
    }
};

// Shared by the copies of one Completer; the last one to go breaks the promise.
template <typename T> struct CompleterLink {
    std::shared_ptr<SharedState<T>> state = std::make_shared<SharedState<T>>();

    ~CompleterLink()
    {
        if (state->settled || !mayResumeAbandoned())
            return;
        auto keep = state;
        keep->result = std::make_exception_ptr(BrokenPromise());
        keep->settle();
    }
};

} // namespace detail

template <typename T>
class Completer;

template <typename T>
class SharedTask {
public:
    using value_type = T;

    SharedTask() = default;
    // Starts awaiting task; the task runs on even if every handle is dropped.
    explicit SharedTask(QCoro::Task<T> task) : m_state(std::make_shared<detail::SharedState<T>>())
    {
        drive(std::move(task), m_state);
    }

    static SharedTask failed(std::exception_ptr error)
    {
        SharedTask t;
        t.m_state = std::make_shared<detail::SharedState<T>>();
        t.m_state->result = error;
        t.m_state->settled = true;
        return t;
    }

    bool isValid() const { return m_state != nullptr; }
    bool isSettled() const { return m_state && m_state->settled; }
    bool hasError() const
    {
        return isSettled() && std::holds_alternative<std::exception_ptr>(m_state->result);
    }
    // Identity of the operation: equal handles share one operation.
    const void *id() const { return m_state.get(); }
    friend bool operator==(const SharedTask &a, const SharedTask &b) { return a.m_state == b.m_state; }

    // Calls fn when the operation settles (at once if it has).
    void onSettled(std::function<void()> fn) const
    {
        if (m_state->settled)
            fn();
        else
            m_state->onSettled.push_back(std::move(fn));
    }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::shared_ptr<detail::SharedState<T>> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            T await_resume() const
            {
                if (auto *e = std::get_if<std::exception_ptr>(&state->result))
                    std::rethrow_exception(*e);
                if constexpr (!std::is_void_v<T>)
                    return std::get<1>(state->result);
            }
        };
        return Awaiter{m_state};
    }

    // Awaits the one shared result without copying it; the reference stays
    // valid for as long as this awaiter or any handle of the operation lives.
    struct RefAwaiter {
        std::shared_ptr<detail::SharedState<T>> state;
        bool await_ready() const noexcept { return state->settled; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        const T &await_resume() const
        {
            if (auto *e = std::get_if<std::exception_ptr>(&state->result))
                std::rethrow_exception(*e);
            return std::get<1>(state->result);
        }
    };
    // Keep the awaiter in a named local: `auto w = task.byRef(); const T &v = co_await w;`.
    RefAwaiter byRef() const
        requires(!std::is_void_v<T>)
    {
        return RefAwaiter{m_state};
    }

    // As a QCoro task, for APIs that take one.
    QCoro::Task<T> toTask() const
    {
        const SharedTask self = *this;
        co_return co_await self;
    }

private:
    friend class Completer<T>;

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<detail::SharedState<T>> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->result.template emplace<1>();
            } else {
                state->result.template emplace<1>(co_await task);
            }
        } catch (...) {
            state->result = std::current_exception();
        }
        state->settle();
    }

    std::shared_ptr<detail::SharedState<T>> m_state;
};

template <typename T>
class Completer {
public:
    Completer() : m_link(std::make_shared<detail::CompleterLink<T>>()) {}

    SharedTask<T> task() const
    {
        SharedTask<T> t;
        t.m_state = m_link->state;
        return t;
    }
    bool isCompleted() const { return m_link->state->settled; }

    // The first settlement wins; later ones are ignored.
    template <typename... V>
    void complete(V &&...value) const
    {
        if (m_link->state->settled)
            return;
        auto keep = m_link->state; // a resumed awaiter may drop this completer
        keep->result.template emplace<1>(std::forward<V>(value)...);
        keep->settle();
    }
    void fail(std::exception_ptr error) const
    {
        if (m_link->state->settled)
            return;
        auto keep = m_link->state; // a resumed awaiter may drop this completer
        keep->result = error;
        keep->settle();
    }

private:
    std::shared_ptr<detail::CompleterLink<T>> m_link;
};

} // namespace async
