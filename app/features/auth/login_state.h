#pragma once

// The sign-in screen's state as a plain value, and its transitions as one
// pure function: each input (a typed text, a press, the session's next value,
// an answer that arrived) gives the next state and at most one thing for the
// screen to do outside the state (call the session, ask, navigate, focus).
// The screen draws the state and carries out the effects; nothing else.

#include "app/features/auth/login_form.h"

#include <QString>

#include <exception>
#include <optional>
#include <variant>

namespace vo {

class LoginMethodResolver;

enum class LoginField { email, password, newPassword, confirmPassword, code };

// Every button of the screen that changes its state.
enum class LoginButton {
    primary, // "Continue", or "Sign in" with the password step on
    changeEmail,
    passkey,
    demo,
    forgot,
    sendReset, // the reset-required notice's "Email me a reset link"
    codeContinue,
    codeBack,
    setPassword,
    newLink,        // the spent reset link's "Email me a new link"
    back,           // "Back to sign in" of the invitation and reset stages
    switchContinue, // "Sign out and continue": a link for another account
    switchStay,     // "Stay signed in": the link is dropped
};

// The way in that the user tried last; it picks the wording of a failure.
enum class LoginAttempt { email, demo, passkey };

// What a sign-in screen leaves to the one that replaces it when it drops a
// link from the location (the router builds a new page for the new location).
struct LoginHandOver {
    QString email;
    QString notice;
    QString errorNotice;
    bool passwordStep = false;
    bool operator==(const LoginHandOver &) const = default;
};

struct LoginState {
    LoginLinks links;
    bool linksOpened = false;

    // What the fields hold, and the message under each; a message is set or
    // cleared only when an action checks its field, or the field is cleared.
    QString email;
    QString password;
    QString newPassword;
    QString confirmPassword;
    QString code;
    std::optional<QString> emailError;
    std::optional<QString> passwordError;
    std::optional<QString> newPasswordError;
    std::optional<QString> confirmPasswordError;

    bool passwordStep = false;
    bool newPasswordStage = false; // lasts for the screen's life
    bool mergedLogins = false;     // the new password replaces two logins merged into one
    bool codeStage = false;
    bool resetStage = false;
    bool resetExpired = false;
    QString resetError;
    bool inviteStage = false;
    bool inviteExpired = false;
    QString inviteError;
    LoginAttempt attempt = LoginAttempt::email;
    bool sendingResetLink = false;
    QString notice;
    QString errorNotice;
    bool dropLinkPending = false; // a navigation to "/login" is on its way

    // The session as last heard.
    bool sessionBusy = false;
    std::exception_ptr sessionError;
    // Who is signed in (e-mail, else subject); none while nobody is.
    std::optional<QString> signedInAs;
    bool signingOut = false; // "Sign out and continue" was pressed

    LoginStage stage() const;
    // The shown stage's controls are off: the session is busy, or (in the
    // reset stage) a reset link is being sent.
    bool busy() const;
    // The e-mail of the invitation or reset stage: the link's, else the typed one.
    QString inviteEmail() const;
    QString resetEmail() const;
    // The account the opened reset or invitation link is for; none without one.
    std::optional<QString> linkAccount() const;
    // A link for another account than the signed-in one: the screen asks
    // before anything of it is used.
    bool asksToSwitch() const;

