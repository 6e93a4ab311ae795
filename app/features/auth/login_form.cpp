/*
 * Holds the sign-in screen's rules apart from its widgets. Field validators return the text to
 * show, or nothing when the input passes; link parsing and stage choice decide which form appears;
 * the error and outcome functions turn exceptions and results into wording. At the end, an adapter
 * forwards the screen's LoginSession calls to the auth notifier, and providers expose the session,
 * passkey availability and link opener.
 */
#include "app/features/auth/login_form.h"

#include "app/core/error/app_exception.h"
#include "app/domain/entities/email_address.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/bff_client.h"
#include "app/features/auth/login_routing.h"
#include "lib/reactive/reactive.h"

#include <QDesktopServices>

namespace vo {

namespace {

// The first match wins when a key is repeated. A missing key gives nullopt, which differs from a
// key present with an empty value.
std::optional<QString> queryValue(const router::QueryItems &query, const QString &key)
{
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

// A value made only of blanks counts as missing.
bool filled(const std::optional<QString> &v)
{
    return v && !v->trimmed().isEmpty();
}

// A link counts only when its e-mail is one the user can read as it is used:
// a link for an address the screen would not take, or one holding characters
// that reorder or hide what is shown, is not opened.
bool isLinkOf(const router::QueryItems &query, const QString &flag, const QString &secret)
{
    const std::optional<QString> email = queryValue(query, QStringLiteral("email"));
    // A missing flag never equals "1", so absent and other values such as "true" are both turned
    // down.
    return queryValue(query, flag) == QStringLiteral("1") && filled(email) && isLinkableEmail(*email) &&
           filled(queryValue(query, secret));
}

std::optional<QString> trimmed(const std::optional<QString> &v)
{
    return v ? std::optional(v->trimmed()) : std::nullopt;
}

struct AuthFailure {
    QString message;
    AuthFailureReason reason;
};

// An exception_ptr can be inspected only by rethrowing it. Null and exceptions other than
// AuthException give nullopt, so the two helpers below answer false for them.
std::optional<AuthFailure> authFailureOf(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const AuthException &e) {
        return AuthFailure{e.message(), e.reason};
    } catch (...) {
        return std::nullopt;
    }
}

bool isAuthMessage(const std::exception_ptr &error, const QString &message)
{
    const auto f = authFailureOf(error);
    return f && f->message == message;
}

bool hasReason(const std::exception_ptr &error, AuthFailureReason reason)
{
    const auto f = authFailureOf(error);
    return f && f->reason == reason;
}

// These two are compared with the exception's message character for character, so a change of
// wording where they are raised makes the match fail and the general passkey text appear.
const QString kTooManyPasskey = QStringLiteral("Too many passkey sign-ins");
const QString kPasskeyOff = QStringLiteral("Passkey sign-in is off for this account");
const QString kTooManyText = QStringLiteral("Too many sign-in attempts just now. Try again in a moment.");

} // namespace

std::optional<QString> validateEmail(const QString &email)
{
    // Trimmed before both checks, so blanks alone ask for an email and blanks around a good one
    // are accepted.
    const QString t = email.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Enter your email");
    if (!isPlausibleEmail(t))
        return QStringLiteral("Enter a valid email");
    return std::nullopt;
}

std::optional<QString> validateSignInPassword(const QString &password)
{
    // Only emptiness is checked, without trimming: the length and character rules apply when a
    // password is chosen, not when an existing one is entered.
    if (password.isEmpty())
        return QStringLiteral("Enter your password");
    return std::nullopt;
}

// Reports the first unmet rule only, in the order length, uppercase, lowercase, number, symbol.
// "abcdefghijkl" has 12 characters and is told to add an uppercase letter; "Abcdefgh123!" passes.
std::optional<QString> validateNewPassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Enter a new password");
    // A character outside the basic plane, such as most emoji, takes two units and so counts
    // twice.
    if (password.size() < 12) // UTF-16 code units
        return QStringLiteral("Use at least 12 characters");
    bool upper = false, lower = false, digit = false, symbol = false;
    // Letters and digits are matched by ASCII range on purpose of the rule itself: an accented
    // capital such as É falls to the last branch and counts as a symbol, not as uppercase.
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            upper = true;
        else if (u >= u'a' && u <= u'z')
            lower = true;
        else if (u >= u'0' && u <= u'9')
            digit = true;
        else
            symbol = true; // blanks, punctuation and anything outside ASCII
    }
    if (!upper)
        return QStringLiteral("Add an uppercase letter");
    if (!lower)
        return QStringLiteral("Add a lowercase letter");
    if (!digit)
        return QStringLiteral("Add a number");
    if (!symbol)
        return QStringLiteral("Add a symbol");
    return std::nullopt;
}

