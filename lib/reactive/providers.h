/*
 * Maps a provider declaration, or a family plus an argument, to its element in a container. A
 * declaration owns a shared core whose address is the key for finding elements and overrides, so
 * copies of one provider reach the same element. elementIn looks for an existing element first;
 * failing that, it picks a recipe, with overrides ahead of the declared one, creates the element
 * and registers it. Reading, filtering, listening and invalidating go through a small common set
 * of operations, and select() and future() wrap a provider to change what is read from the same
 * element and which changes count.
 */
#pragma once

// Provider declarations. Declare each once as an `inline const` global:
//
//   inline const auto siteNameProvider = reactive::Provider<QString>(
//       "siteNameProvider", [](reactive::Ref &ref) { return ref.watch(activeSiteProvider)->name; });
//
// Every provider is auto-dispose unless declared .keepAlive() or kept alive by
// its build (Ref::keepAlive).

#include "lib/async/spawn.h"
#include "lib/reactive/notifier.h"

#include <QHash>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>

namespace reactive {

namespace detail {

template <typename Arg>
struct ArgHash {
    std::size_t operator()(const Arg &a) const
    {
        // A type without a usable std::hash makes this test false and falls through to qHash. Its
        // seed is fixed at 0, so equal arguments hash alike in every map.
        if constexpr (requires { std::hash<Arg>{}(a); })
            return std::hash<Arg>{}(a);
        else
            return static_cast<std::size_t>(qHash(a, 0));
    }
};

// Remembers the part last seen, and tells whether the source's new value changes it. Part is
// decayed, so a function that returns a reference into the value still leaves a copy here that
// outlives the next state.
template <typename E, typename F>
struct Selector final : SelectorBase {
    using Part = std::decay_t<std::invoke_result_t<const F &, const typename E::Value &>>;
    explicit Selector(F f) : fn(std::move(f)) {}
    bool changed(ElementBase &source) override
    {
        // A StateElement holding a build error throws here, before last is touched, so the earlier
        // part stays the basis for the next comparison.
        Part next = fn(static_cast<E &>(source).value());
        // With a function that picks a name, going from {"a", 1} to {"a", 2} compares "a" with "a"
        // and reports no change. An empty last counts as a change.
        if (last && *last == next)
            return false;
        last.emplace(std::move(next));
        return true;
    }
    F fn;
    std::optional<Part> last;
};

// Passes the whole value to the callback. The cast relies on makeListener attaching the node to an
// element of type E.
template <typename E, typename F>
class ValueListener final : public ListenerNode {
public:
    explicit ValueListener(F cb) : m_cb(std::move(cb)) {}
    void notify() override { m_cb(static_cast<E &>(*element()).value()); }

private:
    F m_cb;
};

template <typename E, typename S, typename F>
class SelectListener final : public ListenerNode {
public:
    SelectListener(S fn, F cb) : m_selector(std::move(fn)), m_cb(std::move(cb)) {}
    void notify() override
    {
        // changed() has already stored the new part in last, so the callback gets that copy and
        // the function isn't run twice.
        if (m_selector.changed(*element()))
            m_cb(*m_selector.last);
    }
    // Calls back without comparing; last must hold a part, which makeListener checks first.
    void fire() { m_cb(*m_selector.last); }
    Selector<E, S> m_selector;

private:
    F m_cb;
};

// Covers both the read of the value, which may rethrow a build error, and the callback itself.
// Either failure is reported under the provider's name and doesn't reach the code that is adding
// the listener.
inline void fireGuarded(ListenerNode &node, const QString &name)
{
    try {
        node.notify();
    } catch (...) {
        async::reportUnhandled(std::current_exception(), name + QStringLiteral(" listener"));
    }
}

} // namespace detail

template <typename P, typename F>
class Selected;
template <typename P>
class FutureOf;

namespace detail {
// Lets a dependent that awaits a future provider's outcome rebuild when a new
// outcome is on its way (a rebuild started, or state set by hand), but not
// when the outcome it is awaiting arrives.
template <typename E>
struct FutureFilter final : SelectorBase {
    // Starts from the state at the time of watching: true if the dependent got a future that is
    // still pending.
    explicit FutureFilter(bool loading) : wasLoading(loading) {}
    bool changed(ElementBase &source) override
    {
        const bool loading = static_cast<E &>(source).value().isLoading();
        // Loading to data gives true && true, so changed() returns false: the awaited future
        // delivers that outcome itself. Data to loading, or data to other data set by hand,
        // returns true, because the future already handed out doesn't carry the new outcome.
        const bool settledAwaited = wasLoading && !loading;
        // Updated on each call, so a rebuild after the awaited outcome is seen as a fresh change.
        wasLoading = loading;
        return !settledAwaited;
    }
    bool wasLoading;
};
} // namespace detail

// Operations every provider and family member offers the container and Ref.
template <typename Self, typename E>
class ProviderOps {
public:
    using Element = E;

