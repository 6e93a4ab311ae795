#pragma once

// Starts a coroutine and records how it ends, so a test can drive time (a
// FakeClock) or events and then look at the outcome without blocking.

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace vo::test {

template <typename T>
struct TaskProbe {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;

    bool failed() const { return error != nullptr; }
    // The message of the error, empty when there is none.
    std::string errorText() const
    {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return e.what();
        } catch (...) {
            return "unknown";
        }
    }
    template <typename E>
    bool failedWith() const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const E &) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

namespace detail {
template <typename T>
QCoro::Task<> runProbe(QCoro::Task<T> task, std::shared_ptr<TaskProbe<T>> probe)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            probe->value.emplace();
        } else {
            probe->value.emplace(co_await task);
        }
    } catch (...) {
        probe->error = std::current_exception();
    }
    probe->done = true;
}
} // namespace detail

template <typename T>
std::shared_ptr<TaskProbe<T>> probe(QCoro::Task<T> task)
{
    auto p = std::make_shared<TaskProbe<T>>();
    detail::runProbe(std::move(task), p);
    return p;
}

} // namespace vo::test
