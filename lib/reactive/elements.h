#pragma once

// Element kinds: how each kind of provider builds and stores its value.

#include "lib/async/microtask.h"
#include "lib/async/shared_task.h"
#include "lib/reactive/async_value.h"
#include "lib/reactive/container.h"

#include <QCoroTask>

#include <concepts>
#include <exception>
#include <memory>
#include <optional>

namespace reactive {

namespace detail {
// A member's recipe: the family's recipe with the member's argument.
template <typename Recipe, typename FamilyRecipe, typename Arg>
Recipe bindArgument(std::shared_ptr<const FamilyRecipe> f, Arg arg)
{
    return [f = std::move(f), arg = std::move(arg)](Ref &r) { return (*f)(r, arg); };
}
} // namespace detail

// A synchronous value, or the error its build threw (rethrown on read).
template <typename T>
class StateElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    using Value = T;

    const T &value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw std::logic_error((name() + QStringLiteral(" was read before its first build ended")).toStdString());
        return *m_value;
    }

protected:
    bool assign(T &&v)
    {
        if constexpr (std::equality_comparable<T>) {
            if (!m_error && m_value && *m_value == v)
                return false;
        }
        m_value.emplace(std::move(v));
        m_error = nullptr;
        return true;
    }
    bool buildFailed(std::exception_ptr error) override
    {
        m_error = std::move(error);
        return true;
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
};

template <typename T>
class ValueElement final : public StateElement<T> {
public:
    using Recipe = std::function<T(Ref &)>;
    template <typename Arg>
    using FamilyRecipe = std::function<T(Ref &, Arg)>;

    ValueElement(Container &c, const ProviderMeta &meta, std::shared_ptr<const Recipe> recipe)
        : StateElement<T>(c, meta), m_recipe(std::move(recipe))
    {
    }

    static Recipe fromValue(T v)
    {
        return [v = std::move(v)](Ref &) { return v; };
    }
    template <typename Arg>
    static Recipe bind(std::shared_ptr<const FamilyRecipe<Arg>> f, Arg arg)
    {
        return detail::bindArgument<Recipe>(std::move(f), std::move(arg));
    }

protected:
    bool build(Ref &ref) override
    {
        if (!m_recipe || !*m_recipe)
            this->notFound();
        return this->assign((*m_recipe)(ref));
    }

private:
    std::shared_ptr<const Recipe> m_recipe;
};

template <typename T>
class AsyncElement;

namespace detail {

// Awaits one build's task and publishes its outcome, unless the element was
// disposed or rebuilt meanwhile (a stale result is dropped, never shown).
template <typename T>
QCoro::Task<> driveAsync(QCoro::Task<T> task, std::weak_ptr<char> life, AsyncElement<T> *el, std::uint64_t gen,
                         std::shared_ptr<void> keep)
{
    std::optional<AsyncValue<T>> result;
    try {
        result = AsyncValue<T>::data(co_await task);
    } catch (...) {
        if (life.expired())
            co_return;
        result = AsyncValue<T>::error(std::current_exception(), el->name());
    }
    if (life.expired())
        co_return;
    el->settle(gen, std::move(*result));
}

} // namespace detail

// Loading / data / error state of an asynchronous build.
template <typename T>
class AsyncElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    using Value = AsyncValue<T>;

    ~AsyncElement() override
    {
        if (m_pending) {
            auto pending = std::move(*m_pending);
            async::microtask([pending] { pending.fail(std::make_exception_ptr(async::Cancelled())); });
        }
    }

    const AsyncValue<T> &value() const { return m_value; }

    // The outcome of the current build: settled at once unless loading, else
    // settled when the build ends (data or error).
    async::SharedTask<T> future()
    {
        if (m_value.isLoading()) {
            if (!m_pending)
                m_pending.emplace();
            return m_pending->task();
        }
        if (m_value.kind() == AsyncValue<T>::Kind::Error)
            return async::SharedTask<T>::failed(m_value.error());
        // One settled task per value: every awaiter of it shares the one copy.
        if (!m_settled) {
            async::Completer<T> done;
            done.complete(*m_value.valueOrNull());
            m_settled = done.task();
        }
        return *m_settled;
    }

    // An outcome of the build of generation gen.
    void settle(std::uint64_t gen, AsyncValue<T> v)
    {
        if (gen != generation() || isDisposed())
            return;
        if (v.kind() != AsyncValue<T>::Kind::Data)
            v = std::move(v).withPrevious(previous());
        if (m_starting) {
            m_sync = std::move(v);
            return;
        }
        if (assign(std::move(v)))
            publishChange();
    }
    // A state set by hand (an async notifier's methods).
    void setState(AsyncValue<T> v)
    {
        if (isDisposed())
            return;
        if (isBuilding()) {
            m_sync = std::move(v);
            return;
        }
        if (assign(std::move(v)))
            publishChange();
    }

