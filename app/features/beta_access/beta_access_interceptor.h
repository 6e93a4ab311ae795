#pragma once

#include "app/features/beta_access/beta_access_denial.h"
#include "lib/http/interceptor.h"

#include <functional>
#include <memory>

namespace vo {

// Looks at every answer, good or failed, for a beta-access refusal and reports
// it; the answer or failure always goes on unchanged.
class BetaAccessInterceptor final : public http::Interceptor {
public:
    BetaAccessInterceptor(std::shared_ptr<const AppConfig> config, std::function<void(const BetaAccessDenial &)> onDenied)
        : m_config(std::move(config)), m_onDenied(std::move(onDenied))
    {
    }
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    void inspect(const http::Response &response) const;
    std::shared_ptr<const AppConfig> m_config;
    std::function<void(const BetaAccessDenial &)> m_onDenied;
};

} // namespace vo
