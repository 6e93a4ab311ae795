/*
 * Checks the login screen's state machine as plain data: reduceLogin takes a state, an event and a
 * resolver, and gives back the next state and one effect to carry out. Small helpers build the
 * events, runAll folds a list of them into a state, and checkCases sends one more event and
 * compares the whole state and the effect with what a table row expects. The describe overloads
 * turn both into text, so a failed row shows the members that differ. The last test goes through
 * the reactive container instead, to show that screens with different keys do not share state.
 */
#include "app/core/error/app_exception.h"
#include "app/features/auth/login_routing.h"
#include "app/features/auth/login_state.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace vo {
namespace {

using F = LoginField;
using B = LoginButton;

// --- inputs and readable output ---------------------------------------------

const std::exception_ptr kRejected = std::make_exception_ptr(
    AuthException("Incorrect username or password.", AuthFailureReason::unauthorized));

// Wraps a state as a settled result without an error. AuthLoading passed through here is still
// data, unlike AsyncValue::loading(), which the account-switch test uses for a session with no
// state yet.
reactive::AsyncValue<AuthState> value(AuthState s)
{
    return reactive::AsyncValue<AuthState>::data(std::move(s));
}

// With no arguments this is the plainest start: no link, no hand-over and a signed-out session.
// Tests that need a session already present at opening pass it as the third argument.
LoginEvent open(LoginLinks links = {}, std::optional<LoginHandOver> handOver = std::nullopt,
                reactive::AsyncValue<AuthState> session = value(Unauthenticated{}))
{
    return login::Opened{std::move(links), std::move(handOver), std::move(session)};
}
// A change that carries no error. The difference from failed() matters: the same Unauthenticated
// value ends the code stage when it comes from here and keeps it when it comes with an error.
LoginEvent session(AuthState s)
{
    return login::SessionChanged{value(std::move(s))};
}
// A failed operation: the error value keeps the state the session had.
LoginEvent failed(AuthState kept = Unauthenticated{})
{
    // The event carries both the error and the kept state, so the reducer can tell a rejected code
    // (kept PasskeyTotpRequired) from a plain failure (kept Unauthenticated). All failures share
    // the one kRejected pointer, because exception_ptr equality compares the exception object and
    // not its message; an expected state has to hold that same pointer to be equal.
    return login::SessionChanged{reactive::AsyncValue<AuthState>::error(kRejected).withPrevious(value(kept))};
}
// The text is the field's whole new content, not an addition to it: typing "12345" and then
// "123456" leaves the code "123456".
LoginEvent type(F field, QString text)
{
    return login::Edited{field, std::move(text)};
}
// Stands for Return pressed in a field. What it leads to depends on the stage: Return in the
// e-mail field continues at the e-mail step and does nothing at the password step.
LoginEvent submit(F field)
{
    return login::Submitted{field};
}
LoginEvent press(B button)
{
    return login::Pressed{button};
}
// The result of setting a password from a link. The stage says which link operation is being
// answered; the text is the message to show for an error or a password that was set, and the tests
// leave it empty for expired and signedIn.
LoginEvent answered(LoginStage stage, PasswordStageOutcome::Kind kind, QString text = {})
{
    return login::PasswordAnswered{stage, {kind, std::move(text)}};
}

LoginLinks inviteLink()
{
    return LoginLinks::fromQuery({{"invite", "1"}, {"email", "new@plant.io"}, {"token", "tok-1"}});
}
LoginLinks resetLink()
{
    return LoginLinks::fromQuery({{"reset", "1"}, {"email", "ann@plant.io"}, {"code", "123456"}});
}

// Quotes keep an empty text apart from an absent one: a cleared notice prints as "" while an error
// that was reset prints as none. A plain QString converts to a filled optional, so members of both
// kinds can go through here.
std::string show(const std::optional<QString> &t)
{
    return t ? '"' + t->toStdString() + '"' : std::string("none");
}

// Every member on its own line, so that a failure shows which ones differ.
std::string describe(const LoginState &s)
{
    // The stage is worked out by stage() from the other members, so it is printed first to show
    // which screen the flags add up to. Flags print as 0 or 1. The session error prints just as
    // set or none, so two different errors look alike here; the equality check in checkCases is
    // what separates them. A new member of LoginState needs a place in this text to be named in a
    // failure.
    std::ostringstream o;
    o << "stage " << int(s.stage()) << "\nlinks reset " << show(s.links.resetEmail) << ' '
      << show(s.links.resetCode) << " invite " << show(s.links.inviteEmail) << ' '
      << show(s.links.inviteToken) << " opened " << s.linksOpened << "\nemail " << show(s.email) << " error "
      << show(s.emailError) << "\npassword " << show(s.password) << " error " << show(s.passwordError)
      << "\nnew password " << show(s.newPassword) << " error " << show(s.newPasswordError) << "\nconfirm "
      << show(s.confirmPassword) << " error " << show(s.confirmPasswordError) << "\ncode " << show(s.code)
      << "\npassword step " << s.passwordStep << "\nnew-password stage " << s.newPasswordStage
      << "\ncode stage " << s.codeStage << "\nreset stage " << s.resetStage << " expired " << s.resetExpired
      << " error " << show(s.resetError) << "\ninvite stage " << s.inviteStage << " expired "
      << s.inviteExpired << " error " << show(s.inviteError) << "\nattempt " << int(s.attempt)
      << "\nsending reset link " << s.sendingResetLink << "\nnotice " << show(s.notice) << "\nerror notice "
      << show(s.errorNotice) << "\ndrop link pending " << s.dropLinkPending << "\nsession busy "
      << s.sessionBusy << " error " << (s.sessionError ? "set" : "none") << "\nsigned in as "
      << show(s.signedInAs) << " signing out " << s.signingOut << '\n';
    return o.str();
}

std::string describe(const LoginEffect &e)
{
    using namespace login;
    // std::visit needs an overload for each alternative of the variant, all with the same return
    // type, so a new effect does not compile here until it has a text. Each text includes the
    // effect's data, because checkCases compares effects by this text: data left out would not be
    // tested.
    struct {
        std::string operator()(std::monostate) const { return "nothing"; }
        std::string operator()(const SignInWithPassword &x) const
        {
            return "password sign-in " + show(x.email) + " " + show(x.password);
        }
        std::string operator()(const SignInWithIdp &x) const
        {
            return "identity provider " + show(x.provider) + " " + show(x.email);
        }
        std::string operator()(const SignInDemo &) const { return "demo"; }
        std::string operator()(const SignInWithPasskey &) const { return "passkey"; }
        std::string operator()(const SubmitCode &x) const { return "code " + show(x.code); }
        std::string operator()(const CancelCode &) const { return "cancel code"; }
        std::string operator()(const SetNewPassword &x) const { return "new password " + show(x.password); }
        std::string operator()(const AcceptInvite &x) const
        {
            return "invite " + show(x.email) + " " + show(x.token) + " " + show(x.password);
        }
        std::string operator()(const ResetPassword &x) const
        {
            return "reset " + show(x.email) + " " + show(x.code) + " " + show(x.password);
        }
        std::string operator()(const ConfirmResetLink &x) const
        {
            return "confirm reset link " + show(x.email);
        }
        std::string operator()(const SendResetLink &x) const { return "send reset link " + show(x.email); }
        std::string operator()(const DropLink &) const { return "drop link"; }
        std::string operator()(const GoHome &) const { return "go home"; }
        std::string operator()(const SignOut &) const { return "sign out"; }
        // The field prints as its enum number, so a failure on a Focus effect has to be read
        // against the order of LoginField.
        std::string operator()(const Focus &x) const { return "focus " + std::to_string(int(x.field)); }
    } visitor;
    return std::visit(visitor, e);
}

const LoginMethodResolver &resolver()
{
    // Built on first use and kept for the program's life, so the returned reference stays valid.
    // The map holds the partner domain alone; the staff address in SignInStage is expected to
    // reach Google without an entry here.
    static const LoginMethodResolver r({{"partner.example", "PartnerSSO"}});
    return r;
}

// Starts from a default LoginState and feeds the events in order, moving the state from one step
// to the next. The effect of the last event is the one returned; those of earlier events are
// dropped. An empty list gives the default state, which is how rows about opening the screen
// begin.
LoginTransition runAll(const std::vector<LoginEvent> &events)
{
    LoginTransition t{LoginState{}, {}};
    for (const LoginEvent &e : events)
        t = reduceLogin(std::move(t.state), e, resolver());
    return t;
}

// --- the table --------------------------------------------------------------

// From the state the given inputs lead to, one more input changes exactly
// what `change` changes and asks for `effect`.
struct Case {
    // Shown through SCOPED_TRACE with each failure of the row, so it should say which behaviour
    // broke.
    const char *name;
    // Events that lead to the starting state. Their effects are not checked, and neither is the
    // state they reach, so a step that goes wrong here needs a row of its own to be caught.
    std::vector<LoginEvent> given;
    LoginEvent input;
    // Edits a copy of the starting state into the expected one. Left empty, it means that the
    // input must leave the state exactly as it was.
    std::function<void(LoginState &)> change;
    // Left out, the row expects the reducer to ask for nothing, so a row that ends in {} tests
    // that no call is started as well as that no member changes.
    LoginEffect effect = {};
};

// The expected state is the starting state plus the listed changes, so any member that changes
// without being listed fails the row. A row therefore has to name every side effect, such as a
// cleared error or a wiped password, and not just the main result.
void checkCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken from the reducer itself, so rows need not spell out a full state. Assigning in a
        // row a value that the state already holds is harmless, but then it proves just that the
        // member ends with that value.
        LoginState before = runAll(c.given).state;
        LoginState expected = before;
        if (c.change)
            c.change(expected);
        const LoginTransition t = reduceLogin(before, c.input, resolver());
        EXPECT_EQ(describe(t.state), describe(expected));
        EXPECT_TRUE(t.state == expected); // members describe() cannot tell apart
        EXPECT_EQ(describe(t.effect), describe(c.effect));
    }
}

