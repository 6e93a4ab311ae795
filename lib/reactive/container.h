#pragma once

// The provider container: live elements of providers, their dependency graph,
// listeners, lazy rebuilds and end-of-turn flush and disposal. Provider kinds
// live in providers.h and notifier.h; include "lib/reactive/reactive.h".

#include "lib/async/cancellation.h"
#include "lib/reactive/errors.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace reactive {

class Container;
class ElementBase;
class Ref;

// What all copies of one provider (or one family) share: its identity.
struct ProviderMeta {
    QString name;
    QString missingMessage; // for providers without a default
    bool keepAlive = false;
};

namespace detail {

// Filters a dependency edge or a listener to a selected part of a value.
struct SelectorBase {
    virtual ~SelectorBase() = default;
    // Recomputes the part from the element's value; true when it changed.
    virtual bool changed(ElementBase &source) = 0;
};

// One edge of the dependency graph, stored on both ends. backIndex is the
// position of the matching entry on the other end, so removing an edge is
// O(1) even for a provider with thousands of dependents.
struct Dep {
    ElementBase *el;
    std::shared_ptr<SelectorBase> filter; // null: any change
    std::size_t backIndex = 0;
};

struct FamilyBucketBase {
    virtual ~FamilyBucketBase() = default;
    virtual void erase(const void *key) = 0;
    virtual void forEach(const std::function<void(ElementBase &)> &fn) = 0;
};

struct LinkState {
    ElementBase *element = nullptr;
};

} // namespace detail

// Receives the changes of one element. Owned by a Subscription.
class ListenerNode {
public:
    virtual ~ListenerNode();
    virtual void notify() = 0;
    ElementBase *element() const { return m_element; }

private:
    friend class ElementBase;
    friend class Container;
    ElementBase *m_element = nullptr;
};

// A listening registration; ends when destroyed or closed.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::unique_ptr<ListenerNode> node) : m_node(std::move(node)) {}
    Subscription(Subscription &&) noexcept = default;
    Subscription &operator=(Subscription &&) noexcept = default;
    void close() { m_node.reset(); }
    bool isActive() const { return m_node && m_node->element(); }

private:
    std::unique_ptr<ListenerNode> m_node;
};

// Keeps an auto-dispose element alive until closed (or until its build ends).
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    explicit KeepAliveLink(std::shared_ptr<detail::LinkState> s) : m_state(std::move(s)) {}
    void close();

private:
    std::shared_ptr<detail::LinkState> m_state;
};

// An override handed to the container at creation.
class Override {
public:
    explicit Override(std::function<void(Container &)> install) : m_install(std::move(install)) {}
    void installInto(Container &c) const { m_install(c); }

private:
    std::function<void(Container &)> m_install;
};

class ElementBase {
public:
    enum class State : std::uint8_t { Clean, Check, Dirty };

    ElementBase(Container &container, const ProviderMeta &meta);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    const QString &name() const { return m_meta->name; }
    Container &container() const { return *m_container; }
    // Brings the value up to date, rebuilding if a dependency changed.
    void ensureFresh()
    {
        if (m_state != State::Clean)
            refresh();
    }
    void invalidate();
    bool isDisposed() const { return m_disposed; }
    std::uint64_t generation() const { return m_generation; }
    bool hasListeners() const { return m_listenerCount > 0; }

    // Bookkeeping used by Ref, listeners and the container.
    void addDependency(ElementBase &dep, std::shared_ptr<detail::SelectorBase> filter);
    void addListener(ListenerNode *node);
    void removeListener(ListenerNode *node);
    void notFound() const; // throws ProviderNotOverridden

protected:
    // Runs the recipe; returns true when the exposed value changed.
    virtual bool build(Ref &ref) = 0;
    // Turns an exception escaping build() into the error state; returns true
    // when the exposed value changed.
    virtual bool buildFailed(std::exception_ptr error) = 0;
    // The build running now says what its value is about (see Ref::belongsTo).
    virtual void enterScope(const QString &) {}
    // The exposed value changed outside a build (async result, notifier
    // state): mark dependents and tell listeners.
    void publishChange();
    bool isBuilding() const { return m_building; }
    const std::shared_ptr<Ref> &currentRef() const { return m_ref; }
    // Alive as long as this element; async work holds a weak copy.
    std::weak_ptr<char> lifeToken() const
    {
        if (!m_life)
            m_life = std::make_shared<char>();
        return m_life;
    }
    const ProviderMeta &meta() const { return *m_meta; }

private:
    friend class Container;
    friend class Ref;
    friend class KeepAliveLink;