std::optional<QString> validateConfirmPassword(const QString &confirm, const QString &newPassword)
{
    if (confirm.isEmpty())
        return QStringLiteral("Re-enter the new password");
    // An exact comparison, so case and surrounding blanks count. Whether the new password meets
    // the rules is left to validateNewPassword.
    if (confirm != newPassword)
        return QStringLiteral("Passwords don't match");
    return std::nullopt;
}

bool LoginLinks::isResetLink(const router::QueryItems &query)
{
    return isLinkOf(query, QStringLiteral("reset"), QStringLiteral("code"));
}

bool LoginLinks::isInviteLink(const router::QueryItems &query)
{
    return isLinkOf(query, QStringLiteral("invite"), QStringLiteral("token"));
}

// Fills one pair at most. A query that qualifies as both is taken as a reset, and one that is
// neither leaves all four fields at their defaults. Values are trimmed here because the link check
// only requires that they are not blank.
LoginLinks LoginLinks::fromQuery(const router::QueryItems &query)
{
    LoginLinks links;
    if (isResetLink(query)) {
        links.resetEmail = trimmed(queryValue(query, QStringLiteral("email")));
        links.resetCode = trimmed(queryValue(query, QStringLiteral("code")));
    } else if (isInviteLink(query)) {
        links.inviteEmail = trimmed(queryValue(query, QStringLiteral("email")));
        links.inviteToken = trimmed(queryValue(query, QStringLiteral("token")));
    }
    return links;
}

// The order is the priority when several flags are set: with invite and newPassword both true the
// invite stage is shown. Sign-in is what remains when none is set.
LoginStage chooseLoginStage(const LoginStageFlags &flags)
{
    if (flags.reset)
        return LoginStage::reset;
    if (flags.invite)
        return LoginStage::invite;
    if (flags.passkeyCode)
        return LoginStage::passkeyCode;
    if (flags.newPassword)
        return LoginStage::newPassword;
    return LoginStage::signIn;
}

const AuthState *sessionStateOf(const reactive::AsyncValue<AuthState> &session)
{
    return session.valueOrNull();
}

// Gives the trimmed email, or the subject when the email is blank, so a signed-in account always
// has some label source. Any state other than Authenticated, or no value at all, gives nullopt.
std::optional<QString> signedInAccountOf(const reactive::AsyncValue<AuthState> &session)
{
    const AuthState *s = sessionStateOf(session);
    const auto *a = s ? std::get_if<Authenticated>(s) : nullptr;
    if (!a)
        return std::nullopt;
    return a->email.trimmed().isEmpty() ? a->subject : a->email.trimmed();
}

// Compares the keys from accountKeyOf rather than the raw strings, so both sides go through the
// same conversion.
bool sameAccount(const QString &a, const QString &b)
{
    return accountKeyOf(a) == accountKeyOf(b);
}

bool isSessionBusy(const reactive::AsyncValue<AuthState> &session)
{
    // The error check comes before the loading check, so a session reporting both is not busy.
    // After these, a settled value can still be busy when it holds AuthLoading.
    if (session.hasError())
        return false;
    if (session.isLoading())
        return true;
    const AuthState *s = session.valueOrNull();
    return s && std::holds_alternative<AuthLoading>(*s);
}

