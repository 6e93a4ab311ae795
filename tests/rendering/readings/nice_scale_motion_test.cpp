// Round axes for charts, and a value that glides on the animation clock.

#include "app/rendering/motion.h"
#include "app/rendering/nice_scale.h"
#include "tests/support/non_finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace vo;
using namespace std::chrono_literals;

TEST(NiceScale, NiceNumbers)
{
    // The leading digits round to 1, 2, 5 or 10, switching at 1.5, 3 and 7: 42 is 4.2 tens and
    // gives 50, and 24.25 is 2.425 tens and gives 20. Zero, negative and non-finite ranges give 1,
    // so that a step is usable in each case.
    const std::pair<double, double> cases[] = {
        {0, 1}, {-3, 1},  {kInf, 1}, {kNaN, 1}, {1.4, 1},    {1.5, 2},      {2.9, 2},
        {3, 5}, {6.9, 5}, {7, 10},   {42, 50},  {24.25, 20}, {0.013, 0.01}, {0.02, 0.02},
    };
    for (const auto &[range, nice] : cases)
        EXPECT_NEAR(niceNum(range), nice, 1e-12) << range;
}

TEST(NiceScale, AxesFromValuesAndBounds)
{
    struct Case {
        const char *what;
        std::vector<double> values;
        std::optional<double> max, min;
        std::optional<NiceScale> scale;
    };
    // The steps fit a quarter of the span rounded by niceNum, with free ends moved outwards to
    // whole steps: 97 / 4 = 24.25 gives 20, so the axis ends at 100. A single 5 is widened to 4.5
    // to 5.5, which gives a step of 0.2 and ends at 4.4 and 5.6. A NaN among the values is
    // skipped, but a NaN bound leaves no axis.
    const Case cases[] = {
        {"0 to 97", {0, 97}, {}, {}, NiceScale{20, 0, 100}},
        {"single 5", {5}, {}, {}, NiceScale{0.2, 4.4, 5.6}},
        {"single 0", {0}, {}, {}, NiceScale{0.5, -1, 1}},
        {"fixed lower bound", {20, 80}, {}, 0, NiceScale{20, 0, 80}},
        {"reversed bounds ignored", {20, 80}, 5, 10, NiceScale{20, 20, 80}},
        {"non-finite values skipped", {kNaN, 0, kInf, 97}, {}, {}, NiceScale{20, 0, 100}},
        {"nothing finite", {kNaN, kInf}, {}, {}, std::nullopt},
        {"only an upper bound", {}, 10, {}, std::nullopt},
        {"NaN bound", {1, 2}, kNaN, {}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = niceScale(c.values, c.max, c.min);
        ASSERT_EQ(got.has_value(), c.scale.has_value()) << c.what;
        if (!got)
            continue;
        EXPECT_NEAR(got->step, c.scale->step, 1e-9) << c.what;
        EXPECT_NEAR(got->min, c.scale->min, 1e-9) << c.what;
        EXPECT_NEAR(got->max, c.scale->max, 1e-9) << c.what;
    }
    EXPECT_EQ(niceScale({20, 80}, {}, 0)->min, 0) << "a fixed bound stays exact";
}

TEST(NiceScale, DecimalsForSteps)
{
    // A step of 0.25 gets one decimal, as 0.5 does, because its size counts and not its digits.
    // Six decimals are the most shown for a step as small as 1e-9.
    const std::pair<double, int> cases[] = {{20, 0},    {1, 0},    {0.5, 1}, {0.25, 1}, {0.05, 2},
                                            {0.001, 3}, {1e-9, 6}, {0, 0},   {-1, 0},   {kNaN, 0}};
    for (const auto &[step, decimals] : cases)
        EXPECT_EQ(decimalsForInterval(step), decimals) << step;
}

// The manual clock moves only by step(), so no test waits for real time. The clock and the frames
// belong to the fixture and outlive the values that use them.
struct MotionFixture : ::testing::Test {
    async::AnimationClock clock;
    std::vector<double> frames;
    MotionFixture() { clock.setManual(true); }
    std::function<void(double)> recorder()
    {
        return [this](double v) { frames.push_back(v); };
    }
};

TEST_F(MotionFixture, GlidesToNewValuesOnTheClock)
{
    TruthfulValue v(10, false, recorder(), &clock);
    EXPECT_EQ(v.displayed(), 10) << "the first value shows at once";
    v.setValue(20);
    EXPECT_EQ(v.displayed(), 10);
    clock.step(125ms);
    // Halfway through the 250 ms a linear glide from 10 to 20 would stand at 15.
    EXPECT_GT(v.displayed(), 15) << "ease-out runs ahead of linear";
    EXPECT_LT(v.displayed(), 20);
    clock.step(125ms);
    EXPECT_EQ(v.displayed(), 20);
    EXPECT_FALSE(v.isAnimating());
    EXPECT_EQ(frames.back(), 20);
}

TEST_F(MotionFixture, RetargetStartsFromWhatIsShown)
{
    TruthfulValue v(10, false, recorder(), &clock);
    v.setValue(20);
    clock.step(100ms);
    const double shown = v.displayed();
    v.setValue(0);
    EXPECT_EQ(v.displayed(), shown);
    clock.step(1ms);
    EXPECT_LT(v.displayed(), shown);
    EXPECT_GT(v.displayed(), 0);
    // The new glide has its full 250 ms from the retarget, 1 + 249, not what was left of the first
    // one.
    clock.step(249ms);
    EXPECT_EQ(v.displayed(), 0);
}

TEST_F(MotionFixture, ReducedMotionAndSwitchedOffClockJump)
{
    TruthfulValue reduced(10, true, recorder(), &clock);
    reduced.setValue(20);
    EXPECT_EQ(reduced.displayed(), 20);
    EXPECT_FALSE(reduced.isAnimating());

    // Without a running clock a glide could not finish, so the value goes straight to its target.
    clock.setEnabled(false);
    TruthfulValue off(10, false, recorder(), &clock);
    off.setValue(30);
    EXPECT_EQ(off.displayed(), 30);
}

TEST_F(MotionFixture, EqualValuesChangeNothingButNaNIsAlwaysNew)
{
    TruthfulValue v(10, false, recorder(), &clock);
    v.setValue(10);
    EXPECT_FALSE(v.isAnimating());
    EXPECT_TRUE(frames.empty());
    // NaN differs from itself, so the second call counts as a change too; both frames arrive
    // without a clock step.
    v.setValue(kNaN);
    v.setValue(kNaN);
    EXPECT_EQ(frames.size(), 2u);
}

} // namespace
