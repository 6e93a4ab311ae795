#include "app/core/session/beta_access_providers.h"

namespace vo {

void BetaAccessDenialNotifier::deny(const BetaAccessDenial &denial)
{
    if (!state())
        setState(denial);
}

void BetaAccessDenialNotifier::clear()
{
    // Only a held denial is replaced; GCC, following an empty one into the
    // move, warns of reading it uninitialised.
    if (state())
        setState(std::nullopt);
}

const reactive::NotifierProvider<BetaAccessDenialNotifier> betaAccessDenialProvider =
    reactive::NotifierProvider<BetaAccessDenialNotifier>(QStringLiteral("betaAccessDenialProvider"))
        .keepAlive();

std::function<void(const BetaAccessDenial &)> betaAccessDenialCallbackFor(reactive::Ref &ref)
{
    return reactive::whileMounted(ref, [](reactive::Ref &r, const BetaAccessDenial &denial) {
        r.notifier(betaAccessDenialProvider).deny(denial);
    });
}

} // namespace vo
