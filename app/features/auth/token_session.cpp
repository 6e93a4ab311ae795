// The desktop's session: the token set is held here, in the token store, and
// the sign-in service exchanges credentials and refresh tokens for it.

#include "app/core/error/app_exception.h"
#include "app/core/error/refresh_failure.h"
#include "app/core/error/report_error.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/session_strategy.h"
#include "app/features/auth/token_store.h"

namespace vo {

namespace {

AuthException notAuthenticated()
{
    return AuthException(QStringLiteral("Not authenticated"), AuthFailureReason::unauthenticated);
}

const QString kNewPasswordUnsettled = QStringLiteral(
    "Your new password may have been saved, but no answer came back and we couldn't check. Try setting it "
    "again once you're back online.");

// A failure of the sign-in service that leaves a write's outcome open: no
// answer came (the service words it as unreachable).
bool answerLost(const std::exception_ptr &failure)
{
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. The pointer must not be
        // null, as rethrowing null is undefined.
        std::rethrow_exception(failure);
    } catch (const AuthException &e) {
        return e.reason == AuthFailureReason::unreachable;
    } catch (...) {
    }
    return false;
}

// The pool refused the password itself: it is not the account's.
bool refusesThePassword(const AuthException &e)
{
    // Both the reason and the code must match. An unauthorized failure with another code says
    // nothing certain about the password, so it is not counted here.
    return e.reason == AuthFailureReason::unauthorized &&
           (e.code == QLatin1String("NotAuthorizedException") ||
            e.code == QLatin1String("UserNotFoundException"));
}

// The pending challenge is the only state kept here; tokens live in the store and the current
// session in the host. loginWithPassword sets the challenge, completeNewPassword answers it, and
// forgetPendingNewPassword drops it.
class TokenSession final : public SessionStrategy {
public:
    QString clientKind() const override { return kNativeClient; }

    // Tries the stored tokens first: unreadable ones are cleared, fresh ones are used without a
    // refresh, and ones near expiry are refreshed. With nothing usable stored, the start goes on
    // to the passkey sign-in.
    QCoro::Task<AuthState> restore(SessionHost &host) override
    {
        auto store = host.sessionRef().read(tokenStoreProvider);
        auto stored = co_await store->read(); // a keyring that does not answer fails the restore
        // C++ does not allow co_await inside a catch block, so the failure is carried out of it
        // and the store is cleared afterwards. The refresh below uses the same pattern.
        std::exception_ptr corrupt;
        try {
            // The result is dropped: the call only tests whether the tokens make a session, and
            // throws if they do not.
            if (stored)
                sessionFromTokens(*stored);
        } catch (...) {
            corrupt = std::current_exception();
        }
        if (corrupt) {
            // Cleared, so it is reported once and not read again at every start.
            reportError(corrupt, QStringLiteral("stored session"));
            co_await store->clear();
            stored.reset();
        }
        if (!stored)
            co_return co_await host.coldStartPasskeyLogin();
        if (!host.nearExpiry(stored->expiry))
            co_return sessionFromTokens(*stored);
        std::exception_ptr failure;
        try {
            // The co_await has to stand inside the try, otherwise a failed refresh would leave
            // restore as an exception instead of being classified below.
            co_return co_await host.refreshFrom(stored->refreshToken);
        } catch (...) {
            failure = std::current_exception();
        }
        const RefreshFailure why = classifyRefreshFailure(failure);
        if (why == RefreshFailure::refused) {
            // Taken from the local copy of the tokens, so that the signed-out state can still
            // carry the address once the store is empty.
            const QString email = sessionFromTokens(*stored).email;
            co_await store->clear();
            co_return Unauthenticated{false, true, email};
        }
        // Stay signed in with the stored tokens; the next token hand-out tries
        // the refresh again. Being offline is expected, anything else is worth a report.
        if (why == RefreshFailure::other)
            reportError(failure, QStringLiteral("session refresh"));
        co_return sessionFromTokens(*stored);
    }

    QCoro::Task<QString> idToken(SessionHost &host, bool refreshNow) override
    {
        // A forced refresh skips the session check here and leaves it to refreshCurrent. The
        // pointer to the current session is used only before any co_await, as the session may
        // change while the coroutine is suspended.
        if (!refreshNow) {
            const Authenticated *current = host.currentSession();
            if (!current)
                throw notAuthenticated();
            if (!host.nearExpiry(current->expiresAt))
                co_return current->idToken;
        }
        co_return co_await host.refreshCurrent();
    }

    QCoro::Task<> signOut(SessionHost &host) override
    {
        try {
            auto service = host.sessionRef().read(authServiceProvider);
            co_await service->signOut();
        } catch (...) {
            // The user's sign-out happens whatever the service says.
        }
    }

    QCoro::Task<> loginWithPassword(SessionHost &host, QString email, QString password) override
    {
        try {
            auto service = host.sessionRef().read(authServiceProvider);
            PasswordLoginResult result = co_await service->loginWithPassword(email, password);
            // The session may have gone while the service was answering; then nothing is saved or
            // published.
            if (!host.sessionMounted())
                co_return;
            if (auto *challenge = std::get_if<PasswordLoginNewPasswordRequired>(&result)) {
                // Kept before the state is published, so a listener that reacts at once already
                // finds the challenge pending.
                m_pendingChallenge = challenge->challenge;
                host.publish(NewPasswordRequired{challenge->challenge.mergedLogins});
                co_return;
            }
            // If the result were neither a challenge nor a success, std::get would throw and the
            // catch below would publish that as the error.
            co_await host.completeSignIn(std::get<PasswordLoginSuccess>(result).tokens,
                                         SignInMethod::password, true);
        } catch (...) {
            host.publishError(std::current_exception());
        }
    }

