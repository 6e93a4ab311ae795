#pragma once

#include "app/features/auth/auth_service.h"
#include "lib/async/clock.h"
#include "lib/http/client.h"

#include <QUrl>

namespace vo {

// Where the user pool and its identity provider live.
struct UserPoolSettings {
    QUrl endpoint;   // the pool's JSON protocol endpoint
    QString poolId;  // "<region>_<name>"
    QString clientId;
    QUrl issuer;     // the identity provider's issuer (discovery under /.well-known/)

    // The production pool, or the stand-in's when a backend is given on the command line.
    static UserPoolSettings forBackend(const QUrl &backendOverride);
    static UserPoolSettings production();
};

// The sign-in service over the user pool's JSON protocol: SRP password
// sign-in, the new-password challenge, refresh and reset confirmation.
class CognitoAuthService final : public AuthService {
public:
    CognitoAuthService(UserPoolSettings settings, std::shared_ptr<http::Client> http,
                       async::Clock &clock = async::systemClock(),
                       async::TimerSource &timers = async::systemTimers());

    QCoro::Task<PasswordLoginResult> loginWithPassword(QString email, QString password) override;
    QCoro::Task<AuthTokens> completeNewPassword(CognitoNewPasswordChallenge challenge, QString newPassword) override;
    QCoro::Task<AuthTokens> refresh(QString refreshToken) override;
    QCoro::Task<PasswordResetResult> confirmPasswordReset(QString email, QString code, QString newPassword) override;
    QCoro::Task<AuthTokens> loginWithIdp(QString provider, QString loginHint) override;
    QCoro::Task<> signOut() override { co_return; }

    // The pool's refusal: its error code ("NotAuthorizedException") and message.
    struct PoolError : std::runtime_error {
        PoolError(QString code, QString message, int status)
            : std::runtime_error(code.toStdString()), code(std::move(code)), message(std::move(message)), status(status)
        {
        }
        QString code;
        QString message;
        int status;
    };

private:
    QCoro::Task<boost::json::object> call(QString operation, boost::json::object body);
    QCoro::Task<PasswordLoginResult> srpSignIn(QString email, QString password);
    QCoro::Task<AuthTokens> answerNewPassword(CognitoNewPasswordChallenge challenge, QString newPassword);

    UserPoolSettings m_settings;
    std::shared_ptr<http::Client> m_http;
    async::Clock &m_clock;
    async::TimerSource &m_timers;
};

} // namespace vo
