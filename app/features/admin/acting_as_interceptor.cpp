/*
 * Decides which identity a request carries before handing it to the rest of the chain. The session
 * is asked for at send time through the reader, so a change of identity reaches the next request
 * without a new client. A reply that reports expiry calls back to end the session, and the error
 * still goes on to the caller.
 */
#include "app/features/admin/acting_as_interceptor.h"

#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"

namespace vo {

QCoro::Task<http::Response> ActingAsInterceptor::intercept(http::Request request, http::Next next)
{
    const std::optional<ActingAs> acting = m_reader ? m_reader() : std::nullopt;
    if (const std::optional<QString> tied = tiedActingAs(request)) {
        // Sent as the viewed user it was made for, or not at all: under any
        // other identity it would be filed as someone else.
        if (!acting || acting->username != *tied) {
            http::TransportError e(http::TransportError::Kind::Cancelled, request);
            e.inner = std::make_exception_ptr(ActingIdentityChanged());
            e.settled = true;
            throw e;
        }
        request.headers.set(kActingAsHeader, tied->toUtf8());
    } else if (acting && !isActorOnly(request)) {
        request.headers.set(kActingAsHeader, acting->username.toUtf8());
    } else {
        // Clears a header the request already carried, so it cannot name a viewed user without a
        // session behind it.
        request.headers.remove(kActingAsHeader);
    }
    try {
        co_return co_await next(request);
    } catch (const http::TransportError &e) {
        // Status 410 alone is not enough: the error code must match too, and a settled error
        // leaves the session as it is.
        if (!e.settled && e.status() == 410 &&
            orbendErrorCode(e.response) == QStringLiteral("impersonation_expired") && m_onExpired)
            m_onExpired();
        throw;
    }
}

std::shared_ptr<http::Interceptor> actingAsInterceptor(ActingAsInterceptor::Reader reader,
                                                       std::function<void()> onExpired)
{
    return std::make_shared<ActingAsInterceptor>(std::move(reader), std::move(onExpired));
}

std::shared_ptr<http::Interceptor> actingAsInterceptorFor(reactive::Ref &ref)
{
    // Held weakly, so the interceptor does not keep the provider's build alive.
    std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
    auto reader = [weak]() -> std::optional<ActingAs> {
        auto r = weak.lock();
        if (!r || !r->mounted())
            return std::nullopt;
        return r->read(actingAsProvider);
    };
    auto onExpired =
        reactive::whileMounted(ref, [](reactive::Ref &r) { r.notifier(actingAsProvider).expire(); });
    return actingAsInterceptor(std::move(reader), std::move(onExpired));
}

} // namespace vo
