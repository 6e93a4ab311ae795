#pragma once

// How the session holds the user's credentials, chosen once when the
// container starts: the desktop keeps the token set itself, a browser build
// would leave it to the backend behind a cookie. The session notifier runs the
// flows both share; the strategy does the steps in which they differ.

#include "app/domain/entities/auth_state.h"
#include "app/features/auth/auth_service.h"
#include "app/features/auth/auth_tokens.h"
#include "lib/reactive/providers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace vo {

struct VoMe;

enum class SignInMethod { password, idp, passkey, restored };

// What a strategy uses of the session it serves.
class SessionHost {
public:
    virtual ~SessionHost() = default;
    virtual reactive::Ref &sessionRef() const = 0;
    virtual bool sessionMounted() const = 0;
    virtual void publish(AuthState state) = 0;
    virtual void publishError(std::exception_ptr error) = 0;
    // The signed-in session, or null.
    virtual const Authenticated *currentSession() const = 0;
    virtual bool nearExpiry(const QDateTime &expiry) const = 0;
    // One refresh at a time; saves and gives the new session.
    virtual QCoro::Task<Authenticated> refreshFrom(QString refreshToken) = 0;
    // Refreshes the current session and publishes it; a refused refresh token ends it.
    virtual QCoro::Task<QString> refreshCurrent() = 0;
    // Saves a sign-in's tokens and publishes the session they make.
    virtual QCoro::Task<> completeSignIn(AuthTokens tokens, SignInMethod method, bool recordDemo) = 0;
    // Asks the backend who is signed in, a few times.
    virtual QCoro::Task<std::optional<VoMe>> meWithRetry() = 0;
    // Publishes the session the backend holds; false, publishing nothing, when it names nobody.
    virtual QCoro::Task<bool> openFromMe(SignInMethod method) = 0;
    // The start-up passkey sign-in, when the user prefers it.
    virtual QCoro::Task<AuthState> coldStartPasskeyLogin() = 0;
};

// How a sign-in with a password just set ended: signed in; the password was
// taken but no session came of it (a further challenge); refused, as not the
// account's password; or not to be told (no answer, or another failure).
enum class NewPasswordSignIn { signedIn, taken, refused, unknown };

class SessionStrategy {
public:
    virtual ~SessionStrategy() = default;

    // What the passkey endpoints are told this client is.
    virtual QString clientKind() const = 0;
    // The first state at start.
    virtual QCoro::Task<AuthState> restore(SessionHost &host) = 0;
    // A valid ID token, refreshed first near expiry; refreshNow refreshes whatever the expiry.
    virtual QCoro::Task<QString> idToken(SessionHost &host, bool refreshNow) = 0;
    // Ends the session at the service; never fails.
    virtual QCoro::Task<> signOut(SessionHost &host) = 0;

    // The sign-ins run after the session published AuthLoading; each publishes its outcome.
    virtual QCoro::Task<> loginWithPassword(SessionHost &host, QString email, QString password) = 0;
    // Answers the pending new-password challenge; only called while one is pending.
    virtual QCoro::Task<> completeNewPassword(SessionHost &host, QString newPassword) = 0;
    virtual QCoro::Task<> loginWithIdp(SessionHost &host, QString provider, QString loginHint) = 0;
    // Signs in once the backend has set a new password (or may have: after a
    // lost answer, the sign-in tells whether it did).
    virtual QCoro::Task<NewPasswordSignIn> signInWithNewPassword(SessionHost &host, QString email,
                                                                 QString password, QString context) = 0;
    // Never fails: every failure is a result.
    virtual QCoro::Task<PasswordResetResult> confirmPasswordReset(SessionHost &host, QString email,
                                                                  QString code, QString newPassword) = 0;

    virtual bool hasPendingNewPassword() const = 0;
    virtual void forgetPendingNewPassword() = 0;
};

// The token set held here, in the token store: the desktop's session.
std::shared_ptr<SessionStrategy> tokenSession();
// The tokens held by the backend, the client holding only its cookie.
std::shared_ptr<SessionStrategy> cookieSession();

// Start-up chooses the strategy; without a choice the session holds its tokens itself.
extern const reactive::Provider<std::shared_ptr<SessionStrategy>> sessionStrategyProvider;

} // namespace vo
