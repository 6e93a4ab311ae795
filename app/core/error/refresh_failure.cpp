/*
 * Decides what a failed token refresh means for the session by rethrowing the failure and matching
 * its type. Types not matched fall to other, which keeps the session.
 */
#include "app/core/error/refresh_failure.h"

#include "app/core/error/app_exception.h"
#include "lib/async/timeout.h"
#include "lib/http/transport_error.h"

namespace vo {

RefreshFailure classifyRefreshFailure(const std::exception_ptr &failure)
{
    using Kind = http::TransportError::Kind;
    try {
        std::rethrow_exception(failure);
    } catch (const AuthException &e) {
        // Reason and code must both match before the session may end: refreshFailed with another
        // code, or with none, gives other, since an empty optional never equals a value.
        if (e.reason == AuthFailureReason::refreshFailed && e.code == QLatin1String(kRefreshTokenRefusedCode))
            return RefreshFailure::refused;
        return e.reason == AuthFailureReason::unreachable ? RefreshFailure::unreachable
                                                          : RefreshFailure::other;
    } catch (const NetworkException &) {
        return RefreshFailure::unreachable;
    } catch (const async::TimeoutError &) {
        return RefreshFailure::unreachable;
    } catch (const http::TransportError &e) {
        const auto status = e.status();
        // An answer with 503 counts as unreachable, like a time-out; one with 429 gives other.
        if (e.kind == Kind::Connection || e.kind == Kind::ConnectTimeout || e.kind == Kind::SendTimeout ||
            e.kind == Kind::ReceiveTimeout || (status && *status >= 500))
            return RefreshFailure::unreachable;
        return RefreshFailure::other;
    } catch (...) {
        return RefreshFailure::other;
    }
}

} // namespace vo
