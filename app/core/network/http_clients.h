#pragma once

#include "app/core/config/app_config.h"
#include "app/core/network/auth_token_controller.h"
#include "app/features/admin/acting_as_interceptor.h"
#include "app/features/beta_access/beta_access_denial.h"
#include "lib/http/client.h"

#include <QSet>

#include <functional>
#include <memory>

namespace vo {

class AppLogger;
class FailureLog;

// What the backend clients are built from.
struct HttpClientDeps {
    std::shared_ptr<const AppConfig> config;
    std::shared_ptr<AuthTokenController> tokens;
    std::shared_ptr<http::Client> refreshHttp;
    std::shared_ptr<AppLogger> logger;
    std::shared_ptr<FailureLog> failureLog;
    // The current view-as session (read, not watched) and its end on expiry.
    ActingAsInterceptor::Reader actingAs;
    std::function<void()> onActingExpired;
    std::function<void(const BetaAccessDenial &)> onBetaDenied;
    // This installation's device id.
    std::function<QCoro::Task<QString>()> deviceId;
    // Retry back-off runs on these timers, request time-outs on timeoutTimers
    // (the process's timers when null).
    async::TimerSource *timers = nullptr;
    async::TimerSource *timeoutTimers = nullptr;
};

// Statuses after which transport retry sends a request again.
const QSet<int> &transportRetryStatuses();

// The bare replay client: no interceptors, 10 s to connect and to receive.
std::shared_ptr<http::Client> makeRefreshHttp(async::TimerSource *timers = nullptr);
// The backend API client with the full chain.
std::shared_ptr<http::Client> makeOrbendHttp(const HttpClientDeps &deps);
// One site's Grafana through the backend ("/grafana/<slug>"), the chain without
// the device and channel headers. An empty slug gives an empty base URL.
std::shared_ptr<http::Client> makeSiteApiHttp(const HttpClientDeps &deps, const QString &slug);

} // namespace vo
