/*
 * Keeps a graph of lazily computed elements up to date by pushing staleness down and pulling
 * values up. A published change marks direct dependents Dirty and what lies further down Check;
 * rebuilding waits until an element is read or the end-of-turn flush reaches one with listeners. A
 * rebuild unmounts the old Ref, builds with a new one, diffs the recorded dependencies and
 * publishes if the value changed. Elements left without listeners, dependents and keep-alive links
 * are queued and deleted by the same flush. Queues, build stack and element list belong to the
 * Container and are used without locks.
 */
#include "lib/reactive/container.h"

#include "lib/async/microtask.h"
#include "lib/async/spawn.h"

#include <algorithm>

namespace reactive {

namespace {

// Keeps an exception in one user callback from stopping the callbacks after it or the graph update
// around it. The report is labelled with both names, so provider "user" and what "onDispose" give
// "user onDispose".
void runGuarded(const std::function<void()> &fn, const QString &provider, const char *what)
{
    try {
        fn();
    } catch (...) {
        async::reportUnhandled(std::current_exception(), provider + QLatin1Char(' ') + QLatin1String(what));
    }
}

} // namespace

// ---- ListenerNode, KeepAliveLink ------------------------------------------

ListenerNode::~ListenerNode()
{
    // Null once removeListener or the container's destructor has detached the node, so a
    // subscription may outlive the container.
    if (m_element)
        m_element->removeListener(this);
}

void KeepAliveLink::close()
{
    if (!m_state)
        return;
    // The state is shared with the Ref and with copies of this link. Whoever ends the link first
    // clears element, so the count drops once however many copies are closed.
    if (ElementBase *e = m_state->element) {
        m_state->element = nullptr;
        --e->m_keepAliveLinks;
        e->maybeUnobserved();
    }
    m_state.reset();
}

// ---- ElementBase ----------------------------------------------------------

ElementBase::ElementBase(Container &container, const ProviderMeta &meta)
    : m_container(&container), m_meta(&meta)
{
}

ElementBase::~ElementBase() = default;

void ElementBase::notFound() const
{
    const QString message = m_meta->missingMessage.isEmpty()
                                ? m_meta->name + QStringLiteral(" must be overridden")
                                : m_meta->missingMessage;
    throw ProviderNotOverridden(m_meta->name, message);
}

void ElementBase::refresh()
{
    // m_state leaves Dirty only after the build, so a read of an element that is still building
    // always gets past ensureFresh and is caught here.
    if (m_building)
        throw CircularDependency(m_container->cycleFrom(this));
    if (m_state == State::Check) {
        // Bring dependencies up to date first; one that changes marks this
        // element dirty. Unchanged ones leave it clean without a rebuild.
        for (std::size_t i = 0; i < m_deps.size() && m_state == State::Check; ++i) {
            try {
                // If the dependency's value changes, its publishChange calls markDirty on this
                // element, which ends the loop. With A -> B -> C and A invalidated, reading C
                // refreshes B, which refreshes A; if B rebuilds to an equal value, C goes back to
                // Clean without a build.
                m_deps[i].el->ensureFresh();
            } catch (...) {
                m_state = State::Dirty; // the rebuild meets the error itself
            }
        }
        if (m_state == State::Check)
            m_state = State::Clean;
        // A listener called while a dependency published may already have
        // read (and so rebuilt) this element.
        if (m_state == State::Clean)
            return;
    }
    rebuild();
}

void ElementBase::rebuild()
{
    // A new generation first: whatever the old build's clean-up wakes sees
    // that it is stale and publishes nothing.
    ++m_generation;
    unmountRef();
    auto ref = std::make_shared<Ref>(*m_container, *this);
    ref->m_name = m_meta->name;
    // Set before build() runs, so currentRef() already names the build in progress.
    m_ref = ref;
    m_buildDeps.clear();
    m_building = true;
    m_container->m_buildStack.push_back(this);
    bool changed;
    try {
        changed = build(*ref);
    } catch (...) {
        // A failed build still goes through the dependency diff below, so the element rebuilds
        // when something it watched before failing changes.
        changed = buildFailed(std::current_exception());
    }
    m_container->m_buildStack.pop_back();
    m_building = false;

    // Diff the dependencies of this build against the previous one; the
    // usual case is the same set, which costs no graph updates. Dropped
    // edges go first: their removal may move other elements' entries.
    auto &oldDeps = m_deps;
    auto &newDeps = m_buildDeps;
    for (auto &od : oldDeps) {
        const bool kept = std::any_of(newDeps.begin(), newDeps.end(), [&](const detail::Dep &d) { return d.el == od.el; });
        if (!kept) {
            od.el->removeDependentAt(od.backIndex);
            od.el = nullptr;
        }
    }
    for (std::size_t i = 0; i < newDeps.size(); ++i) {
        auto &nd = newDeps[i];
        auto it = std::find_if(oldDeps.begin(), oldDeps.end(), [&](const detail::Dep &d) { return d.el == nd.el; });
        if (it != oldDeps.end()) {
            // The edge keeps its slot in the dependency's list, but its position on this side may
            // differ. If the old order was A, B and the new one is B, A, the entry in B must now
            // point back to 0 instead of 1.
            nd.backIndex = it->backIndex;
            auto &back = nd.el->m_dependents[nd.backIndex];
            back.backIndex = i;
            back.filter = nd.filter;
        } else {
            // Sampled before the push, because becameObserved must run only on the step from no
            // observers to one.
            const bool wasUnobserved = nd.el->m_dependents.empty() && !nd.el->hasListeners();
            nd.backIndex = nd.el->m_dependents.size();
            nd.el->m_dependents.push_back({this, nd.filter, i});
            if (wasUnobserved)
                nd.el->becameObserved();
        }
    }
    std::swap(m_deps, m_buildDeps);
    m_buildDeps.clear();

    // Clean before publishing, so a listener that reads this element gets the new value instead of
    // starting another build.
    m_state = State::Clean;
    if (changed)
        publishChange();
    // An invalidation that arrived during the build was only noted. It is applied now that the
    // state is Clean, so dependents and the flush queue are informed in the normal way.
    if (m_invalidatedWhileBuilding) {
        m_invalidatedWhileBuilding = false;
        invalidate();
    }
}

void ElementBase::unmountRef()
{
    // Moving the pointer out first leaves m_ref null while the clean-up callbacks run, and the
    // local copy keeps the Ref alive until they finish.
    if (auto ref = std::move(m_ref)) {
        m_ref.reset();
        ref->unmount();
    }
}

void ElementBase::addDependency(ElementBase &dep, std::shared_ptr<detail::SelectorBase> filter)
{
    if (dep.m_building)
        throw CircularDependency(m_container->cycleFrom(&dep));
    // During a build the watches are only collected; rebuild() turns them into edges. The list
    // holds one entry per dependency, which the diff relies on.
    if (m_building) {
        for (auto &d : m_buildDeps) {
            if (d.el == &dep) {
                if (d.filter != filter)
                    d.filter = nullptr; // watched two ways: any change counts
                return;
            }
        }
        m_buildDeps.push_back({&dep, std::move(filter)});
        return;
    }
    // A watch after the build's first suspension (an async build).
    for (auto &d : m_deps)
        if (d.el == &dep)
            return;
    const bool wasUnobserved = dep.m_dependents.empty() && !dep.hasListeners();
    // Both ends store the other's position. If dep has 3 dependents and this element has 2
    // dependencies, the new edge holds backIndex 3 here and 2 there.
    m_deps.push_back({&dep, filter, dep.m_dependents.size()});
    dep.m_dependents.push_back({this, std::move(filter), m_deps.size() - 1});
    if (wasUnobserved)
        dep.becameObserved();
}

void ElementBase::removeDependentAt(std::size_t index)
{
    // The last entry fills the gap, and its owner is told the new position. Removing index 1 of 4
    // moves entry 3 to 1 and sets its owner's backIndex to 1; removing index 3 only pops. Order
    // among dependents is therefore not kept.
    if (index + 1 != m_dependents.size()) {
        m_dependents[index] = std::move(m_dependents.back());
        auto &moved = m_dependents[index];
        moved.el->m_deps[moved.backIndex].backIndex = index;
    }
    m_dependents.pop_back();
    maybeUnobserved();
}

void ElementBase::addListener(ListenerNode *node)
{
    const bool wasUnobserved = m_dependents.empty() && !hasListeners();
    node->m_element = this;
    m_listeners.push_back(node);
    ++m_listenerCount;
    if (wasUnobserved)
        becameObserved();
}

void ElementBase::removeListener(ListenerNode *node)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), node);
    if (it == m_listeners.end())
        return;
    node->m_element = nullptr;
    // Erasing during a notification would shift the entries under the running index and skip a
    // listener, so the slot is nulled. m_listenerCount counts live nodes only, which is why
    // hasListeners() does not look at the vector.
    if (m_notifyDepth > 0)
        *it = nullptr; // compacted after the notification loop
    else
        m_listeners.erase(it);
    --m_listenerCount;
    maybeUnobserved();
}

