#pragma once

// Why a read failed, as the words shown for it need to know: "Check your
// connection" is advice only when no answer came. A server that answered
// with an error, or with something the app cannot take, is told as that.

#include <QString>

#include <exception>

namespace vo {

enum class ReadFailureKind {
    noAnswer,   // offline, dropped or timed out: the connection is what to check
    serverBusy, // the server answered with a server error, or asked to be asked later
    refused,    // the server turned the request down for good (403, 404, …)
    unreadable, // an answer came that is not what was asked for, or more than the app takes
    other,      // anything else: a fault of the app's own
};

class AppException;

ReadFailureKind readFailureKindOf(const std::exception_ptr &failure);
// The same for the mapped exception a feature's own failure keeps as its cause.
ReadFailureKind readFailureKindOf(const AppException &failure);

// The line under a failed read's title, a whole sentence: "Check your
// connection and try again." when no answer came, else what the server did.
QString readFailureAdvice(const std::exception_ptr &failure);
QString readFailureAdvice(ReadFailureKind kind);

} // namespace vo
