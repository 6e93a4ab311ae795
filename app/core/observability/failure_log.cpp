/*
 * Keeps a short list of the latest failed HTTP requests. The interceptor awaits the rest of the
 * chain and, on a TransportError, builds a message and a redacted path and query, hands them to
 * FailureLog::record and rethrows. record either merges the failure into the newest entry or
 * appends a new one, and toJson turns an entry into an object for output.
 */
#include "app/core/observability/failure_log.h"

#include "app/core/observability/redaction.h"
#include "lib/http/client.h"

namespace vo {

RecentFailure RecentFailure::repeated(qint64 at) const
{
    RecentFailure r = *this;
    r.count += 1;
    r.atMs = at;
    return r;
}

boost::json::object RecentFailure::toJson() const
{
    boost::json::object o;
    o["method"] = method.toStdString();
    o["url"] = url.toStdString();
    if (status)
        o["status"] = *status;
    else
        o["status"] = nullptr;
    if (message)
        o["message"] = message->toStdString();
    else
        o["message"] = nullptr;
    // The key is present only for a run of repeats; a reader takes its absence as one.
    if (count > 1)
        o["count"] = count;
    o["atMs"] = atMs;
    return o;
}

void FailureLog::record(const std::optional<QString> &message, const QString &method,
                        std::optional<int> status, const QString &url)
{
    const qint64 now = m_clock.nowMs();
    if (!m_entries.empty()) {
        RecentFailure &last = m_entries.back();
        // Only the newest entry is compared, and the message is left out: a repeat raises count
        // from 1 to 2 and moves atMs, but keeps the first message.
        if (last.method == method && last.url == url && last.status == status) {
            last = last.repeated(now);
            return;
        }
    }
    m_entries.push_back(RecentFailure{method, url, status, message, 1, now});
    while (m_entries.size() > kLimit)
        m_entries.pop_front();
}

QString redactRequestUrl(const QUrl &uri)
{
    return redactPathAndQuery(uri);
}

QString failureMessage(const http::TransportError &error)
{
    QString detail;
    // The server's reason phrase wins; a missing or blank one falls back to the transport's own
    // message.
    if (error.response && !error.response->reasonPhrase.trimmed().isEmpty())
        detail = QString::fromUtf8(error.response->reasonPhrase);
    else
        detail = error.message;
    QString out = http::kindName(error.kind);
    if (!detail.trimmed().isEmpty())
        out += QStringLiteral(": ") + detail;
    return out.left(200);
}

QCoro::Task<http::Response> FailureLogInterceptor::intercept(http::Request request, http::Next next)
{
    try {
        co_return co_await next(request);
    } catch (const http::TransportError &e) {
        // Errors marked settled pass through unrecorded, as cancellations do.
        if (!e.settled && !e.isCancel()) {
            try {
                const QUrl uri = next.client() ? next.client()->resolve(e.request.url) : e.request.url;
                m_log->record(failureMessage(e), QString::fromLatin1(e.request.method), e.status(),
                              redactRequestUrl(uri));
            } catch (...) {
                // Recording is best effort; the failure itself goes on.
            }
        }
        // A bare throw passes on the same exception object, so outer handlers see its full type
        // and fields.
        throw;
    }
}

std::shared_ptr<http::Interceptor> failureLogInterceptor(std::shared_ptr<FailureLog> log)
{
    return std::make_shared<FailureLogInterceptor>(std::move(log));
}

} // namespace vo