bool isPasswordResetRequired(std::exception_ptr error)
{
    return hasReason(error, AuthFailureReason::passwordResetRequired);
}

// The order decides the wording. An unreachable backend comes first because it explains any kind
// of attempt; then demo, then the passkey cases from specific to general. A passkey attempt
// failing with "Too many passkey sign-ins" gets the try-again text, while the same message without
// passkeyAttempt gets the last one.
QString signInErrorText(std::exception_ptr error, bool demoAttempt, bool passkeyAttempt)
{
    if (hasReason(error, AuthFailureReason::unreachable))
        return QStringLiteral("Couldn't reach Vorantis. Check your connection and try again.");
    if (demoAttempt)
        return QStringLiteral("Demo sign-in failed. Please try again.");
    if (passkeyAttempt && isAuthMessage(error, kTooManyPasskey))
        return kTooManyText;
    if (passkeyAttempt && isAuthMessage(error, kPasskeyOff))
        return QStringLiteral("Passkey sign-in is turned off for this account. Use your password.");
    if (passkeyAttempt)
        return QStringLiteral("Passkey sign-in didn't work. Try again, or continue with your email.");
    return QStringLiteral("Sign-in failed. Check your details and try again.");
}

// Only an unsettled write shows its own message. A null error skips the rethrow, and any other
// exception is swallowed by the second handler; both reach the general text below.
QString newPasswordErrorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const WriteUnsettledException &e) {
        return e.message();
    } catch (...) {
    }
    return QStringLiteral("Couldn't set your password. Make sure it meets the rules and try again.");
}

QString passkeyCodeErrorText(std::exception_ptr error)
{
    // Of the two known passkey messages only the rate limit is told apart here; everything else,
    // null included, reads as a refused code.
    if (isAuthMessage(error, kTooManyPasskey))
        return kTooManyText;
    return QStringLiteral("That code wasn't accepted. Try again.");
}

namespace {

const QString kPolicyText = QStringLiteral("That password doesn't meet the rules. Try a different one.");

} // namespace

// Maps the invitation's result to what the screen does next. signedIn and expired carry no text,
// while passwordSet and error bring the sentence to show.
PasswordStageOutcome outcomeOf(InviteResult result)
{
    using K = PasswordStageOutcome::Kind;
    switch (result) {
    case InviteResult::ok:
        return {K::signedIn, {}};
    case InviteResult::passwordSet:
        return {K::passwordSet, QStringLiteral("Your password is set. Sign in to continue.")};
    case InviteResult::inviteInvalid:
        return {K::expired, {}};
    case InviteResult::passwordPolicy:
        return {K::error, kPolicyText};
    case InviteResult::unconfirmed:
        return {K::error,
                QStringLiteral("Your password may have been set, but no answer came back and we couldn't "
                               "check. Try signing in with it before asking for a new invitation.")};
    // Leaves the switch for the return below, which also keeps a value on every path through the
    // function.
    case InviteResult::failed:
        break;
    }
    // An answer came and refused it (a lost one is unconfirmed): not the connection's doing.
    return {K::error,
            QStringLiteral("Couldn't set your password. Vorantis turned it down. Try again in a moment.")};
}

// The reset counterpart of the mapping above: the same kinds and policy text, with wording for a
// reset. An invalid code becomes expired, just as an invalid invitation does.
PasswordStageOutcome outcomeOf(PasswordResetResult result)
{
    using K = PasswordStageOutcome::Kind;
    switch (result) {
    case PasswordResetResult::ok:
        return {K::signedIn, {}};
    case PasswordResetResult::passwordSet:
        return {K::passwordSet, QStringLiteral("Password updated. Sign in with your new password.")};
    case PasswordResetResult::codeInvalid:
        return {K::expired, {}};
    case PasswordResetResult::passwordPolicy:
        return {K::error, kPolicyText};
    case PasswordResetResult::unconfirmed:
        return {K::error, QStringLiteral("Your password may have been reset, but no answer came back and we "
                                         "couldn't check. Try signing in with the new one before asking for "
                                         "another link.")};
    case PasswordResetResult::failed:
        break;
    }
    // An answer came and refused it (a lost one is unconfirmed): not the connection's doing.
    return {K::error,
            QStringLiteral("Couldn't reset your password. Vorantis turned it down. Try again in a moment.")};
}

