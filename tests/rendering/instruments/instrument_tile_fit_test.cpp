// Fitting an instrument tile to its box over a fake measure: the ladder of
// rungs as the height shrinks, the paddings and figure sizes inside a rung,
// which of label and limit word gives way to the width, and where the
// indicator goes under a panel title bar.

#include "app/design_system/components/instruments/instrument_tile_engine.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "tests/support/non_finite.h"
#include "tests/rendering/instruments/fake_measure.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vo::test::fakeMeasure;

using namespace vo;
using namespace vo::instrument_tile;

// 1 px per character per px of font size; the line box is size × its line
// height (1.2 when the style sets none) with the baseline at 80 %, so a
// row's height is its tallest line.
InstrumentReading temperature()
{
    InstrumentReading r;
    r.label = QStringLiteral("Boiler feed temperature");
    r.text = QStringLiteral("72.4");
    r.suffix = QStringLiteral(" °C");
    r.value = 72.4;
    r.min = 0;
    r.max = 100;
    return r;
}

Fit fitOf(const InstrumentReading &r, InstrumentForm form, double width, double height, bool titled = false)
{
    const Resolver resolver(vorantisTheme(AppearanceMode::dark), fakeMeasure(), r, width, height, titled);
    return resolver.resolve(form);
}

TEST(InstrumentTileFit, LadderFromEachForm)
{
    using R = InstrumentRung;
    EXPECT_EQ(ladderFrom(InstrumentForm::comfortable),
              (std::vector<R>{R::comfortable, R::phone, R::stacked, R::ledger, R::ledgerBare, R::valueOnly}));
    EXPECT_EQ(ladderFrom(InstrumentForm::stacked),
              (std::vector<R>{R::stacked, R::ledger, R::ledgerBare, R::valueOnly}));
    EXPECT_EQ(ladderFrom(InstrumentForm::ledger), (std::vector<R>{R::ledger, R::ledgerBare, R::valueOnly}));
    EXPECT_EQ(formOf(R::ledgerBare), InstrumentForm::ledger);
    EXPECT_EQ(formOf(R::phone), InstrumentForm::phone);
}

TEST(InstrumentTileFit, ShrinkingHeightWalksDownTheLadder)
{
    // Heights from the fake measure: mark strip 13.2; comfortable 32 px
    // figure, phone 28, stacked 24, ledger 20; label and small unit 14 high.
    struct Case {
        double maxHeight;
        InstrumentRung rung;
        double pad;
        double figure;
        double lineHeight;
        double height;
    };
    using R = InstrumentRung;
    const std::vector<Case> cases{
        {kInf, R::comfortable, 6, 32, 1.1, 80.4},
        {80.5, R::comfortable, 6, 32, 1.1, 80.4},
        {80, R::comfortable, 2, 32, 1.1, 76.4},
        {74, R::comfortable, 2, 32, 1.0, 73.2},
        // Phone needs 79.2 at its smallest; stacked shows label row and figure.
        {73, R::stacked, 2, 24, 1.1, 57.4},
        {56, R::stacked, 2, 24, 1.0, 55},
        {54, R::ledger, 2, 20, 1.1, 36},
        {35, R::ledger, 2, 20, 1.0, 34},
        {33, R::ledgerBare, 2, 20, 1.1, 26},
        {25, R::ledgerBare, 0, 20, 1.1, 22},
        {21, R::ledgerBare, 0, 20, 1.0, 20},
        // Nothing fits: the barest rung's last try is used all the same.
        {10, R::valueOnly, 0, 20, 1.0, 20},
    };
    for (const auto &c : cases) {
        const Fit fit = fitOf(temperature(), InstrumentForm::comfortable, 300, c.maxHeight);
        SCOPED_TRACE(c.maxHeight);
        EXPECT_EQ(fit.rung, c.rung) << diagnosticText(fit.rung).toStdString();
        EXPECT_EQ(fit.pad, c.pad);
        ASSERT_TRUE(fit.valueStyle);
        EXPECT_NEAR(fit.valueStyle->style.size, c.figure, 1e-9);
        EXPECT_EQ(fit.valueStyle->height, c.lineHeight);
        EXPECT_NEAR(fit.height, c.height, 1e-9);
    }
}

TEST(InstrumentTileFit, PrimaryFigureTriesTheBoostedSizeAtEveryPaddingFirst)
{
    InstrumentReading r = temperature();
    r.text = QStringLiteral("1,024");
    r.isPrimary = true;
    struct Case {
        double maxHeight, pad, figure, lineHeight;
    };
    const std::vector<Case> cases{{90, 6, 40, 1.1}, {86, 2, 40, 1.1}, {80, 2, 32, 1.1}, {74, 2, 32, 1.0}};
    for (const auto &c : cases) {
        const Fit fit = fitOf(r, InstrumentForm::comfortable, 400, c.maxHeight);
        SCOPED_TRACE(c.maxHeight);
        EXPECT_EQ(fit.rung, InstrumentRung::comfortable);
        EXPECT_EQ(fit.pad, c.pad);
        EXPECT_NEAR(fit.valueStyle->style.size, c.figure, 1e-9);
        EXPECT_EQ(fit.valueStyle->height, c.lineHeight);
    }
}