    // decltype(auto) keeps the reference that value() returns, so a large value isn't copied on
    // each read.
    decltype(auto) valueOf(E &e) const { return std::as_const(e).value(); }
    std::shared_ptr<detail::SelectorBase> makeFilter(E &) const { return nullptr; }
    template <typename F>
    std::unique_ptr<ListenerNode> makeListener(Container &c, F &&cb, bool fireImmediately) const
    {
        E &e = self().elementIn(c);
        // The element is brought up to date before the node is attached and before an immediate
        // call, so that call sees a current value.
        e.ensureFresh();
        auto node = std::make_unique<detail::ValueListener<E, std::decay_t<F>>>(std::forward<F>(cb));
        // The element gets a bare pointer; the returned unique_ptr owns the node.
        e.addListener(node.get());
        if (fireImmediately)
            detail::fireGuarded(*node, e.name());
        return node;
    }
    void invalidateIn(Container &c) const
    {
        // Uses findIn rather than elementIn, so a provider nobody has read isn't created just to
        // be invalidated.
        if (E *e = self().findIn(c))
            e->invalidate();
    }
    // Instantiated on use, so element kinds without notifier() still compile. The element must
    // have been built once, because the notifier object is made in the first build and is
    // dereferenced here.
    decltype(auto) notifierOf(E &e) const { return e.notifier(); }

    // The outcome of an asynchronous provider as an awaitable:
    // `co_await ref.watch(dashboardProvider(key).future())`.
    FutureOf<Self> future() const
        requires requires(E &e) { e.future(); }
    {
        return FutureOf<Self>(self());
    }

    // Watch or listen to a derived part only: dependents hear of a change
    // only when the part changes (compared with ==).
    template <typename F>
    Selected<Self, std::decay_t<F>> select(F &&fn) const
    {
        return Selected<Self, std::decay_t<F>>(self(), std::forward<F>(fn));
    }

private:
    // For a NotifierProvider this is its BasicProvider base. Copying that into a Selected or
    // FutureOf loses nothing, since the state is all in the shared core.
    const Self &self() const { return static_cast<const Self &>(*this); }
};

// A view of one part of a provider. It has no element of its own: lookups and invalidation go to
// the wrapped provider, so invalidating a selection rebuilds the provider for its other dependents
// too.
template <typename P, typename F>
class Selected {
public:
    using Element = typename P::Element;
    Selected(P p, F fn) : m_p(std::move(p)), m_fn(std::move(fn)) {}

    Element &elementIn(Container &c) const { return m_p.elementIn(c); }
    Element *findIn(const Container &c) const { return m_p.findIn(c); }
    auto valueOf(Element &e) const { return m_fn(std::as_const(e).value()); }
    std::shared_ptr<detail::SelectorBase> makeFilter(Element &e) const
    {
        auto s = std::make_shared<detail::Selector<Element, F>>(m_fn);
        // Seeds the filter with the present part, so the first change is compared with what the
        // dependent could already see. If the value can't be read or the function throws, last
        // stays empty and the next readable part counts as a change.
        try {
            s->last.emplace(valueOf(e));
        } catch (...) {
        }
        return s;
    }
    template <typename CB>
    std::unique_ptr<ListenerNode> makeListener(Container &c, CB &&cb, bool fireImmediately) const
    {
        Element &e = elementIn(c);
        e.ensureFresh();
        auto node = std::make_unique<detail::SelectListener<Element, F, std::decay_t<CB>>>(m_fn, std::forward<CB>(cb));
        // A part that can't be read yet doesn't prevent listening: the immediate call below is
        // skipped, and the first part that can be read fires the callback.
        try {
            node->m_selector.last.emplace(valueOf(e));
        } catch (...) {
        }
        e.addListener(node.get());
        if (fireImmediately && node->m_selector.last)
            node->fire();
        return node;
    }
    void invalidateIn(Container &c) const { m_p.invalidateIn(c); }

private:
    P m_p;
    F m_fn;
};

// Reads an asynchronous provider as its future instead of its AsyncValue. The filter keeps a
// dependent that is awaiting the result from being rebuilt by the arrival of that very result.
template <typename P>
class FutureOf {
public:
    using Element = typename P::Element;
    explicit FutureOf(P p) : m_p(std::move(p)) {}