void ElementBase::becameObserved()
{
    m_observed = true;
    // m_paused is set only after an earlier observer was lost, so the first observer ever does not
    // trigger onResume.
    if (!m_paused)
        return;
    m_paused = false;
    if (m_ref) {
        // Iterates over a copy, since a callback may register another one or cause a rebuild that
        // clears the list.
        for (auto &fn : std::vector(m_ref->m_onResume))
            runGuarded(fn, name(), "onResume");
    }
}

void ElementBase::maybeUnobserved()
{
    if (m_disposed || !m_dependents.empty() || hasListeners())
        return;
    // Also reached when a keep-alive link ends on an element nobody observed. The flag limits
    // onCancel to a real loss of the last observer, while the disposal check below runs either
    // way.
    if (m_observed) {
        m_observed = false;
        m_paused = true;
        if (m_ref) {
            for (auto &fn : std::vector(m_ref->m_onCancel))
                runGuarded(fn, name(), "onCancel");
        }
    }
    if (canDispose())
        m_container->enqueueDispose(this);
}

bool ElementBase::canDispose() const
{
    // Asked when queueing and again just before deletion, because an element may gain an observer
    // or a link in between.
    return !m_disposed && m_dependents.empty() && !hasListeners() && m_keepAliveLinks == 0 && !m_meta->keepAlive;
}

