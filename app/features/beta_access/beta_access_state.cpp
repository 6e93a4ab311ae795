/*
 * Keeps the first denial and calls the listeners only on real changes.
 */
#include "app/features/beta_access/beta_access_state.h"

namespace vo {

void BetaAccessDenialState::deny(const BetaAccessDenial &denial)
{
    if (m_denial)
        return;
    m_denial = denial;
    notify();
}

void BetaAccessDenialState::clear()
{
    if (!m_denial)
        return;
    m_denial.reset();
    notify();
}

void BetaAccessDenialState::notify()
{
    // A copy, so a listener may register another without invalidating this loop.
    const auto listeners = m_listeners;
    for (const auto &l : listeners)
        l();
}

} // namespace vo
