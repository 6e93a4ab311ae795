#include "app/core/session/acting_as_providers.h"

namespace vo {

void ActingAsNotifier::end(ActingAsEndCause cause)
{
    if (!state())
        return;
    m_lastEndCause = cause;
    setState(std::nullopt);
}

const reactive::NotifierProvider<ActingAsNotifier> actingAsProvider =
    reactive::NotifierProvider<ActingAsNotifier>(QStringLiteral("actingAsProvider")).keepAlive();

const reactive::Provider<bool> isActingProvider(QStringLiteral("isActingProvider"), [](reactive::Ref &ref) {
    return ref.watch(actingAsProvider).has_value();
});

} // namespace vo
