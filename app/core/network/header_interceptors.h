#pragma once

#include "lib/http/interceptor.h"

#include <QString>

#include <functional>
#include <optional>

namespace vo {

inline constexpr auto kDeviceIdHeader = "X-Device-Id";
inline constexpr auto kAppChannelHeader = "X-App-Channel";

// Sets "X-Device-Id". The id is looked up once and kept; a failed lookup only
// drops the header and is tried again on the next request.
class DeviceIdInterceptor final : public http::Interceptor {
public:
    explicit DeviceIdInterceptor(std::function<QCoro::Task<QString>()> lookup) : m_lookup(std::move(lookup)) {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    std::function<QCoro::Task<QString>()> m_lookup;
    std::optional<QString> m_id;
};

// Sets "X-App-Channel" to the channel given at construction.
class AppChannelInterceptor final : public http::Interceptor {
public:
    explicit AppChannelInterceptor(QString channel) : m_channel(std::move(channel)) {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    QString m_channel;
};

} // namespace vo
