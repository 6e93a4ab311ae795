/*
 * Shares a one-way cancelled flag and a list of callbacks between a source, its tokens and their
 * registrations. Source and tokens keep the shared state alive; a registration only refers to it
 * weakly and removes its entry by id.
 */
#include "lib/async/cancellation.h"

#include "lib/async/spawn.h"

#include <utility>
#include <vector>

namespace async {

namespace detail {
struct CancelState {
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
};
} // namespace detail

CancellationRegistration &CancellationRegistration::operator=(CancellationRegistration &&o) noexcept
{
    if (this != &o) {
        unregister();
        m_state = std::move(o.m_state);
        m_id = o.m_id;
        o.m_state.reset();
    }
    return *this;
}

void CancellationRegistration::unregister()
{
    if (auto s = m_state.lock()) {
        auto &cbs = s->callbacks;
        for (auto it = cbs.begin(); it != cbs.end(); ++it) {
            if (it->first == m_id) {
                cbs.erase(it);
                break;
            }
        }
    }
    m_state.reset();
}

bool CancellationToken::isCancelled() const { return m_state && m_state->cancelled; }

CancellationRegistration CancellationToken::onCancel(std::function<void()> fn) const
{
    // A default token has no state and can never be cancelled, so fn is dropped without being
    // called.
    if (!m_state)
        return {};
    if (m_state->cancelled) {
        // Runs in the caller's stack, and an exception from it reaches the caller, unlike in
        // cancel().
        fn();
        return {};
    }
    const auto id = m_state->nextId++;
    m_state->callbacks.emplace_back(id, std::move(fn));
    return CancellationRegistration(m_state, id);
}

CancellationSource::CancellationSource() : m_state(std::make_shared<detail::CancelState>()) {}

void CancellationSource::cancel() const
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // Taken out of the state because a callback may unregister entries, which would otherwise
    // erase from the vector being walked. From here on, unregistering no longer stops a callback
    // of this pass. With the flag already set, one registered meanwhile runs at once.
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    for (auto &[id, fn] : callbacks) {
        try {
            fn();
        } catch (...) {
            reportUnhandled(std::current_exception(), QStringLiteral("cancellation"));
        }
    }
}

bool CancellationSource::isCancelled() const { return m_state->cancelled; }

} // namespace async
