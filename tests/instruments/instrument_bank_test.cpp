// The row pitch of an instrument bank: bands go before the looser line
// height, the looser line height stays when a value reaches below the
// baseline, and a bank with no fitting pitch scrolls on the tightest one.

#include "app/design_system/components/instrument_bank.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace vo;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Text pitch of 22 px at line height 1.1 and 20 px at 1.0.
double textPitch(double lineHeight)
{
    return lineHeight > 1.05 ? 22 : 20;
}

TEST(InstrumentBankPitch, BandsGoFirstThenTheLooserLineThenTheRowsScroll)
{
    struct Case {
        const char *name;
        int rows;
        double height;
        bool figuresOnly;
        InstrumentBankPitch expected;
    };
    const std::vector<Case> cases{
        {"exactly five rows with bands at 1.1", 5, 5 * 26, true, {true, 1.1, 26, 0, true}},
        {"room to spare pads by 2 at most", 5, 5 * 26 + 10, true, {true, 1.1, 26, 2, true}},
        {"one spare pixel pads by half", 5, 5 * 26 + 1, true, {true, 1.1, 26, 0.5, true}},
        {"a few px short: bands at 1.0", 5, 5 * 26 - 3, true, {true, 1.0, 24, 2, true}},
        {"shorter: no bands at 1.1", 5, 5 * 22, true, {false, 1.1, 22, 0, true}},
        {"shorter still: no bands at 1.0", 5, 5 * 22 - 1, true, {false, 1.0, 20, 2, true}},
        {"nothing fits: the tightest pitch scrolls", 5, 5 * 20 - 1, true, {false, 1.0, 20, 0, false}},
        {"a lower-case value keeps 1.1 with bands gone", 5, 5 * 26 - 3, false, {false, 1.1, 22, 2, true}},
        {"a lower-case value scrolls at 1.1", 5, 5 * 22 - 1, false, {false, 1.1, 22, 0, false}},
        {"unbounded height: bands at 1.1, padding 2", 5, kInf, true, {true, 1.1, 26, 2, true}},
        {"NaN height counts as unbounded", 5, kNaN, false, {true, 1.1, 26, 2, true}},
        {"no rows fit any height", 0, 0, true, {true, 1.1, 26, 0, true}},
        {"a negative height scrolls", 3, -10, true, {false, 1.0, 20, 0, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instrumentBankPitchFor(c.rows, c.height, c.figuresOnly, textPitch), c.expected);
    }
}

TEST(InstrumentBankPitch, AnUnusableMeasureNeverBreaksThePitch)
{
    const auto nan = [](double) { return kNaN; };
    EXPECT_EQ(instrumentBankPitchFor(3, 100, true, nan), (InstrumentBankPitch{true, 1.1, 4, 2, true}));
    const auto negative = [](double) { return -30.0; };
    EXPECT_EQ(instrumentBankPitchFor(3, 6, true, negative), (InstrumentBankPitch{false, 1.1, 0, 2, true}));
    EXPECT_EQ(instrumentBankPitchFor(3, 6, true, {}), (InstrumentBankPitch{false, 1.1, 0, 2, true}));
}

} // namespace
