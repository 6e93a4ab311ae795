#pragma once

#include "app/core/network/auth_token_controller.h"
#include "app/core/network/http_client_deps.h"
#include "lib/reactive/providers.h"

#include <QString>

#include <memory>
#include <vector>

namespace async {
class TimerSource;
}
namespace http {
class Client;
}

namespace vo {

// The session's token face; the composition binds it to the session.
extern const reactive::Provider<std::shared_ptr<AuthTokenController>> authTokenControllerProvider;

// The interceptors the features add to the backend chains, in chain order
// (see HttpClientDeps::sessionInterceptors). None by default; the composition
// overrides it.
extern const reactive::Provider<std::vector<std::shared_ptr<http::Interceptor>>> sessionInterceptorsProvider;

// The timers of the backend clients' retry back-off: the process's (none
// given) unless a test steps them.
extern const reactive::Provider<async::TimerSource *> httpRetryTimersProvider;

// The bare client that replays a request after a token refresh.
extern const reactive::Provider<std::shared_ptr<http::Client>> refreshHttpProvider;

// What the backend and site clients are built from, watched so that a new
// configuration, session, logger or failure log rebuilds them.
HttpClientDeps watchHttpClientDeps(reactive::Ref &ref);

// The backend API client with the full chain.
extern const reactive::Provider<std::shared_ptr<http::Client>> orbendHttpProvider;

// One site's Grafana through the backend ("/grafana/<slug>").
extern const reactive::Family<std::shared_ptr<http::Client>, QString> siteApiHttpProvider;

} // namespace vo
