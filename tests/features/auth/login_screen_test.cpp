/*
 * Plays both sides of a sign-in: keys and presses go to the screen's widgets, and the session's
 * answers are supplied by hand. Requests that reach the session are recorded as strings in
 * session->calls. setSession and setSessionError push states the screen reacts to, while results
 * still owed, such as an invitation or reset, are delivered with complete(). A test therefore acts
 * first, checks the recorded call, supplies the outcome, and lets flush() run before reading the
 * screen again. Stages change through session states and through links, given at opening or later,
 * and the tests follow text, focus and navigation across those changes.
 */
#include "tests/features/auth/login_screen_fixture.h"

#include "app/core/device/device_providers.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QClipboard>
#include <QMenu>

namespace vo::test {
namespace {

// One button serves both steps of signing in, so kPrimary reads "Continue" at the e-mail step and
// "Sign in" once the password is asked for.
const QString kEmail = "solvane-login-email";
const QString kPassword = "solvane-login-password";
const QString kPrimary = "solvane-login-continue";
const QString kError = "solvane-login-error";

TEST_F(LoginScreenTest, ContinueChecksTheEmailThenAsksForThePassword)
{
    open();
    EXPECT_EQ(screen->stage(), LoginStage::signIn);
    EXPECT_FALSE(shown(kPassword));
    EXPECT_FALSE(shown("solvane-login-passkey")); // no platform authenticator here
    EXPECT_TRUE(shown("solvane-login-demo"));

    // An empty field and a malformed address have separate messages, and neither attempt may reach
    // the session.
    press(kPrimary);
    EXPECT_EQ(fieldError(kEmail), "Enter your email");
    EXPECT_TRUE(session->calls.isEmpty());

    type(kEmail, "ann@plant");
    enter(kEmail); // submitting the e-mail runs Continue
    EXPECT_EQ(fieldError(kEmail), "Enter a valid email");

    type(kEmail, "  ann@plant.io ");
    press(kPrimary);
    EXPECT_EQ(fieldError(kEmail), "");
    EXPECT_TRUE(shown(kPassword));
    EXPECT_TRUE(shown("solvane-login-change-email"));
    EXPECT_TRUE(shown("solvane-login-forgot"));
    EXPECT_EQ(key<SolvaneButton>(kPrimary)->label(), "Sign in");
    EXPECT_TRUE(session->calls.isEmpty());

    // The password step makes its own check for an empty field, so a second press of the same
    // button still sends nothing.
    press(kPrimary);
    EXPECT_EQ(fieldError(kPassword), "Enter your password");
    EXPECT_TRUE(session->calls.isEmpty());

    // Unlike the address, the password must go through untouched, because blanks can be part of
    // it. That is why the recorded call keeps the space on each side of "Secret pw".
    type(kPassword, " Secret pw ");
    enter(kPassword); // submitting the password signs in
    EXPECT_EQ(session->calls, QStringList{"password:ann@plant.io: Secret pw "});
}

// Without a keyring the sign-in lasts only until the application closes; the
// screen that asks for it again after a restart says why.
TEST_F(LoginScreenTest, SaysWhenTheSignInCannotBeKeptOnThisComputer)
{
    for (const bool keyringAnswers : {true, false}) {
        SCOPED_TRACE(keyringAnswers ? "a keyring answers" : "no keyring answers");
        auto keyring = std::make_shared<InMemorySecureStorage>();
        keyring->setFailing(!keyringAnswers);
        auto storage = std::make_shared<KeyringOrMemoryStorage>(keyring);
        // The override has to be set before open(), so that the screen and the read below share
        // this one storage object.
        extraOverrides = {secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStorage>(storage))};
        open();
        EXPECT_FALSE(shown("solvane-login-not-kept")) << "nothing is known before the keyring is asked";
        // The start reads the stored session (here, any read does).
        EXPECT_FALSE(runTask(storage->read(QStringLiteral("solvane_session"))));
        // The read returns nothing in both passes, so its result cannot tell a failing keyring
        // from an empty one. Only the notice does, and the screen needs the flush to pick it up.
        flush();
        EXPECT_EQ(text("solvane-login-not-kept"),
                  keyringAnswers
                      ? QString()
                      : QStringLiteral("Your sign-in can't be kept on this computer: no keyring (Secret "
                                       "Service) answers here. You'll sign in again each time the app "
                                       "starts."));
        // The screen and the container go at the end of a pass, so that the next one starts with a
        // storage that has not been asked yet.
        TearDown();
        container.reset();
    }
}

// The staff domain is recognised in capitals and with blanks around the address. The address
// handed on is trimmed but keeps its case, and the password step is skipped.
TEST_F(LoginScreenTest, StaffEmailGoesToTheIdentityProvider)
{
    open();
    type(kEmail, " Ops@VORANTIS.IO ");
    press(kPrimary);
    EXPECT_EQ(session->calls, QStringList{"idp:Google:Ops@VORANTIS.IO"});
    EXPECT_FALSE(shown(kPassword));
}

TEST_F(LoginScreenTest, UseADifferentEmailStartsOver)
{
    open();
    type(kEmail, "ann@plant.io");
    press(kPrimary);
    type(kPassword, "typed");
    // Going back erases the typed password, so it cannot be sent along with another address. The
    // address itself stays and takes the focus, ready to be corrected.
    press("solvane-login-change-email");
    EXPECT_FALSE(shown(kPassword));
    EXPECT_EQ(edit(kPassword)->text(), "");
    EXPECT_EQ(edit(kEmail)->text(), "ann@plant.io");
    EXPECT_TRUE(edit(kEmail)->hasFocus());
    EXPECT_EQ(key<SolvaneButton>(kPrimary)->label(), "Continue");
}

TEST_F(LoginScreenTest, BusySessionDisablesTheStage)
{
    open();
    type(kEmail, "ann@plant.io");
    press(kPrimary);
    // No other way in was pressed, so the loading mark belongs to the primary button. The demo
    // button is disabled as well but must not look as if it were the one working.
    setSession(AuthLoading{});
    EXPECT_FALSE(edit(kEmail)->isEnabled());
    EXPECT_FALSE(edit(kPassword)->isEnabled());
    EXPECT_FALSE(buttonEnabled(kPrimary));
    EXPECT_TRUE(buttonLoading(kPrimary));
    EXPECT_FALSE(buttonEnabled("solvane-login-demo"));
    EXPECT_FALSE(buttonLoading("solvane-login-demo"));
    EXPECT_FALSE(key("solvane-login-forgot")->isEnabled());
    EXPECT_FALSE(key<RevealPasswordField>(kPassword)->toggleAction()->isEnabled());

    // Returning to signed out enables the fields again without falling back to the e-mail step:
    // the password field is still the one in use.
    setSession(Unauthenticated{});
    EXPECT_TRUE(edit(kPassword)->isEnabled());
    EXPECT_TRUE(buttonEnabled(kPrimary));
    EXPECT_FALSE(buttonLoading(kPrimary));
}

TEST_F(LoginScreenTest, ErrorLineFollowsTheLastWayIn)
{
    // The passkey button and its divider depend on this option; with the default options the first
    // test finds no passkey button.
    ScreenOptions options;
    options.passkeys = true;
    open({}, options);
    EXPECT_TRUE(shown("solvane-login-passkey"));
    EXPECT_EQ(text("solvane-login-passkey-divider"), "or with your email");

    // The screen remembers which way in was pressed last and words a failure accordingly. The same
    // unauthorized error reads as a demo failure here and as a plain sign-in failure after the
    // password attempt at the end.
    press("solvane-login-demo");
    EXPECT_EQ(session->calls.last(), "demo");
    setSession(AuthLoading{});
    EXPECT_TRUE(buttonLoading("solvane-login-demo"));
    EXPECT_FALSE(buttonLoading(kPrimary));
    setSessionError("Incorrect username or password.", AuthFailureReason::unauthorized);
    EXPECT_EQ(text(kError), "Demo sign-in failed. Please try again.");
    // An unreachable service outranks the way in: the line speaks of the connection although the
    // demo button was the last one pressed.
    setSessionError("offline", AuthFailureReason::unreachable);
    EXPECT_EQ(text(kError), "Couldn't reach Vorantis. Check your connection and try again.");

    press("solvane-login-passkey");
    EXPECT_EQ(session->calls.last(), "passkey");
    // These failures are pushed without a reason, so the wording follows from the message itself.
    // Too many attempts, a switched-off passkey and a general failure each get their own line.
    setSessionError("Too many passkey sign-ins");
    EXPECT_EQ(text(kError), "Too many sign-in attempts just now. Try again in a moment.");
    setSessionError("Passkey sign-in is off for this account");
    EXPECT_EQ(text(kError), "Passkey sign-in is turned off for this account. Use your password.");
    setSessionError("Passkey sign-in failed");
    EXPECT_EQ(text(kError), "Passkey sign-in didn't work. Try again, or continue with your email.");

    // A password sign-in after a failed passkey one reads as a plain failure.
    type(kEmail, "ann@plant.io");
    press(kPrimary);
    type(kPassword, "pw");
    press(kPrimary);
    setSessionError("Incorrect username or password.", AuthFailureReason::unauthorized);
    EXPECT_EQ(text(kError), "Sign-in failed. Check your details and try again.");

    // A cancelled ceremony leaves no line.
    setSession(Unauthenticated{});
    EXPECT_EQ(text(kError), "");
}

// The demo button is shown under default options, as the first test checks, so its absence here
// comes from testHarness alone.
TEST_F(LoginScreenTest, TestHarnessHidesTheDemo)
{
    ScreenOptions options;
    options.testHarness = true;
    open({}, options);
    EXPECT_FALSE(shown("solvane-login-demo"));
}

TEST_F(LoginScreenTest, PasswordResetRequiredOffersALink)
{
    open();
    type(kEmail, " ann@plant.io ");
    press(kPrimary);
    type(kPassword, "old");
    press(kPrimary);
    // This reason gets a line and a button of its own. The ordinary error line has to stay empty,
    // or the user would read two explanations for one failure.
    setSessionError("reset", AuthFailureReason::passwordResetRequired);
    EXPECT_EQ(text("solvane-login-reset-required"),
              "Your password was reset. We'll email you a link to choose a new one.");
    EXPECT_EQ(text(kError), "");

    press("solvane-login-send-reset");
    // The address was typed with blanks around it and is trimmed for the link too. While the
    // request is out, the forgotten-password control is disabled, so a second request cannot be
    // started beside it.
    EXPECT_EQ(session->calls.last(), "reset-link:ann@plant.io");
    EXPECT_TRUE(buttonLoading("solvane-login-send-reset"));
    EXPECT_FALSE(key("solvane-login-forgot")->isEnabled());

    // The password step stays open for the new password, but the old one is erased from the field.
    session->resetLink.complete(true);
    flush();
    EXPECT_EQ(text("solvane-login-notice"),
              "Check your email. We sent a link to reset your password to ann@plant.io.");
    EXPECT_TRUE(screen->passwordStep());
    EXPECT_EQ(edit(kPassword)->text(), "");
}

TEST_F(LoginScreenTest, ForgotPasswordConfirmsFirst)
{
    open();
    type(kEmail, "ann@plant.io");
    press(kPrimary);
    // The e-mail field can still be edited at the password step, so an address that once passed
    // may be invalid by now. It is checked again before the confirmation opens.
    type(kEmail, "not-an-email");
    press("solvane-login-forgot");
    EXPECT_EQ(text("solvane-login-error-notice"), "Enter your email above first.");
    EXPECT_FALSE(shown("solvane-login-confirm"));

    type(kEmail, "ann@plant.io");
    press("solvane-login-forgot");
    // An ASSERT, because the lines below reach into the confirmation's widgets and have nothing to
    // work on if it did not open.
    ASSERT_TRUE(shown("solvane-login-confirm"));
    EXPECT_EQ(key<QLabel>("solvane-login-confirm-title")->text(), "Email a reset link?");
    EXPECT_EQ(
        key<QLabel>("solvane-login-confirm-body")->text(),
        "We'll send a link to choose a new password to ann@plant.io. Your current password keeps working "
        "until you use it.");
    EXPECT_EQ(key<SolvaneButton>("solvane-login-confirm-accept")->label(), "Send link");

    // The confirmation is only looked for once its animations have settled. Declining must also
    // leave no link request behind.
    key<SolvaneButton>("solvane-login-confirm-cancel")->activate();
    settleAnimations();
    EXPECT_FALSE(shown("solvane-login-confirm"));
    EXPECT_FALSE(session->calls.contains("reset-link:ann@plant.io"));

    // Escape answers no as well.
    press("solvane-login-forgot");
    ASSERT_TRUE(shown("solvane-login-confirm"));
    QTest::keyClick(key("solvane-login-confirm-accept"), Qt::Key_Escape);
    settleAnimations();
    EXPECT_FALSE(shown("solvane-login-confirm"));
    EXPECT_FALSE(session->calls.contains("reset-link:ann@plant.io"));

    press("solvane-login-forgot");
    // The request follows from the answer given in the confirmation, so the flush has to come
    // before the recorded calls are read.
    key<SolvaneButton>("solvane-login-confirm-accept")->activate();
    flush();
    EXPECT_EQ(session->calls.last(), "reset-link:ann@plant.io");
    EXPECT_EQ(text("solvane-login-error-notice"), ""); // cleared while sending
    // A link that could not be sent is reported in the error notice, not in the line used for
    // failed sign-ins.
    session->resetLink.complete(false);
    flush();
    EXPECT_EQ(text("solvane-login-error-notice"), "Couldn't send the link. Please try again in a moment.");
}

TEST_F(LoginScreenTest, AuthenticatorCodeStage)
{
    open();
    // The session state alone opens this stage; no link or press is involved. The code field must
    // take the focus at once.
    setSession(PasskeyTotpRequired{});
    EXPECT_EQ(screen->stage(), LoginStage::passkeyCode);
    EXPECT_EQ(text("solvane-login-code-title"), "Enter your authenticator code");
    const QString code = "solvane-login-code";
    EXPECT_TRUE(edit(code)->hasFocus());

    type(code, "12a34");
    EXPECT_EQ(edit(code)->text(), "1234"); // letters cannot be typed
    // type() replaces what a field holds, so the later digits are added with keyClicks. The text
    // grows from 1234 to 12345, and of "67" only the 6 still fits, which gives 123456.
    QTest::keyClicks(edit(code), "5");
    press("solvane-login-code-continue");
    EXPECT_TRUE(session->calls.isEmpty()); // five digits do nothing
    QTest::keyClicks(edit(code), "67");
    EXPECT_EQ(edit(code)->text(), "123456"); // a seventh digit is refused
    enter(code);
    EXPECT_EQ(session->calls, QStringList{"totp:123456"});

    setSession(AuthLoading{});
    EXPECT_TRUE(buttonLoading("solvane-login-code-continue"));
    // A refused code keeps the stage open so that another can be entered. The message for too many
    // attempts is the same one the sign-in stage uses.
    setSessionError("Code not accepted");
    EXPECT_EQ(screen->stage(), LoginStage::passkeyCode);
    EXPECT_EQ(text("solvane-login-code-error"), "That code wasn't accepted. Try again.");
    setSessionError("Too many passkey sign-ins");
    EXPECT_EQ(text("solvane-login-code-error"), "Too many sign-in attempts just now. Try again in a moment.");

    // Leaving by the back button has to tell the session, which is still waiting for a code. The
    // typed digits are erased, so a later visit starts empty.
    press("solvane-login-code-back");
    EXPECT_EQ(session->calls.last(), "cancel-totp");
    EXPECT_EQ(screen->stage(), LoginStage::signIn);
    EXPECT_EQ(edit(code)->text(), "");
}

// The stage also ends from the session's side, without the back button being pressed.
TEST_F(LoginScreenTest, CodeStageEndsWhenTheSessionSignsOut)
{
    open();
    setSession(PasskeyTotpRequired{});
    setSession(Unauthenticated{});
    EXPECT_EQ(screen->stage(), LoginStage::signIn);
}

TEST_F(LoginScreenTest, StagesOnlyStartOnAChangeWhileShown)
{
    makeContainer();
    // The state is already in place before the screen exists, so no change happens while it is
    // shown and the stage stays at sign-in. The container has to be made first to have somewhere
    // to put that state.
    container->notifier(authProvider).setData(NewPasswordRequired{});
    open();
    EXPECT_EQ(screen->stage(), LoginStage::signIn);
}

TEST_F(LoginScreenTest, TheMergedLoginNoticeIsForWhoHadTwoLogins)
{
    // The callout and the title exclude each other. A null title marks the case where the callout
    // takes its place, and the text checks are skipped for it.
    struct Case {
        bool merged;
        bool callout;
        const char *title;
    };
    open();
    for (const Case c : {Case{false, false, "Welcome to Vorantis Solvane"}, Case{true, true, nullptr}}) {
        SCOPED_TRACE(c.merged);
        // Both cases run on the same open screen, so the second checks that a change of the flag
        // alone swaps the title for the callout without leaving the stage.
        setSession(NewPasswordRequired{c.merged});
        EXPECT_EQ(screen->stage(), LoginStage::newPassword);
        EXPECT_EQ(shown("solvane-login-new-password-callout"), c.callout);
        EXPECT_EQ(shown("solvane-login-stage-title"), !c.callout);
        if (c.title) {
            EXPECT_EQ(text("solvane-login-stage-title"), c.title);
            EXPECT_EQ(text("solvane-login-stage-subtitle"), "Choose a password to finish signing in.");
        }
    }
}

TEST_F(LoginScreenTest, NewPasswordStage)
{
    open();
    setSession(NewPasswordRequired{true});
    EXPECT_EQ(screen->stage(), LoginStage::newPassword);
    EXPECT_TRUE(shown("solvane-login-new-password-callout"));
    EXPECT_FALSE(shown("solvane-login-back")); // no way back
    EXPECT_EQ(text("solvane-login-new-password-hint"),
              "At least 12 characters, with a mix of cases, a number, and a symbol.");

    // Both empty fields are reported by one press, so the user need not find the second fault on a
    // second try.
    press("solvane-login-set-password");
    EXPECT_EQ(fieldError("solvane-login-new-password"), "Enter a new password");
    EXPECT_EQ(fieldError("solvane-login-confirm-password"), "Re-enter the new password");

    // "Abcdefgh1234" has exactly 12 characters, both cases and digits, so the symbol is the one
    // rule it breaks, and the message names just that.
    type("solvane-login-new-password", "Abcdefgh1234");
    type("solvane-login-confirm-password", "Abcdefgh1234");
    press("solvane-login-set-password");
    EXPECT_EQ(fieldError("solvane-login-new-password"), "Add a symbol");

    // The two entries differ only in the case of the first letter, which shows that the comparison
    // is exact. The mismatch is caught on the screen and nothing is sent.
    type("solvane-login-new-password", "Abcdefgh1234!");
    type("solvane-login-confirm-password", "abcdefgh1234!");
    enter("solvane-login-confirm-password");
    EXPECT_EQ(fieldError("solvane-login-confirm-password"), "Passwords don't match");
    EXPECT_TRUE(session->calls.isEmpty());

    type("solvane-login-confirm-password", "Abcdefgh1234!");
    enter("solvane-login-confirm-password");
    EXPECT_EQ(session->calls, QStringList{"new-password:Abcdefgh1234!"});

    setSession(AuthLoading{});
    EXPECT_TRUE(buttonLoading("solvane-login-set-password"));
    EXPECT_FALSE(edit("solvane-login-new-password")->isEnabled());
    // A refusal by the service keeps the stage open for another try, and the screen shows its own
    // sentence in place of the session's message.
    setSessionError("Password does not conform to policy", AuthFailureReason::unauthorized);
    EXPECT_EQ(screen->stage(), LoginStage::newPassword);
    EXPECT_EQ(text("solvane-login-stage-error"),
              "Couldn't set your password. Make sure it meets the rules and try again.");
}

LoginLinks inviteLink()
{
    return LoginLinks::fromQuery({{"invite", "1"}, {"email", "new@plant.io"}, {"token", "tok-1"}});
}

LoginLinks resetLink()
{
    return LoginLinks::fromQuery({{"reset", "1"}, {"email", "ann@plant.io"}, {"code", "123456"}});
}

TEST_F(LoginScreenTest, InvitationOutcomes)
{
    open(inviteLink());
    EXPECT_EQ(screen->stage(), LoginStage::invite);
    EXPECT_EQ(text("solvane-login-stage-title"), "Welcome to Vorantis Solvane");
    EXPECT_EQ(text("solvane-login-stage-subtitle"), "Choose a password for new@plant.io");

    type("solvane-login-new-password", "Abcdefgh1234!");
    type("solvane-login-confirm-password", "Abcdefgh1234!");
    press("solvane-login-set-password");
    EXPECT_EQ(session->calls, QStringList{"invite:new@plant.io:tok-1:Abcdefgh1234!"});
    // A password the service turns down is not the end of the invitation: the form stays filled,
    // and the next press sends it again.
    session->invite.complete(InviteResult::passwordPolicy);
    flush();
    EXPECT_EQ(text("solvane-login-stage-error"),
              "That password doesn't meet the rules. Try a different one.");

    // The previous result is already settled, so a fresh one has to be in place before the press
    // that will wait for it. Otherwise the new try would have no pending moment in which to check
    // that the old error is gone.
    session->invite = {};
    press("solvane-login-set-password");
    EXPECT_EQ(text("solvane-login-stage-error"), ""); // cleared on a new try
    session->invite.complete(InviteResult::failed);
    flush();
    EXPECT_EQ(text("solvane-login-stage-error"),
              "Couldn't set your password. Vorantis turned it down. Try again in a moment.");

    session->invite = {};
    press("solvane-login-set-password");
    // A spent invitation cannot be retried, unlike the two failures before it. The fields and
    // their button disappear, and the way back remains.
    session->invite.complete(InviteResult::inviteInvalid);
    flush();
    EXPECT_EQ(text("solvane-login-link-expired"), "This invite link has expired or was already used. Ask "
                                                  "your Vorantis administrator to send a new one.");
    EXPECT_FALSE(shown("solvane-login-new-password"));
    EXPECT_FALSE(shown("solvane-login-confirm-password"));
    EXPECT_FALSE(shown("solvane-login-set-password"));

    // Back leads straight to the password step, since the link has already supplied the address.
    press("solvane-login-back");
    EXPECT_EQ(screen->stage(), LoginStage::signIn);
    EXPECT_TRUE(screen->passwordStep());
    EXPECT_EQ(navigations, QStringList{"/login"}); // the link leaves the location
}

TEST_F(LoginScreenTest, InvitationPasswordSetReturnsToSignIn)
{
    open(inviteLink());
    type("solvane-login-new-password", "Abcdefgh1234!");
    type("solvane-login-confirm-password", "Abcdefgh1234!");
    press("solvane-login-set-password");
    // passwordSet means the password was accepted but nobody is signed in. The address is carried
    // over, while the password field stays empty and has to be filled by the user.
    session->invite.complete(InviteResult::passwordSet);
    flush();
    EXPECT_EQ(screen->stage(), LoginStage::signIn);
    EXPECT_TRUE(shown(kPassword));
    EXPECT_EQ(edit(kPassword)->text(), "");
    EXPECT_EQ(edit(kEmail)->text(), "new@plant.io");
    EXPECT_EQ(text("solvane-login-notice"), "Your password is set. Sign in to continue.");
}

TEST_F(LoginScreenTest, ResetSignsInOrExpires)
{
    open(resetLink());
    EXPECT_EQ(screen->stage(), LoginStage::reset);
    EXPECT_EQ(text("solvane-login-stage-title"), "Choose a new password");
    EXPECT_EQ(text("solvane-login-stage-subtitle"), "ann@plant.io");
    type("solvane-login-new-password", "Abcdefgh1234!");
    type("solvane-login-confirm-password", "Abcdefgh1234!");
    press("solvane-login-set-password");
    EXPECT_EQ(session->calls, QStringList{"reset:ann@plant.io:123456:Abcdefgh1234!"});
    // With ok the session is signed in as well, so the screen leaves for "/" and does not return
    // to the sign-in stage.
    session->reset.complete(PasswordResetResult::ok);
    flush();
    EXPECT_EQ(navigations, QStringList{"/"});
}

// Signed in as one account, a link for another names both and waits for a
// choice; only after the sign-out does the link's stage take input.
TEST_F(LoginScreenTest, ALinkForAnotherAccountAsksBeforeSigningOut)
{
    open(resetLink());
    Authenticated op;
    op.subject = "op-1";
    op.email = "op@plant.io";
    // The signed-in address differs from the one in the link, which is what turns the reset stage
    // into the question. The password form must stay hidden until it is answered.
    setSession(op);
    EXPECT_EQ(screen->stage(), LoginStage::switchAccount);
    EXPECT_EQ(text("solvane-login-switch-title"), "Signed in as op@plant.io");
    EXPECT_EQ(text("solvane-login-switch-question"), "Sign out and continue as ann@plant.io?");
    EXPECT_EQ(text("solvane-login-switch-detail"),
              "This link sets a new password for ann@plant.io and signs that account in.");
    EXPECT_FALSE(shown("solvane-login-new-password"));
    EXPECT_FALSE(shown("solvane-login-set-password"));

    // Staying only navigates and asks nothing of the session. The test keeps the screen open after
    // that, so the other answer can be tried on the same question.
    press("solvane-login-switch-stay");
    EXPECT_EQ(navigations, QStringList{"/"});
    EXPECT_TRUE(session->calls.isEmpty());

    // The sign-out is now pending, and both answers are locked: staying is disabled, and a second
    // press on continue must not send another logout.
    press("solvane-login-switch-continue");
    EXPECT_EQ(session->calls, QStringList{"logout"});
    EXPECT_TRUE(buttonLoading("solvane-login-switch-continue"));
    EXPECT_FALSE(buttonEnabled("solvane-login-switch-stay"));
    press("solvane-login-switch-continue");
    EXPECT_EQ(session->calls, QStringList{"logout"}); // once

    // The sign-out state brings up the link's own stage. Its address and code have outlived the
    // wait, as the reset call below shows.
    setSession(Unauthenticated{true});
    EXPECT_EQ(screen->stage(), LoginStage::reset);
    EXPECT_EQ(text("solvane-login-stage-subtitle"), "ann@plant.io");
    type("solvane-login-new-password", "Abcdefgh1234!");
    type("solvane-login-confirm-password", "Abcdefgh1234!");
    press("solvane-login-set-password");
    EXPECT_EQ(session->calls, (QStringList{"logout", "reset:ann@plant.io:123456:Abcdefgh1234!"}));
    // The reset settles: nothing is left waiting when the screen goes.
    session->reset.complete(PasswordResetResult::ok);
    flush();
    // The first "/" comes from choosing to stay, the second from the finished reset.
    EXPECT_EQ(navigations, (QStringList{"/", "/"}));
}

TEST_F(LoginScreenTest, ExpiredResetSendsANewLink)
{
    open(resetLink());
    type("solvane-login-new-password", "Abcdefgh1234!");
    type("solvane-login-confirm-password", "Abcdefgh1234!");
    press("solvane-login-set-password");
    // An expired code closes the form but, unlike a spent invitation, offers a new link from the
    // same place, as the address is known.
    session->reset.complete(PasswordResetResult::codeInvalid);
    flush();
    EXPECT_EQ(text("solvane-login-link-expired"), "This reset link has expired or was already used.");
    EXPECT_FALSE(shown("solvane-login-new-password"));
    ASSERT_TRUE(shown("solvane-login-new-link"));

    press("solvane-login-new-link");
    EXPECT_EQ(session->calls.last(), "reset-link:ann@plant.io");
    EXPECT_TRUE(buttonLoading("solvane-login-new-link"));
    EXPECT_FALSE(buttonEnabled("solvane-login-new-link"));
    EXPECT_FALSE(buttonEnabled("solvane-login-back") && key("solvane-login-back")->isEnabled());

    // A failed request leaves the stage as it is with a notice, so the button can be pressed
    // again.
    session->resetLink.complete(false);
    flush();
    EXPECT_EQ(text("solvane-login-stage-notice"), "Couldn't send the link. Please try again in a moment.");

    session->resetLink = {};
    // This time the link goes out and the screen returns to the password step. The location
    // becomes "/login", so the expired link is no longer in it.
    press("solvane-login-new-link");
    session->resetLink.complete(true);
    flush();
    EXPECT_EQ(screen->stage(), LoginStage::signIn);
    EXPECT_TRUE(shown(kPassword));
    EXPECT_EQ(text("solvane-login-notice"),
              "Check your email. We sent a link to reset your password to ann@plant.io.");
    EXPECT_EQ(navigations, QStringList{"/login"});
}

TEST_F(LoginScreenTest, ResultsAfterTheScreenClosedAreDropped)
{
    open(resetLink());
    type("solvane-login-new-password", "Abcdefgh1234!");
    type("solvane-login-confirm-password", "Abcdefgh1234!");
    press("solvane-login-set-password");
    // The screen is destroyed while the reset is still pending. The late result must not reach for
    // the destroyed screen, and the empty list shows that it causes no navigation either.
    screen.reset();
    session->reset.complete(PasswordResetResult::passwordSet);
    flush();
    EXPECT_TRUE(navigations.isEmpty());
}

TEST_F(LoginScreenTest, ALaterLinkOpensAgain)
{
    open();
    screen->setLinks(resetLink());
    EXPECT_EQ(screen->stage(), LoginStage::reset);
    EXPECT_EQ(edit(kEmail)->text(), "ann@plant.io");
    type("solvane-login-new-password", "typed");
    // Each resetLink() builds a new object, so links are compared by content. If an equal link
    // restarted the stage, the text being typed would be lost.
    screen->setLinks(resetLink()); // the same link: nothing changes
    EXPECT_EQ(edit("solvane-login-new-password")->text(), "typed");
    // Another address and code make it a different link: the stage starts over, and the half-typed
    // password meant for the first account is erased.
    screen->setLinks(LoginLinks::fromQuery({{"reset", "1"}, {"email", "bob@plant.io"}, {"code", "9"}}));
    EXPECT_EQ(edit("solvane-login-new-password")->text(), "");
    EXPECT_EQ(text("solvane-login-stage-subtitle"), "bob@plant.io");
}

TEST_F(LoginScreenTest, LegalLinksOpenTheMakersPages)
{
    open();
    press("solvane-login-privacy");
    press("solvane-login-terms");
    // The size is asserted because the next lines index into the list.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].path(), "/privacy-policy");
    EXPECT_EQ(opened[1].path(), "/terms-of-service");
    EXPECT_EQ(snackText(), "");
}

TEST_F(LoginScreenTest, ALegalLinkThatDoesNotOpenSaysSo)
{
    ScreenOptions options;
    // Answering false stands for a page that could not be opened. The message then names the link
    // that was pressed.
    options.opener = [](QUrl) -> QCoro::Task<bool> { co_return false; };
    open({}, options);
    press("solvane-login-terms");
    EXPECT_EQ(snackText(), "Couldn't open Terms of Service");
}

TEST_F(LoginScreenTest, MaskedPasswordField)
{
    open();
    type(kEmail, "ann@plant.io");
    press(kPrimary);
    auto *field = key<RevealPasswordField>(kPassword);
    // The emoji lies outside the basic plane and takes two UTF-16 units, so "ab" plus the emoji
    // has size 4. The mask shows four dots for three visible characters.
    const QString typed = QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600");
    field->setText(typed);
    EXPECT_TRUE(field->obscure());
    EXPECT_EQ(field->displayText(), QString(typed.size(), QChar(0x2022))); // one per UTF-16 unit: 4
    EXPECT_EQ(field->toggleAction()->toolTip(), "Show password");

    // Entries without an object name, such as separators, are skipped. The helper deletes the menu
    // it is handed, so the names are copied out first and the menu must not be used afterwards.
    auto names = [](QMenu *menu) {
        QStringList n;
        for (QAction *a : menu->actions())
            if (!a->objectName().isEmpty())
                n << a->objectName();
        delete menu;
        return n;
    };
    // Hiding the text takes away every entry that would select it or carry it off, while pasting
    // into the field stays possible.
    QStringList hidden = names(field->buildContextMenu());
    EXPECT_FALSE(hidden.contains("edit-copy"));
    EXPECT_FALSE(hidden.contains("edit-cut"));
    EXPECT_FALSE(hidden.contains("select-all"));
    EXPECT_TRUE(hidden.contains("edit-paste"));

    // Copying by key does nothing while hidden.
    QApplication::clipboard()->setText("before");
    // Without a selection Ctrl+C would have nothing to copy, and an unchanged clipboard would
    // prove nothing.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    int changes = 0;
    QObject::connect(field, &RevealPasswordField::obscureChanged, [&](bool) { ++changes; });
    // The field is hidden already, so setting the same value emits no signal. The toggle is a real
    // change and emits one.
    field->setObscure(true);
    EXPECT_EQ(changes, 0);
    field->toggleAction()->trigger();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(field->obscure());
    EXPECT_EQ(field->displayText(), typed);
    EXPECT_EQ(field->toggleAction()->toolTip(), "Hide password");
    QStringList shownNames = names(field->buildContextMenu());
    EXPECT_TRUE(shownNames.contains("edit-copy"));
    EXPECT_TRUE(shownNames.contains("select-all"));
}

// A desktop user types at once: the keys go to the first field of each step.
TEST_F(LoginScreenTest, TypingAtOnceFillsTheEmailThenThePassword)
{
    open();
    // The keys go to whatever holds the focus, not to a named field, since the focus itself is
    // under test. The assertion stops the test before a null widget is used.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), "ann@plant.io");
    EXPECT_EQ(edit(kEmail)->text(), "ann@plant.io");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The move to the password step has to finish before the next keys are sent, or they would not
    // land in the password field.
    flush();
    ASSERT_TRUE(shown(kPassword));
    EXPECT_EQ(QApplication::focusWidget(), edit(kPassword));
    QTest::keyClicks(QApplication::focusWidget(), "pw");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(session->calls, QStringList{"password:ann@plant.io:pw"});
}

// The fields are off while the session works; a refused password gives the
// keys back to the password, ready to be typed again, unless the user moved
// them meanwhile.
TEST_F(LoginScreenTest, AFailedSignInLeavesTheKeysInThePassword)
{
    open();
    QTest::keyClicks(QApplication::focusWidget(), "ann@plant.io");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    flush();
    QTest::keyClicks(QApplication::focusWidget(), "wrong pw");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Disabling a focused field makes Qt take the focus away from it, so the screen has to give it
    // back itself once the attempt has failed.
    setSession(AuthLoading{});
    EXPECT_NE(QApplication::focusWidget(), edit(kPassword));
    setSessionError("Incorrect username or password.", AuthFailureReason::unauthorized);
    EXPECT_EQ(text(kError), "Sign-in failed. Check your details and try again.");
    ASSERT_EQ(QApplication::focusWidget(), edit(kPassword));
    // The refused password is selected as a whole, so typing replaces it. Without the selection
    // the field would end up holding both passwords in a row.
    EXPECT_EQ(edit(kPassword)->selectedText(), "wrong pw");
    QTest::keyClicks(QApplication::focusWidget(), "right pw");
    EXPECT_EQ(edit(kPassword)->text(), "right pw");

    // Moved elsewhere while the request ran, the keys stay there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    setSession(AuthLoading{});
    // The focus moves while the request is still running, so the failure that follows must not
    // pull it back to the password.
    key("solvane-login-privacy")->setFocus(Qt::MouseFocusReason);
    setSessionError("Incorrect username or password.", AuthFailureReason::unauthorized);
    EXPECT_EQ(QApplication::focusWidget(), key("solvane-login-privacy"));
}

TEST_F(LoginScreenTest, EachStageFocusesItsFirstField)
{
    open(inviteLink());
    EXPECT_EQ(QApplication::focusWidget(), edit("solvane-login-new-password"));
    press("solvane-login-back");
    EXPECT_EQ(QApplication::focusWidget(), edit(kPassword));

    setSession(NewPasswordRequired{});
    EXPECT_EQ(QApplication::focusWidget(), edit("solvane-login-new-password"));
    QTest::keyClicks(QApplication::focusWidget(), "Abcdefgh1234!");
    // Return in the first field does not submit the form, because the confirmation is still empty.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // on to the confirmation
    EXPECT_EQ(QApplication::focusWidget(), edit("solvane-login-confirm-password"));
}

} // namespace
} // namespace vo::test
