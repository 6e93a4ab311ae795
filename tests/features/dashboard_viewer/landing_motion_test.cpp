/*
 * Steps the animation clock by hand to check the two motions that follow a landing on a panel, the
 * throbbing ring and the scroll glide. Both tests stop partway, check an in-between value, then
 * turn animations off and expect a still picture at once with no clock subscriber left. The
 * fixture sets the theme and the manual clock before a test builds its widgets.
 */
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/motion.h"
#include "app/features/dashboard_viewer/dashboard_grid.h"
#include "app/features/dashboard_viewer/focus_landing.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vo {
namespace {

using namespace std::chrono_literals;

// The landing's motion runs on the animation clock: the tests step it by hand,
// and its off switch stills the motion at once, also midway.
class LandingMotion : public ::testing::Test {
protected:
    ScopedUiContext ui;

    void SetUp() override
    {
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        clock().setManual(true);
    }
    static async::AnimationClock &clock() { return UiContext::current().animationClock(); }
    static void setAnimations(bool on) { UiContext::current().setAnimationsDisabled(!on); }
};

TEST_F(LandingMotion, TheRingThrobsOnTheClockAndStandsStillWhileAnimationsAreOff)
{
    FocusLandingRing ring(new QWidget);
    EXPECT_EQ(ring.ringOpacity(), 1);
    // 500 ms of a 2000 ms life gives progress 0.25. The later steps of 500 and 1000 ms bring it to
    // 0.5 and then to 1, where the ring is done.
    clock().step(500ms);
    EXPECT_NEAR(ring.ringOpacity(), focusLandingOpacity(0.25), 1e-9);

    setAnimations(false);
    EXPECT_EQ(ring.ringOpacity(), 1) << "a steady outline";
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_EQ(clock().subscriberCount(), 0);
    // With no subscriber left this time still has to count, or the opacity below would resume at
    // 0.25 rather than 0.5.
    clock().step(500ms);
    EXPECT_FALSE(ring.isDone()) << "the outline stays for the rest of its time";

    // Back on, it goes on from where its time stands and ends on time.
    setAnimations(true);
    EXPECT_NEAR(ring.ringOpacity(), focusLandingOpacity(0.5), 1e-9);
    clock().step(1000ms);
    EXPECT_TRUE(ring.isDone());
    EXPECT_EQ(clock().subscriberCount(), 0);
}

TEST_F(LandingMotion, TheScrollToALandedPanelGlidesOnTheClockAndJumpsWhenAnimationsGoOff)
{
    DashboardGrid grid([](const Panel &) { return new QWidget; });
    grid.resize(800, 300);
    grid.show();
    auto panels = std::make_shared<std::vector<Panel>>();
    // Eight full-width panels stacked without gaps make the content taller than the 300 pixel
    // grid, so the last one needs scrolling.
    for (qint64 i = 0; i < 8; ++i) {
        Panel p;
        p.id = i + 1;
        p.type = QStringLiteral("text");
        p.gridPos = GridPos{.h = 8, .w = 24, .x = 0, .y = 8 * i};
        panels->push_back(p);
    }
    DashboardGridInputs inputs;
    inputs.panels = panels;
    inputs.authoredPanels = panels;
    grid.setInputs(inputs);
    QScrollBar *bar = grid.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    inputs.landing = DashboardLanding{8, 1};
    grid.setInputs(inputs);
    ASSERT_TRUE(grid.offsetOf(8));
    // The offset is clamped because the last panel may be unable to reach the top of the viewport.
    const int target =
        int(clampedScrollOffset(*grid.offsetOf(8), grid.widget()->height(), grid.viewport()->height()));
    ASSERT_GT(target, 0);
    clock().step(voMotion(&grid).reveal / 2);
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), target);

    setAnimations(false);
    EXPECT_EQ(bar->value(), target) << "the rest of the glide is skipped";
    EXPECT_EQ(clock().subscriberCount(), 0);
}

} // namespace
} // namespace vo