    void refresh();
    void rebuild();
    void unmountRef();
    void markDirty();
    void becameObserved();
    void maybeUnobserved();
    // Removes the entry at index of m_dependents.
    void removeDependentAt(std::size_t index);
    bool canDispose() const;

    Container *m_container;
    const ProviderMeta *m_meta;
    mutable std::shared_ptr<char> m_life; // made on first use: most elements never need it
    std::vector<detail::Dep> m_deps;
    std::vector<detail::Dep> m_buildDeps;
    std::vector<detail::Dep> m_dependents;
    std::vector<ListenerNode *> m_listeners;
    int m_listenerCount = 0;
    int m_notifyDepth = 0;
    int m_keepAliveLinks = 0;
    std::shared_ptr<Ref> m_ref;
    std::uint64_t m_generation = 0;
    State m_state = State::Dirty;
    bool m_building = false;
    bool m_disposed = false;
    bool m_inFlush = false;
    bool m_inDispose = false;
    bool m_paused = false;   // lost its last observer (onCancel ran)
    bool m_observed = false; // has a listener or dependent
    bool m_invalidatedWhileBuilding = false;
    // Registry: a family bucket and the key inside it, or the container's map.
    detail::FamilyBucketBase *m_bucket = nullptr;
    const void *m_bucketKey = nullptr;
    const void *m_identity = nullptr;
    ElementBase *m_prev = nullptr;
    ElementBase *m_next = nullptr;
};

// What a build receives. One Ref per build: after the build is replaced (a
// rebuild) or its element disposed, the Ref is unmounted, its onDispose
// callbacks have run and its cancellation token is cancelled.
class Ref : public std::enable_shared_from_this<Ref> {
public:
    Ref(Container &container, ElementBase &element) : m_container(&container), m_element(&element) {}
    ~Ref();
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;

    // Reads p and rebuilds this provider when it changes.
    template <typename P> decltype(auto) watch(const P &p);
    // Reads p once, without depending on it.
    template <typename P> decltype(auto) read(const P &p);
    // Calls cb on each change of p for as long as this build lives.
    template <typename P, typename F> void listen(const P &p, F &&cb, bool fireImmediately = false);
    // The notifier object behind a notifier provider (no dependency).
    template <typename P> decltype(auto) notifier(const P &p);
    template <typename P> void invalidate(const P &p);

    // Runs when this build is replaced or the element disposed.
    void onDispose(std::function<void()> fn);
    // The element lost its last listener and dependent / got one back.
    void onCancel(std::function<void()> fn);
    void onResume(std::function<void()> fn);
    KeepAliveLink keepAlive();
    // Rebuild this provider (on next read, or in this turn's flush if listened).
    void invalidateSelf();
    // What this build's value is about (a site's slug, say). While a build
    // about something else loads, an asynchronous provider shows neither the
    // earlier value nor its error: a value of one site never stands for
    // another. Call it before the build's first suspension.
    void belongsTo(const QString &scope);
    bool mounted() const { return m_mounted; }
    // Cancelled when this build ends (rebuild or dispose).
    async::CancellationToken cancellation();
    Container &container() const;
    const QString &providerName() const { return m_name; }

private:
    friend class ElementBase;
    void checkMounted() const;
    void unmount();

    Container *m_container;
    ElementBase *m_element;
    QString m_name;
    bool m_mounted = true;
    std::unique_ptr<async::CancellationSource> m_cancel;
    std::vector<std::function<void()>> m_onDispose;
    std::vector<std::function<void()>> m_onCancel;
    std::vector<std::function<void()>> m_onResume;
    std::vector<std::unique_ptr<ListenerNode>> m_listens;
    std::vector<std::shared_ptr<detail::LinkState>> m_links;
};

// A callback that acts through `ref` only while that build is mounted: after
// a rebuild or disposal it does nothing. For callbacks handed to objects that
// may outlive the build (interceptors, clients, timers).
template <typename F> auto whileMounted(Ref &ref, F fn)
{
    return [weak = ref.weak_from_this(), fn = std::move(fn)](auto &&...args) {
        if (auto r = weak.lock(); r && r->mounted())
            fn(*r, std::forward<decltype(args)>(args)...);
    };
}

class Container {
public:
    explicit Container(std::vector<Override> overrides = {});
    ~Container();
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;

