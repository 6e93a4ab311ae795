#pragma once

// Callbacks that Qt calls (slots, event handlers, activation callbacks) must
// never let an exception through: Qt cannot unwind across its event loop and
// the process would abort. guarded() wraps a callable so that an exception is
// handed to the unhandled-error reporter with a label instead.

#include "lib/async/spawn.h"

#include <QString>

#include <type_traits>
#include <utility>

namespace async {

// Runs fn(args...) and reports any exception under `context`; a callable that
// returns a value gives a default-constructed one after a failure.
template <typename F, typename... Args> auto callGuarded(const QString &context, F &fn, Args &&...args)
{
    using R = std::invoke_result_t<F &, Args...>;
    try {
        return fn(std::forward<Args>(args)...);
    } catch (...) {
        reportUnhandled(std::current_exception(), context);
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
}

template <typename F> auto guarded(QString context, F fn)
{
    return [context = std::move(context), fn = std::move(fn)](auto &&...args) mutable {
        return callGuarded(context, fn, std::forward<decltype(args)>(args)...);
    };
}

} // namespace async
