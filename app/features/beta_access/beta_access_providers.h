#pragma once

#include "app/features/beta_access/beta_access_denial.h"
#include "lib/reactive/reactive.h"

#include <memory>
#include <optional>

namespace vo {

// The application-wide beta-access denial: none until the first refusal, which
// stays until the user signs out (the route table then shows "/beta-access").
class BetaAccessDenialNotifier final : public reactive::Notifier<std::optional<BetaAccessDenial>> {
public:
    std::optional<BetaAccessDenial> build() override { return std::nullopt; }
    // Records the denial only when none is held.
    void deny(const BetaAccessDenial &denial)
    {
        if (!state())
            setState(denial);
    }
    void clear() { setState(std::nullopt); }
};

inline const auto betaAccessDenialProvider =
    reactive::NotifierProvider<BetaAccessDenialNotifier>(QStringLiteral("betaAccessDenialProvider")).keepAlive();

// The callback of the beta-access interceptor of a client built by `ref`'s
// provider: records denials only while that provider is alive.
inline std::function<void(const BetaAccessDenial &)> betaAccessDenialCallbackFor(reactive::Ref &ref)
{
    std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
    return [weak](const BetaAccessDenial &denial) {
        auto r = weak.lock();
        if (r && r->mounted())
            r->notifier(betaAccessDenialProvider).deny(denial);
    };
}

} // namespace vo