    QCoro::Task<> completeNewPassword(SessionHost &host, QString newPassword) override
    {
        if (!m_pendingChallenge)
            co_return;
        // A copy, because the member may be reset while the calls below are suspended, and the
        // e-mail is needed again after a lost answer.
        const CognitoNewPasswordChallenge challenge = *m_pendingChallenge;
        std::exception_ptr failure;
        try {
            auto service = host.sessionRef().read(authServiceProvider);
            AuthTokens tokens = co_await service->completeNewPassword(challenge, newPassword);
            if (!host.sessionMounted())
                co_return;
            // The service has accepted the answer, so the challenge is spent before the tokens are
            // handed on.
            m_pendingChallenge.reset();
            co_await host.completeSignIn(std::move(tokens), SignInMethod::password, true);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        // A definite failure is published as it is. Only a lost answer with the session still
        // mounted goes on to the check by signing in.
        if (!answerLost(failure) || !host.sessionMounted()) {
            // The challenge stays: the user may try another password.
            host.publishError(failure);
            co_return;
        }
        // The answer was lost: signing in with the new password tells whether it was set.
        QCoro::Task<NewPasswordSignIn> checking =
            signInWithNewPassword(host, challenge.email, newPassword, QStringLiteral("new password"));
        // On signedIn the check has already completed the sign-in through the host, so nothing
        // more is published here.
        switch (co_await std::move(checking)) {
        case NewPasswordSignIn::signedIn:
            m_pendingChallenge.reset();
            co_return;
        case NewPasswordSignIn::refused:
            host.publishError(failure); // not set: the challenge stays for another try
            co_return;
        case NewPasswordSignIn::taken:
        case NewPasswordSignIn::unknown:
            break;
        }
        // The password was taken without a session, or nobody can tell. The old challenge is
        // dropped and the user is told that the outcome is open.
        m_pendingChallenge.reset();
        host.publishError(std::make_exception_ptr(WriteUnsettledException(kNewPasswordUnsettled)));
    }

    QCoro::Task<> loginWithIdp(SessionHost &host, QString provider, QString loginHint) override
    {
        try {
            auto service = host.sessionRef().read(authServiceProvider);
            AuthTokens tokens = co_await service->loginWithIdp(provider, loginHint);
            if (!host.sessionMounted())
                co_return;
            // Passes false for recordDemo, unlike the password sign-ins.
            co_await host.completeSignIn(std::move(tokens), SignInMethod::idp, false);
        } catch (...) {
            reportError(std::current_exception(), QStringLiteral("login"));
            host.publishError(std::current_exception());
        }
    }

    QCoro::Task<NewPasswordSignIn> signInWithNewPassword(SessionHost &host, QString email, QString password,
                                                         QString context) override
    {
        try {
            auto service = host.sessionRef().read(authServiceProvider);
            PasswordLoginResult result = co_await service->loginWithPassword(email, password);
            auto *success = std::get_if<PasswordLoginSuccess>(&result);
            // Reaching this point means the service accepted the password, so a further challenge
            // or a session that has gone counts as taken, not as refused.
            if (!success || !host.sessionMounted())
                co_return NewPasswordSignIn::taken;
            co_await host.completeSignIn(success->tokens, SignInMethod::password, true);
            // completeSignIn returning is not proof of a session, so the host is asked for it
            // before signedIn is reported.
            co_return host.sessionMounted() && host.currentSession() ? NewPasswordSignIn::signedIn
                                                                     : NewPasswordSignIn::taken;
        } catch (const AuthException &e) {
            reportError(std::current_exception(), context);
            // Other service failures, such as an unreachable one, fall through to unknown. So a
            // timeout never reads as a wrong password.
            if (refusesThePassword(e))
                co_return NewPasswordSignIn::refused;
        } catch (...) {
            reportError(std::current_exception(), context);
        }
        co_return NewPasswordSignIn::unknown;
    }

    QCoro::Task<PasswordResetResult> confirmPasswordReset(SessionHost &host, QString email, QString code,
                                                          QString newPassword) override
    {
        try {
            auto service = host.sessionRef().read(authServiceProvider);
            // Awaited inside the try, so a failure while reading the provider or during the call
            // ends as the failed result below.
            co_return co_await service->confirmPasswordReset(email, code, newPassword);
        } catch (...) {
            // The service never fails; a missing one counts as a failed reset.
        }
        co_return PasswordResetResult::failed;
    }

    bool hasPendingNewPassword() const override { return m_pendingChallenge.has_value(); }
    void forgetPendingNewPassword() override { m_pendingChallenge.reset(); }

private:
    std::optional<CognitoNewPasswordChallenge> m_pendingChallenge;
};

} // namespace

std::shared_ptr<SessionStrategy> tokenSession()
{
    // Each call makes a separate session with its own pending challenge, so the two steps of a
    // new-password sign-in must go to the same object.
    return std::make_shared<TokenSession>();
}

} // namespace vo
