/*
 * Sorts a failed read into a kind and gives each kind its sentence. An exception pointer is
 * rethrown and caught by type; a transport error is then judged by its status or by the
 * application exception it carries, and an application exception by its dynamic type. Statuses of
 * transport errors and of ApiException go through the same ofStatus, so both read alike. The
 * advice functions only turn the resulting kind into text.
 */
#include "app/core/error/read_failure.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/format_error.h"
#include "lib/async/timeout.h"
#include "lib/http/transport_error.h"
#include "lib/json/reader.h"

namespace vo {

namespace {

// For example, 503 and 429 give serverBusy, 200 gives unreadable and 404 gives refused. 408 and
// 429 are picked out first because they would otherwise fall through to refused, although a later
// try may succeed.
ReadFailureKind ofStatus(int status)
{
    if (status >= 500 || status == 408 || status == 429)
        return ReadFailureKind::serverBusy;
    // A 2xx that failed did so because its body could not be taken.
    if (status < 400)
        return ReadFailureKind::unreadable;
    return ReadFailureKind::refused;
}

} // namespace

ReadFailureKind readFailureKindOf(const AppException &e)
{
    if (dynamic_cast<const CacheException *>(&e))
        return ReadFailureKind::noAnswer; // offline, with no copy kept
    // A 503 gives serverBusy; without a status, or with one below 500, the failure counts as no
    // answer.
    if (const auto *net = dynamic_cast<const NetworkException *>(&e))
        return net->statusCode && *net->statusCode >= 500 ? ReadFailureKind::serverBusy
                                                          : ReadFailureKind::noAnswer;
    // Only unreachable means that no answer came; every other reason, cancelled included, reads as
    // refused.
    if (const auto *auth = dynamic_cast<const AuthException *>(&e))
        return auth->reason == AuthFailureReason::unreachable ? ReadFailureKind::noAnswer
                                                              : ReadFailureKind::refused;
    if (dynamic_cast<const ConflictException *>(&e))
        return ReadFailureKind::refused;
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->status ? ofStatus(*api->status) : ReadFailureKind::unreadable;
    // ActingReadOnlyException and WriteUnsettledException end here, as would a new exception type
    // until it gets a test above.
    return ReadFailureKind::other;
}

ReadFailureKind readFailureKindOf(const std::exception_ptr &failure)
{
    // Rethrowing a null pointer is undefined behaviour, so it is answered before the try.
    if (!failure)
        return ReadFailureKind::other;
    try {
        std::rethrow_exception(failure);
    } catch (const http::TransportError &e) {
        // Tested before the status: an oversized body under a 500 is unreadable, not serverBusy.
        if (e.isBodyTooLarge() || e.isFormatError())
            return ReadFailureKind::unreadable;
        if (const std::optional<int> status = e.status())
            return ofStatus(*status);
        // A failure that carries an application exception (the session's own) is that one.
        if (const AppExceptionPtr inner = appExceptionOf(e.inner))
            return readFailureKindOf(*inner);
        return ReadFailureKind::noAnswer;
    } catch (const AppException &e) {
        return readFailureKindOf(e);
    } catch (const async::TimeoutError &) {
        return ReadFailureKind::noAnswer;
    } catch (const FormatError &) {
        return ReadFailureKind::unreadable;
    } catch (const json::JsonError &) {
        return ReadFailureKind::unreadable;
    } catch (...) {
        return ReadFailureKind::other;
    }
}

QString readFailureAdvice(ReadFailureKind kind)
{
    switch (kind) {
    case ReadFailureKind::noAnswer:
        return QStringLiteral("Check your connection and try again.");
    case ReadFailureKind::serverBusy:
        return QStringLiteral("The server had a problem. Try again in a moment.");
    case ReadFailureKind::refused:
        return QStringLiteral("The server turned the request down. Try again later.");
    case ReadFailureKind::unreadable:
        return QStringLiteral("The server’s answer couldn’t be read. Try again later.");
    case ReadFailureKind::other:
        break;
    }
    // Reached by other through its break. The switch has no default, so a compiler can warn when a
    // new kind lacks its sentence.
    return QStringLiteral("Something went wrong. Try again.");
}

QString readFailureAdvice(const std::exception_ptr &failure)
{
    return readFailureAdvice(readFailureKindOf(failure));
}

} // namespace vo
