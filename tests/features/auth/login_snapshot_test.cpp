#include "tests/features/auth/login_screen_fixture.h"

#include "app/features/auth/splash_screen.h"

#include "tests/support/snapshot.h"
#include "app/design_system/theme/ui_context.h"

namespace vo::test {
namespace {

// --- probing a rendered image ------------------------------------------------
// Points and rectangles are in the rendered widget's logical pixels; the image
// may be rendered at a higher device-pixel ratio.

QColor colorAt(const QImage &image, QPointF p)
{
    return image.pixelColor((p * image.devicePixelRatio()).toPoint());
}

// How far apart two colours are: the largest difference of a channel.
int distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

// A colour painted over an opaque one.
QColor over(const QColor &top, const QColor &under)
{
    if (!top.isValid())
        return under;
    const double a = top.alphaF();
    const auto mix = [a](double t, double u) { return t * a + u * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), under.redF())), float(mix(top.greenF(), under.greenF())),
                            float(mix(top.blueF(), under.blueF())));
}

// The device pixels inside `area` within `tolerance` of `color`.
int pixelsNear(const QImage &image, const QRect &area, const QColor &color, int tolerance = 24)
{
    const qreal dpr = image.devicePixelRatio();
    const QRect device = QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr).toRect();
    int n = 0;
    for (int y = std::max(0, device.top()); y <= std::min(image.height() - 1, device.bottom()); ++y) {
        for (int x = std::max(0, device.left()); x <= std::min(image.width() - 1, device.right()); ++x) {
            if (distance(image.pixelColor(x, y), color) <= tolerance)
                ++n;
        }
    }
    return n;
}

