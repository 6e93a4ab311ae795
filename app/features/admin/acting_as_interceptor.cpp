#include "app/features/admin/acting_as_interceptor.h"

#include "app/core/error/app_exception.h"

namespace vo {

bool isActorOnly(const http::Request &request)
{
    const auto it = request.extra.constFind(QLatin1String(kActingAsExtraKey));
    return it != request.extra.constEnd() && it->typeId() == QMetaType::Bool && !it->toBool();
}

QVariantMap actorOnlyOptions() { return QVariantMap{{QLatin1String(kActingAsExtraKey), false}}; }

QCoro::Task<http::Response> ActingAsInterceptor::intercept(http::Request request, http::Next next)
{
    const std::optional<ActingAs> acting = m_reader ? m_reader() : std::nullopt;
    if (acting && !isActorOnly(request))
        request.headers.set(kActingAsHeader, acting->username.toUtf8());
    else
        request.headers.remove(kActingAsHeader);
    try {
        co_return co_await next(request);
    } catch (const http::TransportError &e) {
        if (!e.settled && e.status() == 410
            && orbendErrorCode(e.response) == QStringLiteral("impersonation_expired") && m_onExpired)
            m_onExpired();
        throw;
    }
}

std::shared_ptr<http::Interceptor> actingAsInterceptor(ActingAsInterceptor::Reader reader,
                                                       std::function<void()> onExpired)
{
    return std::make_shared<ActingAsInterceptor>(std::move(reader), std::move(onExpired));
}

} // namespace vo
