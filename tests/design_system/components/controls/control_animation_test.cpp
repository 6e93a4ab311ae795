#include "app/design_system/components/controls/control_animation.h"
#include "tests/design_system/components/controls/controls_fixture.h"

namespace vo::test {
namespace {

using namespace std::chrono_literals;

class ControlAnimationTest : public ControlsTest {};

// Switched off mid-run, the clock ticks no more: the run lands on its target
// at once instead of standing where the last tick left it.
TEST_F(ControlAnimationTest, SwitchingAnimationsOffMidRunLandsOnTheTarget)
{
    auto &clock = UiContext::current().animationClock();
    int finished = 0;
    ControlAnimation animation([] {}, 0);
    animation.setOnFinished([&finished] { ++finished; });
    animation.animateTo(1, 200ms, QEasingCurve(QEasingCurve::Linear));
    clock.step(50ms);
    EXPECT_NEAR(animation.value(), 0.25, 1e-9);

    UiContext::current().setAnimationsDisabled(true);
    EXPECT_EQ(animation.value(), 1);
    EXPECT_FALSE(animation.isRunning());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(clock.subscriberCount(), 0);

    // Back on, a new run animates again.
    UiContext::current().setAnimationsDisabled(false);
    animation.animateTo(0, 200ms, QEasingCurve(QEasingCurve::Linear));
    clock.step(100ms);
    EXPECT_NEAR(animation.value(), 0.5, 1e-9);
}

} // namespace
} // namespace vo::test
