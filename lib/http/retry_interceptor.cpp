/*
 * Sends a failed request again after a wait. The request first goes down the rest of the chain; a
 * thrown failure is judged, and if it qualifies a copy enters the client from the top, nested in
 * the attempt that failed. The count of retries travels in the request's extra map, so the
 * interceptor itself keeps no state per request.
 */
#include "lib/http/retry_interceptor.h"

#include "lib/async/delay.h"
#include "lib/http/client.h"

namespace http {

namespace {

bool isRead(const QByteArray &method)
{
    const QByteArray m = method.toUpper();
    return m == "GET" || m == "HEAD" || m == "OPTIONS";
}

} // namespace

bool RetryInterceptor::shouldRetry(const TransportError &error) const
{
    if (error.settled || error.isCancel() || error.request.isCancelled())
        return false;
    if (error.request.extraFlag(m_options.disableKey) ||
        error.request.extraFlag(QString::fromLatin1(kSendOnceKey)))
        return false;
    if (!isRead(error.request.method) && !error.request.extraFlag(m_options.writeOptInKey))
        return false;
    // Reads under a failing peer back off: what fails then is sent once.
    if (m_options.peerFailing && m_options.peerFailing())
        return false;
    // A missing key reads as 0. With the three default delays, counts 0 to 2 allow a retry and 3
    // ends them.
    const int attempt = error.request.extra.value(m_options.attemptKey).toInt();
    if (attempt >= static_cast<int>(m_options.delays.size()))
        return false;
    if (error.kind == TransportError::Kind::BadResponse) {
        const auto status = error.status();
        return !status || m_options.retryStatuses.contains(*status);
    }
    return !error.isFormatError() && !error.isBodyTooLarge() && !error.isRedirectRefused();
}

QCoro::Task<Response> RetryInterceptor::intercept(Request request, Next next)
{
    // The failure is kept outside the handler because co_await is not allowed inside a catch
    // block.
    std::optional<TransportError> failure;
    try {
        co_return co_await next(request);
    } catch (TransportError &e) {
        if (!shouldRetry(e))
            throw;
        failure = std::move(e);
    }

    // Counts from one: the first retry is attempt 1 and waits delays[0], the second waits
    // delays[1].
    const int attempt = request.extra.value(m_options.attemptKey).toInt() + 1;
    async::TimerSource &timers = m_options.timers ? *m_options.timers : async::systemTimers();
    bool waited = true;
    try {
        co_await async::delay(timers, m_options.delays[static_cast<size_t>(attempt - 1)], request.cancelToken);
    } catch (const async::Cancelled &) {
        // A cancelled wait reports the failure that led to it, not the cancellation.
        waited = false;
    }
    if (!waited || request.isCancelled())
        throw *failure;

    Request again = request;
    again.extra.insert(m_options.attemptKey, attempt);
    // The retry passes the whole chain again: fresh token, headers and log records.
    // Its failure is already settled and so continues down this chain untouched.
    co_return co_await next.client()->send(std::move(again));
}

} // namespace http
