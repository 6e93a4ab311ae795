#pragma once

#include "app/core/error/app_exception.h"
#include "app/core/platform/secure_storage.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/token_store.h"
#include "lib/async/shared_task.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <QJsonObject>
#include <deque>

namespace vo::test {

// An unsigned JWT with the given claims (the client never checks signatures).
QString makeJwt(const QJsonObject &claims);

AuthTokens tokensFor(const QString &sub, const QDateTime &expiry, const QString &refresh = "r-1");

// A sign-in service whose refreshes the test settles by hand.
class ScriptedAuthService final : public AuthService {
public:
    int refreshCalls = 0;
    std::deque<async::Completer<AuthTokens>> pendingRefreshes;
    QStringList refreshTokensSeen;

    QCoro::Task<PasswordLoginResult> loginWithPassword(QString, QString) override;
    QCoro::Task<AuthTokens> completeNewPassword(CognitoNewPasswordChallenge, QString) override;
    QCoro::Task<AuthTokens> refresh(QString refreshToken) override;
    QCoro::Task<PasswordResetResult> confirmPasswordReset(QString, QString, QString) override;
    QCoro::Task<AuthTokens> loginWithIdp(QString, QString) override;
    QCoro::Task<> signOut() override;
};

} // namespace vo::test
