/*
 * Builds unsigned tokens and plays a sign-in service under the test's control. A refresh records
 * its token and waits on a completer until the test settles it through pendingRefreshes. The other
 * calls finish by themselves, with an exception, a fixed failure or a plain return.
 */
#include "tests/support/auth_test_support.h"

#include <QByteArray>
#include <QJsonDocument>

namespace vo::test {

QString makeJwt(const QJsonObject &claims)
{
    // JWT segments use the URL-safe alphabet without "=" padding.
    auto seg = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(seg(R"({"alg":"none"})") + '.' +
                               seg(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.' + seg("sig"));
}

AuthTokens tokensFor(const QString &sub, const QDateTime &expiry, const QString &refresh)
{
    return {makeJwt({{"sub", sub}, {"email", sub + "@example.test"}}), "access", refresh, expiry};
}

QCoro::Task<PasswordLoginResult> ScriptedAuthService::loginWithPassword(QString, QString)
{
    throw AuthException("unused", AuthFailureReason::unauthorized);
    // Never reached, but co_return makes this a coroutine, so the exception surfaces when the task
    // is awaited, not at the call.
    co_return PasswordLoginResult{};
}

QCoro::Task<AuthTokens> ScriptedAuthService::completeNewPassword(CognitoNewPasswordChallenge, QString)
{
    throw AuthException("unused", AuthFailureReason::unauthorized);
    co_return AuthTokens{};
}

QCoro::Task<AuthTokens> ScriptedAuthService::refresh(QString refreshToken)
{
    ++refreshCalls;
    refreshTokensSeen << refreshToken;
    async::Completer<AuthTokens> done;
    // Queued before the await suspends, so the test can find it.
    pendingRefreshes.push_back(done);
    co_return co_await done.task();
}

QCoro::Task<PasswordResetResult> ScriptedAuthService::confirmPasswordReset(QString, QString, QString)
{
    co_return PasswordResetResult::failed;
}

QCoro::Task<AuthTokens> ScriptedAuthService::loginWithIdp(QString, QString)
{
    throw AuthException("Sign-in cancelled", AuthFailureReason::cancelled);
    co_return AuthTokens{};
}

QCoro::Task<> ScriptedAuthService::signOut() { co_return; }

} // namespace vo::test
