#pragma once

#include "app/core/network/auth_token_controller.h"
#include "lib/async/async_lock.h"
#include "lib/http/client.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vo {

// Who is signed in now: the subject (else the e-mail), empty while nobody
// is; none when the chain has no session to ask.
using SessionSubject = std::function<std::optional<QString>()>;

// Ties each request, as it enters the chain, to the user signed in then
// (unless the caller tied it already), so that a retry or a replay that
// runs after a sign-out and another sign-in never carries the next user's
// token. The outermost interceptor of the backend chains.
class SessionTieInterceptor final : public http::Interceptor {
public:
    explicit SessionTieInterceptor(SessionSubject subject) : m_subject(std::move(subject)) {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    SessionSubject m_subject;
};

// Puts the ID token on every request and, when the backend refuses a request
// with 401 while it carried the current token, refreshes once and replays the
// request through the bare replay client. Queued: its request side and its
// failure side each handle one request at a time, in arrival order, so
// concurrent 401s make one refresh. A request tied to one signed-in user
// (tiedSession) gets a token only while that user is signed in; otherwise it
// ends unsent, settled, holding SessionIdentityChanged.
class JwtInterceptor final : public http::Interceptor {
public:
    JwtInterceptor(std::shared_ptr<AuthTokenController> tokens, std::shared_ptr<http::Client> replayClient,
                   SessionSubject subject = {}, QByteArray headerName = "Authorization",
                   QByteArray prefix = "Bearer ")
        : m_tokens(std::move(tokens)), m_replay(std::move(replayClient)), m_subject(std::move(subject)),
          m_header(std::move(headerName)), m_prefix(std::move(prefix))
    {
    }
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    QCoro::Task<http::Response> recover(http::TransportError first, std::shared_ptr<http::Client> origin);
    // Throws when the request is tied to another user than the one signed in now.
    void checkTie(const http::Request &request) const;

    std::shared_ptr<AuthTokenController> m_tokens;
    std::shared_ptr<http::Client> m_replay;
    SessionSubject m_subject;
    QByteArray m_header;
    QByteArray m_prefix;
    async::AsyncLock m_requestLock;
    async::AsyncLock m_errorLock;
};

} // namespace vo
