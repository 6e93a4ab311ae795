#pragma once

#include "app/core/network/auth_token_controller.h"
#include "app/core/network/network_providers.h"
#include "app/domain/entities/auth_state.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/features/auth/auth_service.h"
#include "app/features/auth/bff_client.h"
#include "app/features/auth/session_strategy.h"
#include "app/features/auth/token_store.h"
#include "lib/async/clock.h"
#include "lib/async/single_flight.h"
#include "app/core/device/device_providers.h"
#include "lib/reactive/reactive.h"

#include <functional>
#include <optional>

namespace vo {

// Wall time for token expiry; tests override it with a fake clock.
extern const reactive::Provider<async::Clock *> authClockProvider;

// Timers for the session's bounded waits (the demo-identity read, the device id).
extern const reactive::Provider<async::TimerSource *> authTimersProvider;

// The platform passkey facility as the passkey sign-in uses it.
extern const reactive::Provider<std::shared_ptr<PasskeyBridge>> signInPasskeyBridgeProvider;

// This installation's device id, sent with a passkey sign-in; empty when unknown.
using DeviceIdReader = std::function<QCoro::Task<QString>()>;
extern const reactive::Provider<DeviceIdReader> signInDeviceIdProvider;

// Run after every sign-out (the user's own or forced): drops data cached for
// the signed-out user. The application overrides it.
extern const reactive::Provider<std::function<void()>> signOutCleanupProvider;

// The cookie session's signed-in state: the backend holds the tokens.
Authenticated authenticatedFromMe(const VoMe &me);

// The session from a token set: claims, subject and e-mail from the ID token.
// Throws jwt::FormatError when the ID token cannot be read.
Authenticated sessionFromTokens(const AuthTokens &tokens);

// The one holder of the user's session. What differs between a session that
// holds its tokens and one the backend holds is the session strategy's.
class AuthNotifier final : public reactive::AsyncNotifier<AuthState>,
                           public AuthTokenController,
                           private SessionHost {
public:
    QCoro::Task<AuthState> build() override;

    QCoro::Task<QString> getIdToken() override;
    QCoro::Task<QString> forceRefresh() override;
    QCoro::Task<> forceLogout() override;

    QCoro::Task<> logout();
    QCoro::Task<> loginWithPassword(QString email, QString password);
    QCoro::Task<> completeNewPassword(QString newPassword);
    QCoro::Task<> loginWithIdp(QString provider, QString loginHint);
    // Ends an identity-provider sign-in that waits for the browser; it then
    // fails as cancelled.
    void cancelIdpSignIn();
    QCoro::Task<> loginDemo();

    QCoro::Task<> loginWithPasskey();
    QCoro::Task<> completePasskeyTotp(QString code);
    void cancelPasskeyTotp();
    QCoro::Task<InviteResult> completeInvite(QString email, QString token, QString newPassword);
    QCoro::Task<PasswordResetResult> resetPassword(QString email, QString code, QString newPassword);
    QCoro::Task<bool> sendPasswordResetLink(QString email);

    SignInMethod signInMethod() const { return m_signInMethod; }
    bool hasPendingNewPasswordChallenge() const { return m_session && m_session->hasPendingNewPassword(); }
    bool hasPendingPasskeyTotp() const { return m_pendingTotpSession.has_value(); }

private:
    // Chosen once, at the first use.
    SessionStrategy &session();

    // SessionHost
    reactive::Ref &sessionRef() const override { return ref(); }
    bool sessionMounted() const override { return mounted(); }
    void publish(AuthState state) override { setData(std::move(state)); }
    void publishError(std::exception_ptr error) override;
    const Authenticated *currentSession() const override;
    bool nearExpiry(const QDateTime &expiry) const override;
    QCoro::Task<Authenticated> refreshFrom(QString refreshToken) override;
    QCoro::Task<QString> refreshCurrent() override;
    QCoro::Task<> completeSignIn(AuthTokens tokens, SignInMethod method, bool recordDemo) override;
    QCoro::Task<std::optional<VoMe>> meWithRetry() override;
    QCoro::Task<bool> openFromMe(SignInMethod method) override;
    QCoro::Task<AuthState> coldStartPasskeyLogin() override;

    QCoro::Task<Authenticated> doRefresh(QString refreshToken, quint64 generation);
    // loggedOut: the user's own sign-out; ended: the backend refused the
    // session, that of endedEmail.
    QCoro::Task<> dropSession(bool loggedOut, bool ended = false, QString endedEmail = {});
    // The e-mail of the session held now, to sign in with again; empty
    // without one and for the shared demo account (it signs in by its button).
    QString emailToSignInAgain() const;
    void setDemo(bool demo);
    QCoro::Task<> recordDemoIdentity(QString idToken);
    QCoro::Task<std::optional<QString>> deviceIdOrNull();
    QCoro::Task<AuthState> passkeyCeremony();
    QCoro::Task<AuthState> applyPasskeyResult(PasskeyLoginResult result, quint64 generation);
    reactive::AsyncValue<AuthState> fallbackState() const;
    // A sign-in that replaces the session of another account without a
    // sign-out in between (a reset or invitation completed while signed in)
    // drops what was kept for that account first, as a sign-out does.
    void takeIdentity(const QString &subject);

    std::shared_ptr<SessionStrategy> m_session;
    std::optional<QString> m_pendingTotpSession;
    SignInMethod m_signInMethod = SignInMethod::restored;
    async::SingleFlight<int, Authenticated> m_refresh;
    // Bumped by every sign-in and sign-out: a refresh that started under an
    // older session never saves its tokens over the newer state.
    quint64 m_generation = 0;
    // The subject of the signed-in session whose data the application holds;
    // none once it was signed out.
    std::optional<QString> m_heldSubject;
};

extern const reactive::AsyncNotifierProvider<AuthNotifier> authProvider;

// Binds the session to what the layers below read: the bearer interceptor's
// token source and the session value.
std::vector<reactive::Override> sessionBindings();

} // namespace vo
