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

template <typename N>
class NotifierSlot;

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
    friend class NotifierSlot;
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

// The notifier object of one element: made by the recipe on the first build,
// kept across rebuilds, cut off from the element when the element goes.
template <typename N>
class NotifierSlot {
public:
    using Recipe = std::function<std::shared_ptr<N>()>;

    explicit NotifierSlot(std::shared_ptr<const Recipe> recipe) : m_recipe(std::move(recipe)) {}
    ~NotifierSlot()
    {
        if (m_notifier)
            m_notifier->m_host = nullptr;
    }
    template <typename Host>
    N &ensure(ElementBase &element, Host *host)
    {
        if (!m_notifier) {
            if (m_recipe && *m_recipe)
                m_notifier = (*m_recipe)();
            if (!m_notifier)
                element.notFound();
            m_notifier->m_host = host;
            m_notifier->m_self = m_notifier;
        }
        return *m_notifier;
    }
    N &get() { return *m_notifier; }
    const std::shared_ptr<N> &shared() const { return m_notifier; }

    template <typename Arg>
    static Recipe bind(std::shared_ptr<const Recipe> f, Arg arg)
    {
        return [f = std::move(f), arg = std::move(arg)] {
            auto n = (f && *f) ? (*f)() : makeNotifier<N>();
            if (n)
                n->bindArgument(arg);
            return n;
        };
    }

private:
    std::shared_ptr<const Recipe> m_recipe;
    std::shared_ptr<N> m_notifier;
};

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
    using Recipe = typename detail::NotifierSlot<N>::Recipe;
    template <typename Arg>
    using FamilyRecipe = Recipe;

    NotifierElement(Container &c, const ProviderMeta &meta, std::shared_ptr<const Recipe> recipe)
        : StateElement<S>(c, meta), m_slot(std::move(recipe))
    {
    }

    N &notifier() { return m_slot.get(); }

    template <typename Arg>
    static Recipe bind(std::shared_ptr<const FamilyRecipe<Arg>> f, Arg arg)
    {
        return detail::NotifierSlot<N>::bind(std::move(f), std::move(arg));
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
        // Through the base: a family notifier's build(arg) hides build().
        Notifier<S> &n = m_slot.ensure(*this, this);
        return this->assign(n.build());
    }

private:
    detail::NotifierSlot<N> m_slot;
};

template <typename N>
class AsyncNotifierElement final : public AsyncElement<typename N::State>,
                                   public detail::NotifierHost<AsyncValue<typename N::State>> {
    using T = typename N::State;

public:
    using Recipe = typename detail::NotifierSlot<N>::Recipe;
    template <typename Arg>
    using FamilyRecipe = Recipe;

    AsyncNotifierElement(Container &c, const ProviderMeta &meta, std::shared_ptr<const Recipe> recipe)
        : AsyncElement<T>(c, meta), m_slot(std::move(recipe))
    {
    }

    N &notifier() { return m_slot.get(); }

    template <typename Arg>
    static Recipe bind(std::shared_ptr<const FamilyRecipe<Arg>> f, Arg arg)
    {
        return detail::NotifierSlot<N>::bind(std::move(f), std::move(arg));
    }

    const AsyncValue<T> &hostState() const override { return this->value(); }
    void hostSetState(AsyncValue<T> v) override { this->setState(std::move(v)); }
    Ref *hostRef() const override { return this->currentRef().get(); }
    bool hostDisposed() const override { return this->isDisposed(); }

protected:
    bool build(Ref &) override
    {
        AsyncNotifier<T> &n = m_slot.ensure(*this, this);
        // The build coroutine runs on the notifier and may use its Ref.
        auto keep = std::make_shared<std::pair<std::shared_ptr<Ref>, std::shared_ptr<N>>>(this->currentRef(),
                                                                                         m_slot.shared());
        return this->startBuild([&] { this->drive(n.build(), std::move(keep)); });
    }

private:
    detail::NotifierSlot<N> m_slot;
};

} // namespace reactive
