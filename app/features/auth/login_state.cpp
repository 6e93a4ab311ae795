/*
 * Works out the sign-in screen's next state from one input, deriving the shown stage from flags
 * instead of storing it. LoginStateNotifier::dispatch hands a copy of the held state to
 * reduceLogin, a Reducer overload changes that copy, and the result is stored before the effect
 * goes back to the caller. Button presses go through press(), which checks the stage and the busy
 * flags before it changes anything. Session values go through hear() first, because the stage
 * depends on who is signed in. Leaving a link's stage asks for one navigation, and LinkDropped
 * allows the next.
 */
#include "app/features/auth/login_state.h"

#include "app/features/auth/login_routing.h"
#include "lib/reactive/reactive.h"

namespace vo {

LoginStage LoginState::stage() const
{
    // Tested first, so a link for another account hides its own password form. Once signedInAs is
    // empty, the same flags give the reset or invitation stage with no further input.
    if (asksToSwitch())
        return LoginStage::switchAccount;
    return chooseLoginStage({resetStage, inviteStage, codeStage, newPasswordStage});
}

std::optional<QString> LoginState::linkAccount() const
{
    // Asks chooseLoginStage directly: stage() calls asksToSwitch(), which calls this method, so
    // going through stage() would recurse without end.
    switch (chooseLoginStage({resetStage, inviteStage, codeStage, newPasswordStage})) {
    case LoginStage::reset:
        return links.resetEmail;
    case LoginStage::invite:
        return links.inviteEmail;
    default:
        return std::nullopt;
    }
}

bool LoginState::asksToSwitch() const
{
    const std::optional<QString> account = linkAccount();
    return account && signedInAs && !sameAccount(*account, *signedInAs);
}

bool LoginState::busy() const
{
    // A reset link on its way turns off the reset stage only; the sign-in stage stays usable and
    // its reset buttons test sendingResetLink themselves.
    return sessionBusy || (stage() == LoginStage::reset && sendingResetLink);
}

QString LoginState::inviteEmail() const
{
    // The link's address is used as it came; only the typed one is trimmed.
    return links.inviteEmail ? *links.inviteEmail : email.trimmed();
}

QString LoginState::resetEmail() const
{
    return links.resetEmail ? *links.resetEmail : email.trimmed();
}

// The text of a field, read-only or for changing, as the state is.
template <class State> auto &textOf(State &s, LoginField field)
{
    // For a const state the deduced result is a const reference, so this one switch serves both
    // fieldText() and the Reducer's writable text().
    switch (field) {
    case LoginField::email:
        return s.email;
    case LoginField::password:
        return s.password;
    case LoginField::newPassword:
        return s.newPassword;
    case LoginField::confirmPassword:
        return s.confirmPassword;
    case LoginField::code:
        break;
    }
    return s.code;
}

const QString &fieldText(const LoginState &s, LoginField field)
{
    return textOf(s, field);
}

std::optional<QString> fieldError(const LoginState &s, LoginField field)
{
    switch (field) {
    case LoginField::email:
        return s.emailError;
    case LoginField::password:
        return s.passwordError;
    case LoginField::newPassword:
        return s.newPasswordError;
    case LoginField::confirmPassword:
        return s.confirmPasswordError;
    case LoginField::code:
        break;
    }
    return std::nullopt;
}

std::optional<LoginField> entryField(const LoginState &s)
{
    switch (s.stage()) {
    case LoginStage::signIn:
        return s.passwordStep ? LoginField::password : LoginField::email;
    case LoginStage::passkeyCode:
        return LoginField::code;
    case LoginStage::newPassword:
        return LoginField::newPassword;
    case LoginStage::invite:
        // The wrapped std::optional gives both arms a common type; std::nullopt and a bare
        // LoginField have none.
        return s.inviteExpired ? std::nullopt : std::optional(LoginField::newPassword);
    case LoginStage::reset:
        return s.resetExpired ? std::nullopt : std::optional(LoginField::newPassword);
    case LoginStage::switchAccount:
        break;
    }
    return std::nullopt;
}

LoginHandOver handOverOf(const LoginState &s)
{
    // Filled by position, and the first three members are all QString, so a swapped order would
    // still compile. Passwords and the code are not handed over.
    return {s.email, s.notice, s.errorNotice, s.passwordStep};
}

namespace {

using namespace login;

const QString kSessionEnded = QStringLiteral("Your session expired. Sign in again.");

// One input applied to a copy of the state.
class Reducer {
public:
    // The resolver is held by reference and must outlive the Reducer; reduceLogin keeps both
    // within one call.
    Reducer(LoginState state, const LoginMethodResolver &resolver) : s(std::move(state)), m_resolver(resolver)
    {}