::testing::AssertionResult colorIs(const QImage &image, QPointF p, const QColor &expected, int tolerance = 3)
{
    const QColor actual = colorAt(image, p);
    if (distance(actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << p.x() << ", " << p.y() << ") " << actual.name(QColor::HexArgb).toStdString()
           << ", expected " << expected.name(QColor::HexArgb).toStdString();
}

// Every stage in the dark and light appearances. Each snapshot is probed
// where it matters, with the colours taken from the theme; with
// VO_SNAPSHOT_DIR set the PNGs are written for people to look at.
class LoginSnapshotTest : public LoginScreenTest, public ::testing::WithParamInterface<AppearanceMode> {
protected:
    QString name(const QString &stage) const
    {
        return "login-" + stage + (GetParam() == AppearanceMode::dark ? "-dark" : "-light");
    }
    QImage snap(const QString &stage)
    {
        const QImage image = snapshot(window.get(), name(stage));
        EXPECT_FALSE(image.isNull());
        // The screen's own background at both left corners (the column is
        // narrower than the window, and a scroll bar would stand on the right).
        EXPECT_TRUE(colorIs(image, {3, 3}, colors().background)) << stage.toStdString();
        EXPECT_TRUE(colorIs(image, {3, window->height() - 4.0}, colors().background)) << stage.toStdString();
        return image;
    }
    const VorantisColors &colors() const { return voColors(window.get()); }

    // Where a part of the screen lies in the snapshot.
    QRect rectOf(const QString &k)
    {
        QWidget *w = key(k);
        EXPECT_NE(w, nullptr) << k.toStdString();
        if (!w)
            return {};
        EXPECT_TRUE(w->isVisibleTo(window.get())) << k.toStdString();
        return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    }

    // A filled button: its fill on the centre line beside the label, and its
    // label in its foreground colour in the middle.
    void expectButton(const QImage &image, const QString &k)
    {
        SCOPED_TRACE(k.toStdString());
        auto *button = key<SolvaneButton>(k);
        ASSERT_NE(button, nullptr);
        SolvaneButtonPaint ctx;
        ctx.theme = themeOf(button);
        ctx.size = button->size();
        ctx.label = button->label();
        ctx.disabled = button->isDisabledButton();
        ctx.loading = button->isLoading();
        ctx.emphasised = button->isEmphasised();
        const SolvaneButtonLook look = solvaneButtonLook(ctx);
        const QRect r = rectOf(k);
        const QColor fill = over(look.fill, colors().background);
        EXPECT_TRUE(colorIs(image, QPointF(r.left() + 16, r.center().y()), fill));
        EXPECT_TRUE(colorIs(image, QPointF(r.right() - 16, r.center().y()), fill));
        const QRect middle(r.left() + r.width() / 3, r.top() + 4, r.width() / 3, r.height() - 8);
        EXPECT_GT(pixelsNear(image, middle, over(look.foreground, fill)), 10);
    }

    // Text in `color` inside a part (labels, error lines, a field's input).
    void expectText(const QImage &image, const QString &k, const QColor &color)
    {
        EXPECT_GT(pixelsNear(image, rectOf(k), color), 20) << k.toStdString();
    }
    // An empty input: nothing in the text colour past the cursor and before a
    // trailing icon.
    void expectEmptyInput(const QImage &image, const QString &k)
    {
        EXPECT_EQ(pixelsNear(image, rectOf(k).adjusted(24, 0, -32, 0), colors().textPrimary), 0)
            << k.toStdString();
    }
};

TEST_P(LoginSnapshotTest, SignInStages)
{
    ScreenOptions options;
    options.passkeys = true;
    makeContainer(options);
    open({}, options, GetParam());
    QImage image = snap("sign-in");
    expectButton(image, "solvane-login-continue");
    expectButton(image, "solvane-login-passkey");
    expectText(image, "solvane-login-word", colors().textSecondary);
    // The empty e-mail field: its surface, no text yet.
    const QRect email = rectOf("solvane-login-email");
    EXPECT_TRUE(colorIs(image, QPointF(email.center()), colors().surface));
    expectEmptyInput(image, "solvane-login-email");

    type("solvane-login-email", "ann@plant.io");
    press("solvane-login-continue");
    type("solvane-login-password", "secret");
    press("solvane-login-continue");
    setSessionError("Incorrect username or password.", AuthFailureReason::unauthorized);
    image = snap("password-error");
    expectText(image, "solvane-login-email", colors().textPrimary);    // the typed address
    expectText(image, "solvane-login-password", colors().textPrimary); // its bullets
    expectText(image, "solvane-login-error", colors().alarmText);
    expectButton(image, "solvane-login-continue");

    setSessionError("reset", AuthFailureReason::passwordResetRequired);
    image = snap("reset-required");
    expectText(image, "solvane-login-reset-required", colors().textSecondary);
    EXPECT_FALSE(shown("solvane-login-error"));

    setSession(PasskeyTotpRequired{});
    setSessionError("Code not accepted");
    image = snap("code");
    expectText(image, "solvane-login-code-title", colors().textPrimary);
    expectText(image, "solvane-login-code-error", colors().alarmText);
    expectButton(image, "solvane-login-code-continue");
}

TEST_P(LoginSnapshotTest, PasswordStages)
{
    open({}, {}, GetParam());
    setSession(NewPasswordRequired{true});
    type("solvane-login-new-password", "short");
    press("solvane-login-set-password");
    QImage image = snap("new-password");
    const QRect callout = rectOf("solvane-login-new-password-callout");
    EXPECT_TRUE(colorIs(image, QPointF(callout.left() + 4, callout.center().y()),
                        over(colors().accentTint.value_or(colors().surfaceVariant), colors().background)));
    expectText(image, "solvane-login-callout-title", colors().textPrimary);
    expectText(image, "solvane-login-new-password-error", colors().alarmText);
    expectText(image, "solvane-login-confirm-password-error", colors().alarmText);
    expectButton(image, "solvane-login-set-password");

    screen.reset();
    open(LoginLinks::fromQuery({{"invite", "1"}, {"email", "new@plant.io"}, {"token", "t"}}), {}, GetParam());
    image = snap("invite");
    expectText(image, "solvane-login-stage-title", colors().textPrimary);
    expectText(image, "solvane-login-stage-subtitle", colors().textSecondary);
    expectEmptyInput(image, "solvane-login-new-password");
    expectButton(image, "solvane-login-set-password");

    screen.reset();
    open(LoginLinks::fromQuery({{"reset", "1"}, {"email", "ann@plant.io"}, {"code", "1"}}), {}, GetParam());
    type("solvane-login-new-password", "Abcdefgh1234!");
    type("solvane-login-confirm-password", "Abcdefgh1234!");
    press("solvane-login-set-password");
    session->reset.complete(PasswordResetResult::codeInvalid);
    flush();
    image = snap("reset-expired");
    expectText(image, "solvane-login-link-expired", colors().alarmText);
    expectButton(image, "solvane-login-new-link");
}

TEST_P(LoginSnapshotTest, Splash)
{
    SplashScreen splash;
    setTheme(&splash, vorantisTheme(GetParam()));
    splash.resize(480, 640);
    splash.show();
    UiContext::current().animationClock().step(std::chrono::milliseconds(500));
    const QImage image =
        snapshot(&splash, QString("splash-") + (GetParam() == AppearanceMode::dark ? "dark" : "light"));
    ASSERT_FALSE(image.isNull());
    const auto &c = voColors(&splash);
    EXPECT_TRUE(colorIs(image, {3, 3}, c.background));
    EXPECT_TRUE(colorIs(image, {3, 636}, c.background));
    // The heartbeat is drawn to its end, in the accent colour.
    QWidget *line = splash.line();
    const QRect r(line->mapTo(&splash, QPoint(0, 0)), line->size());
    EXPECT_GT(pixelsNear(image, r.adjusted(0, 0, -r.width() * 3 / 4, 0), c.accent, 40), 10);
    EXPECT_GT(pixelsNear(image, r.adjusted(r.width() * 3 / 4, 0, 0, 0), c.accent, 40), 10);
}

INSTANTIATE_TEST_SUITE_P(Appearances, LoginSnapshotTest,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light));

// The same screen in both appearances: the layout is the same, the colours
// are each appearance's own.
TEST_F(LoginScreenTest, DarkAndLightDifferOnlyInColour)
{
    struct Render {
        QImage image;
        VorantisColors colors;
        QRect primary;
        QRect word;
    };
    const auto render = [this](AppearanceMode mode) {
        screen.reset();
        window.reset();
        open({}, {}, mode);
        QWidget *primary = key("solvane-login-continue");
        QWidget *word = key("solvane-login-word");
        return Render{snapshot(window.get(), QStringLiteral("login-appearance-") + appearanceModeName(mode)),
                      voColors(window.get()),
                      QRect(primary->mapTo(window.get(), QPoint(0, 0)), primary->size()),
                      QRect(word->mapTo(window.get(), QPoint(0, 0)), word->size())};
    };
    const Render dark = render(AppearanceMode::dark);
    const Render light = render(AppearanceMode::light);

    EXPECT_EQ(dark.primary, light.primary);
    EXPECT_EQ(dark.word, light.word);
    EXPECT_GT(distance(dark.colors.background, light.colors.background), 100);
    EXPECT_TRUE(colorIs(dark.image, {3, 3}, dark.colors.background));
    EXPECT_TRUE(colorIs(light.image, {3, 3}, light.colors.background));
    // The word "Vorantis" is drawn in each appearance's secondary text colour.
    EXPECT_GT(pixelsNear(dark.image, dark.word, dark.colors.textSecondary), 20);
    EXPECT_GT(pixelsNear(light.image, light.word, light.colors.textSecondary), 20);
}

} // namespace
} // namespace vo::test
