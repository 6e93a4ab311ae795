// A board left running for hours ends each hour holding what it held at the
// end of the first: no widgets, subscriptions or timers pile up as alarms
// come and go. With reduced motion nothing of the board ticks at all.

#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/overview/board_eruption.h"
#include "app/features/overview/wall_mount_board.h"
#include "tests/features/overview/board_soak.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace vo::overview {
namespace test {
void PrintTo(const SoakSample &s, std::ostream *os)
{
    *os << "hour " << s.hour << ": " << s.objects << " objects, " << s.timers << " timers, "
        << s.animationTicks << " animation subscribers";
}
} // namespace test

namespace {

using test::BoardSoak;
using test::SoakSample;

// The soak is only worth its hours if the cycle does what it says.
TEST(BoardSoak, OneCycleEruptsAcknowledgesRaisesTheBandAndCalmsDown)
{
    BoardSoak soak;
    const auto eruption = [&] { return soak.root()->findChild<EruptionCell *>(); };
    const auto band = [&] { return soak.root()->findChild<QWidget *>(QStringLiteral("board-alarm-band")); };
    // The first cycle brings up what lives on (the charts' live tips); the
    // second one is checked.
    soak.runMinutes(BoardSoak::kCycleMinutes);
    const SoakSample quiet = soak.sample();

    soak.runMinutes(5);
    ASSERT_TRUE(eruption());
    EXPECT_EQ(eruption()->card()->content().lifecycle, AlarmLifecycle::unacked);
    soak.runMinutes(2);
    ASSERT_TRUE(eruption());
    EXPECT_EQ(eruption()->card()->content().lifecycle, AlarmLifecycle::acked);
    EXPECT_FALSE(band());
    soak.runMinutes(2);
    EXPECT_FALSE(eruption());
    EXPECT_TRUE(band());
    soak.runMinutes(3);
    EXPECT_FALSE(eruption());
    EXPECT_FALSE(band());
    EXPECT_TRUE(soak.sample().sameCountsAs(quiet))
        << ::testing::PrintToString(soak.sample()) << " vs " << ::testing::PrintToString(quiet);
}

TEST(BoardSoak, SixHoursEndAsTheFirstDid)
{
    BoardSoak soak;
    const SoakSample first = soak.runHour();
    EXPECT_GT(first.objects, 0);
    EXPECT_GT(first.timers, 0);         // the clock and the freshness age
    EXPECT_GT(first.animationTicks, 0); // the drift at least
    for (int hour = 2; hour <= 6; ++hour) {
        const SoakSample later = soak.runHour();
        EXPECT_TRUE(later.sameCountsAs(first))
            << ::testing::PrintToString(later) << " vs " << ::testing::PrintToString(first);
    }
}

TEST(BoardSoak, ReducedMotionLeavesNoBoardTimer)
{
    BoardSoak soak(/*reducedMotion=*/true);
    const SoakSample s = soak.runHour();
    EXPECT_EQ(s.timers, 0);
    EXPECT_EQ(s.animationTicks, 0);
}

} // namespace
} // namespace vo::overview
