#pragma once

// Fire-and-forget coroutines. Every coroutine that is started and not awaited
// goes through spawn(), which catches whatever it throws and hands it to the
// replaceable error reporter with a context label.

#include <QString>

#include <QCoroTask>

#include <concepts>
#include <exception>
#include <functional>

namespace async {

using ErrorReporter = std::function<void(std::exception_ptr error, const QString &context)>;

// Installs the reporter for unhandled errors; an empty function restores the
// default one, which logs a warning.
void setErrorReporter(ErrorReporter reporter);
void reportUnhandled(std::exception_ptr error, const QString &context);

// The message of an exception, for logs and error texts.
QString describe(std::exception_ptr error);

namespace detail {

template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString context)
{
    try {
        co_await task;
    } catch (...) {
        reportUnhandled(std::current_exception(), context);
    }
}

// The callable lives in this frame, so a lambda coroutine's captures stay
// valid until it finishes.
template <typename F>
QCoro::Task<> runDetachedFn(F fn, QString context)
{
    try {
        co_await fn();
    } catch (...) {
        reportUnhandled(std::current_exception(), context);
    }
}

} // namespace detail

template <typename T>
void spawn(QCoro::Task<T> task, const QString &context)
{
    detail::runDetached(std::move(task), context);
}

template <typename F>
    requires std::invocable<F &>
void spawn(F fn, const QString &context)
{
    detail::runDetachedFn(std::move(fn), context);
}

} // namespace async
