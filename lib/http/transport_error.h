#pragma once

#include "lib/http/request.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace http {

// A reply body that was labelled as JSON but did not parse.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An answer longer than the client accepts; it was cut off.
class BodyTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A redirect to another origin, which the client does not follow: the
// request's headers (its bearer token among them) stay with their origin.
class RedirectRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every failure of a request, as the client and its interceptors report it.
class TransportError : public std::exception {
public:
    enum class Kind {
        ConnectTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadResponse, // an answer with a status outside 2xx
        Cancelled,
        Connection,
        BadCertificate,
        Unknown,
    };

    TransportError(Kind kind, Request request, QString message = {});

    Kind kind;
    Request request;
    std::optional<Response> response;
    // The error's own message; empty when it has none.
    QString message;
    // What caused it, when something did (a FormatError, an application exception).
    std::exception_ptr inner;
    // Set once the error has passed a whole chain, or when an interceptor
    // rejected it for good: interceptors then pass it on untouched.
    bool settled = false;

    std::optional<int> status() const;
    bool isCancel() const { return kind == Kind::Cancelled; }
    // True when inner holds a FormatError.
    bool isFormatError() const;
    // True when inner holds a BodyTooLarge: sending again would fetch the same answer.
    bool isBodyTooLarge() const;
    // True when inner holds a RedirectRefused: asking again leads to the same place.
    bool isRedirectRefused() const;
    const char *what() const noexcept override;

private:
    std::string m_what;
};

// The name of a kind, as field reports and logs show it ("badResponse", ...).
QString kindName(TransportError::Kind kind);

} // namespace http
