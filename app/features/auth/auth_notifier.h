#pragma once

#include "app/core/network/auth_token_controller.h"
#include "app/core/network/network_providers.h"
#include "app/domain/entities/auth_state.h"
#include "app/features/auth/auth_service.h"
#include "app/features/auth/token_store.h"
#include "lib/async/clock.h"
#include "lib/async/single_flight.h"
#include "lib/reactive/reactive.h"

#include <functional>
#include <optional>

namespace vo {

enum class SignInMethod { password, idp, passkey, restored };

// Wall time for token expiry; tests override it with a fake clock.
inline const auto authClockProvider =
    reactive::Provider<async::Clock *>(QStringLiteral("authClockProvider"), [](reactive::Ref &) {
        return &async::systemClock();
    });

// Run after every sign-out (the user's own or forced): drops data cached for
// the signed-out user. The application overrides it.
inline const auto signOutCleanupProvider = reactive::Provider<std::function<void()>>(
    QStringLiteral("signOutCleanupProvider"), [](reactive::Ref &) { return std::function<void()>([] {}); });

// The session from a token set: claims, subject and e-mail from the ID token.
// Throws jwt::FormatError when the ID token cannot be read.
Authenticated sessionFromTokens(const AuthTokens &tokens);

// The one holder of the user's session.
class AuthNotifier final : public reactive::AsyncNotifier<AuthState>, public AuthTokenController {
public:
    QCoro::Task<AuthState> build() override;

    QCoro::Task<QString> getIdToken() override;
    QCoro::Task<QString> forceRefresh() override;
    QCoro::Task<> forceLogout() override;

    QCoro::Task<> logout();
    QCoro::Task<> loginWithPassword(QString email, QString password);
    QCoro::Task<> completeNewPassword(QString newPassword);
    QCoro::Task<> loginWithIdp(QString provider, QString loginHint);

    SignInMethod signInMethod() const { return m_signInMethod; }
    bool hasPendingNewPasswordChallenge() const { return m_pendingChallenge.has_value(); }

private:
    bool nearExpiry(const QDateTime &expiry) const;
    const Authenticated *currentSession() const;
    QCoro::Task<Authenticated> refreshFrom(QString refreshToken);
    QCoro::Task<Authenticated> doRefresh(QString refreshToken, quint64 generation);
    QCoro::Task<QString> refreshCurrent();
    QCoro::Task<> completeSignIn(AuthTokens tokens, SignInMethod method);
    QCoro::Task<> dropSession(bool loggedOut);
    void publishError(std::exception_ptr error);

    std::optional<CognitoNewPasswordChallenge> m_pendingChallenge;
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