    LoginEffect operator()(const Opened &e)
    {
        // Taken over before the session is looked at, so a handed-over e-mail counts as typed and
        // noteEndedSession() does not replace it. An ended session does replace the notice.
        if (e.handOver) {
            s.email = e.handOver->email;
            s.notice = e.handOver->notice;
            s.errorNotice = e.handOver->errorNotice;
            s.passwordStep = e.handOver->passwordStep;
        }
        hear(e.session);
        noteEndedSession(e.session);
        // Comes last so that a link's address wins over the handed-over one and over that of an
        // ended session.
        setLinks(e.links);
        return {};
    }

    LoginEffect operator()(const LinksChanged &e)
    {
        setLinks(e.links);
        return {};
    }

    LoginEffect operator()(const SessionChanged &e)
    {
        hear(e.session);
        noteEndedSession(e.session);
        // Stages start only on a change while the screen is open.
        if (const AuthState *a = sessionStateOf(e.session)) {
            if (const auto *required = std::get_if<NewPasswordRequired>(a)) {
                s.newPasswordStage = true;
                s.mergedLogins = required->mergedLogins;
            }
            else if (std::holds_alternative<PasskeyTotpRequired>(*a))
                s.codeStage = true;
            else if (std::holds_alternative<Unauthenticated>(*a) && !e.session.hasError())
                s.codeStage = false;
        }
        return {};
    }

    LoginEffect operator()(const Edited &e)
    {
        text(e.field) = e.text;
        return {};
    }

    LoginEffect operator()(const Submitted &e)
    {
        if (s.busy())
            return {}; // the fields are off
        switch (e.field) {
        case LoginField::email:
            // With the password step on, Return in the e-mail field does nothing; pressing primary
            // there would sign in.
            return s.passwordStep ? LoginEffect() : press(LoginButton::primary);
        case LoginField::password:
            return signIn();
        case LoginField::newPassword:
            return Focus{LoginField::confirmPassword};
        case LoginField::confirmPassword:
            return press(LoginButton::setPassword);
        case LoginField::code:
            return press(LoginButton::codeContinue);
        }
        return {};
    }

    LoginEffect operator()(const Pressed &e) { return press(e.button); }

    LoginEffect operator()(const ResetLinkConfirmed &e) { return sendResetLink(e.email); }

    LoginEffect operator()(const ResetLinkAnswered &e)
    {
        s.sendingResetLink = false;
        if (!e.sent) {
            s.errorNotice = QStringLiteral("Couldn't send the link. Please try again in a moment.");
            return {};
        }
        s.email = e.email;
        // A link asked for from the sign-in stage comes through here too. With resetStage off no
        // DropLink results, but the password step comes on and the password fields are emptied.
        LoginEffect effect = leaveResetStage();
        s.notice = QStringLiteral("Check your email. We sent a link to reset your password to ") + e.email +
                   QStringLiteral(".");
        return effect;
    }

    LoginEffect operator()(const PasswordAnswered &e)
    {
        // Taken from the stage the request was made in, since the shown stage may have changed
        // before the answer came. A stage other than invite is handled as reset.
        const bool invite = e.stage == LoginStage::invite;
        switch (e.outcome.kind) {
        case PasswordStageOutcome::Kind::signedIn:
            return GoHome{};
        case PasswordStageOutcome::Kind::passwordSet: {
            LoginEffect effect = invite ? leaveInviteStage() : leaveResetStage();
            s.notice = e.outcome.text;
            return effect;
        }
        // The conditional yields the member itself, not a copy, so the assignment lands in the
        // state.
        case PasswordStageOutcome::Kind::expired:
            (invite ? s.inviteExpired : s.resetExpired) = true;
            return {};
        case PasswordStageOutcome::Kind::error:
            (invite ? s.inviteError : s.resetError) = e.outcome.text;
            return {};
        }
        return {};
    }