// The e-mail step with nothing typed. These shared lists are built after kRejected, which stands
// above them in the same source, since namespace-scope objects here are initialised from top to
// bottom.
const std::vector<LoginEvent> kAtEmail = {open()};
const std::vector<LoginEvent> kAtPassword = {open(), type(F::email, " ann@plant.io "), press(B::primary)};

// Covers the e-mail and password steps. Validation failures must change an error or notice and
// start no effect, while a press that passes must clear what an earlier failure left.
TEST(LoginState, SignInStage)
{
    using namespace login;
    checkCases({
        {"opening without a link shows the e-mail step",
         {},
         open(),
         [](LoginState &s) { s.linksOpened = true; }},
        {"Continue with no e-mail says so and calls nothing", kAtEmail, press(B::primary),
         [](LoginState &s) { s.emailError = "Enter your email"; }},
        {"Return in the e-mail field runs Continue",
         {open(), type(F::email, "ann@plant")},
         submit(F::email),
         [](LoginState &s) { s.emailError = "Enter a valid email"; }},
        {"a customer e-mail asks for the password",
         {open(), type(F::email, "ann"), press(B::primary), type(F::email, " ann@plant.io ")},
         press(B::primary),
         [](LoginState &s) {
             // The first Continue ran with "ann", which is no valid address. Whatever error that
             // left, the second press with a good address must end with none. The e-mail itself is
             // not listed, so Continue must not rewrite it in the state.
             s.emailError.reset();
             s.passwordStep = true;
         }},
        {"a staff e-mail goes to the identity provider, trimmed, without the password",
         {open(), type(F::email, " Ops@VORANTIS.IO ")},
         press(B::primary),
         {},
         SignInWithIdp{"Google", "Ops@VORANTIS.IO"}},
        {"a mapped domain goes to its provider",
         {open(), type(F::email, "jo@partner.example")},
         press(B::primary),
         {},
         SignInWithIdp{"PartnerSSO", "jo@partner.example"}},
        {"Sign in without a password says so", kAtPassword, press(B::primary),
         [](LoginState &s) { s.passwordError = "Enter your password"; }},
        {"Sign in sends the trimmed e-mail and the password as typed, clearing the notices",
         {open(), type(F::email, " ann@plant.io "), press(B::primary), press(B::demo),
          login::ResetLinkAnswered{"x@plant.io", false}, type(F::password, " pw ")},
         submit(F::password),
         [](LoginState &s) {
             // The demo press and the refused link among the inputs give the attempt and the error
             // notice something to change from. Without the demo press the attempt would prove
             // nothing: the sign-in row in ASessionTheBackendEndedIsSaid lists no change of
             // attempt, so a fresh state must already hold this value. The e-mail is trimmed but
             // the password is not, since spaces can be part of a password.
             s.attempt = LoginAttempt::email;
             s.errorNotice.clear();
             s.passwordError.reset();
         },
         SignInWithPassword{"ann@plant.io", " pw "}},
        {"Return in the e-mail field does nothing at the password step", kAtPassword, submit(F::email), {}},
        {"Use a different email starts over and keeps the e-mail",
         {open(), type(F::email, "ann@plant.io"), press(B::primary), press(B::primary),
          type(F::password, "pw"), login::ResetLinkAnswered{"x@plant.io", false}},
         press(B::changeEmail),
         [](LoginState &s) {
             // Everything about the password goes, including the error left by pressing Sign in
             // with an empty field. The e-mail is not listed, so it has to survive the step back.
             s.passwordStep = false;
             s.password.clear();
             s.passwordError.reset();
             s.errorNotice.clear();
         }},
        {"passkey remembers the attempt and clears the notices",
         {open(), login::ResetLinkAnswered{"x@plant.io", false}},
         press(B::passkey),
         [](LoginState &s) {
             // No e-mail has been typed here, so the passkey must start without one. The demo row
             // that follows changes the attempt alone: its error notice has to stay.
             s.attempt = LoginAttempt::passkey;
             s.errorNotice.clear();
         },
         SignInWithPasskey{}},
        {"the demo keeps the notices",
         {open(), login::ResetLinkAnswered{"x@plant.io", false}},
         press(B::demo),
         [](LoginState &s) { s.attempt = LoginAttempt::demo; },
         SignInDemo{}},
        {"Forgot password with a bad e-mail sets the error notice and asks nothing",
         {open(), type(F::email, "ann@plant.io"), press(B::primary), type(F::email, "nope")},
         press(B::forgot),
         [](LoginState &s) { s.errorNotice = "Enter your email above first."; }},
        {"Forgot password asks first", kAtPassword, press(B::forgot), {}, ConfirmResetLink{"ann@plant.io"}},
        {"a confirmed reset link is sent, clearing the notices",
         {open(), login::ResetLinkAnswered{"x@plant.io", false}},
         login::ResetLinkConfirmed{"ann@plant.io"},
         [](LoginState &s) {
             // Set on confirmation and cleared by the answer, sent or refused. Until then Forgot
             // password does nothing, which prevents a second request.
             s.sendingResetLink = true;
             s.errorNotice.clear();
         },
         SendResetLink{"ann@plant.io"}},
        {"a sent link goes to the password step with a notice",
         {open(), login::ResetLinkConfirmed{"ann@plant.io"}},
         login::ResetLinkAnswered{"ann@plant.io", true},
         [](LoginState &s) {
             // The e-mail comes from the answer, as nothing was typed in this row. Moving to the
             // password step lets the user sign in once the password has been reset.
             s.sendingResetLink = false;
             s.email = "ann@plant.io";
             s.passwordStep = true;
             s.notice = "Check your email. We sent a link to reset your password to ann@plant.io.";
         }},
        {"a refused link says so",
         {open(), login::ResetLinkConfirmed{"ann@plant.io"}},
         login::ResetLinkAnswered{"ann@plant.io", false},
         [](LoginState &s) {
             // Unlike a sent link, a refusal leaves the e-mail and the step alone, so the user can
             // try again from the same place.
             s.sendingResetLink = false;
             s.errorNotice = "Couldn't send the link. Please try again in a moment.";
         }},
        {"Forgot password is off while a link is being sent",
         {open(), type(F::email, "ann@plant.io"), press(B::primary),
          login::ResetLinkConfirmed{"ann@plant.io"}},
         press(B::forgot),
         {}},
        {"the reset-required button sends to the trimmed e-mail", kAtPassword, press(B::sendReset),
         [](LoginState &s) { s.sendingResetLink = true; }, SendResetLink{"ann@plant.io"}},
    });
}

