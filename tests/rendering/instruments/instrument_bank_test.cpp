// The row pitch of an instrument bank: bands go before the looser line
// height, the looser line height stays when a value reaches below the
// baseline, and a bank with no fitting pitch scrolls on the tightest one.

#include "app/design_system/components/instruments/instrument_bank.h"
#include "app/design_system/components/instruments/instrument_tile_engine.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "tests/support/non_finite.h"
#include "tests/rendering/instruments/fake_measure.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vo::test::fakeMeasure;

using namespace vo;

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

// 1 px per character per px of font size; the line box is size × its line
// height (1.2 when the style sets none) with the baseline at 80 %.
InstrumentReading row(QString label, QString text, QString suffix = QStringLiteral(" bar"))
{
    InstrumentReading r;
    r.label = std::move(label);
    r.text = std::move(text);
    r.suffix = std::move(suffix);
    r.value = 1;
    return r;
}

// The rows' text pitch follows the bank figure at the line height being
// tried, and a value with a lower-case letter keeps the looser line height.
TEST(InstrumentBankPitch, RowsMeasureTheirTallestLineAtEachLineHeight)
{
    using namespace instrument_tile;
    const auto theme = vorantisTheme(AppearanceMode::dark);
    const double figure = theme->typography->figureBody.size;
    const std::vector<InstrumentReading> figures{row(QStringLiteral("Tank 1"), QStringLiteral("12.6")),
                                                 row(QString(), QStringLiteral("3.1"))};
    const BankRows rows = bankRowsOf(theme, fakeMeasure(), figures, 300);
    EXPECT_TRUE(bankFiguresOnly(rows));
    EXPECT_GE(textPitchAt(rows, 1.1), figure * 1.1 - 1e-9);
    EXPECT_LT(textPitchAt(rows, 1.0), textPitchAt(rows, 1.1));

    auto mixed = figures;
    mixed.push_back(row(QStringLiteral("Pump"), QStringLiteral("on"), QString()));
    EXPECT_FALSE(bankFiguresOnly(bankRowsOf(theme, fakeMeasure(), mixed, 300)));

    // Five figure rows given exactly five pitches at 1.1 with bands.
    const auto pitchAt = [&](double h) { return textPitchAt(rows, h); };
    const double exact = 5 * (pitchAt(1.1) + 4);
    EXPECT_EQ(instrumentBankPitchFor(5, exact, true, pitchAt),
              (InstrumentBankPitch{true, 1.1, pitchAt(1.1) + 4, 0, true}));

    InstrumentReading tripped;
    tripped.label = QStringLiteral("Feed pump P-101");
    tripped.mapped = true;
    tripped.mappedText = QStringLiteral("TRIPPED");
    tripped.family = InstrumentFamily::alarm;
    tripped.value = 1;
    const BankRows mapped = bankRowsOf(theme, fakeMeasure(), {tripped}, 300);
    ASSERT_TRUE(mapped.words[0]);
    EXPECT_GE(textPitchAt(mapped, 1.0), mapped.words[0]->line.height - 1e-9);
}

} // namespace