TEST(InstrumentTileFit, InlineLabelKeepsRoomBeforeTheLimitWordDoes)
{
    InstrumentReading r = temperature();
    r.label = QStringLiteral("Boiler feed pump discharge PT-104");
    r.text = QStringLiteral("12.6");
    r.suffix = QStringLiteral("bar");
    r.family = InstrumentFamily::alarm;
    r.direction = InstrumentDirection::high;
    // Ledger: floor "Boi…" 48, glyph 10 + 4 + "HI" 22, figure lockup 80 + 4 + 36.
    struct Case {
        double width;
        bool wordShown, labelShown;
        double labelWidth;
        bool fits;
    };
    const std::vector<Case> cases{
        {300, true, true, 114, true}, {234, true, true, 48, true},  {233, false, true, 73, true},
        {208, false, true, 48, true}, {207, false, false, 0, true}, {151, false, false, 0, false},
    };
    for (const auto &c : cases) {
        const Fit fit = fitOf(r, InstrumentForm::ledger, c.width, kInf);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(fit.rung, InstrumentRung::ledger);
        EXPECT_EQ(fit.slot, IndicatorSlot::beforeValue);
        EXPECT_EQ(fit.wordShown, c.wordShown);
        EXPECT_EQ(fit.labelShown, c.labelShown);
        EXPECT_NEAR(fit.labelWidth, c.labelWidth, 1e-9);
        EXPECT_EQ(fit.fits, c.fits);
        // The label's line counts in the row whether it is shown or not.
        EXPECT_NEAR(fit.valueRowHeight, 22, 1e-9);
    }
    EXPECT_EQ(fitOf(r, InstrumentForm::ledger, 300, kInf).labelText(), QStringLiteral("Boiler f…"));
}

TEST(InstrumentTileFit, TitleBarAndEmptyLabelMoveTheIndicator)
{
    InstrumentReading r = temperature();
    r.family = InstrumentFamily::warning;
    r.direction = InstrumentDirection::low;

    const Fit titled = fitOf(r, InstrumentForm::phone, 400, kInf, true);
    EXPECT_EQ(titled.rung, InstrumentRung::phone);
    EXPECT_FALSE(titled.labelRow);
    EXPECT_EQ(titled.slot, IndicatorSlot::valueRowEnd);
    EXPECT_TRUE(titled.wordShown);

    const Fit open = fitOf(r, InstrumentForm::phone, 400, kInf);
    EXPECT_TRUE(open.labelRow);
    EXPECT_EQ(open.slot, IndicatorSlot::labelRow);
    EXPECT_TRUE(open.wordInLabelRow);
    EXPECT_TRUE(open.labelShown);

    r.label.clear();
    const Fit unnamed = fitOf(r, InstrumentForm::stacked, 400, kInf);
    EXPECT_FALSE(unnamed.labelRow);
    EXPECT_EQ(unnamed.slot, IndicatorSlot::labelRow);
    EXPECT_FALSE(unnamed.wordShown);
    EXPECT_FALSE(unnamed.labelText());
}

TEST(InstrumentTileFit, NarrowBoxKeepsTheRungAndLetsTheRowOverflow)
{
    const Fit fit = fitOf(temperature(), InstrumentForm::comfortable, 60, kInf);
    EXPECT_EQ(fit.rung, InstrumentRung::comfortable);
    EXPECT_FALSE(fit.fits);
    EXPECT_EQ(fit.contentWidth, 36);
}

TEST(InstrumentTileFit, MappedWordNeverShowsTheLimitWordAndShrinksIntoItsRoom)
{
    InstrumentReading r;
    r.label = QStringLiteral("Feed pump");
    r.mapped = true;
    r.mappedText = QStringLiteral("TRIPPED");
    r.family = InstrumentFamily::alarm;
    r.value = 2;
    // Ledger at 200: room 184 − glyph 14; the 14 px word is 98 wide, the
    // floor "Fee…" 48 fits beside it, so the word's room is 170 − 56.
    const Fit fit = fitOf(r, InstrumentForm::ledger, 200, kInf);
    EXPECT_FALSE(fit.wordShown);
    ASSERT_TRUE(fit.mappedFit);
    EXPECT_FALSE(fit.valueStyle);
    EXPECT_TRUE(fit.labelShown);
    EXPECT_NEAR(fit.mappedFit->maxWidth, 114, 1e-9);
    EXPECT_NEAR(fit.labelWidth, 176 - 14 - 98, 1e-9);
    EXPECT_TRUE(fit.fits);

    // Too narrow for the label: it goes, and the word is cut at 14 px.
    const Fit narrow = fitOf(r, InstrumentForm::ledger, 80, kInf);
    EXPECT_FALSE(narrow.labelShown);
    EXPECT_NEAR(narrow.mappedFit->style.style.size, 14, 1e-9);
    EXPECT_NEAR(narrow.mappedFit->maxWidth, 50, 1e-9);
    EXPECT_TRUE(narrow.fits);
}

} // namespace