    bool operator==(const LoginState &) const = default;
};

const QString &fieldText(const LoginState &state, LoginField field);
// The code field has no message.
std::optional<QString> fieldError(const LoginState &state, LoginField field);

// The first field of what is shown, which takes the keys when it appears;
// none when a spent link leaves no field.
std::optional<LoginField> entryField(const LoginState &state);

// What a screen that replaces this one takes over.
LoginHandOver handOverOf(const LoginState &state);

namespace login {

// --- inputs -----------------------------------------------------------------

struct Opened {
    LoginLinks links;
    std::optional<LoginHandOver> handOver;
    // The session when the screen opens: busy and error only; no stage starts.
    reactive::AsyncValue<AuthState> session;
};
struct LinksChanged {
    LoginLinks links;
};
struct SessionChanged {
    reactive::AsyncValue<AuthState> session;
};
struct Edited {
    LoginField field;
    QString text;
};
struct Submitted { // the Return key in a field
    LoginField field;
};
struct Pressed {
    LoginButton button;
};
struct ResetLinkConfirmed {
    QString email;
};
struct ResetLinkAnswered {
    QString email;
    bool sent = false;
};
struct PasswordAnswered { // an invitation's or reset's answer, for the stage it was asked from
    LoginStage stage;
    PasswordStageOutcome outcome;
};
struct LinkDropped {};

// --- effects ----------------------------------------------------------------

struct SignInWithPassword {
    QString email;
    QString password;
    bool operator==(const SignInWithPassword &) const = default;
};
struct SignInWithIdp {
    QString provider;
    QString email;
    bool operator==(const SignInWithIdp &) const = default;
};
struct SignInDemo {
    bool operator==(const SignInDemo &) const = default;
};
struct SignInWithPasskey {
    bool operator==(const SignInWithPasskey &) const = default;
};
struct SubmitCode {
    QString code;
    bool operator==(const SubmitCode &) const = default;
};
struct CancelCode {
    bool operator==(const CancelCode &) const = default;
};
struct SetNewPassword {
    QString password;
    bool operator==(const SetNewPassword &) const = default;
};
struct AcceptInvite {
    QString email;
    QString token;
    QString password;
    bool operator==(const AcceptInvite &) const = default;
};
struct ResetPassword {
    QString email;
    QString code;
    QString password;
    bool operator==(const ResetPassword &) const = default;
};
struct ConfirmResetLink { // ask before sending
    QString email;
    bool operator==(const ConfirmResetLink &) const = default;
};
struct SendResetLink {
    QString email;
    bool operator==(const SendResetLink &) const = default;
};
struct DropLink { // go to "/login" after the current work, handing over
    bool operator==(const DropLink &) const = default;
};
struct GoHome {
    bool operator==(const GoHome &) const = default;
};
struct SignOut { // the user's own sign-out, to go on with a link for another account
    bool operator==(const SignOut &) const = default;
};
struct Focus {
    LoginField field;
    bool operator==(const Focus &) const = default;
};

} // namespace login

using LoginEvent = std::variant<login::Opened, login::LinksChanged, login::SessionChanged, login::Edited,
                                login::Submitted, login::Pressed, login::ResetLinkConfirmed,
                                login::ResetLinkAnswered, login::PasswordAnswered, login::LinkDropped>;

using LoginEffect =
    std::variant<std::monostate, login::SignInWithPassword, login::SignInWithIdp, login::SignInDemo,
                 login::SignInWithPasskey, login::SubmitCode, login::CancelCode, login::SetNewPassword,
                 login::AcceptInvite, login::ResetPassword, login::ConfirmResetLink, login::SendResetLink,
                 login::DropLink, login::GoHome, login::SignOut, login::Focus>;

struct LoginTransition {
    LoginState state;
    LoginEffect effect;
};

// The next state after one input. A press on a control that is not shown, or
// that is off while busy, changes nothing.
LoginTransition reduceLogin(LoginState state, const LoginEvent &event, const LoginMethodResolver &resolver);

// The state of one sign-in screen. Each screen has its own member of
// loginStateProvider, keyed by a number it draws at construction
// (nextLoginScreenId), so a page the router builds for a new location starts
// from its own state and takes over only what it is handed.
class LoginStateNotifier final : public reactive::FamilyNotifier<LoginState, int> {
public:
    LoginState build(const int &) override { return {}; }
    // Applies one input and gives what the screen must do outside the state.
    LoginEffect dispatch(const LoginEvent &event);
};

extern const reactive::NotifierFamily<LoginStateNotifier, int> loginStateProvider;

int nextLoginScreenId();

} // namespace vo
