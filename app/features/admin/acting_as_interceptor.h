#pragma once

#include "app/core/session/acting_as.h"
#include "app/core/network/request_options.h"
#include "lib/http/interceptor.h"
#include "lib/reactive/container.h"

#include <QVariantMap>

#include <functional>
#include <optional>

namespace vo {

inline constexpr auto kActingAsHeader = "X-Acting-As";

// Sets "X-Acting-As" while a view-as session is active (removes it otherwise or
// for actor-only requests); ends the session when the backend says it expired.
// A request tied to a viewed user (sentAsOptions) carries that user's name,
// and ends unsent, as a settled cancellation holding ActingIdentityChanged,
// when another identity is current.
class ActingAsInterceptor final : public http::Interceptor {
public:
    using Reader = std::function<std::optional<ActingAs>()>;
    ActingAsInterceptor(Reader reader, std::function<void()> onExpired)
        : m_reader(std::move(reader)), m_onExpired(std::move(onExpired))
    {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    Reader m_reader;
    std::function<void()> m_onExpired;
};

std::shared_ptr<http::Interceptor> actingAsInterceptor(ActingAsInterceptor::Reader reader,
                                                       std::function<void()> onExpired);

// The interceptor as the backend chains use it: it reads the view-as session
// of `ref`'s container and ends it on expiry, while that build is mounted.
std::shared_ptr<http::Interceptor> actingAsInterceptorFor(reactive::Ref &ref);

} // namespace vo
