#pragma once

#include "app/features/auth/auth_tokens.h"
#include "lib/reactive/providers.h"

#include <QCoroTask>
#include <memory>
#include <variant>

namespace vo {

// A pending new-password challenge. The session keeps it opaque and hands it
// back to completeNewPassword.
struct CognitoNewPasswordChallenge {
    QString email;
    QString userId;  // the pool's user id for the challenge answer
    QString session; // the pool's challenge session
    bool mergedLogins = false; // the user attribute "custom:merged_logins" is "true"
    bool operator==(const CognitoNewPasswordChallenge &) const = default;
};

struct PasswordLoginSuccess {
    AuthTokens tokens;
};
struct PasswordLoginNewPasswordRequired {
    CognitoNewPasswordChallenge challenge;
};
using PasswordLoginResult = std::variant<PasswordLoginSuccess, PasswordLoginNewPasswordRequired>;

// `unconfirmed`: the write's answer was lost (no answer, a time-out, or a
// gateway's 502 or 504), so the password may have been set; the session then
// signs in with it to find out, and gives `unconfirmed` only when that cannot tell.
enum class InviteResult { ok, passwordSet, inviteInvalid, passwordPolicy, failed, unconfirmed };
enum class PasswordResetResult { ok, passwordSet, codeInvalid, passwordPolicy, failed, unconfirmed };

// The sign-in service. Failures are AuthExceptions as documented per operation;
// other errors pass through.
class AuthService {
public:
    virtual ~AuthService() = default;
    // unauthorized, passwordResetRequired or unreachable.
    virtual QCoro::Task<PasswordLoginResult> loginWithPassword(QString email, QString password) = 0;
    // unauthorized or unreachable.
    virtual QCoro::Task<AuthTokens> completeNewPassword(CognitoNewPasswordChallenge challenge,
                                                        QString newPassword) = 0;
    // refreshFailed when the service refuses, with its error code; a network
    // failure passes through.
    virtual QCoro::Task<AuthTokens> refresh(QString refreshToken) = 0;
    // Never fails: every failure is a result.
    virtual QCoro::Task<PasswordResetResult> confirmPasswordReset(QString email, QString code,
                                                                  QString newPassword) = 0;
    // cancelled or unauthorized.
    virtual QCoro::Task<AuthTokens> loginWithIdp(QString provider, QString loginHint) = 0;
    // Ends an identity-provider sign-in that waits for the browser, as if the
    // user had cancelled it. Nothing happens when none waits.
    virtual void cancelIdpSignIn() {}
    virtual QCoro::Task<> signOut() = 0;
};

extern const reactive::Provider<std::shared_ptr<AuthService>> authServiceProvider;

} // namespace vo
