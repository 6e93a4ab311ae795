/*
 * Passes each request down the chain and checks what comes back for a beta-access denial.
 */
#include "app/features/beta_access/beta_access_interceptor.h"

#include "app/core/config/config_providers.h"
#include "app/core/session/beta_access_providers.h"

namespace vo {

void BetaAccessInterceptor::inspect(const http::Response &response) const
{
    if (!m_onDenied)
        return;
    if (auto d = parseBetaAccessDenial(response.status, response.json ? &*response.json : nullptr, *m_config))
        m_onDenied(*d);
}

QCoro::Task<http::Response> BetaAccessInterceptor::intercept(http::Request request, http::Next next)
{
    std::optional<http::Response> answer;
    try {
        answer = co_await next(std::move(request));
    } catch (const http::TransportError &e) {
        // A failure is checked only if it carries a response and isn't marked settled; the bare
        // throw then passes on the same exception.
        if (!e.settled && e.response)
            inspect(*e.response);
        throw;
    }
    // Has to come before the move below, which gives the response away.
    inspect(*answer);
    co_return std::move(*answer);
}

std::shared_ptr<http::Interceptor> betaAccessInterceptorFor(reactive::Ref &ref)
{
    return std::make_shared<BetaAccessInterceptor>(ref.watch(appConfigProvider),
                                                   betaAccessDenialCallbackFor(ref));
}

} // namespace vo
