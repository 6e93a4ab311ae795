#pragma once

// Notifiers: a class with build() that computes the initial state and methods
// that set new state. The notifier object lives as long as its element; a
// rebuild (a watched provider changed) calls build() again on the same object.

#include "lib/reactive/elements.h"

#include <memory>
#include <optional>
#include <type_traits>

namespace reactive {

template <typename N>
class NotifierElement;
template <typename N>
class AsyncNotifierElement;

namespace detail {

// What a notifier sees of its element.
template <typename S>
class NotifierHost {
public:
    virtual ~NotifierHost() = default;
    virtual const S &hostState() const = 0;
    virtual void hostSetState(S v) = 0;
    virtual Ref *hostRef() const = 0;
    virtual bool hostDisposed() const = 0;
};

// Plumbing shared by both notifier kinds; S is the exposed state type.
template <typename S>
class NotifierCore {
public:
    virtual ~NotifierCore() = default;

    // False once the element is gone: a method that awaited checks this
    // before touching state.
    bool mounted() const { return m_host && !m_host->hostDisposed(); }
    // The Ref of the current build.
    Ref &ref() const
    {
        Ref *r = m_host ? m_host->hostRef() : nullptr;
        if (!r)
            throw RefUnmounted(QStringLiteral("notifier"));
        return *r;
    }
    // Keeps this object alive across a suspension in a method coroutine:
    // `auto hold = this->hold();` before the first co_await.
    std::shared_ptr<void> hold() const { return m_self.lock(); }

protected:
    const S &currentState() const
    {
        if (!m_host)
            throw RefUnmounted(QStringLiteral("notifier"));
        return m_host->hostState();
    }
    void assignState(S v)
    {
        if (m_host)
            m_host->hostSetState(std::move(v)); // after dispose: dropped
    }

private:
    template <typename N>
    friend class reactive::NotifierElement;
    template <typename N>
    friend class reactive::AsyncNotifierElement;
    NotifierHost<S> *m_host = nullptr;
    std::weak_ptr<void> m_self;
};

template <typename N>
std::shared_ptr<N> makeNotifier()
{
    if constexpr (std::is_default_constructible_v<N> && !std::is_abstract_v<N>)
        return std::make_shared<N>();
    else
        return nullptr;
}

} // namespace detail

template <typename T>
class Notifier : public detail::NotifierCore<T> {
public:
    using State = T;
    virtual T build() = 0;
    const T &state() const { return this->currentState(); }
    // Publishes a new state; equal states notify nobody.
    void setState(T v) { this->assignState(std::move(v)); }
};

template <typename T, typename Arg>
class FamilyNotifier : public Notifier<T> {
public:
    virtual T build(const Arg &arg) = 0;
    const Arg &arg() const { return *m_arg; }
    void bindArgument(Arg a) { m_arg = std::move(a); }

private:
    T build() final { return build(*m_arg); }
    std::optional<Arg> m_arg;
};

template <typename T>
class AsyncNotifier : public detail::NotifierCore<AsyncValue<T>> {
public:
    using State = T;
    virtual QCoro::Task<T> build() = 0;
    const AsyncValue<T> &state() const { return this->currentState(); }
    void setState(AsyncValue<T> v) { this->assignState(std::move(v)); }
    void setData(T v) { setState(AsyncValue<T>::data(std::move(v))); }
    // Loading, keeping the current data (a mutation in progress).
    void setLoading() { setState(AsyncValue<T>::loading().withPrevious(state())); }
    void setError(std::exception_ptr e) { setState(AsyncValue<T>::error(std::move(e)).withPrevious(state())); }
};

template <typename T, typename Arg>
class FamilyAsyncNotifier : public AsyncNotifier<T> {
public:
    virtual QCoro::Task<T> build(const Arg &arg) = 0;
    const Arg &arg() const { return *m_arg; }
    void bindArgument(Arg a) { m_arg = std::move(a); }

private:
    QCoro::Task<T> build() final { return build(*m_arg); }
    std::optional<Arg> m_arg;
};

template <typename N>
class NotifierElement final : public StateElement<typename N::State>,
                              public detail::NotifierHost<typename N::State> {
    using S = typename N::State;

public:
    using Recipe = std::function<std::shared_ptr<N>()>;
    template <typename Arg>
    using FamilyRecipe = std::function<std::shared_ptr<N>()>;

    NotifierElement(Container &c, const ProviderMeta &meta, std::shared_ptr<const Recipe> recipe)
        : StateElement<S>(c, meta), m_recipe(std::move(recipe))
    {
    }
    ~NotifierElement() override
    {
        if (m_notifier)
            m_notifier->m_host = nullptr;
    }

    N &notifier() { return *m_notifier; }

    template <typename Arg>
    static Recipe bind(std::shared_ptr<const FamilyRecipe<Arg>> f, Arg arg)
    {
        return [f = std::move(f), arg = std::move(arg)] {
            auto n = (f && *f) ? (*f)() : detail::makeNotifier<N>();
            if (n)
                n->bindArgument(arg);
            return n;
        };
    }

    const S &hostState() const override { return this->value(); }
    void hostSetState(S v) override
    {
        if (this->isDisposed())
            return;
        const bool changed = this->assign(std::move(v));
        if (changed && !this->isBuilding())
            this->publishChange();
    }
    Ref *hostRef() const override { return this->currentRef().get(); }
    bool hostDisposed() const override { return this->isDisposed(); }

protected:
    bool build(Ref &) override
    {
        if (!m_notifier) {
            if (m_recipe && *m_recipe)
                m_notifier = (*m_recipe)();
            if (!m_notifier)
                this->notFound();
            m_notifier->m_host = this;
            m_notifier->m_self = m_notifier;
        }
        // Through the base: a family notifier's build(arg) hides build().
        return this->assign(static_cast<Notifier<S> &>(*m_notifier).build());
    }

private:
    std::shared_ptr<const Recipe> m_recipe;
    std::shared_ptr<N> m_notifier;
};

template <typename N>
class AsyncNotifierElement final : public AsyncElement<typename N::State>,
                                   public detail::NotifierHost<AsyncValue<typename N::State>> {
    using T = typename N::State;

public:
    using Recipe = std::function<std::shared_ptr<N>()>;
    template <typename Arg>
    using FamilyRecipe = std::function<std::shared_ptr<N>()>;

    AsyncNotifierElement(Container &c, const ProviderMeta &meta, std::shared_ptr<const Recipe> recipe)
        : AsyncElement<T>(c, meta), m_recipe(std::move(recipe))
    {
    }
    ~AsyncNotifierElement() override
    {
        if (m_notifier)
            m_notifier->m_host = nullptr;
    }

    N &notifier() { return *m_notifier; }

    template <typename Arg>
    static Recipe bind(std::shared_ptr<const FamilyRecipe<Arg>> f, Arg arg)
    {
        return NotifierElement<N>::template bind<Arg>(std::move(f), std::move(arg));
    }

    const AsyncValue<T> &hostState() const override { return this->value(); }
    void hostSetState(AsyncValue<T> v) override { this->setState(std::move(v)); }
    Ref *hostRef() const override { return this->currentRef().get(); }
    bool hostDisposed() const override { return this->isDisposed(); }

protected:
    bool build(Ref &) override
    {
        if (!m_notifier) {
            if (m_recipe && *m_recipe)
                m_notifier = (*m_recipe)();
            if (!m_notifier)
                this->notFound();
            m_notifier->m_host = this;
            m_notifier->m_self = m_notifier;
        }
        auto keep = std::make_shared<std::pair<std::shared_ptr<Ref>, std::shared_ptr<N>>>(this->currentRef(),
                                                                                         m_notifier);
        return this->startBuild([&] { this->drive(static_cast<AsyncNotifier<T> &>(*m_notifier).build(), std::move(keep)); });
    }

private:
    std::shared_ptr<const Recipe> m_recipe;
    std::shared_ptr<N> m_notifier;
};

} // namespace reactive