    LoginEffect operator()(const LinkDropped &)
    {
        s.dropLinkPending = false;
        return {};
    }

    LoginState s;

private:
    LoginEffect press(LoginButton button)
    {
        const LoginStage stage = s.stage();
        const bool signInStage = stage == LoginStage::signIn;
        const bool passwordStage =
            stage == LoginStage::newPassword || stage == LoginStage::invite || stage == LoginStage::reset;
        switch (button) {
        case LoginButton::primary:
            // sendingResetLink is not tested here, so a sign-in can start while a reset link is
            // being sent.
            if (!signInStage || s.sessionBusy)
                return {};
            return s.passwordStep ? signIn() : continueWithEmail();
        case LoginButton::changeEmail:
            if (!signInStage || s.sessionBusy || !s.passwordStep)
                return {};
            // The password goes along with its message, so it is not carried over to the next
            // address; the e-mail stays for editing.
            clear(LoginField::password);
            s.passwordStep = false;
            clearNotices();
            return {};
        case LoginButton::passkey:
            if (!signInStage || s.sessionBusy)
                return {};
            s.attempt = LoginAttempt::passkey;
            clearNotices();
            return SignInWithPasskey{};
        case LoginButton::demo:
            if (!signInStage || s.sessionBusy)
                return {};
            s.attempt = LoginAttempt::demo; // the notices stay
            return SignInDemo{};
        case LoginButton::forgot: {
            if (!signInStage || s.sessionBusy || s.sendingResetLink)
                return {};
            const QString email = s.email.trimmed();
            // validateEmail gives a message for a bad address, so a value here means the check
            // failed.
            if (validateEmail(email)) {
                s.errorNotice = QStringLiteral("Enter your email above first.");
                return {};
            }
            return ConfirmResetLink{email};
        }
        case LoginButton::sendReset:
            if (!signInStage || s.sessionBusy || s.sendingResetLink)
                return {};
            // Goes out at once, without the ConfirmResetLink step that the forgot button takes.
            return sendResetLink(s.email.trimmed());
        case LoginButton::codeContinue: {
            if (stage != LoginStage::passkeyCode || s.sessionBusy)
                return {};
            const QString code = s.code.trimmed();
            // Counts characters after trimming: " 123456 " goes out as "123456", while "12345" is
            // ignored without a message.
            if (code.size() != 6)
                return {};
            return SubmitCode{code};
        }
        case LoginButton::codeBack:
            if (stage != LoginStage::passkeyCode || s.sessionBusy)
                return {};
            clear(LoginField::code);
            // The stage closes at once, without waiting for the session to answer CancelCode.
            s.codeStage = false;
            return CancelCode{};
        case LoginButton::setPassword:
            if (!passwordStage || s.busy())
                return {};
            return setPassword(stage);
        case LoginButton::newLink:
            if (stage != LoginStage::reset || !s.resetExpired || s.busy())
                return {};
            return sendResetLink(s.resetEmail());
        case LoginButton::back:
            if ((stage != LoginStage::invite && stage != LoginStage::reset) || s.busy())
                return {};
            return stage == LoginStage::reset ? leaveResetStage() : leaveInviteStage();
        case LoginButton::switchContinue:
            // signingOut blocks a second press and "Stay signed in" alike, until hear() finds
            // nobody signed in.
            if (stage != LoginStage::switchAccount || s.signingOut)
                return {};
            // Signed out first: nothing of this session goes on under the next one.
            s.signingOut = true;
            return SignOut{};
        case LoginButton::switchStay:
            if (stage != LoginStage::switchAccount || s.signingOut)
                return {};
            return GoHome{};
        }
        return {};
    }

    // Continue: a staff e-mail goes to the identity provider, any other asks
    // for the password.
    LoginEffect continueWithEmail()
    {
        if (!checkSignIn())
            return {};
        s.attempt = LoginAttempt::email;
        // The notices stay on this path, whereas signIn() clears them.
        return routeByEmail(false);
    }