TEST(LoginState, SessionAndBusy)
{
    // Busy here comes from a session value of AuthLoading, on top of a completed e-mail step. Rows
    // from this list show that the buttons and Return do nothing while typing still reaches the
    // fields.
    const std::vector<LoginEvent> busy = {open(), type(F::email, "ann@plant.io"), press(B::primary),
                                          session(AuthLoading{})};
    checkCases({
        {"loading makes the screen busy", kAtPassword, session(AuthLoading{}),
         [](LoginState &s) { s.sessionBusy = true; }},
        {"a failure ends busy and keeps the error", busy, failed(),
         [](LoginState &s) {
             // Busy has to end on failure too, or the buttons would stay dead after a wrong
             // password. The error is kept until a session value without one arrives.
             s.sessionBusy = false;
             s.sessionError = kRejected;
         }},
        {"a signed-out value clears the error",
         {open(), failed()},
         session(Unauthenticated{}),
         [](LoginState &s) { s.sessionError = nullptr; }},
        {"while busy the primary button does nothing", busy, press(B::primary), {}},
        {"while busy Return does nothing", busy, submit(F::password), {}},
        {"while busy the passkey does nothing", busy, press(B::passkey), {}},
        {"while busy the demo does nothing", busy, press(B::demo), {}},
        {"while busy Use a different email does nothing", busy, press(B::changeEmail), {}},
        {"while busy typing still lands", busy, type(F::password, "x"),
         [](LoginState &s) { s.password = "x"; }},
        {"the session's code request opens the code stage", kAtPassword, session(PasskeyTotpRequired{}),
         [](LoginState &s) { s.codeStage = true; }},
        {"a rejected code keeps the code stage",
         {open(), session(PasskeyTotpRequired{})},
         failed(PasskeyTotpRequired{}),
         [](LoginState &s) { s.sessionError = kRejected; }},
        {"a failure that keeps the signed-out value keeps the code stage",
         {open(), session(PasskeyTotpRequired{})},
         failed(Unauthenticated{}),
         [](LoginState &s) { s.sessionError = kRejected; }},
        {"signed out without an error ends the code stage",
         {open(), session(PasskeyTotpRequired{})},
         session(Unauthenticated{}),
         [](LoginState &s) { s.codeStage = false; }},
        {"the session's new-password request opens its stage", kAtPassword, session(NewPasswordRequired{}),
         [](LoginState &s) { s.newPasswordStage = true; }},
        {"the new-password stage stays for the screen's life",
         {open(), session(NewPasswordRequired{})},
         session(Unauthenticated{}),
         {}},
        {"a session that already asks at opening starts nothing",
         {},
         open({}, std::nullopt, value(NewPasswordRequired{})),
         [](LoginState &s) { s.linksOpened = true; }},
        {"a busy session at opening is busy",
         {},
         open({}, std::nullopt, value(AuthLoading{})),
         [](LoginState &s) {
             // Busy is read from the session at opening. A NewPasswordRequired present at opening
             // is treated differently: the row above expects no newPasswordStage from it, because
             // that flag is set by a session change that arrives after the screen has opened.
             s.linksOpened = true;
             s.sessionBusy = true;
         }},
    });
}

