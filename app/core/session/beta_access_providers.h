#pragma once

#include "app/core/session/beta_access_denial.h"
#include "lib/reactive/reactive.h"

#include <optional>

namespace vo {

// The application-wide beta-access denial: none until the first refusal, which
// stays until the user signs out (the route table then shows "/beta-access").
class BetaAccessDenialNotifier final : public reactive::Notifier<std::optional<BetaAccessDenial>> {
public:
    std::optional<BetaAccessDenial> build() override { return std::nullopt; }
    // Records the denial only when none is held.
    void deny(const BetaAccessDenial &denial);
    void clear();
};

extern const reactive::NotifierProvider<BetaAccessDenialNotifier> betaAccessDenialProvider;

// The callback of a beta-access check built by `ref`'s provider: records
// denials only while that provider is alive.
std::function<void(const BetaAccessDenial &)> betaAccessDenialCallbackFor(reactive::Ref &ref);

} // namespace vo
