#pragma once

// The state of an asynchronous provider: loading, data or error. Keeps the
// previous data while reloading and after an error, so screens can go on
// showing it.

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace reactive {

template <typename T>
class AsyncValue {
public:
    enum class Kind { Loading, Data, Error };

    AsyncValue() = default; // loading

    static AsyncValue loading() { return {}; }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_kind = Kind::Data;
        v.m_value.emplace(std::move(value));
        return v;
    }
    // where: what failed (the provider's name, a short label).
    static AsyncValue error(std::exception_ptr error, QString where = {})
    {
        AsyncValue v;
        v.m_kind = Kind::Error;
        v.m_error = std::move(error);
        v.m_where = std::move(where);
        return v;
    }

    Kind kind() const { return m_kind; }
    bool isLoading() const { return m_kind == Kind::Loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }
    // Loading again while showing earlier data or an earlier error.
    bool isRefreshing() const { return m_kind == Kind::Loading && (hasValue() || hasError()); }

    // The data, current or previous; null when there is none.
    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }
    // The data; rethrows the error when there is one and no data, and throws
    // std::logic_error while loading without data.
    const T &value() const
    {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw std::logic_error("AsyncValue has no value yet");
    }
    std::exception_ptr error() const { return m_error; }
    const QString &where() const { return m_where; }

    // This state over the previous one: loading and error keep earlier data
    // (loading also keeps an earlier error).
    AsyncValue withPrevious(const AsyncValue &previous) const &
    {
        AsyncValue v = *this;
        v.inherit(previous);
        return v;
    }
    AsyncValue withPrevious(const AsyncValue &previous) &&
    {
        inherit(previous);
        return std::move(*this);
    }

    // Dispatch on the current kind.
    template <typename D, typename E, typename L>
    auto when(D &&onData, E &&onError, L &&onLoading) const
    {
        switch (m_kind) {
        case Kind::Data:
            return onData(*m_value);
        case Kind::Error:
            return onError(m_error, m_where);
        case Kind::Loading:
            break;
        }
        return onLoading();
    }

    friend bool operator==(const AsyncValue &a, const AsyncValue &b)
    {
        if (a.m_kind != b.m_kind || a.m_error != b.m_error || a.m_value.has_value() != b.m_value.has_value())
            return false;
        if constexpr (std::equality_comparable<T>) {
            return !a.m_value || *a.m_value == *b.m_value;
        } else {
            return !a.m_value; // values that cannot be compared count as changed
        }
    }

private:
    void inherit(const AsyncValue &previous)
    {
        if (m_kind == Kind::Data)
            return;
        if (!m_value && previous.m_value)
            m_value = previous.m_value;
        if (m_kind == Kind::Loading && !m_error && previous.m_error) {
            m_error = previous.m_error;
            m_where = previous.m_where;
        }
    }

    Kind m_kind = Kind::Loading;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    QString m_where;
};

} // namespace reactive