void ElementBase::publishChange()
{
    // Dependents are marked before any listener runs, so a listener that reads one of them finds
    // it stale and gets a rebuilt value.
    for (std::size_t i = 0; i < m_dependents.size(); ++i) {
        auto &d = m_dependents[i];
        if (d.filter) {
            bool changed = true;
            try {
                // If the selector throws, changed stays true and the dependent is rebuilt rather
                // than left on an old value.
                changed = d.filter->changed(*this);
            } catch (...) {
            }
            if (!changed)
                continue;
        }
        d.el->markDirty();
    }
    if (m_listeners.empty())
        return;
    ++m_notifyDepth;
    // Goes by index and rereads the size because callbacks may add listeners and reallocate the
    // vector. One added during the loop is notified in the same pass.
    for (std::size_t i = 0; i < m_listeners.size(); ++i) {
        if (ListenerNode *n = m_listeners[i]) {
            try {
                n->notify();
            } catch (...) {
                async::reportUnhandled(std::current_exception(), name() + QStringLiteral(" listener"));
            }
        }
    }
    // Notifications can nest when a listener causes another change; only the outermost loop may
    // compact, as inner ones would move entries under it.
    if (--m_notifyDepth == 0)
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), nullptr), m_listeners.end());
}

void ElementBase::markDirty()
{
    if (m_building || m_disposed)
        return; // a build in progress reads the newest values already
    const State old = m_state;
    m_state = State::Dirty;
    if (old != State::Clean)
        return; // dependents were marked when this left Clean
    if (hasListeners())
        m_container->enqueueFlush(this);
    // Everything downstream may be stale now; it is checked, not rebuilt,
    // unless a value on the way really changes.
    auto &stack = m_container->m_scratch;
    // The scratch vector is shared across the container; base limits this walk to the entries it
    // pushed itself.
    const std::size_t base = stack.size();
    stack.push_back(this);
    while (stack.size() > base) {
        ElementBase *x = stack.back();
        stack.pop_back();
        for (auto &d : x->m_dependents) {
            ElementBase *y = d.el;
            // An element that has already left Clean had its own dependents marked then, so it is
            // not walked again. In a diamond where D depends on B and C, D is pushed once.
            if (y->m_state != State::Clean || y->m_building)
                continue;
            y->m_state = State::Check;
            if (y->hasListeners())
                m_container->enqueueFlush(y);
            stack.push_back(y);
        }
    }
}

