/*
 * Brings the sign-in screen and the splash screen into their different stages and takes a picture
 * of each one. The fixture supplies the window, the typing and pressing by key, and a session
 * whose state the test sets directly. The tests run once per appearance, and the only check is
 * that an image was produced.
 */
#include "tests/auth_screens/login_screen_fixture.h"

#include "app/features/auth/splash_screen.h"

#include "tests/support/snapshot.h"
#include "app/design_system/theme/ui_context.h"

namespace vo::test {
namespace {

// Every stage in the dark and light appearances, for people to look at
// (written when VO_SNAPSHOT_DIR is set). Each must at least render.
class LoginSnapshotTest : public LoginScreenTest, public ::testing::WithParamInterface<AppearanceMode> {
protected:
    // The appearance is part of the name, so the two runs do not overwrite each other: the stage
    // "code" becomes login-code-dark or login-code-light.
    QString name(const QString &stage) const
    {
        return "login-" + stage + (GetParam() == AppearanceMode::dark ? "-dark" : "-light");
    }
    void snap(const QString &stage)
    {
        const QImage image = snapshot(window.get(), name(stage));
        EXPECT_FALSE(image.isNull());
    }
};

TEST_P(LoginSnapshotTest, SignInStages)
{
    ScreenOptions options;
    options.passkeys = true;
    makeContainer(options);
    open({}, options, GetParam());
    snap("sign-in");

    // The password field comes after the email step, so the order of typing and pressing matters.
    // The refusal is then set on the session by hand.
    type("solvane-login-email", "ann@plant.io");
    press("solvane-login-continue");
    type("solvane-login-password", "secret");
    press("solvane-login-continue");
    setSessionError("Incorrect username or password.", AuthFailureReason::unauthorized);
    snap("password-error");

    setSessionError("reset", AuthFailureReason::passwordResetRequired);
    snap("reset-required");

    setSession(PasskeyTotpRequired{});
    setSessionError("Code not accepted");
    snap("code");
}

TEST_P(LoginSnapshotTest, PasswordStages)
{
    open({}, {}, GetParam());
    setSession(NewPasswordRequired{});
    type("solvane-login-new-password", "short");
    press("solvane-login-set-password");
    snap("new-password");

    // The old screen is destroyed before the next one is opened, so the two never exist side by
    // side.
    screen.reset();
    open(LoginLinks::fromQuery({{"invite", "1"}, {"email", "new@plant.io"}, {"token", "t"}}), {}, GetParam());
    snap("invite");

    screen.reset();
    open(LoginLinks::fromQuery({{"reset", "1"}, {"email", "ann@plant.io"}, {"code", "1"}}), {}, GetParam());
    type("solvane-login-new-password", "Abcdefgh1234!");
    type("solvane-login-confirm-password", "Abcdefgh1234!");
    press("solvane-login-set-password");
    // Pressing the button leaves the reset waiting. The test settles it here, and flush lets the
    // screen take in the result before the picture.
    session->reset.complete(PasswordResetResult::codeInvalid);
    flush();
    snap("reset-expired");
}

TEST_P(LoginSnapshotTest, Splash)
{
    SplashScreen splash;
    setTheme(&splash, vorantisTheme(GetParam()));
    splash.resize(480, 640);
    splash.show();
    // Moves the animation on by a fixed half second instead of waiting, so the picture does not
    // depend on how fast the machine is.
    UiContext::current().animationClock().step(std::chrono::milliseconds(500));
    const QImage image =
        snapshot(&splash, QString("splash-") + (GetParam() == AppearanceMode::dark ? "dark" : "light"));
    EXPECT_FALSE(image.isNull());
}

INSTANTIATE_TEST_SUITE_P(Appearances, LoginSnapshotTest,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light));

} // namespace
} // namespace vo::test