    LoginEffect signIn()
    {
        if (!checkSignIn())
            return {};
        s.attempt = LoginAttempt::email;
        clearNotices();
        return routeByEmail(true);
    }

    LoginEffect routeByEmail(bool signIn)
    {
        const QString email = s.email.trimmed();
        const LoginMethod method = m_resolver.resolve(email);
        // Tested before signIn, so an address that belongs to a provider goes there even with the
        // password step on, and the typed password is left out of the effect.
        if (const auto *idp = std::get_if<IdpLogin>(&method))
            return SignInWithIdp{idp->provider, email};
        if (signIn)
            return SignInWithPassword{email, s.password}; // exactly as typed
        s.passwordStep = true;
        return {};
    }

    LoginEffect setPassword(LoginStage stage)
    {
        switch (stage) {
        case LoginStage::newPassword:
            if (!checkNewPassword())
                return {};
            return SetNewPassword{s.newPassword};
        case LoginStage::invite:
            // The expired test comes first, so a spent link sets no messages on fields that are
            // not shown.
            if (s.inviteExpired || !checkNewPassword())
                return {};
            s.inviteError.clear();
            return AcceptInvite{s.inviteEmail(), s.links.inviteToken.value_or(QString()), s.newPassword};
        case LoginStage::reset:
            if (s.resetExpired || !checkNewPassword())
                return {};
            s.resetError.clear();
            return ResetPassword{s.resetEmail(), s.links.resetCode.value_or(QString()), s.newPassword};
        default:
            return {};
        }
    }

    LoginEffect sendResetLink(const QString &email)
    {
        // Stays on until ResetLinkAnswered arrives, whether the link was sent or not.
        s.sendingResetLink = true;
        clearNotices();
        return SendResetLink{email};
    }

    bool checkSignIn()
    {
        s.emailError = validateEmail(s.email);
        bool ok = !s.emailError;
        // Before the password step only the e-mail is checked, so Continue does not complain about
        // a password that was not asked for. With it on, both checks run and both messages can
        // show.
        if (s.passwordStep) {
            s.passwordError = validateSignInPassword(s.password);
            ok = ok && !s.passwordError;
        }
        return ok;
    }

    bool checkNewPassword()
    {
        // Both checks run before either result is tested, so one press refreshes both messages.
        s.newPasswordError = validateNewPassword(s.newPassword);
        s.confirmPasswordError = validateConfirmPassword(s.confirmPassword, s.newPassword);
        return !s.newPasswordError && !s.confirmPasswordError;
    }

    void hear(const reactive::AsyncValue<AuthState> &session)
    {
        s.sessionBusy = isSessionBusy(session);
        s.sessionError = session.error();
        s.signedInAs = signedInAccountOf(session);
        // Ends the wait begun by "Sign out and continue"; while somebody is still signed in the
        // flag stays.
        if (!s.signedInAs)
            s.signingOut = false;
    }

    // The backend ended the session that was held: the screen says why it shows.
    void noteEndedSession(const reactive::AsyncValue<AuthState> &session)
    {
        // A failed request is not an ended session, even if the value still carries a state.
        if (session.hasError())
            return;
        const AuthState *a = sessionStateOf(session);
        const auto *out = a ? std::get_if<Unauthenticated>(a) : nullptr;
        if (!out || !out->ended)
            return;
        s.notice = kSessionEnded;
        // The account whose session ended is offered again, unless something
        // else was typed or a link brought its own: a password account goes
        // straight to its password, a staff one waits for Continue.
        if (out->email.isEmpty() || !s.email.trimmed().isEmpty() || s.stage() != LoginStage::signIn)
            return;
        s.email = out->email;
        s.passwordStep = std::holds_alternative<PasswordLogin>(m_resolver.resolve(out->email));
    }

