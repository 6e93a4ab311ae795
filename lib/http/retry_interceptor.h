#pragma once

#include "lib/async/clock.h"
#include "lib/http/interceptor.h"

#include <QSet>

#include <chrono>
#include <functional>
#include <vector>

namespace http {

struct RetryOptions {
    // The wait before each retry; its length is the number of retries.
    std::vector<std::chrono::milliseconds> delays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                  std::chrono::seconds(4)};
    // Answers with these statuses are retried (an answer without a status always is).
    QSet<int> retryStatuses;
    // Extra flag that switches retry off for a request.
    QString disableKey = QStringLiteral("ro_disable_retry");
    // Extra flag that switches retry on for a write (any method but GET, HEAD
    // and OPTIONS): a write is sent again only when its caller knows that
    // repeating it is harmless, never by default.
    QString writeOptInKey = QStringLiteral("ro_enable_retry");
    // Extra key counting the retries already made.
    QString attemptKey = QStringLiteral("ro_attempt");
    async::TimerSource *timers = nullptr;
    // True while the peer is known to fail (its last requests got no answer
    // or a server error): a failure then is what it says, not a passing
    // glitch, and is not sent again. Null: never.
    std::function<bool()> peerFailing;
};

// Sends a failed request again through the whole client after a back-off.
// A cancellation, a reply that did not parse, a settled failure and a write
// that did not opt in are never retried; the last failure continues down the chain.
class RetryInterceptor : public Interceptor {
public:
    explicit RetryInterceptor(RetryOptions options) : m_options(std::move(options)) {}
    QCoro::Task<Response> intercept(Request request, Next next) override;

    bool shouldRetry(const TransportError &error) const;

private:
    RetryOptions m_options;
};

} // namespace http