void ElementBase::invalidate()
{
    if (m_building) {
        m_invalidatedWhileBuilding = true;
        return;
    }
    if (m_state == State::Clean) {
        markDirty();
    } else {
        // Turning Check into Dirty forces a rebuild even if no dependency changed. markDirty would
        // return before queueing here, so the flush is requested directly.
        m_state = State::Dirty;
        if (hasListeners())
            m_container->enqueueFlush(this);
    }
}

// ---- Ref ------------------------------------------------------------------

Ref::~Ref() = default;

void Ref::checkMounted() const
{
    if (!m_mounted)
        throw RefUnmounted(m_name);
}

void Ref::unmount()
{
    if (!m_mounted)
        return;
    // Cleared first, so clean-up callbacks that call checkMounted() methods on this Ref get
    // RefUnmounted and cannot register more work on a finished build.
    m_mounted = false;
    if (m_cancel)
        m_cancel->cancel();
    m_listens.clear();
    for (auto &link : m_links) {
        if (ElementBase *e = link->element) {
            // A KeepAliveLink still held by the caller finds null here and will not lower the
            // count a second time.
            link->element = nullptr;
            --e->m_keepAliveLinks;
        }
    }
    m_links.clear();
    auto callbacks = std::move(m_onDispose);
    m_onDispose.clear();
    for (auto &fn : callbacks)
        runGuarded(fn, m_name, "onDispose");
    m_onCancel.clear();
    m_onResume.clear();
    // Dropping the links may have left the element unused. If this is a rebuild, the new build can
    // take a new link, and the flush then finds canDispose() false and keeps the element.
    if (m_element && !m_element->m_disposed)
        m_element->maybeUnobserved();
    m_element = nullptr;
}

void Ref::onDispose(std::function<void()> fn)
{
    checkMounted();
    m_onDispose.push_back(std::move(fn));
}

void Ref::onCancel(std::function<void()> fn)
{
    checkMounted();
    m_onCancel.push_back(std::move(fn));
}

void Ref::onResume(std::function<void()> fn)
{
    checkMounted();
    m_onResume.push_back(std::move(fn));
}

KeepAliveLink Ref::keepAlive()
{
    checkMounted();
    auto state = std::make_shared<detail::LinkState>();
    state->element = m_element;
    ++m_element->m_keepAliveLinks;
    // The Ref holds the state too, so destroying the returned link without close() does not
    // release the element; the hold then lasts until this build ends.
    m_links.push_back(state);
    return KeepAliveLink(state);
}

void Ref::belongsTo(const QString &scope)
{
    checkMounted();
    m_element->enterScope(scope);
}

void Ref::invalidateSelf()
{
    if (m_mounted && m_element)
        m_element->invalidate();
}

async::CancellationToken Ref::cancellation()
{
    // Created on first use. Asked for after unmount, it returns a token that is already cancelled,
    // so late work stops instead of running on.
    if (!m_cancel) {
        m_cancel = std::make_unique<async::CancellationSource>();
        if (!m_mounted)
            m_cancel->cancel();
    }
    return m_cancel->token();
}

Container &Ref::container() const
{
    checkMounted();
    return *m_container;
}

// ---- Container ------------------------------------------------------------

Container::Container(std::vector<Override> overrides)
{
    for (const auto &o : overrides)
        o.installInto(*this);
}

Container::~Container()
{
    // Blocks both queues, so clean-up callbacks cannot schedule a turn for a container that is
    // going away.
    m_destroying = true;
    // Every build's clean-up runs first (they may still look at other
    // elements), then the elements go.
    for (ElementBase *e = m_first; e; e = e->m_next) {
        for (ListenerNode *n : e->m_listeners)
            if (n)
                n->m_element = nullptr;
        e->m_listeners.clear();
        e->m_listenerCount = 0;
        // Set on all elements before any clean-up runs, so markDirty and maybeUnobserved do
        // nothing while the graph is taken down.
        e->m_disposed = true;
    }
    for (ElementBase *e = m_first; e; e = e->m_next)
        e->unmountRef();
    while (m_first) {
        ElementBase *e = m_first;
        m_first = e->m_next;
        delete e;
    }
}