    Element &elementIn(Container &c) const { return m_p.elementIn(c); }
    Element *findIn(const Container &c) const { return m_p.findIn(c); }
    auto valueOf(Element &e) const { return e.future(); }
    std::shared_ptr<detail::SelectorBase> makeFilter(Element &e) const
    {
        return std::make_shared<detail::FutureFilter<Element>>(e.value().isLoading());
    }
    void invalidateIn(Container &c) const { m_p.invalidateIn(c); }

private:
    P m_p;
};

template <typename P, typename F>
auto select(const P &p, F &&fn)
{
    return p.select(std::forward<F>(fn));
}

// ---- plain providers ------------------------------------------------------

template <typename E>
class BasicProvider : public ProviderOps<BasicProvider<E>, E> {
public:
    using Recipe = typename E::Recipe;

    // Each construction makes a new core and so a new identity, even under a name already used;
    // copying a provider shares the core.
    BasicProvider(QString name, Recipe recipe) : m_core(std::make_shared<Core>())
    {
        m_core->name = std::move(name);
        m_core->recipe = std::make_shared<const Recipe>(std::move(recipe));
        m_core->make = &makeElement;
    }

    // A provider without a default: reading it without an override throws
    // ProviderNotOverridden with message (default "<name> must be overridden").
    static BasicProvider required(QString name, QString message = {})
    {
        // The empty recipe is accepted here; it is the element's build that finds it empty and
        // calls notFound().
        BasicProvider p(std::move(name), Recipe());
        p.m_core->missingMessage = std::move(message);
        return p;
    }

    // Lives as long as the container, watched or not.
    BasicProvider keepAlive() const
    {
        // Sets the flag in the shared core, so it holds for all copies of this provider despite
        // the const.
        m_core->keepAlive = true;
        return *this;
    }

    const QString &name() const { return m_core->name; }

    Override overrideWith(Recipe recipe) const
    {
        auto r = std::make_shared<const Recipe>(std::move(recipe));
        // The identity is captured as a bare address, so the provider must outlive the override.
        // The recipe is shared among the containers the override is applied to.
        return Override([id = identity(), r](Container &c) { c.setOverride(id, r); });
    }
    // Present for element kinds that have fromValue. Notifier elements have none, so they are
    // overridden with a factory.
    template <typename V>
        requires requires(V v) { E::fromValue(std::move(v)); }
    Override overrideWithValue(V value) const
    {
        return overrideWith(E::fromValue(std::move(value)));
    }

