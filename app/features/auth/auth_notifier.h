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
#include "app/features/beta_access/beta_access_providers.h"
#include "lib/reactive/reactive.h"

#include <functional>
#include <optional>

namespace vo {

// Wall time for token expiry; tests override it with a fake clock.
inline const auto authClockProvider =
    reactive::Provider<async::Clock *>(QStringLiteral("authClockProvider"), [](reactive::Ref &) {
        return &async::systemClock();
    });

// Timers for the session's bounded waits (the demo-identity read, the device id).
inline const auto authTimersProvider = reactive::Provider<async::TimerSource *>(
    QStringLiteral("authTimersProvider"), [](reactive::Ref &) { return &async::systemTimers(); });

// The platform passkey facility as the passkey sign-in uses it.
inline const auto signInPasskeyBridgeProvider = reactive::Provider<std::shared_ptr<PasskeyBridge>>(
    QStringLiteral("signInPasskeyBridgeProvider"),
    [](reactive::Ref &ref) -> std::shared_ptr<PasskeyBridge> { return ref.watch(passkeyBridgeProvider); });

// This installation's device id, sent with a passkey sign-in; empty when unknown.
using DeviceIdReader = std::function<QCoro::Task<QString>()>;
inline const auto signInDeviceIdProvider =
    reactive::Provider<DeviceIdReader>(QStringLiteral("signInDeviceIdProvider"), [](reactive::Ref &ref) {
        std::shared_ptr<DeviceIdentity> identity = ref.watch(deviceIdentityProvider);
        return DeviceIdReader([identity] { return stableDeviceIdOf(identity); });
    });

// Run by the user's own sign-out only: lifts a beta-access refusal.
inline const auto betaAccessClearProvider =
    reactive::Provider<std::function<void()>>(QStringLiteral("betaAccessClearProvider"), [](reactive::Ref &ref) {
        std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
        return std::function<void()>([weak] {
            auto r = weak.lock();
            if (r && r->mounted())
                r->notifier(betaAccessDenialProvider).clear();
        });
    });

// Run after every sign-out (the user's own or forced): drops data cached for
// the signed-out user. The application overrides it.
inline const auto signOutCleanupProvider = reactive::Provider<std::function<void()>>(
    QStringLiteral("signOutCleanupProvider"), [](reactive::Ref &) { return std::function<void()>([] {}); });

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
    QCoro::Task<> dropSession(bool loggedOut);
    void setDemo(bool demo);
    QCoro::Task<> recordDemoIdentity(QString idToken);
    QCoro::Task<std::optional<QString>> deviceIdOrNull();
    QCoro::Task<AuthState> passkeyCeremony();
    QCoro::Task<AuthState> applyPasskeyResult(PasskeyLoginResult result, quint64 generation);
    reactive::AsyncValue<AuthState> fallbackState() const;

    std::shared_ptr<SessionStrategy> m_session;
    std::optional<QString> m_pendingTotpSession;
    SignInMethod m_signInMethod = SignInMethod::restored;
    async::SingleFlight<int, Authenticated> m_refresh;
    // Bumped by every sign-in and sign-out: a refresh that started under an
    // older session never saves its tokens over the newer state.
    quint64 m_generation = 0;
};

inline const auto authProvider = reactive::AsyncNotifierProvider<AuthNotifier>(QStringLiteral("authProvider"));

// Makes the session the bearer interceptor's token source.
inline auto sessionTokenControllerOverride()
{
    return authTokenControllerProvider.overrideWith([](reactive::Ref &ref) {
        ref.read(authProvider);
        AuthNotifier &notifier = ref.notifier(authProvider);
        return std::shared_ptr<AuthTokenController>(notifier.hold(), &notifier);
    });
}

} // namespace vo
