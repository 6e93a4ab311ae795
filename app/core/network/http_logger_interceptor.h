#pragma once

#include "app/core/observability/logger.h"
#include "lib/http/interceptor.h"

#include <memory>

namespace vo {

inline constexpr auto kHttpRequestKey = "http-request";
inline constexpr auto kHttpResponseKey = "http-response";
inline constexpr auto kHttpErrorKey = "http-error";

// Logs requests and answers at debug level and failures at error level. URIs
// have their query values masked; a failure shows only the backend's error
// fields and a few harmless headers, never the whole body or the headers.
class LeanTalkerHttpLogger final : public http::Interceptor {
public:
    explicit LeanTalkerHttpLogger(std::shared_ptr<AppLogger> logger);
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

    static QString requestLine(const QString &method, const QUrl &uri);
    static QString errorText(const http::TransportError &error, const QUrl &uri);

private:
    std::shared_ptr<AppLogger> m_logger;
};

} // namespace vo