// A screen shown because the backend ended the session says so and offers
// that account again; one shown after the user's own sign-out, or at a start
// without a session, says nothing.
TEST(LoginState, ASessionTheBackendEndedIsSaid)
{
    const QString ended = QStringLiteral("Your session expired. Sign in again.");
    // In these rows the first flag of Unauthenticated is set for the user's own sign-out, the
    // second when the backend ended the session, and the text is the account's e-mail. The notice
    // depends on the second flag.
    checkCases({
        {"a password account ended: its e-mail, at its password",
         {},
         open({}, std::nullopt, value(Unauthenticated{false, true, "ann@plant.io"})),
         [&](LoginState &s) {
             // plant.io has no identity provider, so the screen can go straight to the password
             // step with the address filled in.
             s.linksOpened = true;
             s.notice = ended;
             s.email = "ann@plant.io";
             s.passwordStep = true;
         }},
        {"a staff account ended: its e-mail, waiting for Continue",
         {},
         open({}, std::nullopt, value(Unauthenticated{false, true, "bo@partner.example"})),
         [&](LoginState &s) {
             // partner.example maps to a provider, so the password step stays off. No effect is
             // listed either: the provider must not be started until the user presses Continue.
             s.linksOpened = true;
             s.notice = ended;
             s.email = "bo@partner.example";
         }},
        {"it ends while another e-mail is typed: that one stays", kAtPassword,
         session(Unauthenticated{false, true, "dee@plant.io"}), [&](LoginState &s) { s.notice = ended; }},
        {"a hand-over's e-mail stays",
         {},
         open({}, LoginHandOver{"cy@plant.io", {}, {}, false}, value(Unauthenticated{false, true, "ann@plant.io"})),
         [&](LoginState &s) {
             // The hand-over's e-mail wins over the session's, and the step follows the hand-over
             // too: its last value is false, so the password step stays off even though plant.io
             // is a password domain.
             s.linksOpened = true;
             s.notice = ended;
             s.email = "cy@plant.io";
         }},
        {"opened after the backend ended the session",
         {},
         open({}, std::nullopt, value(Unauthenticated{false, true})),
         [&](LoginState &s) {
             // Without an address from the session the notice is all that changes, and the user
             // starts at the e-mail step.
             s.linksOpened = true;
             s.notice = ended;
         }},
        {"opened after the user's own sign-out",
         {},
         open({}, std::nullopt, value(Unauthenticated{true})),
         [](LoginState &s) { s.linksOpened = true; }},
        {"opened without a session", {}, open(), [](LoginState &s) { s.linksOpened = true; }},
        {"the session ends while the screen shows", kAtPassword, session(Unauthenticated{false, true}),
         [&](LoginState &s) { s.notice = ended; }},
        {"signing in again clears it",
         {open({}, std::nullopt, value(Unauthenticated{false, true})), type(F::email, "ann@plant.io"),
          press(B::primary), type(F::password, "pw")},
         press(B::primary),
         [](LoginState &s) { s.notice.clear(); },
         login::SignInWithPassword{"ann@plant.io", "pw"}},
    });
}