    void setLinks(const LoginLinks &links)
    {
        // The first call opens whatever links there are. Later, only a changed pair opens again,
        // so receiving the same links twice neither wipes a half-typed password nor brings back a
        // stage the user has left.
        const bool first = !std::exchange(s.linksOpened, true);
        const LoginLinks old = std::exchange(s.links, links);
        if (first || old.resetEmail != s.links.resetEmail || old.resetCode != s.links.resetCode)
            openResetLink();
        // Runs after the reset link, so if both open, the e-mail field ends up with the
        // invitation's address.
        if (first || old.inviteEmail != s.links.inviteEmail || old.inviteToken != s.links.inviteToken)
            openInviteLink();
    }

    void openResetLink()
    {
        if (!s.links.hasReset())
            return;
        s.email = *s.links.resetEmail;
        s.resetStage = true;
        s.resetExpired = false;
        s.resetError.clear();
        clear(LoginField::newPassword);
        clear(LoginField::confirmPassword);
    }

    void openInviteLink()
    {
        if (!s.links.hasInvite())
            return;
        s.email = *s.links.inviteEmail;
        s.inviteStage = true;
        s.inviteExpired = false;
        s.inviteError.clear();
        clear(LoginField::newPassword);
        clear(LoginField::confirmPassword);
    }

    LoginEffect leaveResetStage()
    {
        // Must be read before resetStage is cleared, or it would always be false. It also keeps a
        // sign-in screen without an open reset link from navigating.
        const bool drop = s.resetStage && s.links.resetCode;
        s.resetStage = false;
        s.resetExpired = false;
        s.resetError.clear();
        leaveStage();
        return drop ? dropLink() : LoginEffect();
    }

    LoginEffect leaveInviteStage()
    {
        const bool drop = s.inviteStage && s.links.inviteToken;
        s.inviteStage = false;
        s.inviteExpired = false;
        s.inviteError.clear();
        leaveStage();
        return drop ? dropLink() : LoginEffect();
    }

    void leaveStage()
    {
        // Lands on the password step, since the e-mail is already known; what was typed as a
        // password before is not reused.
        s.passwordStep = true;
        clear(LoginField::password);
        clear(LoginField::newPassword);
        clear(LoginField::confirmPassword);
    }

    LoginEffect dropLink()
    {
        // Leaving a second stage before LinkDropped arrives gives no second navigation.
        if (s.dropLinkPending)
            return {};
        s.dropLinkPending = true;
        return DropLink{};
    }

    void clearNotices()
    {
        s.notice.clear();
        s.errorNotice.clear();
    }

    QString &text(LoginField field) { return textOf(s, field); }

    std::optional<QString> *error(LoginField field)
    {
        switch (field) {
        case LoginField::email:
            return &s.emailError;
        case LoginField::password:
            return &s.passwordError;
        case LoginField::newPassword:
            return &s.newPasswordError;
        case LoginField::confirmPassword:
            return &s.confirmPasswordError;
        case LoginField::code:
            break;
        }
        return nullptr;
    }

    // Empties a field and its message.
    void clear(LoginField field)
    {
        text(field).clear();
        // The code field has no message, so error() gives null for it.
        if (auto *e = error(field))
            e->reset();
    }

    const LoginMethodResolver &m_resolver;
};

} // namespace

LoginTransition reduceLogin(LoginState state, const LoginEvent &event, const LoginMethodResolver &resolver)
{
    Reducer r(std::move(state), resolver);
    // The visitor is passed as an lvalue, so the overload changes r.s in place; r.s is moved out
    // only after the effect is complete.
    LoginEffect effect = std::visit(r, event);
    return {std::move(r.s), std::move(effect)};
}

LoginEffect LoginStateNotifier::dispatch(const LoginEvent &event)
{
    const auto resolver = ref().read(loginMethodResolverProvider);
    LoginTransition next = reduceLogin(state(), event, *resolver);
    // Stored before the effect is returned, so whatever the effect sets off meets the new state.
    setState(std::move(next.state));
    return next.effect;
}

const reactive::NotifierFamily<LoginStateNotifier, int>
    loginStateProvider(QStringLiteral("loginStateProvider"));

int nextLoginScreenId()
{
    // The first call gives 1 and the next 2, so each new screen gets a key of its own.
    static int last = 0;
    return ++last;
}

} // namespace vo
