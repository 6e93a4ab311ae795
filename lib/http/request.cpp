/*
 * Implements the header list, the body-carrying request factories and the failure type. Headers
 * are kept as an ordered list searched from the front without regard to case, so the first of
 * several equal names wins. The classifiers of the failure type learn the type of the stored
 * exception by throwing it again, and the retry decision builds on them.
 */
#include "lib/http/request.h"
#include "lib/http/transport_error.h"

namespace http {

void Headers::set(const QByteArray &name, const QByteArray &value)
{
    // Removing first drops all duplicates of the name. The new field goes to the end, so a
    // replaced field does not keep its old place.
    remove(name);
    m_fields.append({name, value});
}

void Headers::remove(const QByteArray &name)
{
    m_fields.removeIf([&](const Field &f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool Headers::contains(const QByteArray &name) const
{
    return value(name).has_value();
}

std::optional<QByteArray> Headers::value(const QByteArray &name) const
{
    for (const Field &f : m_fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return f.second;
    return std::nullopt;
}

namespace {
Request withBody(QByteArray method, QUrl url, QByteArray body, const QByteArray &contentType)
{
    Request r(std::move(method), std::move(url));
    r.body = std::move(body);
    // With an empty content type no Content-Type field is sent, rather than an empty one.
    if (!contentType.isEmpty())
        r.headers.set("Content-Type", contentType);
    return r;
}
} // namespace

Request Request::post(QUrl url, QByteArray body, QByteArray contentType)
{
    return withBody("POST", std::move(url), std::move(body), contentType);
}

Request Request::put(QUrl url, QByteArray body, QByteArray contentType)
{
    return withBody("PUT", std::move(url), std::move(body), contentType);
}

Request Request::patch(QUrl url, QByteArray body, QByteArray contentType)
{
    return withBody("PATCH", std::move(url), std::move(body), contentType);
}

bool Request::extraFlag(const QString &key, bool fallback) const
{
    const auto it = extra.constFind(key);
    // Only a stored bool counts: the text "true" or the number 1 yields the fallback.
    if (it == extra.constEnd() || it->typeId() != QMetaType::Bool)
        return fallback;
    return it->toBool();
}

TransportError::TransportError(Kind k, Request r, QString msg)
    : kind(k), request(std::move(r)), message(std::move(msg))
{
    // Reads the members because both parameters may have been moved from. The text is built once,
    // so changing kind or message later does not change what().
    m_what =
        (kindName(kind) + (message.isEmpty() ? QString() : QStringLiteral(": ") + message)).toStdString();
}

std::optional<int> TransportError::status() const
{
    // Zero is the status of a default Response and counts as none.
    if (response && response->status > 0)
        return response->status;
    return std::nullopt;
}

bool TransportError::isFormatError() const
{
    // Rethrowing a null exception_ptr is undefined, so an error without a cause must leave here.
    if (!inner)
        return false;
    try {
        std::rethrow_exception(inner);
    } catch (const FormatError &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool TransportError::isBodyTooLarge() const
{
    if (!inner)
        return false;
    try {
        std::rethrow_exception(inner);
    } catch (const BodyTooLarge &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool TransportError::isRedirectRefused() const
{
    if (!inner)
        return false;
    try {
        std::rethrow_exception(inner);
    } catch (const RedirectRefused &) {
        return true;
    } catch (...) {
        return false;
    }
}

const char *TransportError::what() const noexcept
{
    return m_what.c_str();
}

QString kindName(TransportError::Kind kind)
{
    switch (kind) {
    case TransportError::Kind::ConnectTimeout:
        return QStringLiteral("connectionTimeout");
    case TransportError::Kind::SendTimeout:
        return QStringLiteral("sendTimeout");
    case TransportError::Kind::ReceiveTimeout:
        return QStringLiteral("receiveTimeout");
    case TransportError::Kind::BadResponse:
        return QStringLiteral("badResponse");
    case TransportError::Kind::Cancelled:
        return QStringLiteral("cancel");
    case TransportError::Kind::Connection:
        return QStringLiteral("connectionError");
    case TransportError::Kind::BadCertificate:
        return QStringLiteral("badCertificate");
    case TransportError::Kind::Unknown:
        return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumerators. As the switch has no default, a compiler
    // can warn about a kind left unnamed.
    return QStringLiteral("unknown");
}

} // namespace http