TEST(LoginState, CodeStage)
{
    using namespace login;
    // Five digits, one short of what is sent. The longer lists build on this one, so each differs
    // from the one before by a single event.
    const std::vector<LoginEvent> atCode = {open(), session(PasskeyTotpRequired{}), type(F::code, "12345")};
    std::vector<LoginEvent> sixDigits = atCode;
    sixDigits.push_back(type(F::code, "123456"));
    std::vector<LoginEvent> busyCode = sixDigits;
    // Busy is added after the sixth digit, so in the busy row a complete code is refused for being
    // busy and not for its length.
    busyCode.push_back(session(AuthLoading{}));
    checkCases({
        {"five digits do nothing", atCode, press(B::codeContinue), {}},
        {"six digits are sent", sixDigits, submit(F::code), {}, SubmitCode{"123456"}},
        {"while busy the code is not sent again", busyCode, press(B::codeContinue), {}},
        {"back clears the code and cancels", sixDigits, press(B::codeBack),
         [](LoginState &s) {
             // The stage closes at once, without waiting for the session to answer CancelCode.
             // Sending a code, by contrast, changes nothing in the state: the digits stay until
             // the session replies.
             s.code.clear();
             s.codeStage = false;
         },
         CancelCode{}},
        {"the primary button of the hidden sign-in stage does nothing", sixDigits, press(B::primary), {}},
    });
}