bool openInBrowser(const QUrl &url)
{
    // True means the system took the request, not that the page loaded.
    return QDesktopServices::openUrl(url);
}

// --- the session notifier as the screen's session ---------------------------

namespace {

// Looks the notifier up in the container on each call instead of holding on to it. The container
// is kept as a plain pointer and is not owned, so it must outlive this session and its running
// calls.
class NotifierLoginSession final : public LoginSession {
public:
    explicit NotifierLoginSession(reactive::Container &container) : m_container(&container) {}

    QCoro::Task<> loginWithPassword(QString email, QString password) override
    {
        co_await notifier().loginWithPassword(email, password);
    }
    QCoro::Task<> loginWithIdp(QString provider, QString loginHint) override
    {
        co_await notifier().loginWithIdp(provider, loginHint);
    }
    QCoro::Task<> completeNewPassword(QString newPassword) override
    {
        co_await notifier().completeNewPassword(newPassword);
    }
    QCoro::Task<> loginDemo() override { co_await notifier().loginDemo(); }
    QCoro::Task<> loginWithPasskey() override { co_await notifier().loginWithPasskey(); }
    QCoro::Task<> completePasskeyTotp(QString code) override
    {
        co_await notifier().completePasskeyTotp(code);
    }
    QCoro::Task<> cancelPasskeyTotp() override
    {
        // The notifier's cancel is called without an await; the co_return wraps it as the task the
        // interface asks for.
        notifier().cancelPasskeyTotp();
        co_return;
    }
    QCoro::Task<InviteResult> completeInvite(QString email, QString token, QString newPassword) override
    {
        co_return co_await notifier().completeInvite(email, token, newPassword);
    }
    QCoro::Task<PasswordResetResult> resetPassword(QString email, QString code, QString newPassword) override
    {
        co_return co_await notifier().resetPassword(email, code, newPassword);
    }
    QCoro::Task<bool> sendPasswordResetLink(QString email) override
    {
        co_return co_await notifier().sendPasswordResetLink(email);
    }
    QCoro::Task<> logout() override { co_await notifier().logout(); }

private:
    AuthNotifier &notifier() { return m_container->notifier(authProvider); }

    reactive::Container *m_container;
};

} // namespace

std::shared_ptr<LoginSession> notifierLoginSession(reactive::Container &container)
{
    return std::make_shared<NotifierLoginSession>(container);
}

// Gives an empty pointer by default; a working session comes from notifierLoginSession, which
// needs a container.
const reactive::Provider<std::shared_ptr<LoginSession>> loginSessionProvider =
    reactive::Provider<std::shared_ptr<LoginSession>>(
        QStringLiteral("loginSessionProvider"),
        [](reactive::Ref &) { return std::shared_ptr<LoginSession>(); });

const reactive::Provider<bool> loginPasskeyAvailableProvider =
    reactive::Provider<bool>(QStringLiteral("loginPasskeyAvailableProvider"), [](reactive::Ref &ref) {
        // No value yet reads as unavailable. Because the source is watched, this is computed again
        // when the answer arrives.
        const bool *available = ref.watch(passkeyAvailableProvider).valueOrNull();
        return available && *available;
    });

// Wraps the synchronous openInBrowser in a coroutine to fit LinkOpener, so openLegalLink can await
// it like any other opener.
const reactive::Provider<LinkOpener> loginLinkOpenerProvider = reactive::Provider<LinkOpener>(
    QStringLiteral("loginLinkOpenerProvider"), [](reactive::Ref &) -> LinkOpener {
        return [](QUrl url) -> QCoro::Task<bool> { co_return openInBrowser(url); };
    });

} // namespace vo