protected:
    // Runs start (which may settle at once) and returns whether the state
    // changed: a build that did not settle at once shows loading, keeping
    // the previous data.
    template <typename F>
    bool startBuild(F &&start)
    {
        m_sync.reset();
        m_starting = true;
        try {
            start();
        } catch (...) {
            m_starting = false;
            throw;
        }
        m_starting = false;
        AsyncValue<T> next = m_sync ? std::move(*m_sync) : AsyncValue<T>::loading().withPrevious(previous());
        m_sync.reset();
        m_otherScope = false;
        return assign(std::move(next));
    }
    void drive(QCoro::Task<T> task, std::shared_ptr<void> keep)
    {
        detail::driveAsync<T>(std::move(task), lifeToken(), this, generation(), std::move(keep));
    }
    bool buildFailed(std::exception_ptr error) override
    {
        m_starting = false;
        AsyncValue<T> failed = AsyncValue<T>::error(std::move(error), name()).withPrevious(previous());
        m_otherScope = false;
        return assign(std::move(failed));
    }
    void enterScope(const QString &scope) override
    {
        if (m_scope && *m_scope != scope)
            m_otherScope = true;
        m_scope = scope;
    }
    // What a state of the build starting now keeps: nothing of another scope.
    const AsyncValue<T> &previous() const
    {
        static const AsyncValue<T> kNothing;
        return m_otherScope ? kNothing : m_value;
    }
    bool assign(AsyncValue<T> &&v)
    {
        if (v == m_value)
            return false;
        m_value = std::move(v);
        m_settled.reset();
        if (m_pending && !m_value.isLoading())
            resolvePending();
        return true;
    }
    // Awaiters resume in a microtask, never inside this element's build or
    // publication.
    void resolvePending()
    {
        auto pending = std::move(*m_pending);
        m_pending.reset();
        if (m_value.kind() == AsyncValue<T>::Kind::Error) {
            async::microtask([pending, e = m_value.error()] { pending.fail(e); });
        } else {
            async::microtask([pending, v = *m_value.valueOrNull()] { pending.complete(v); });
        }
    }

    AsyncValue<T> m_value;
    std::optional<async::Completer<T>> m_pending;
    std::optional<async::SharedTask<T>> m_settled;
    std::optional<AsyncValue<T>> m_sync;
    std::optional<QString> m_scope;
    bool m_starting = false;
    bool m_otherScope = false; // the build starting now is about another scope than the value
};

template <typename T>
class FutureElement final : public AsyncElement<T> {
public:
    using Recipe = std::function<QCoro::Task<T>(Ref &)>;
    template <typename Arg>
    using FamilyRecipe = std::function<QCoro::Task<T>(Ref &, Arg)>;

    FutureElement(Container &c, const ProviderMeta &meta, std::shared_ptr<const Recipe> recipe)
        : AsyncElement<T>(c, meta), m_recipe(std::move(recipe))
    {
    }

    static Recipe fromValue(T v)
    {
        return [v = std::move(v)](Ref &) -> QCoro::Task<T> { co_return v; };
    }
    template <typename Arg>
    static Recipe bind(std::shared_ptr<const FamilyRecipe<Arg>> f, Arg arg)
    {
        return detail::bindArgument<Recipe>(std::move(f), std::move(arg));
    }

protected:
    bool build(Ref &ref) override
    {
        if (!m_recipe || !*m_recipe)
            this->notFound();
        // The running coroutine may refer to its Ref and to the closure that
        // made it: both live until it finishes.
        auto keep = std::make_shared<std::pair<std::shared_ptr<Ref>, std::shared_ptr<const Recipe>>>(
            this->currentRef(), m_recipe);
        return this->startBuild([&] { this->drive((*m_recipe)(ref), std::move(keep)); });
    }

private:
    std::shared_ptr<const Recipe> m_recipe;
};

// The build's handle for publishing values over time. Copies are cheap; values
// sent after the build was replaced or disposed are dropped.
template <typename T>
class Emitter {
public:
    Emitter(std::weak_ptr<char> life, AsyncElement<T> *el, std::uint64_t gen)
        : m_life(std::move(life)), m_el(el), m_gen(gen)
    {
    }
    void operator()(T value) const { send(AsyncValue<T>::data(std::move(value))); }
    void error(std::exception_ptr e) const
    {
        if (isActive())
            send(AsyncValue<T>::error(std::move(e), m_el->name()));
    }
    bool isActive() const { return !m_life.expired() && m_el->generation() == m_gen && !m_el->isDisposed(); }

private:
    void send(AsyncValue<T> v) const
    {
        if (!m_life.expired())
            m_el->settle(m_gen, std::move(v));
    }
    std::weak_ptr<char> m_life;
    AsyncElement<T> *m_el;
    std::uint64_t m_gen;
};

template <typename T>
class StreamElement final : public AsyncElement<T> {
public:
    using Recipe = std::function<void(Ref &, Emitter<T>)>;
    template <typename Arg>
    using FamilyRecipe = std::function<void(Ref &, Emitter<T>, Arg)>;

    StreamElement(Container &c, const ProviderMeta &meta, std::shared_ptr<const Recipe> recipe)
        : AsyncElement<T>(c, meta), m_recipe(std::move(recipe))
    {
    }

    static Recipe fromValue(T v)
    {
        return [v = std::move(v)](Ref &, Emitter<T> send) { send(v); };
    }
    template <typename Arg>
    static Recipe bind(std::shared_ptr<const FamilyRecipe<Arg>> f, Arg arg)
    {
        return [f = std::move(f), arg = std::move(arg)](Ref &r, Emitter<T> e) { (*f)(r, std::move(e), arg); };
    }

protected:
    bool build(Ref &ref) override
    {
        if (!m_recipe || !*m_recipe)
            this->notFound();
        return this->startBuild(
            [&] { (*m_recipe)(ref, Emitter<T>(this->lifeToken(), this, this->generation())); });
    }

private:
    std::shared_ptr<const Recipe> m_recipe;
};

} // namespace reactive