TEST(LoginState, PasswordStages)
{
    using namespace login;
    using K = PasswordStageOutcome::Kind;
    // Nothing is typed yet; rows that need passwords spell out their own inputs. This stage comes
    // from the session and not from a link, so it has no way back.
    const std::vector<LoginEvent> atNew = {open(), session(NewPasswordRequired{})};
    // Both fields hold a valid, matching password, so a press is ready to send, and rows that
    // leave the stage can show that the typed passwords are wiped.
    const std::vector<LoginEvent> atInvite = {open(inviteLink()), type(F::newPassword, "Abcdefgh1234!"),
                                              type(F::confirmPassword, "Abcdefgh1234!")};
    const std::vector<LoginEvent> atReset = {open(resetLink()), type(F::newPassword, "Abcdefgh1234!"),
                                             type(F::confirmPassword, "Abcdefgh1234!")};
    // The lists from here on each add one event to an earlier one: the link found spent, then a
    // new link asked for, or the stage left by Back.
    std::vector<LoginEvent> inviteExpired = atInvite;
    inviteExpired.push_back(answered(LoginStage::invite, K::expired));
    std::vector<LoginEvent> resetExpired = atReset;
    resetExpired.push_back(answered(LoginStage::reset, K::expired));
    std::vector<LoginEvent> sendingNewLink = resetExpired;
    sendingNewLink.push_back(press(B::newLink));
    std::vector<LoginEvent> inviteLeft = atInvite;
    inviteLeft.push_back(press(B::back));

    checkCases({
        {"empty fields say what is missing", atNew, press(B::setPassword),
         [](LoginState &s) {
             // Both fields are checked in one press, so the user sees both messages together
             // instead of one after the other.
             s.newPasswordError = "Enter a new password";
             s.confirmPasswordError = "Re-enter the new password";
         }},
        {"a weak password names the first missing rule",
         {open(), session(NewPasswordRequired{}), type(F::newPassword, "Abcdefgh1234"),
          type(F::confirmPassword, "Abcdefgh1234")},
         press(B::setPassword),
         [](LoginState &s) {
             // "Abcdefgh1234" has twelve characters with capitals, small letters and digits, so
             // the symbol is the rule left to name. The confirmation matches and must show no
             // error of its own.
             s.newPasswordError = "Add a symbol";
             s.confirmPasswordError.reset();
         }},
        {"a differing confirmation says so",
         {open(), session(NewPasswordRequired{}), type(F::newPassword, "Abcdefgh1234!"),
          type(F::confirmPassword, "abcdefgh1234!")},
         submit(F::confirmPassword),
         [](LoginState &s) {
             // The two differ just in the case of the first letter, so the comparison has to be
             // exact. The first field passes the rules and ends without an error.
             s.newPasswordError.reset();
             s.confirmPasswordError = "Passwords don't match";
         }},
        {"Return in the new password moves to the confirmation",
         atNew,
         submit(F::newPassword),
         {},
         Focus{F::confirmPassword}},
        {"a valid new password is sent as typed",
         {open(), session(NewPasswordRequired{}), type(F::newPassword, "Abcdefgh1234!"),
          type(F::confirmPassword, "Abcdefgh1234!")},
         press(B::setPassword),
         [](LoginState &s) {
             s.newPasswordError.reset();
             s.confirmPasswordError.reset();
         },
         SetNewPassword{"Abcdefgh1234!"}},
        {"the new-password stage has no way back", atNew, press(B::back), {}},
        {"an invitation link opens its stage with its e-mail",
         {},
         open(inviteLink()),
         [](LoginState &s) {
             // The e-mail is copied from the link into the state, so it is already there when the
             // user later returns to sign in.
             s.links = inviteLink();
             s.linksOpened = true;
             s.email = "new@plant.io";
             s.inviteStage = true;
         }},
        {"a query that is both links opens the reset stage",
         {},
         open(LoginLinks::fromQuery(
             {{"reset", "1"}, {"invite", "1"}, {"email", "ann@plant.io"}, {"code", "1"}, {"token", "t"}})),
         [](LoginState &s) {
             // The expected links are those of a query without the invitation part, so when both
             // are present the invitation's e-mail and token must not be kept.
             s.links = LoginLinks::fromQuery({{"reset", "1"}, {"email", "ann@plant.io"}, {"code", "1"}});
             s.linksOpened = true;
             s.email = "ann@plant.io";
             s.resetStage = true;
         }},
        {"an invitation is accepted with the link's e-mail and token",
         {open(inviteLink()), type(F::newPassword, "Abcdefgh1234!"),
          type(F::confirmPassword, "Abcdefgh1234!"), press(B::setPassword),
          answered(LoginStage::invite, K::error, "old error")},
         press(B::setPassword),
         [](LoginState &s) { s.inviteError.clear(); },
         AcceptInvite{"new@plant.io", "tok-1", "Abcdefgh1234!"}},
        {"a refused invitation password shows its error", atInvite,
         answered(LoginStage::invite, K::error, "That password doesn't meet the rules. Try a different one."),
         [](LoginState &s) { s.inviteError = "That password doesn't meet the rules. Try a different one."; }},
        {"a spent invitation shows that instead of the fields", atInvite,
         answered(LoginStage::invite, K::expired), [](LoginState &s) { s.inviteExpired = true; }},
        {"a spent invitation cannot be sent", inviteExpired, press(B::setPassword), {}},
        {"a set invitation password returns to sign in with a notice and drops the link", atInvite,
         answered(LoginStage::invite, K::passwordSet, "Your password is set. Sign in to continue."),
         [](LoginState &s) {
             // The link's e-mail is not listed, so it stays for the sign-in that follows, while
             // both typed passwords are wiped. The notice is the text of the answer. The links
             // also stay in the state: DropLink asks for their removal, and dropLinkPending
             // records that it is on its way.
             s.inviteStage = false;
             s.passwordStep = true;
             s.newPassword.clear();
             s.confirmPassword.clear();
             s.notice = "Your password is set. Sign in to continue.";
             s.dropLinkPending = true;
         },
         DropLink{}},
        {"back from a spent invitation drops the link", inviteExpired, press(B::back),
         [](LoginState &s) {
             s.inviteStage = false;
             s.inviteExpired = false;
             s.passwordStep = true;
             s.newPassword.clear();
             s.confirmPassword.clear();
             // While this flag is set, going back must not ask for a second DropLink. In the next
             // row a reset link arrives after the first Back; the second Back closes its stage and
             // asks for nothing. LinkDropped clears the flag.
             s.dropLinkPending = true;
         },
         DropLink{}},
        {"the link is dropped once while the drop is on its way",
         {open(inviteLink()), press(B::back), login::LinksChanged{resetLink()}},
         press(B::back),
         [](LoginState &s) { s.resetStage = false; }},
        {"the drop done, the state knows it", inviteLeft, login::LinkDropped{},
         [](LoginState &s) { s.dropLinkPending = false; }},
        {"a reset is sent with the link's e-mail and code",
         atReset,
         press(B::setPassword),
         {},
         ResetPassword{"ann@plant.io", "123456", "Abcdefgh1234!"}},
        {"a reset that signs in goes home", atReset, answered(LoginStage::reset, K::signedIn), {}, GoHome{}},
        {"a spent reset link offers a new one", atReset, answered(LoginStage::reset, K::expired),
         [](LoginState &s) { s.resetExpired = true; }},
        {"a new link goes to the link's e-mail", resetExpired, press(B::newLink),
         [](LoginState &s) { s.sendingResetLink = true; }, SendResetLink{"ann@plant.io"}},
        {"while a new link is being sent the reset stage is busy: no way back",
         sendingNewLink,
         press(B::back),
         {}},
        {"a sent new link leaves the reset stage and drops the link", sendingNewLink,
         login::ResetLinkAnswered{"ann@plant.io", true},
         [](LoginState &s) {
             // The same answer at the sign-in stage asks for no DropLink; here the spent link
             // still has to go, so its stage and expired flag are cleared and the drop is
             // requested. The e-mail is not listed because it already is the link's.
             s.sendingResetLink = false;
             s.resetStage = false;
             s.resetExpired = false;
             s.passwordStep = true;
             s.newPassword.clear();
             s.confirmPassword.clear();
             s.notice = "Check your email. We sent a link to reset your password to ann@plant.io.";
             s.dropLinkPending = true;
         },
         DropLink{}},
        {"the same link again changes nothing", atReset, login::LinksChanged{resetLink()}, {}},
        {"another reset link opens afresh", atReset,
         login::LinksChanged{
             LoginLinks::fromQuery({{"reset", "1"}, {"email", "bob@plant.io"}, {"code", "9"}})},
         [](LoginState &s) {
             // The reset stage stays open but for another account, so what was typed for the first
             // one must go. When the same link arrives again, the row above expects the typed
             // passwords to stay, since nothing may change.
             s.links = LoginLinks::fromQuery({{"reset", "1"}, {"email", "bob@plant.io"}, {"code", "9"}});
             s.email = "bob@plant.io";
             s.newPassword.clear();
             s.confirmPassword.clear();
         }},
    });
}