    const void *identity() const { return m_core.get(); }
    E *findIn(const Container &c) const { return static_cast<E *>(c.find(identity())); }
    E &elementIn(Container &c) const
    {
        if (ElementBase *e = c.find(identity()))
            return static_cast<E &>(*e);
        std::shared_ptr<const Recipe> recipe = m_core->recipe;
        // The container stores recipes without their type. The cast holds because overrideWith
        // stores a shared_ptr<const Recipe> of this same provider under this identity.
        if (auto *o = c.overrideFor(identity()))
            recipe = std::static_pointer_cast<const Recipe>(*o);
        auto *e = m_core->make(c, *m_core, std::move(recipe));
        // Registration under the identity is what lets the next lookup find this element instead
        // of making a second one.
        c.adopt(e, identity());
        return *e;
    }

private:
    static E *makeElement(Container &c, const ProviderMeta &meta, std::shared_ptr<const Recipe> recipe)
    {
        return new E(c, meta, std::move(recipe));
    }
    struct Core : ProviderMeta {
        std::shared_ptr<const Recipe> recipe;
        // Set where the provider is defined: a file that only reads or
        // watches it then never compiles the element's class (its build,
        // its coroutines, its table of virtual functions).
        E *(*make)(Container &, const ProviderMeta &, std::shared_ptr<const Recipe>) = nullptr;
    };
    std::shared_ptr<Core> m_core;
};

template <typename T>
using Provider = BasicProvider<ValueElement<T>>;
template <typename T>
using FutureProvider = BasicProvider<FutureElement<T>>;
template <typename T>
using StreamProvider = BasicProvider<StreamElement<T>>;

// NotifierProvider<N>("name") builds N by default construction;
// NotifierProvider<N>("name", factory) with a factory.
template <typename N>
class NotifierProvider : public BasicProvider<NotifierElement<N>> {
    using Base = BasicProvider<NotifierElement<N>>;

public:
    // The default factory returns null when N is abstract or has no default constructor; the first
    // build then ends in notFound().
    explicit NotifierProvider(QString name, typename Base::Recipe factory = &detail::makeNotifier<N>)
        : Base(std::move(name), std::move(factory))
    {
    }
    // Redeclared so that a chained call yields this type and not the base.
    NotifierProvider keepAlive() const
    {
        Base::keepAlive();
        return *this;
    }
};

template <typename N>
class AsyncNotifierProvider : public BasicProvider<AsyncNotifierElement<N>> {
    using Base = BasicProvider<AsyncNotifierElement<N>>;

public:
    explicit AsyncNotifierProvider(QString name, typename Base::Recipe factory = &detail::makeNotifier<N>)
        : Base(std::move(name), std::move(factory))
    {
    }
    AsyncNotifierProvider keepAlive() const
    {
        Base::keepAlive();
        return *this;
    }
};

// ---- families -------------------------------------------------------------

template <typename E, typename Arg>
class FamilyMember;

namespace detail {

// Shared by a family and its member handles. Its address keys the family's bucket, its family-wide
// override and its table of member overrides.
template <typename E, typename Arg>
struct FamilyCore : ProviderMeta {
    using FamilyRecipe = typename E::template FamilyRecipe<Arg>;
    std::shared_ptr<const FamilyRecipe> recipe;
    // Makes and registers the member for an argument; set where the family
    // is defined, as a plain provider's maker is.
    E *(*make)(Container &, const std::shared_ptr<FamilyCore> &, const Arg &) = nullptr;
};

// One family's live members in one container, by argument.
template <typename Arg>
struct Bucket final : FamilyBucketBase {
    std::unordered_map<Arg, ElementBase *, ArgHash<Arg>> map;
    void erase(const void *key) override
    {
        // The key may point into the very entry being removed, so it is used for the search alone
        // and the erase goes by iterator.
        auto it = map.find(*static_cast<const Arg *>(key));
        if (it != map.end())
            map.erase(it);
    }
    void forEach(const std::function<void(ElementBase &)> &fn) override
    {
        // Works on a copy because fn may add or remove members, which would upset iteration over
        // the map. The copied pointers require that fn deletes no element still to be visited.
        std::vector<ElementBase *> all;
        all.reserve(map.size());
        for (auto &[k, e] : map)
            all.push_back(e);
        for (auto *e : all)
            fn(*e);
    }
};

template <typename E, typename Arg>
using MemberOverrides = std::unordered_map<Arg, std::shared_ptr<const typename E::Recipe>, ArgHash<Arg>>;

} // namespace detail

// One provider per argument. Arguments are values with == and a hash
// (std::hash or qHash). Coroutine builds take the argument by value.
template <typename E, typename Arg>
class BasicFamily {
public:
    using FamilyRecipe = typename E::template FamilyRecipe<Arg>;

    // An empty recipe means default construction for a notifier family; for other kinds it makes
    // reading a member without an override fail.
    explicit BasicFamily(QString name, FamilyRecipe recipe = {}) : m_core(std::make_shared<Core>())
    {
        m_core->name = std::move(name);
        m_core->recipe = std::make_shared<const FamilyRecipe>(std::move(recipe));
        m_core->make = &FamilyMember<E, Arg>::makeMember;
    }
    static BasicFamily required(QString name, QString message = {})
    {
        BasicFamily f(std::move(name), FamilyRecipe());
        f.m_core->missingMessage = std::move(message);
        return f;
    }
    BasicFamily keepAlive() const
    {
        m_core->keepAlive = true;
        return *this;
    }

    // Builds a light handle around the shared core; no element exists until elementIn is called on
    // it.
    FamilyMember<E, Arg> operator()(Arg arg) const { return FamilyMember<E, Arg>(m_core, std::move(arg)); }
    const QString &name() const { return m_core->name; }

    // Overrides every member.
    Override overrideWith(FamilyRecipe recipe) const
    {
        auto r = std::make_shared<const FamilyRecipe>(std::move(recipe));
        return Override([id = m_core.get(), r](Container &c) { c.setOverride(id, r); });
    }

    // Invalidates every live member.
    void invalidateIn(Container &c) const
    {
        // There is no bucket until a first member has been made in this container, and then there
        // is nothing to invalidate.
        if (auto *b = c.bucket(m_core.get()))
            b->forEach([](ElementBase &e) { e.invalidate(); });
    }
    // Live members (tests, diagnostics).
    int liveCount(const Container &c) const
    {
        auto *b = static_cast<detail::Bucket<Arg> *>(c.bucket(m_core.get()));
        return b ? static_cast<int>(b->map.size()) : 0;
    }

private:
    using Core = detail::FamilyCore<E, Arg>;
    std::shared_ptr<Core> m_core;
};

template <typename E, typename Arg>
class FamilyMember : public ProviderOps<FamilyMember<E, Arg>, E> {
    using Core = detail::FamilyCore<E, Arg>;
    using Bucket = detail::Bucket<Arg>;

public:
    using Recipe = typename E::Recipe;

