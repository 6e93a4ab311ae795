#pragma once

// The awaitable result of a pushed page: resolved with the value the page is
// popped with, or with none when it leaves any other way (popped without a
// value, replaced by a navigation, or the router is destroyed).

#include <QCoreApplication>
#include <QVariant>

#include <coroutine>
#include <memory>
#include <optional>

namespace router {

class PageResult : public std::enable_shared_from_this<PageResult> {
public:
    static std::shared_ptr<PageResult> create() { return std::shared_ptr<PageResult>(new PageResult); }

    bool isDone() const { return m_done; }

    // The first call wins. The waiter resumes on a later event-loop turn, so
    // the router has settled its stacks by the time the caller continues.
    void complete(std::optional<QVariant> value)
    {
        if (m_done)
            return;
        m_done = true;
        m_value = std::move(value);
        if (!m_waiter)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [keep = shared_from_this()] {
                if (auto waiter = std::exchange(keep->m_waiter, nullptr))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<PageResult> result) : m_result(std::move(result)) {}
        Awaiter(Awaiter &&other) noexcept : m_result(std::move(other.m_result)) {}
        Awaiter &operator=(Awaiter &&) = delete;
        // A coroutine frame destroyed while waiting must never be resumed.
        ~Awaiter()
        {
            if (m_result)
                m_result->m_waiter = nullptr;
        }

        bool await_ready() const noexcept { return m_result->m_done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { m_result->m_waiter = h; }
        std::optional<QVariant> await_resume() const { return m_result->m_value; }

    private:
        std::shared_ptr<PageResult> m_result;
    };

    Awaiter wait() { return Awaiter(shared_from_this()); }

private:
    PageResult() = default;
    bool m_done = false;
    std::optional<QVariant> m_value;
    std::coroutine_handle<> m_waiter;
};

} // namespace router