Authenticated signedInAs(const char *email)
{
    Authenticated a;
    a.subject = QStringLiteral("sub-") + QString::fromLatin1(email);
    a.email = QString::fromLatin1(email);
    return a;
}

// A link for another account than the signed-in one asks first, whatever the
// session's state when it came; nothing of the link is used until the
// signed-in user has signed out.
TEST(LoginState, ALinkForAnotherAccountAsksFirst)
{
    // Used as the session at opening and again as the previous value of a refresh, so both speak
    // of the same signed-in account.
    const auto asOperator = value(signedInAs("op@plant.io"));
    // The passwords are typed while the question covers the reset stage. They still land in the
    // state, which lets later rows show that they can neither be sent from there nor get lost.
    const std::vector<LoginEvent> resetWhileIn = {open(resetLink(), std::nullopt, asOperator),
                                                  type(F::newPassword, "Abcdefgh1234!"),
                                                  type(F::confirmPassword, "Abcdefgh1234!")};
    std::vector<LoginEvent> signingOut = resetWhileIn;
    signingOut.push_back(press(B::switchContinue));

    EXPECT_EQ(runAll(resetWhileIn).state.stage(), LoginStage::switchAccount);
    EXPECT_EQ(runAll(resetWhileIn).state.linkAccount(), QStringLiteral("ann@plant.io"));
    // The question has no text field of its own, so no field may be offered for focus, not even
    // the hidden password field.
    EXPECT_EQ(entryField(runAll(resetWhileIn).state), std::nullopt);

    const struct {
        const char *name;
        std::vector<LoginEvent> events;
        LoginStage stage;
    } stages[] = {
        {"an invitation while signed in",
         {open(inviteLink(), std::nullopt, asOperator)},
         LoginStage::switchAccount},
        {"a link for the signed-in account itself",
         {open(resetLink(), std::nullopt, value(signedInAs(" Ann@Plant.io")))},
         LoginStage::reset},
        {"a link for an address that only folds to the signed-in one",
         {open(LoginLinks::fromQuery({{"reset", "1"}, {"email", QString::fromUtf8("\u212Aen@plant.io")}, {"code", "1"}}),
               std::nullopt, value(signedInAs("ken@plant.io")))},
         LoginStage::switchAccount},
        {"a link while the session loads, then signed in",
         {open(resetLink(), std::nullopt, reactive::AsyncValue<AuthState>::loading()),
          session(signedInAs("op@plant.io"))},
         LoginStage::switchAccount},
        {"signed in while the link is open",
         {open(inviteLink()), session(signedInAs("op@plant.io"))},
         LoginStage::switchAccount},
        {"a refresh keeps asking",
         {open(resetLink(), std::nullopt, asOperator),
          login::SessionChanged{reactive::AsyncValue<AuthState>::loading().withPrevious(asOperator)}},
         LoginStage::switchAccount},
        {"signed out: the link's own stage", {open(resetLink())}, LoginStage::reset},
    };
    for (const auto &c : stages)
        EXPECT_EQ(runAll(c.events).state.stage(), c.stage) << c.name;

    // Presses meant for the hidden reset stage must do nothing here. Choosing to stay is expected
    // to ask for GoHome and leave the state as it is; choosing to go on just starts the sign-out.
    checkCases({
        {"the password cannot be set under the question", resetWhileIn, press(B::setPassword), {}},
        {"Return in a hidden field sets nothing", resetWhileIn, submit(F::confirmPassword), {}},
        {"going on signs out first", resetWhileIn, press(B::switchContinue),
         [](LoginState &s) { s.signingOut = true; }, login::SignOut{}},
        {"a second press while signing out does nothing", signingOut, press(B::switchContinue), {}},
        {"staying drops the link", resetWhileIn, press(B::switchStay), {}, login::GoHome{}},
        {"signed out, the link's stage opens with what was typed", signingOut, session(Unauthenticated{true}),
         [](LoginState &s) {
             // The typed passwords are not listed, so they survive the sign-out and the user need
             // not enter them again. No notice is listed either, because this sign-out was the
             // user's own.
             s.signedInAs.reset();
             s.signingOut = false;
         }},
    });
    // Asking for the sign-out is not enough to open the link: the question stays until the session
    // reports that the user is signed out.
    EXPECT_EQ(runAll({signingOut.begin(), signingOut.end()}).state.stage(), LoginStage::switchAccount);
    std::vector<LoginEvent> out = signingOut;
    out.push_back(session(Unauthenticated{true}));
    EXPECT_EQ(runAll(out).state.stage(), LoginStage::reset);
}

