#pragma once

#include "app/core/network/auth_token_controller.h"
#include "app/core/network/http_clients.h"
#include "lib/reactive/providers.h"

#include <memory>

namespace vo {

// The session's token face; the session overrides it once it exists.
inline const auto authTokenControllerProvider = reactive::Provider<std::shared_ptr<AuthTokenController>>::required(
    QStringLiteral("authTokenControllerProvider"),
    QStringLiteral("authTokenControllerProvider must be overridden with the session"));

// The bare client that replays a request after a token refresh.
inline const auto refreshHttpProvider = reactive::Provider<std::shared_ptr<http::Client>>(
    QStringLiteral("refreshHttpProvider"), [](reactive::Ref &) { return makeRefreshHttp(); });

} // namespace vo
