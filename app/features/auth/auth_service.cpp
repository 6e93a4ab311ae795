/*
 * Gives the sign-in service no default: the provider is marked required, and its message names the
 * kinds of override to supply.
 */
#include "app/features/auth/auth_service.h"

namespace vo {

const reactive::Provider<std::shared_ptr<AuthService>> authServiceProvider =
    reactive::Provider<std::shared_ptr<AuthService>>::required(
        QStringLiteral("authServiceProvider"),
        QStringLiteral(
            "authServiceProvider must be overridden with a concrete AuthService (CognitoAuthService at "
            "bootstrap, or a fake in tests)."));

} // namespace vo
