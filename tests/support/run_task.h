/*
 * A driver coroutine awaits the task and writes its value or exception into locals of runTask,
 * which turns the event loop until done is set. runTask then throws if time ran out, rethrows the
 * task's exception, or returns the value.
 */
#pragma once

// Runs a coroutine to completion from a test, rethrowing what it threw.
// (QCoro::waitFor never returns when the awaited task throws.)

#include "tests/support/event_loop.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>

namespace vo::test {

namespace detail {

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, bool &done)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    // Set last on both paths, so once done is true either the result or the error is in place.
    done = true;
}

// A task without a value has nothing to put in an optional, hence a driver of its own.
inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr &error, bool &done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

} // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, int guardMs = 10000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    // QCoro starts a task at once, so one that never suspends is done before the loop is entered.
    auto driver = detail::drive<T>(std::move(task), result, error, done);
    processUntil([&] { return done; }, guardMs);
    if (!done)
        throw std::runtime_error("the task did not finish");
    // Checked before the result is read, because a failed task leaves that optional empty.
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, int guardMs = 10000)
{
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::driveVoid(std::move(task), error, done);
    processUntil([&] { return done; }, guardMs);
    if (!done)
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
}

} // namespace vo::test
