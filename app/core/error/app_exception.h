#pragma once

#include "lib/http/transport_error.h"

#include <QString>

#include <boost/json/value.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace vo {

class AppException;
using AppExceptionPtr = std::shared_ptr<const AppException>;

// The application's exceptions: their message is what a screen shows.
class AppException : public std::exception {
public:
    explicit AppException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }
    // Throws this exception as its own type.
    [[noreturn]] virtual void raise() const = 0;
    virtual AppExceptionPtr clone() const = 0;

private:
    QString m_message;
    std::string m_what;
};

template<typename Derived>
class AppExceptionBase : public AppException {
public:
    using AppException::AppException;
    [[noreturn]] void raise() const override { throw static_cast<const Derived &>(*this); }
    AppExceptionPtr clone() const override { return std::make_shared<Derived>(static_cast<const Derived &>(*this)); }
};

class NetworkException : public AppExceptionBase<NetworkException> {
public:
    explicit NetworkException(QString message, std::optional<int> statusCode = std::nullopt)
        : AppExceptionBase(std::move(message)), statusCode(statusCode)
    {
    }
    std::optional<int> statusCode;
};

enum class AuthFailureReason {
    expired,
    unauthorized,
    actingReadOnly,
    unauthenticated,
    refreshFailed,
    passwordResetRequired,
    unreachable,
    cancelled,
};

class AuthException : public AppExceptionBase<AuthException> {
public:
    AuthException(QString message, AuthFailureReason reason, std::optional<QString> code = std::nullopt)
        : AppExceptionBase(std::move(message)), reason(reason), code(std::move(code))
    {}
    // The credentials themselves refused.
    static AuthException unauthenticated(QString message)
    {
        return AuthException(std::move(message), AuthFailureReason::unauthenticated);
    }
    AuthFailureReason reason;
    // The refusing service's own error code, when it gave one.
    std::optional<QString> code;
};

class ConflictException : public AppExceptionBase<ConflictException> {
public:
    using AppExceptionBase::AppExceptionBase;
};

class ApiException : public AppExceptionBase<ApiException> {
public:
    explicit ApiException(QString message, std::optional<QString> path = std::nullopt,
                          std::optional<int> status = std::nullopt)
        : AppExceptionBase(std::move(message)), path(std::move(path)), status(status)
    {
    }
    std::optional<QString> path;
    // The answer's HTTP status, when the failure was an answer.
    std::optional<int> status;
};

class CacheException : public AppExceptionBase<CacheException> {
public:
    using AppExceptionBase::AppExceptionBase;
};

class ActingReadOnlyException : public AppExceptionBase<ActingReadOnlyException> {
public:
    using AppExceptionBase::AppExceptionBase;
};

// A write whose answer was lost (writeOutcomeUnknown) and whose outcome the
// state read again does not settle: that state could not be read, or it
// shows neither the write nor its absence. The message says so to the user.
class WriteUnsettledException : public AppExceptionBase<WriteUnsettledException> {
public:
    using AppExceptionBase::AppExceptionBase;
};

// The one mapping from a transport failure to the application's exceptions. Never throws.
AppExceptionPtr mapHttpException(const http::TransportError &error);

// The application exception held by an exception pointer, or null.
AppExceptionPtr appExceptionOf(const std::exception_ptr &error);

// Whether a failed write may have reached the backend all the same: a lost
// connection, a time-out, a gateway's 502 or 504 (the gateway cannot say
// what the backend behind it did), or a 2xx whose answer could not be read.
// What the write changed must then be read back before the user is told
// anything. Any other answer with a status, a 503 included, is a refusal:
// the write was not made.
bool writeOutcomeUnknown(const std::exception_ptr &failure);
bool writeOutcomeUnknown(const AppException &failure);

// The message of a refusal to act while viewing as another user read-only
// (the acting gate's, or the backend's "actingReadOnly"); none for any other
// failure, or none at all.
std::optional<QString> actingReadOnlyText(const std::exception_ptr &failure);

// "code" / "detail" of a backend error body: inside an object under "detail",
// else at top level; none for any other shape.
std::optional<QString> orbendErrorCode(const boost::json::value *body);
std::optional<QString> orbendErrorDetail(const boost::json::value *body);
std::optional<QString> orbendErrorCode(const std::optional<http::Response> &response);
std::optional<QString> orbendErrorDetail(const std::optional<http::Response> &response);

} // namespace vo
