/*
 * Supplies sign-in tests with tokens and with a sign-in service that needs no network. tokensFor
 * wraps a JWT from makeJwt together with a chosen expiry and refresh token. ScriptedAuthService
 * leaves each refresh pending until the test settles it, so overlapping refreshes can be arranged
 * and counted.
 */
#pragma once

#include "app/core/error/app_exception.h"
#include "app/core/platform/secure_storage.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/token_store.h"
#include "lib/async/shared_task.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>

namespace vo::test {

// An unsigned JWT with the given claims (the client never checks signatures).
inline QString makeJwt(const QJsonObject &claims)
{
    // JWT segments use the URL-safe Base64 alphabet without padding, so both options are needed.
    auto seg = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(seg(R"({"alg":"none"})") + '.' +
                               seg(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.' + seg("sig"));
}

inline AuthTokens tokensFor(const QString &sub, const QDateTime &expiry, const QString &refresh = "r-1")
{
    return {makeJwt({{"sub", sub}, {"email", sub + "@example.test"}}), "access", refresh, expiry};
}

// A sign-in service whose refreshes the test settles by hand.
class ScriptedAuthService final : public AuthService {
public:
    int refreshCalls = 0;
    // One entry per refresh call, oldest first, so a test can settle them in whatever order it
    // needs.
    std::deque<async::Completer<AuthTokens>> pendingRefreshes;
    QStringList refreshTokensSeen;

    QCoro::Task<PasswordLoginResult> loginWithPassword(QString, QString) override
    {
        // The co_return below is unreachable but makes this a coroutine, so the exception reaches
        // the caller when it awaits the task.
        throw AuthException("unused", AuthFailureReason::unauthorized);
        co_return PasswordLoginResult{};
    }
    QCoro::Task<AuthTokens> completeNewPassword(CognitoNewPasswordChallenge, QString) override
    {
        throw AuthException("unused", AuthFailureReason::unauthorized);
        co_return AuthTokens{};
    }
    QCoro::Task<AuthTokens> refresh(QString refreshToken) override
    {
        ++refreshCalls;
        refreshTokensSeen << refreshToken;
        async::Completer<AuthTokens> done;
        // Queued before the wait, so the test has a handle on the refresh while the caller is
        // still suspended.
        pendingRefreshes.push_back(done);
        co_return co_await done.task();
    }
    QCoro::Task<PasswordResetResult> confirmPasswordReset(QString, QString, QString) override
    {
        co_return PasswordResetResult::failed;
    }
    QCoro::Task<AuthTokens> loginWithIdp(QString, QString) override
    {
        throw AuthException("Sign-in cancelled", AuthFailureReason::cancelled);
        co_return AuthTokens{};
    }
    QCoro::Task<> signOut() override { co_return; }
};

} // namespace vo::test
