#pragma once

#include "app/core/session/beta_access_denial.h"
#include "lib/http/interceptor.h"
#include "lib/reactive/container.h"

#include <functional>
#include <memory>

namespace vo {

// Looks at every answer, good or failed, for a beta-access refusal and reports
// it; the answer or failure always goes on unchanged.
class BetaAccessInterceptor final : public http::Interceptor {
public:
    BetaAccessInterceptor(std::shared_ptr<const AppConfig> config,
                          std::function<void(const BetaAccessDenial &)> onDenied)
        : m_config(std::move(config)), m_onDenied(std::move(onDenied))
    {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    void inspect(const http::Response &response) const;
    std::shared_ptr<const AppConfig> m_config;
    std::function<void(const BetaAccessDenial &)> m_onDenied;
};

// The check as the backend chains use it: denials go to the application's
// beta-access denial while `ref`'s build is mounted.
std::shared_ptr<http::Interceptor> betaAccessInterceptorFor(reactive::Ref &ref);

} // namespace vo
