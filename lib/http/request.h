#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "lib/async/cancellation.h"

#include <boost/json/value.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace http {

// Header fields in order, names compared without regard to case.
class Headers {
public:
    using Field = QPair<QByteArray, QByteArray>;

    // Replaces every field of that name by one with this value.
    void set(const QByteArray &name, const QByteArray &value);
    void add(const QByteArray &name, const QByteArray &value) { m_fields.append({name, value}); }
    void remove(const QByteArray &name);
    bool contains(const QByteArray &name) const;
    // The first value of that name, or none.
    std::optional<QByteArray> value(const QByteArray &name) const;
    const QList<Field> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

    bool operator==(const Headers &) const = default;

private:
    QList<Field> m_fields;
};

enum class ResponseType {
    Json,  // a body labelled as JSON is decoded; one that does not parse fails the request
    Bytes, // the body is left as bytes
};

// Extra flag of a request that must reach the server at most once even though
// its method is safe: the transport does not send it again when its connection
// closes before the answer, and no retry repeats it. Every other method (POST,
// PUT, PATCH, DELETE, …) is sent at most once by the transport without it.
inline constexpr const char *kSendOnceKey = "ro_send_once";

struct Request {
    QByteArray method = "GET";
    // Relative (path and query, resolved against the client's base URL) or absolute.
    // Build it with the encoders of url.h.
    QUrl url;
    Headers headers;
    QByteArray body;
    // Unset: the client's defaults.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<std::chrono::milliseconds> totalTimeout;
    // The largest answer body this request takes; unset: the client's.
    std::optional<qint64> maxBodyBytes;
    ResponseType responseType = ResponseType::Json;
    // Per-request options read by interceptors ("ro_disable_retry", "ro_enable_retry" for a
    // write that may be repeated, and the like).
    QVariantMap extra;
    // Cancels the request, and the waits of its interceptors, from outside.
    async::CancellationToken cancelToken;

    Request() = default;
    Request(QByteArray m, QUrl u) : method(std::move(m)), url(std::move(u)) {}

    static Request get(QUrl url) { return Request("GET", std::move(url)); }
    static Request post(QUrl url, QByteArray body = {}, QByteArray contentType = "application/json");
    static Request put(QUrl url, QByteArray body = {}, QByteArray contentType = "application/json");
    static Request patch(QUrl url, QByteArray body = {}, QByteArray contentType = "application/json");
    static Request del(QUrl url) { return Request("DELETE", std::move(url)); }

    bool isCancelled() const { return cancelToken.isCancelled(); }
    // The extra flag as a bool, or fallback when absent or not a bool.
    bool extraFlag(const QString &key, bool fallback = false) const;
};

struct Response {
    int status = 0;
    QByteArray reasonPhrase;
    Headers headers;
    QByteArray body;
    // The decoded body when it was labelled as JSON and parsed.
    std::optional<boost::json::value> json;
    // The URL the answer came from.
    QUrl url;
};

} // namespace http
