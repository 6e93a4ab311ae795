#pragma once

#include "app/features/beta_access/beta_access_denial.h"

#include <functional>
#include <optional>
#include <vector>

namespace vo {

// The application-wide beta-access denial: none until the first refusal,
// which stays until the user signs out.
class BetaAccessDenialState {
public:
    const std::optional<BetaAccessDenial> &denial() const { return m_denial; }
    // Records the denial only when none is held.
    void deny(const BetaAccessDenial &denial);
    void clear();
    // Called after every change.
    void onChanged(std::function<void()> listener) { m_listeners.push_back(std::move(listener)); }

private:
    void notify();
    std::optional<BetaAccessDenial> m_denial;
    std::vector<std::function<void()>> m_listeners;
};

} // namespace vo
