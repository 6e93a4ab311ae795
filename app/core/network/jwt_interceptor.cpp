#include "app/core/network/jwt_interceptor.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/refresh_failure.h"
#include "app/core/network/request_options.h"

namespace vo {

QCoro::Task<http::Response> SessionTieInterceptor::intercept(http::Request request, http::Next next)
{
    if (!tiedSession(request) && m_subject)
        if (const std::optional<QString> now = m_subject())
            request.extra.insert(sentByOptions(*now));
    co_return co_await next(request);
}

void JwtInterceptor::checkTie(const http::Request &request) const
{
    const std::optional<QString> tied = tiedSession(request);
    if (!tied || !m_subject)
        return;
    const std::optional<QString> now = m_subject();
    if (!now || (*now == *tied && !tied->isEmpty()))
        return; // no session to ask, or the very user it was made for
    http::TransportError e(http::TransportError::Kind::Cancelled, request);
    e.inner = std::make_exception_ptr(SessionIdentityChanged());
    e.settled = true;
    throw e;
}

QCoro::Task<http::Response> JwtInterceptor::intercept(http::Request request, http::Next next)
{
    {
        auto guard = co_await m_requestLock.lock();
        std::exception_ptr failure;
        bool noSession = false;
        QString token;
        try {
            token = co_await m_tokens->getIdToken();
        } catch (const AuthException &) {
            noSession = true;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // No session: the request ends here as a cancellation carrying the
            // session's exception; nothing later retries, logs or records it.
            http::TransportError e(noSession ? http::TransportError::Kind::Cancelled : http::TransportError::Kind::Unknown,
                                   request);
            e.inner = failure;
            e.settled = true;
            throw e;
        }
        // The token is whoever's is signed in now: checked with no wait between.
        checkTie(request);
        request.headers.set(m_header, m_prefix + token.toUtf8());
    }

    std::optional<http::TransportError> refused;
    try {
        co_return co_await next(request);
    } catch (http::TransportError &e) {
        if (e.settled || e.status() != 401 || refusalAnswers(request))
            throw;
        refused = std::move(e);
    }
    co_return co_await recover(std::move(*refused), next.client());
}

QCoro::Task<http::Response> JwtInterceptor::recover(http::TransportError first, std::shared_ptr<http::Client> origin)
{
    auto guard = co_await m_errorLock.lock();
    const QByteArray sent = first.request.headers.value(m_header).value_or(QByteArray());

    QByteArray fresh;
    std::exception_ptr refreshFailure;
    try {
        fresh = m_prefix + (co_await m_tokens->getIdToken()).toUtf8();
        // Still the token that was refused: refresh. Otherwise another request
        // refreshed meanwhile and the new token is simply used.
        if (fresh == sent)
            fresh = m_prefix + (co_await m_tokens->forceRefresh()).toUtf8();
    } catch (...) {
        refreshFailure = std::current_exception();
    }

    if (refreshFailure) {
        const RefreshFailure why = classifyRefreshFailure(refreshFailure);
        if (why == RefreshFailure::refused) {
            try {
                co_await m_tokens->forceLogout();
            } catch (...) {
            }
            first.settled = true;
            throw first;
        }
        // Only a refused refresh token ends the session. Being offline,
        // throttled or anything else keeps it, and the caller sees why the
        // refresh did not happen.
        http::TransportError e(why == RefreshFailure::unreachable ? http::TransportError::Kind::Connection
                                                                  : http::TransportError::Kind::Unknown,
                               first.request, QStringLiteral("The session could not be refreshed"));
        e.inner = refreshFailure;
        e.settled = true;
        throw e;
    }

    http::Request replay = first.request;
    checkTie(replay);
    replay.headers.set(m_header, fresh);
    // The replay client has no base URL of its own.
    if (origin)
        replay.url = origin->resolve(replay.url);
    std::optional<http::TransportError> replayFailure;
    bool otherFailure = false;
    try {
        co_return co_await m_replay->sendBare(std::move(replay));
    } catch (http::TransportError &e) {
        replayFailure = std::move(e);
    } catch (...) {
        otherFailure = true;
    }
    if (!otherFailure && replayFailure->response) {
        // The replay's answer (a second 401 too) goes on down the chain in place of the first.
        replayFailure->settled = false;
        throw *replayFailure;
    }
    first.settled = true;
    throw first;
}

} // namespace vo
