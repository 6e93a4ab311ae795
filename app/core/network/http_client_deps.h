#pragma once

#include "app/core/config/app_config.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/backend_recovery.h"
#include "lib/http/interceptor.h"

#include <QCoroTask>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace async {
class TimerSource;
}
namespace http {
class Client;
}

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
    // Told how each request ended, to notice a backend that answers again.
    std::function<void(BackendOutcome)> noteOutcome;
    // Whether the backend is failing as of the requests that ended before
    // (none: never); a read that fails meanwhile is not sent again.
    std::function<bool()> backendFailing;
    // Told of each request refused as not allowed: the user's access may
    // have changed since the session began.
    std::function<void()> noteRefusal;
    // The features' interceptors, in chain order, placed right after the
    // bearer token (the composition hands in the view-as header and the
    // beta-access check, in that order).
    std::vector<std::shared_ptr<http::Interceptor>> sessionInterceptors;
    // Who is signed in now (subject, else e-mail; empty for nobody); none
    // when no session is bound. Every request is tied to it as it is sent.
    std::function<std::optional<QString>()> sessionSubject;
    // This installation's device id.
    std::function<QCoro::Task<QString>()> deviceId;
    // Retry back-off runs on these timers, request time-outs on timeoutTimers
    // (the process's timers when null).
    async::TimerSource *timers = nullptr;
    async::TimerSource *timeoutTimers = nullptr;
};

} // namespace vo
