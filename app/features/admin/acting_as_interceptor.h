#pragma once

#include "app/features/admin/acting_as.h"
#include "lib/http/interceptor.h"

#include <QVariantMap>

#include <functional>
#include <optional>

namespace vo {

inline constexpr auto kActingAsHeader = "X-Acting-As";
inline constexpr auto kActingAsExtraKey = "solvane.actingAs";

// True when the request runs as the real user even during a view-as session:
// its extra map holds "solvane.actingAs" = false exactly.
bool isActorOnly(const http::Request &request);
// Extra options that make a request actor-only.
QVariantMap actorOnlyOptions();

// Sets "X-Acting-As" while a view-as session is active (removes it otherwise or
// for actor-only requests); ends the session when the backend says it expired.
class ActingAsInterceptor final : public http::Interceptor {
public:
    using Reader = std::function<std::optional<ActingAs>()>;
    ActingAsInterceptor(Reader reader, std::function<void()> onExpired)
        : m_reader(std::move(reader)), m_onExpired(std::move(onExpired))
    {
    }
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    Reader m_reader;
    std::function<void()> m_onExpired;
};

std::shared_ptr<http::Interceptor> actingAsInterceptor(ActingAsInterceptor::Reader reader,
                                                       std::function<void()> onExpired);

} // namespace vo
