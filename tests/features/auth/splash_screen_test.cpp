/*
 * Steps an animation clock by hand and checks how the splash screen's heartbeat line is revealed,
 * glows and finishes. The fixture makes the UI context's clock manual before show() builds the
 * widget, so the reveal moves on only when a test steps it or turns animations off. Themes are set
 * on the splash itself, which lets a test change the appearance while it is up. The results are
 * read back from the line and from the splash's child widgets.
 */
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/splash_screen.h"
#include "lib/async/animation_clock.h"

#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

class SplashScreenTest : public ::testing::Test {
protected:
    // Outlives every widget of the test; its theme, clock and switches go with it.
    ScopedUiContext ui;

    void SetUp() override
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        clock().setManual(true);
        clock().setEnabled(true);
        UiContext::current().setAnimationsDisabled(false);
    }
    void TearDown() override
    {
        // The splash goes first, so putting the switch back reaches no live widget, and the drain
        // still runs while ui exists.
        splash.reset();
        UiContext::current().setAnimationsDisabled(false);
        drainEvents();
    }
    static async::AnimationClock &clock() { return UiContext::current().animationClock(); }
    void show(AppearanceMode mode = AppearanceMode::dark)
    {
        splash = std::make_unique<SplashScreen>();
        setTheme(splash.get(), vorantisTheme(mode));
        splash->resize(480, 640);
        splash->show();
        drainEvents();
    }
    std::unique_ptr<SplashScreen> splash;
};

TEST_F(SplashScreenTest, DrawsTheLineOnceFromTheLeft)
{
    show();
    HeartbeatLine *line = splash->line();
    EXPECT_EQ(line->objectName(), "solvane-splash-line");
    EXPECT_EQ(line->size(), QSize(220, 44));
    EXPECT_EQ(line->revealedWidth(), 0);

    clock().step(std::chrono::milliseconds(100));
    const double early = line->reveal();
    EXPECT_GT(early, 0.25); // ease-out: ahead of linear time
    EXPECT_LT(early, 1.0);

    // An appearance change half-way does not restart the reveal.
    setTheme(splash.get(), vorantisTheme(AppearanceMode::light));
    drainEvents();
    EXPECT_GE(line->reveal(), early);

    // 100 ms + 300 ms make 400 ms, by which the line has to be whole. The 0.25 above is the linear
    // share of that time, 100 / 400.
    clock().step(std::chrono::milliseconds(300));
    EXPECT_DOUBLE_EQ(line->reveal(), 1.0);
    EXPECT_EQ(line->revealedWidth(), 220);
    clock().step(std::chrono::milliseconds(400));
    EXPECT_DOUBLE_EQ(line->reveal(), 1.0); // never repeats
    EXPECT_EQ(clock().subscriberCount(), 0);
}

TEST_F(SplashScreenTest, ReducedMotionShowsTheWholeLineAtOnce)
{
    UiContext::current().setAnimationsDisabled(true);
    show();
    EXPECT_DOUBLE_EQ(splash->line()->reveal(), 1.0);
}

TEST_F(SplashScreenTest, ReducedMotionMidwayFinishesTheLine)
{
    show();
    clock().step(std::chrono::milliseconds(50));
    // No clock step or drain follows, so the switch itself has to complete the line before the
    // call returns.
    UiContext::current().setAnimationsDisabled(true);
    EXPECT_DOUBLE_EQ(splash->line()->reveal(), 1.0);
}

TEST_F(SplashScreenTest, GlowOnlyWhereTheAppearanceHasOne)
{
    show(AppearanceMode::dark);
    const auto dark = splash->line()->painter();
    EXPECT_DOUBLE_EQ(dark.glow, 12);
    EXPECT_DOUBLE_EQ(dark.amplitude, 0.7);
    EXPECT_DOUBLE_EQ(dark.cycles, 1);
    EXPECT_EQ(dark.color, voColors(splash.get()).accent);
    setTheme(splash.get(), vorantisTheme(AppearanceMode::light));
    EXPECT_DOUBLE_EQ(splash->line()->painter().glow, 0);
    setTheme(splash.get(), vorantisTheme(AppearanceMode::highContrast));
    EXPECT_DOUBLE_EQ(splash->line()->painter().glow, 0);
}

TEST_F(SplashScreenTest, ShowsNoText)
{
    show();
    // With no labels at all the loop would check nothing; finding the mark as well shows that the
    // splash has built its content.
    for (QLabel *label : splash->findChildren<QLabel *>())
        EXPECT_TRUE(label->text().isEmpty());
    EXPECT_NE(findByKey(splash.get(), "solvane-splash-mark"), nullptr);
}

} // namespace
} // namespace vo::test
