#pragma once

// The sign-in screen's rules without widgets: field checks, the links a
// "/login" location may carry, the wording of sign-in failures, and what the
// screen calls outside itself (the session, passkey availability, the
// browser), each replaceable in tests.

#include "app/core/passkeys/passkey_bridge.h"
#include "app/domain/entities/auth_state.h"
#include "app/features/auth/auth_service.h"
#include "lib/reactive/async_value.h"
#include "lib/reactive/providers.h"
#include "lib/router/location.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace reactive {
class Container;
}

namespace vo {

// Field checks: none when the text passes, else the message under the field.
std::optional<QString> validateEmail(const QString &email);
std::optional<QString> validateSignInPassword(const QString &password);
std::optional<QString> validateNewPassword(const QString &password);
std::optional<QString> validateConfirmPassword(const QString &confirm, const QString &newPassword);

// The password-reset or invitation link of a "/login" location, trimmed. A
// link whose e-mail fails the e-mail check or holds hidden characters is none.
struct LoginLinks {
    std::optional<QString> resetEmail;
    std::optional<QString> resetCode;
    std::optional<QString> inviteEmail;
    std::optional<QString> inviteToken;

    static bool isResetLink(const router::QueryItems &query);
    static bool isInviteLink(const router::QueryItems &query);
    // A query that is both links counts as a reset link.
    static LoginLinks fromQuery(const router::QueryItems &query);

    bool hasReset() const { return resetEmail && resetCode; }
    bool hasInvite() const { return inviteEmail && inviteToken; }
    bool operator==(const LoginLinks &) const = default;
};

// The stage the screen shows: the first whose flag is set. Above them all, a
// link for another account than the one signed in asks first (switchAccount).
enum class LoginStage { signIn, passkeyCode, newPassword, invite, reset, switchAccount };
struct LoginStageFlags {
    bool reset = false;
    bool invite = false;
    bool passkeyCode = false;
    bool newPassword = false;
};
LoginStage chooseLoginStage(const LoginStageFlags &flags);

// Busy: no error, and loading or signing in.
bool isSessionBusy(const reactive::AsyncValue<AuthState> &session);
// The state a session value carries (for loading and error values, the one it keeps).
const AuthState *sessionStateOf(const reactive::AsyncValue<AuthState> &session);
// Who is signed in, as the screen names them: the e-mail, else the subject;
// none unless the session holds a signed-in user.
std::optional<QString> signedInAccountOf(const reactive::AsyncValue<AuthState> &session);
// Whether two e-mails name one account as the user pool keys them: blanks
// around and ASCII letter case aside, every other difference counts.
bool sameAccount(const QString &a, const QString &b);

bool isPasswordResetRequired(std::exception_ptr error);
// The one error line of the sign-in stage. The exception's own message is never shown.
QString signInErrorText(std::exception_ptr error, bool demoAttempt, bool passkeyAttempt);
QString passkeyCodeErrorText(std::exception_ptr error);
// The first sign-in's new password not taken: the rules, or, when its answer
// was lost and the sign-in after it could not tell, that it may have been saved.
QString newPasswordErrorText(std::exception_ptr error);

// What an invitation or reset stage does with the session's answer.
struct PasswordStageOutcome {
    enum class Kind {
        signedIn,    // go to the start page
        passwordSet, // back to the sign-in stage with `text` as the notice
        expired,     // the link is spent: its message instead of the fields
        error,       // `text` under the fields
    };
    Kind kind;
    QString text;
    bool operator==(const PasswordStageOutcome &) const = default;
};
PasswordStageOutcome outcomeOf(InviteResult result);
PasswordStageOutcome outcomeOf(PasswordResetResult result);

// What the sign-in screen asks of the session.
class LoginSession {
public:
    virtual ~LoginSession() = default;
    virtual QCoro::Task<> loginWithPassword(QString email, QString password) = 0;
    virtual QCoro::Task<> loginWithIdp(QString provider, QString loginHint) = 0;
    virtual QCoro::Task<> loginDemo() = 0;
    virtual QCoro::Task<> loginWithPasskey() = 0;
    virtual QCoro::Task<> completePasskeyTotp(QString code) = 0;
    virtual QCoro::Task<> cancelPasskeyTotp() = 0;
    virtual QCoro::Task<> completeNewPassword(QString newPassword) = 0;
    virtual QCoro::Task<InviteResult> completeInvite(QString email, QString token, QString newPassword) = 0;
    virtual QCoro::Task<PasswordResetResult> resetPassword(QString email, QString code,
                                                           QString newPassword) = 0;
    // Whether the backend accepted the request.
    virtual QCoro::Task<bool> sendPasswordResetLink(QString email) = 0;
    // The user's own sign-out.
    virtual QCoro::Task<> logout() = 0;
};

// The session notifier behind authProvider in the given container.
std::shared_ptr<LoginSession> notifierLoginSession(reactive::Container &container);

// Tests replace the session; none means the session notifier itself.
extern const reactive::Provider<std::shared_ptr<LoginSession>> loginSessionProvider;

// Whether this device can sign in with a passkey: the platform's answer, false
// until it comes (the Linux host has no platform authenticator).
extern const reactive::Provider<bool> loginPasskeyAvailableProvider;

bool openInBrowser(const QUrl &url);

// Opens a web page in the external browser; false when it could not.
using LinkOpener = std::function<QCoro::Task<bool>(QUrl)>;
extern const reactive::Provider<LinkOpener> loginLinkOpenerProvider;

} // namespace vo
