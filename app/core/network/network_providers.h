#pragma once

#include "app/core/network/auth_token_controller.h"
#include "app/core/network/http_clients.h"
#include "lib/reactive/reactive.h"

#include <QString>

#include <memory>

namespace vo {

// The session's token face; the session overrides it once it exists.
inline const auto authTokenControllerProvider = reactive::Provider<std::shared_ptr<AuthTokenController>>::required(
    QStringLiteral("authTokenControllerProvider"),
    QStringLiteral("authTokenControllerProvider must be overridden with the session"));

// The bare client that replays a request after a token refresh.
inline const auto refreshHttpProvider = reactive::Provider<std::shared_ptr<http::Client>>(
    QStringLiteral("refreshHttpProvider"), [](reactive::Ref &) { return makeRefreshHttp(); });

// What the backend and site clients are built from, watched so that a new
// configuration, session, logger or failure log rebuilds them.
HttpClientDeps watchHttpClientDeps(reactive::Ref &ref);

// The backend API client with the full chain.
inline const auto orbendHttpProvider = reactive::Provider<std::shared_ptr<http::Client>>(
    QStringLiteral("orbendHttpProvider"), [](reactive::Ref &ref) { return makeOrbendHttp(watchHttpClientDeps(ref)); });

// One site's Grafana through the backend ("/grafana/<slug>").
inline const auto siteApiHttpProvider = reactive::Family<std::shared_ptr<http::Client>, QString>(
    QStringLiteral("siteApiHttpProvider"),
    [](reactive::Ref &ref, const QString &slug) { return makeSiteApiHttp(watchHttpClientDeps(ref), slug); });

} // namespace vo
