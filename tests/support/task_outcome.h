#pragma once

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace vo::test {

// The outcome of a coroutine started by startTask: tests start it, drive the
// event loop or the fake clock, then look at the result.
template<typename T>
struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // Rethrows the failure as E and hands it to check; false when it did not fail with E.
    template<typename E, typename F>
    bool failedWith(F &&check) const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            check(e);
            return true;
        } catch (...) {
            return false;
        }
    }
};

template<typename T>
std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<TaskOutcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<TaskOutcome<T>> o) -> QCoro::Task<> {
        try {
            o->value = co_await std::move(t);
        } catch (...) {
            o->error = std::current_exception();
        }
        o->done = true;
    }(std::move(task), out);
    return out;
}

} // namespace vo::test
