#include "app/core/network/access_refusal.h"

#include "app/core/error/app_exception.h"
#include "app/core/session/beta_access_denial.h"
#include "lib/http/transport_error.h"

namespace vo {

namespace {

class AccessRefusalInterceptor final : public http::Interceptor {
public:
    explicit AccessRefusalInterceptor(std::function<void()> refused) : m_refused(std::move(refused)) {}

    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        std::exception_ptr failure;
        try {
            co_return co_await next(std::move(request));
        } catch (...) {
            failure = std::current_exception();
        }
        if (isAccessRefusal(failure))
            m_refused();
        std::rethrow_exception(failure);
    }

private:
    std::function<void()> m_refused;
};

} // namespace

bool isAccessRefusal(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const http::TransportError &e) {
        // Settled before it got here: the session stopped it, or ended over it.
        if (e.settled || e.status() != 403)
            return false;
        // A second factor asked for is no change of access: the user may do
        // it once verified, and reading the sites again would change nothing.
        const boost::json::value *body = e.response && e.response->json ? &*e.response->json : nullptr;
        const std::optional<QString> code = orbendErrorCode(body);
        return code != QLatin1String("impersonating_read_only") && code != QLatin1String("stepup_required") &&
               !betaAccessRefusalOf(body);
    } catch (...) {
        return false;
    }
}

std::shared_ptr<http::Interceptor> accessRefusalInterceptor(std::function<void()> refused)
{
    return std::make_shared<AccessRefusalInterceptor>(std::move(refused));
}

} // namespace vo