    // The current value (const reference: valid until the next change).
    template <typename P> decltype(auto) read(const P &p)
    {
        auto &e = p.elementIn(*this);
        e.ensureFresh();
        return p.valueOf(e);
    }
    // Calls cb(value) on every change until the subscription ends.
    template <typename P, typename F> Subscription listen(const P &p, F &&cb, bool fireImmediately = false)
    {
        return Subscription(p.makeListener(*this, std::forward<F>(cb), fireImmediately));
    }
    template <typename P> decltype(auto) notifier(const P &p)
    {
        auto &e = p.elementIn(*this);
        e.ensureFresh();
        return p.notifierOf(e);
    }
    // Rebuild on next read (or in this turn's flush when listened). Takes a
    // provider, a family member or a whole family.
    template <typename P> void invalidate(const P &p) { p.invalidateIn(*this); }
    template <typename P> decltype(auto) refresh(const P &p)
    {
        invalidate(p);
        return read(p);
    }
    template <typename P> bool exists(const P &p) const { return p.findIn(*this) != nullptr; }

    // Runs the end-of-turn pass now: rebuild listened dirty elements, then
    // dispose unused ones. Normally a microtask does this.
    void flush();
    int elementCount() const { return m_count; }

    // Used by provider types.
    ElementBase *find(const void *identity) const
    {
        auto it = m_elements.find(identity);
        return it == m_elements.end() ? nullptr : it->second;
    }
    const std::shared_ptr<const void> *overrideFor(const void *identity) const
    {
        auto it = m_overrides.find(identity);
        return it == m_overrides.end() ? nullptr : &it->second;
    }
    void setOverride(const void *identity, std::shared_ptr<const void> recipe)
    {
        m_overrides[identity] = std::move(recipe);
    }
    std::shared_ptr<void> &memberOverrides(const void *familyIdentity)
    {
        return m_memberOverrides[familyIdentity];
    }
    const std::shared_ptr<void> *findMemberOverrides(const void *familyIdentity) const
    {
        auto it = m_memberOverrides.find(familyIdentity);
        return it == m_memberOverrides.end() ? nullptr : &it->second;
    }
    detail::FamilyBucketBase *bucket(const void *familyIdentity) const
    {
        auto it = m_buckets.find(familyIdentity);
        return it == m_buckets.end() ? nullptr : it->second.get();
    }
    template <typename B> B &bucketOrCreate(const void *familyIdentity)
    {
        auto &slot = m_buckets[familyIdentity];
        if (!slot)
            slot = std::make_unique<B>();
        return static_cast<B &>(*slot);
    }
    // Takes ownership of a new element registered under identity (a plain
    // provider) or in bucket under key (a family member).
    void adopt(ElementBase *e, const void *identity, detail::FamilyBucketBase *bucket = nullptr,
               const void *key = nullptr);

private:
    friend class ElementBase;
    friend class Ref;
    friend class KeepAliveLink;

    void enqueueFlush(ElementBase *e);
    void enqueueDispose(ElementBase *e);
    void scheduleTurn();
    void dispose(ElementBase *e);
    QStringList cycleFrom(const ElementBase *e) const;

    std::unordered_map<const void *, ElementBase *> m_elements;
    std::unordered_map<const void *, std::unique_ptr<detail::FamilyBucketBase>> m_buckets;
    std::unordered_map<const void *, std::shared_ptr<const void>> m_overrides;
    std::unordered_map<const void *, std::shared_ptr<void>> m_memberOverrides;
    std::vector<ElementBase *> m_flushQueue;
    std::vector<ElementBase *> m_disposeQueue;
    std::vector<ElementBase *> m_buildStack;
    std::vector<ElementBase *> m_scratch;
    ElementBase *m_first = nullptr;
    int m_count = 0;
    bool m_turnScheduled = false;
    bool m_destroying = false;
    std::shared_ptr<char> m_life = std::make_shared<char>();
};

// ---- Ref templates -------------------------------------------------------

template <typename P> decltype(auto) Ref::watch(const P &p)
{
    checkMounted();
    auto &e = p.elementIn(*m_container);
    e.ensureFresh(); // throws CircularDependency when e is building
    m_element->addDependency(e, p.makeFilter(e));
    return p.valueOf(e);
}

template <typename P> decltype(auto) Ref::read(const P &p)
{
    checkMounted();
    return m_container->read(p);
}

template <typename P, typename F> void Ref::listen(const P &p, F &&cb, bool fireImmediately)
{
    checkMounted();
    m_listens.push_back(p.makeListener(*m_container, std::forward<F>(cb), fireImmediately));
}

template <typename P> decltype(auto) Ref::notifier(const P &p)
{
    checkMounted();
    return m_container->notifier(p);
}

template <typename P> void Ref::invalidate(const P &p)
{
    checkMounted();
    m_container->invalidate(p);
}

} // namespace reactive