    FamilyMember(std::shared_ptr<Core> core, Arg arg) : m_core(std::move(core)), m_arg(std::move(arg)) {}

    const Arg &argument() const { return m_arg; }
    const QString &name() const { return m_core->name; }

    Override overrideWith(Recipe recipe) const
    {
        auto r = std::make_shared<const Recipe>(std::move(recipe));
        return Override([id = m_core.get(), arg = m_arg, r](Container &c) {
            // All member overrides of a family share one map, made by the first. Overrides for
            // arguments 1 and 2 sit side by side, while a second one for 1 replaces the first.
            auto &slot = c.memberOverrides(id);
            if (!slot)
                slot = std::make_shared<detail::MemberOverrides<E, Arg>>();
            (*std::static_pointer_cast<detail::MemberOverrides<E, Arg>>(slot))[arg] = r;
        });
    }
    template <typename V>
        requires requires(V v) { E::fromValue(std::move(v)); }
    Override overrideWithValue(V value) const
    {
        return overrideWith(E::fromValue(std::move(value)));
    }

    E *findIn(const Container &c) const
    {
        auto *b = static_cast<Bucket *>(c.bucket(m_core.get()));
        if (!b)
            return nullptr;
        auto it = b->map.find(m_arg);
        return it == b->map.end() ? nullptr : static_cast<E *>(it->second);
    }
    E &elementIn(Container &c) const
    {
        if (E *e = findIn(c))
            return *e;
        // Reached when findIn found nothing, which makeMember depends on: emplace would keep an
        // existing entry and leave the new element out of the map.
        return *m_core->make(c, m_core, m_arg);
    }

private:
    friend class BasicFamily<E, Arg>;

    static E *makeMember(Container &c, const std::shared_ptr<Core> &core, const Arg &arg)
    {
        auto &b = c.bucketOrCreate<Bucket>(core.get());
        auto *e = new E(c, *core, recipeIn(c, core, arg));
        // The entry goes in before adopt so that the address of its key can be handed over. Keys
        // in an unordered_map keep their address through rehashing, so the pointer stays good
        // until the entry is erased.
        auto pos = b.map.emplace(arg, e).first;
        c.adopt(e, core.get(), &b, &pos->first);
        return e;
    }
    static std::shared_ptr<const Recipe> recipeIn(const Container &c, const std::shared_ptr<Core> &core,
                                                  const Arg &arg)
    {
        // The most specific recipe wins: an override for this argument, then one for the family,
        // then the declared recipe. With both kinds of override set and the first for argument 1,
        // member 2 uses the family's.
        if (auto *slot = c.findMemberOverrides(core.get())) {
            auto &map = *std::static_pointer_cast<detail::MemberOverrides<E, Arg>>(*slot);
            if (auto it = map.find(arg); it != map.end())
                return it->second;
        }
        auto family = core->recipe;
        if (auto *o = c.overrideFor(core.get()))
            family = std::static_pointer_cast<const typename Core::FamilyRecipe>(*o);
        // Notifier families build by default construction; other kinds
        // without a recipe are required and fail their build.
        constexpr bool notifierKind = std::is_same_v<typename Core::FamilyRecipe, Recipe>;
        // Returning null lets the build call notFound(). Binding an empty function would instead
        // give a recipe that looks present and fails with std::bad_function_call when run.
        if (!notifierKind && (!family || !*family))
            return nullptr;
        // Fixes the argument in a recipe for this member alone. For notifiers it wraps the
        // factory, so the argument is set on the object before its first build.
        return std::make_shared<const Recipe>(E::template bind<Arg>(std::move(family), arg));
    }

    std::shared_ptr<Core> m_core;
    Arg m_arg;
};

template <typename T, typename Arg>
using Family = BasicFamily<ValueElement<T>, Arg>;
template <typename T, typename Arg>
using FutureFamily = BasicFamily<FutureElement<T>, Arg>;
template <typename T, typename Arg>
using StreamFamily = BasicFamily<StreamElement<T>, Arg>;
// N needs bindArgument(Arg), which FamilyNotifier provides; FamilyAsyncNotifier does the same for
// the asynchronous alias.
template <typename N, typename Arg>
using NotifierFamily = BasicFamily<NotifierElement<N>, Arg>;
template <typename N, typename Arg>
using AsyncNotifierFamily = BasicFamily<AsyncNotifierElement<N>, Arg>;

} // namespace reactive
