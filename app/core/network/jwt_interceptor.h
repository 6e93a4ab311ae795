#pragma once

#include "app/core/network/auth_token_controller.h"
#include "lib/async/async_lock.h"
#include "lib/http/client.h"

#include <memory>

namespace vo {

// Puts the ID token on every request and, when the backend refuses a request
// with 401 while it carried the current token, refreshes once and replays the
// request through the bare replay client. Queued: its request side and its
// failure side each handle one request at a time, in arrival order, so
// concurrent 401s make one refresh.
class JwtInterceptor final : public http::Interceptor {
public:
    JwtInterceptor(std::shared_ptr<AuthTokenController> tokens, std::shared_ptr<http::Client> replayClient,
                   QByteArray headerName = "Authorization", QByteArray prefix = "Bearer ")
        : m_tokens(std::move(tokens)), m_replay(std::move(replayClient)), m_header(std::move(headerName)),
          m_prefix(std::move(prefix))
    {
    }
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    QCoro::Task<http::Response> recover(http::TransportError first, std::shared_ptr<http::Client> origin);

    std::shared_ptr<AuthTokenController> m_tokens;
    std::shared_ptr<http::Client> m_replay;
    QByteArray m_header;
    QByteArray m_prefix;
    async::AsyncLock m_requestLock;
    async::AsyncLock m_errorLock;
};

} // namespace vo