void Container::adopt(ElementBase *e, const void *identity, detail::FamilyBucketBase *bucket, const void *key)
{
    e->m_identity = identity;
    e->m_bucket = bucket;
    e->m_bucketKey = key;
    // Family members are found through their bucket; only plain providers go into the map.
    if (!bucket)
        m_elements.emplace(identity, e);
    e->m_next = m_first;
    if (m_first)
        m_first->m_prev = e;
    m_first = e;
    ++m_count;
    // Read once and never watched: gone at the end of the turn.
    enqueueDispose(e);
}

void Container::enqueueFlush(ElementBase *e)
{
    if (e->m_inFlush || m_destroying)
        return;
    // The flag keeps at most one queue entry per element, however often it is marked in a turn.
    e->m_inFlush = true;
    m_flushQueue.push_back(e);
    scheduleTurn();
}

void Container::enqueueDispose(ElementBase *e)
{
    if (e->m_inDispose || m_destroying)
        return;
    e->m_inDispose = true;
    m_disposeQueue.push_back(e);
    scheduleTurn();
}

void Container::scheduleTurn()
{
    if (m_turnScheduled)
        return;
    m_turnScheduled = true;
    // The microtask can outlive the container. The token expires with it, and the check comes
    // before any use of this.
    std::weak_ptr<char> alive = m_life;
    async::microtask([this, alive] {
        if (alive.expired())
            return;
        m_turnScheduled = false;
        flush();
    });
}

void Container::flush()
{
    // Rebuilding can free elements and disposal can queue more work, so both queues are drained
    // until empty. If C watches B and B watches A, deleting C queues B for the next round, and B
    // then queues A.
    while (!m_flushQueue.empty() || !m_disposeQueue.empty()) {
        while (!m_flushQueue.empty()) {
            auto queue = std::move(m_flushQueue);
            m_flushQueue.clear();
            for (std::size_t i = 0; i < queue.size(); ++i) {
                ElementBase *e = queue[i];
                e->m_inFlush = false;
                // With no listener left nobody needs the value now; the element stays stale and
                // rebuilds on its next read.
                if (!e->hasListeners())
                    continue;
                try {
                    e->ensureFresh();
                } catch (...) {
                    async::reportUnhandled(std::current_exception(), e->name());
                }
            }
        }
        auto queue = std::move(m_disposeQueue);
        m_disposeQueue.clear();
        for (ElementBase *e : queue) {
            e->m_inDispose = false;
            if (e->canDispose())
                dispose(e);
        }
    }
}

void Container::dispose(ElementBase *e)
{
    // Set first so that the clean-up below cannot put the element back into the dispose queue,
    // which would leave a dangling pointer there.
    e->m_disposed = true;
    e->unmountRef();
    for (auto &d : e->m_deps)
        d.el->removeDependentAt(d.backIndex);
    e->m_deps.clear();
    // A pending flush entry must go before the delete for the same reason.
    if (e->m_inFlush) {
        auto it = std::find(m_flushQueue.begin(), m_flushQueue.end(), e);
        if (it != m_flushQueue.end())
            m_flushQueue.erase(it);
    }
    if (e->m_bucket)
        e->m_bucket->erase(e->m_bucketKey);
    else
        m_elements.erase(e->m_identity);
    if (e->m_prev)
        e->m_prev->m_next = e->m_next;
    else
        m_first = e->m_next;
    if (e->m_next)
        e->m_next->m_prev = e->m_prev;
    --m_count;
    delete e;
}

QStringList Container::cycleFrom(const ElementBase *e) const
{
    QStringList chain;
    // The stack from e upwards is the path that led back to it. If A watches B and B watches A,
    // the stack is A, B and the chain reads A, B, A.
    auto it = std::find(m_buildStack.begin(), m_buildStack.end(), e);
    for (; it != m_buildStack.end(); ++it)
        chain << (*it)->name();
    chain << e->name();
    return chain;
}

} // namespace reactive
