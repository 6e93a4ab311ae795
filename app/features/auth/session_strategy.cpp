/*
 * Defines the strategy provider, whose default builder makes a token session when no override
 * replaces it.
 */
#include "app/features/auth/session_strategy.h"

#include "lib/reactive/reactive.h"

namespace vo {

const reactive::Provider<std::shared_ptr<SessionStrategy>>
    sessionStrategyProvider(QStringLiteral("sessionStrategyProvider"),
                            [](reactive::Ref &) { return tokenSession(); });

} // namespace vo
