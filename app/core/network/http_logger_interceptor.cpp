/*
 * Writes a keyed log entry before a request goes out and another when its answer or unsettled
 * failure comes back, and passes the exchange on unchanged. The intercept method builds its
 * entries from requestLine and errorText, and errorText takes response content only through two
 * allow-lists, one for body fields and one for headers. Each logger call in intercept has its own
 * catch-all, so a failure while formatting or logging can't alter the request's outcome.
 */
#include "app/core/network/http_logger_interceptor.h"

#include "app/core/observability/redaction.h"
#include "lib/http/client.h"

#include <boost/json/serialize.hpp>

namespace vo {

namespace {

// Without a client the URL is shown as the request holds it, which may be just a path relative to
// the base URL.
QUrl fullUri(const http::Next &next, const QUrl &url) { return next.client() ? next.client()->resolve(url) : url; }

// Two-space indented JSON of a flat object of strings.
QString indentedJson(const QList<QPair<QString, QString>> &fields)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Keys and values are serialized as JSON strings, so quotes and line breaks in backend
        // text come out escaped and can't upset the layout of the entry.
        boost::json::string key(fields[i].first.toStdString());
        boost::json::string value(fields[i].second.toStdString());
        out += QStringLiteral("\n  ") + QString::fromStdString(boost::json::serialize(key)) + QStringLiteral(": ")
               + QString::fromStdString(boost::json::serialize(value));
        if (i + 1 < fields.size())
            out += QLatin1Char(',');
    }
    return out + QStringLiteral("\n}");
}

// The fields of an error body worth a log line, each cut short.
QList<QPair<QString, QString>> errorBodyFields(const http::Response &response)
{
    QList<QPair<QString, QString>> out;
    if (!response.json || !response.json->is_object())
        return out;
    // Takes string values only, so a numeric code is skipped. The prefix keeps nested fields apart
    // from top-level ones: {"detail":{"code":"X"}} gives the single pair detail.code = X.
    const auto pick = [&](const boost::json::object &o, const QString &prefix) {
        for (const char *key : {"code", "error", "detail", "message"}) {
            const auto *v = o.if_contains(key);
            if (v && v->is_string()) {
                const auto &s = v->get_string();
                // The text is decoded before it is cut, so the limit can't split a UTF-8 sequence.
                out.append({prefix + QLatin1String(key),
                            QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).left(200)});
            }
        }
    };
    const auto &o = response.json->get_object();
    pick(o, QString());
    // A textual detail was already taken by the first pick; this handles the object form, so the
    // two cases can't both apply.
    if (const auto *d = o.if_contains("detail"); d && d->is_object())
        pick(d->get_object(), QStringLiteral("detail."));
    return out;
}

QList<QPair<QString, QString>> safeHeaders(const http::Headers &headers)
{
    static const char *const allowed[] = {"content-type", "content-length", "retry-after", "x-request-id", "date"};
    QList<QPair<QString, QString>> out;
    for (const auto &[name, value] : headers.fields()) {
        // The allow-list is in lower case, so names are lowered first and "Retry-After" matches
        // too. A header off the list is dropped, and has to be added there to be logged.
        const QByteArray lower = name.toLower();
        for (const char *a : allowed)
            if (lower == a)
                out.append({QString::fromLatin1(lower), QString::fromUtf8(value).left(200)});
    }
    return out;
}

} // namespace

// The logger must not be null, as it is used at once; withChain adds this interceptor only when
// there is one.
LeanTalkerHttpLogger::LeanTalkerHttpLogger(std::shared_ptr<AppLogger> logger) : m_logger(std::move(logger))
{
    for (const char *key : {kHttpRequestKey, kHttpResponseKey, kHttpErrorKey})
        m_logger->registerKey(QLatin1String(key), QLatin1String(key));
}

QString LeanTalkerHttpLogger::requestLine(const QString &method, const QUrl &uri)
{
    return QLatin1Char('[') + method + QStringLiteral("] ") + redactUrl(uri);
}

QString LeanTalkerHttpLogger::errorText(const http::TransportError &error, const QUrl &uri)
{
    QString text = requestLine(QString::fromLatin1(error.request.method), uri);
    if (const auto status = error.status())
        text += QStringLiteral("\nStatus: ") + QString::number(*status);
    if (!error.message.isEmpty())
        text += QStringLiteral("\nMessage: ") + error.message;
    // A failure without a response, such as a lost connection, has no status, data or headers to
    // show and ends with its message.
    if (error.response) {
        const auto data = errorBodyFields(*error.response);
        if (!data.isEmpty())
            text += QStringLiteral("\nData: ") + indentedJson(data);
        const auto headers = safeHeaders(error.response->headers);
        if (!headers.isEmpty())
            text += QStringLiteral("\nHeaders: ") + indentedJson(headers);
    }
    return text;
}

QCoro::Task<http::Response> LeanTalkerHttpLogger::intercept(http::Request request, http::Next next)
{
    // Both are worked out before the request is moved into next, because the success entry still
    // needs them afterwards.
    const QUrl uri = fullUri(next, request.url);
    const QString method = QString::fromLatin1(request.method);
    try {
        m_logger->logKeyed(QLatin1String(kHttpRequestKey), LogLevel::debug, requestLine(method, uri));
    } catch (...) {
    }
    std::optional<http::Response> response;
    try {
        response = co_await next(std::move(request));
    } catch (const http::TransportError &e) {
        // A settled failure has been dealt with further in, for instance by JwtInterceptor when
        // there is no session, so it passes through without an entry.
        if (!e.settled) {
            try {
                m_logger->logKeyed(QLatin1String(kHttpErrorKey), LogLevel::error, errorText(e, fullUri(next, e.request.url)));
            } catch (...) {
            }
        }
        throw;
    }
    try {
        QString text = requestLine(method, uri) + QStringLiteral("\nStatus: ") + QString::number(response->status);
        if (!response->reasonPhrase.isEmpty())
            text += QStringLiteral("\nMessage: ") + QString::fromUtf8(response->reasonPhrase);
        m_logger->logKeyed(QLatin1String(kHttpResponseKey), LogLevel::debug, text);
    } catch (...) {
    }
    co_return std::move(*response);
}

} // namespace vo
