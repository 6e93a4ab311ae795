// The cookie session: the backend holds the tokens and the client only its
// cookie, so every sign-in goes through the backend and the session is read
// back from who-am-I. A desktop build never chooses it.

#include "app/core/error/app_exception.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/bff_client.h"
#include "app/features/auth/session_strategy.h"

namespace vo {

namespace {

// Keeps one piece of state between calls, the pending new-password challenge. Requests go out
// through the BFF client, and outcomes go back to the host, which either opens the session from
// who-am-I or publishes an error. The session may be gone after an await, so the sign-in steps
// check sessionMounted() before they publish.
class CookieSession final : public SessionStrategy {
public:
    QString clientKind() const override { return kWebClient; }

    QCoro::Task<AuthState> restore(SessionHost &host) override
    {
        // No who-am-I answer means signed out here, not an error.
        const auto me = co_await host.meWithRetry();
        co_return me ? AuthState(authenticatedFromMe(*me)) : AuthState(Unauthenticated{});
    }

    QCoro::Task<QString> idToken(SessionHost &, bool refreshNow) override
    {
        throw AuthException::unauthenticated(refreshNow
                                                 ? QStringLiteral("No refresh on web (cookie-BFF session)")
                                                 : QStringLiteral("No ID token on web (cookie-BFF session)"));
        // Not reached, but a co_return in the body is what makes this a coroutine: the exception
        // is then delivered when the task is awaited instead of being thrown at the call itself.
        co_return QString();
    }

    QCoro::Task<> signOut(SessionHost &host) override
    {
        auto bff = host.sessionRef().read(bffClientProvider);
        co_await bff->logout(); // never fails
        // With the challenge gone, a later completeNewPassword returns without doing anything.
        m_pendingChallenge.reset();
    }

    QCoro::Task<> loginWithPassword(SessionHost &host, QString email, QString password) override
    {
        auto bff = host.sessionRef().read(bffClientProvider);
        const WebPasswordResult result = co_await bff->loginWithPassword(email, password);
        if (!host.sessionMounted())
            co_return;
        if (std::holds_alternative<WebPasswordOk>(result)) {
            co_await openOrFail(host);
        } else if (const auto *pending = std::get_if<WebPasswordNewPasswordRequired>(&result)) {
            // The email is stored with the challenge because completeNewPassword receives only the
            // new password, while the backend call needs all three.
            m_pendingChallenge = Challenge{pending->challenge, email};
            host.publish(NewPasswordRequired{});
        } else if (std::holds_alternative<WebPasswordResetRequired>(result)) {
            // The reason matters more than the message: isPasswordResetRequired recognises this
            // case by passwordResetRequired.
            host.publishError(std::make_exception_ptr(AuthException(
                QStringLiteral("Password reset required"), AuthFailureReason::passwordResetRequired)));
        } else {
            host.publishError(
                std::make_exception_ptr(AuthException::unauthenticated(QStringLiteral("Sign-in failed"))));
        }
    }

    QCoro::Task<> completeNewPassword(SessionHost &host, QString newPassword) override
    {
        // Without a challenge there is nothing to answer, so the call ends with no state and no
        // error published.
        if (!m_pendingChallenge)
            co_return;
        // Copied because the member can be reset by signOut or forgetPendingNewPassword while the
        // request below is suspended.
        const Challenge pending = *m_pendingChallenge;
        auto bff = host.sessionRef().read(bffClientProvider);
        const bool accepted =
            co_await bff->completeNewPassword(pending.email, newPassword, pending.challenge);
        if (!host.sessionMounted())
            co_return;
        if (!accepted) {
            // The challenge stays: the user may try another password.
            host.publishError(std::make_exception_ptr(
                AuthException::unauthenticated(QStringLiteral("Set password failed"))));
            co_return;
        }
        // Cleared before the session is opened: an accepted challenge is spent, even when
        // openOrFail then ends in an error.
        m_pendingChallenge.reset();
        co_await openOrFail(host);
    }

    QCoro::Task<> loginWithIdp(SessionHost &host, QString provider, QString loginHint) override
    {
        try {
            // The page is left for the backend's login.
            host.sessionRef().read(bffClientProvider)->redirectToLogin(provider, loginHint, QString());
        } catch (...) {
            // A failed redirect becomes the session's error rather than an exception for the
            // awaiter.
            host.publishError(std::current_exception());
        }
        co_return;
    }

    // The backend signed the user in when it set the password.
    QCoro::Task<NewPasswordSignIn> signInWithNewPassword(SessionHost &host, QString, QString,
                                                         QString) override
    {
        // Unlike openOrFail, a session that does not open publishes no error here; the caller gets
        // unknown and decides what to say.
        const bool opened = co_await host.openFromMe(SignInMethod::password);
        co_return opened ? NewPasswordSignIn::signedIn : NewPasswordSignIn::unknown;
    }

    QCoro::Task<PasswordResetResult> confirmPasswordReset(SessionHost &host, QString email, QString code,
                                                          QString newPassword) override
    {
        auto bff = host.sessionRef().read(bffClientProvider);
        co_return co_await bff->resetPassword(email, code, newPassword);
    }

    bool hasPendingNewPassword() const override { return m_pendingChallenge.has_value(); }
    void forgetPendingNewPassword() override { m_pendingChallenge.reset(); }

private:
    struct Challenge {
        QString challenge;
        QString email;
    };

    // Shared last step of both password paths: turns an accepted password into a session, or into
    // a published sign-in error.
    static QCoro::Task<> openOrFail(SessionHost &host)
    {
        const bool opened = co_await host.openFromMe(SignInMethod::password);
        // The second check keeps a session that was dropped during the await from receiving an
        // error.
        if (!opened && host.sessionMounted())
            host.publishError(
                std::make_exception_ptr(AuthException::unauthenticated(QStringLiteral("Sign-in failed"))));
    }

    // Set only when loginWithPassword is answered with a new-password demand; emptied on
    // acceptance, sign-out or forgetPendingNewPassword.
    std::optional<Challenge> m_pendingChallenge;
};

} // namespace

std::shared_ptr<SessionStrategy> cookieSession()
{
    return std::make_shared<CookieSession>();
}

} // namespace vo
