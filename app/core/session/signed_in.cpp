#include "app/core/session/signed_in.h"

#include "app/core/session/session_providers.h"

namespace vo {

const reactive::Provider<bool>
    authIsSignedInProvider(QStringLiteral("authIsSignedInProvider"), [](reactive::Ref &ref) {
        return signedInSessionOf(ref.watch(sessionStateProvider)) != nullptr;
    });

} // namespace vo
