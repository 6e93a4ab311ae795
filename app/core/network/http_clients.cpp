#include "app/core/network/http_clients.h"

#include "app/core/network/access_refusal.h"
#include "app/core/network/header_interceptors.h"
#include "app/core/network/http_logger_interceptor.h"
#include "app/core/network/jwt_interceptor.h"
#include "app/core/observability/failure_log.h"
#include "app/core/platform/memory_release.h"
#include "lib/http/retry_interceptor.h"
#include "lib/http/url.h"

using namespace std::chrono_literals;

namespace vo {

namespace {

http::ClientOptions backendOptions(const QUrl &base, async::TimerSource *timers)
{
    http::ClientOptions o;
    o.baseUrl = base;
    o.connectTimeout = 15s;
    o.receiveTimeout = 30s;
    o.sendTimeout = 15s;
    o.idleKeepAlive = 55s;
    o.timers = timers;
    // Answers keep the client's few megabytes unless a request asks for more
    // (a dashboard, a query batch); what a refused one took goes back at once.
    o.onAnswerRefused = releaseFreeMemory;
    return o;
}

// Interceptors wrap the client in turn, so the one added first meets an answer
// or a failure first. The chain reads, for requests and answers alike: bearer
// token, the session interceptors the composition hands in (view-as, beta
// access), [device id, app channel,] transport retry, request logging, failure
// log, access refusals, backend recovery, and outermost the session tie;
// requests enter from the tie, which marks each with the user signed in as it
// is sent (the bearer token is put on only while that user is still signed
// in), then meet the refusal and recovery ends, which see each request's end
// after every retry.
std::shared_ptr<http::Client> withChain(const HttpClientDeps &deps, const QUrl &base, bool deviceHeaders)
{
    http::ClientOptions options = backendOptions(base, deps.timeoutTimers);
    auto client = http::Client::create(options);
    client->addInterceptor(
        std::make_shared<JwtInterceptor>(deps.tokens, deps.refreshHttp, deps.sessionSubject));
    for (const auto &interceptor : deps.sessionInterceptors)
        client->addInterceptor(interceptor);
    if (deviceHeaders) {
        client->addInterceptor(std::make_shared<DeviceIdInterceptor>(deps.deviceId));
        client->addInterceptor(std::make_shared<AppChannelInterceptor>(appChannelOf(*deps.config)));
    }
    http::RetryOptions retry;
    retry.retryStatuses = transportRetryStatuses();
    retry.timers = deps.timers;
    retry.peerFailing = deps.backendFailing;
    client->addInterceptor(std::make_shared<http::RetryInterceptor>(retry));
    if (deps.logger)
        client->addInterceptor(std::make_shared<LeanTalkerHttpLogger>(deps.logger));
    if (deps.failureLog)
        client->addInterceptor(failureLogInterceptor(deps.failureLog));
    if (deps.noteRefusal)
        client->addInterceptor(accessRefusalInterceptor(deps.noteRefusal));
    if (deps.noteOutcome)
        client->addInterceptor(backendRecoveryInterceptor(deps.noteOutcome));
    if (deps.sessionSubject)
        client->addInterceptor(std::make_shared<SessionTieInterceptor>(deps.sessionSubject));
    return client;
}

} // namespace

const QSet<int> &transportRetryStatuses()
{
    static const QSet<int> statuses{408, 429, 440, 460, 499, 500, 502, 503, 504,
                                    520, 521, 522, 523, 524, 525, 527, 598, 599};
    return statuses;
}

std::shared_ptr<http::Client> makeRefreshHttp(async::TimerSource *timers)
{
    http::ClientOptions o;
    o.connectTimeout = 10s;
    o.receiveTimeout = 10s;
    o.timers = timers;
    o.onAnswerRefused = releaseFreeMemory;
    return http::Client::create(o);
}

std::shared_ptr<http::Client> makeOrbendHttp(const HttpClientDeps &deps)
{
    return withChain(deps, QUrl(deps.config->apiBaseUrl()), true);
}

std::shared_ptr<http::Client> makeSiteApiHttp(const HttpClientDeps &deps, const QString &slug)
{
    const QUrl base =
        slug.isEmpty() ? QUrl()
                       : http::appendPath(QUrl(deps.config->apiBaseUrl()), {QStringLiteral("grafana"), slug});
    return withChain(deps, base, false);
}

} // namespace vo