TEST(LoginState, HandOverCarriesOn)
{
    // The values are the e-mail, the notice, a text left empty here, and the password step. All
    // but the empty one are expected to appear in the opened state.
    const LoginHandOver handOver{
        "ann@plant.io", "Password updated. Sign in with your new password.", {}, true};
    checkCases({
        {"a hand-over restores the e-mail, the notices and the step",
         {},
         open({}, handOver),
         [&](LoginState &s) {
             s.linksOpened = true;
             s.email = handOver.email;
             s.notice = handOver.notice;
             s.passwordStep = true;
         }},
    });
    // The round trip: a state opened from a hand-over must give an equal one back, so a screen
    // that is replaced several times in a row loses nothing that the hand-over carries.
    EXPECT_EQ(handOverOf(runAll({open({}, handOver)}).state), handOver);
}

TEST(LoginState, EntryFieldOfEachStep)
{
    using K = PasswordStageOutcome::Kind;
    // An empty field means that there is nothing to type into, as with a spent link, where the
    // password fields are not offered. After Back from a link the answer is the password, because
    // leaving a link stage goes to the password step.
    const struct {
        const char *name;
        std::vector<LoginEvent> events;
        std::optional<LoginField> field;
    } cases[] = {
        {"e-mail step", {open()}, F::email},
        {"password step", kAtPassword, F::password},
        {"code stage", {open(), session(PasskeyTotpRequired{})}, F::code},
        {"new-password stage", {open(), session(NewPasswordRequired{})}, F::newPassword},
        {"invitation", {open(inviteLink())}, F::newPassword},
        {"spent invitation", {open(inviteLink()), answered(LoginStage::invite, K::expired)}, std::nullopt},
        {"spent reset link", {open(resetLink()), answered(LoginStage::reset, K::expired)}, std::nullopt},
        {"back from a link", {open(resetLink()), press(B::back)}, F::password},
    };
    for (const auto &c : cases)
        EXPECT_EQ(entryField(runAll(c.events).state), c.field) << c.name;
}

TEST(LoginState, EachScreenHasItsOwnNotifier)
{
    // Here the notifier finds its resolver through the provider and not as an argument, so the
    // override supplies the same partner mapping that resolver() holds for the other tests.
    reactive::Container container(
        {loginMethodResolverProvider.overrideWithValue(std::make_shared<const LoginMethodResolver>(
            QHash<QString, QString>{{"partner.example", "PartnerSSO"}}))});
    // Counts the listener's calls for screen 1, and so how often that screen would be drawn again.
    int draws = 0;
    auto sub = container.listen(loginStateProvider(1), [&](const LoginState &) { ++draws; });
    auto &first = container.notifier(loginStateProvider(1));
    auto &second = container.notifier(loginStateProvider(2));

    first.dispatch(open());
    first.dispatch(type(F::email, "jo@partner.example"));
    // dispatch stores the new state and returns the effect to its caller. This press yields an
    // effect while the state stays equal, so listeners are not called.
    EXPECT_EQ(first.dispatch(press(B::primary)),
              LoginEffect(login::SignInWithIdp{"PartnerSSO", "jo@partner.example"}));
    EXPECT_EQ(container.read(loginStateProvider(1)).email, "jo@partner.example");
    // Still the starting value, although screen 1 has been typed into: the provider's argument
    // selects a separate state.
    EXPECT_EQ(container.read(loginStateProvider(2)).email, "");
    EXPECT_EQ(draws, 2); // opened and typed; the press changed nothing

    // A change on screen 2 must not reach the listener of screen 1, so the count stays at 2.
    second.dispatch(type(F::email, "x"));
    EXPECT_EQ(draws, 2);
}

} // namespace
} // namespace vo
