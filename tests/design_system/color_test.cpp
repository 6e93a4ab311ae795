/*
 * Checks the colour arithmetic behind legible text: the contrast ratio between two colours, the
 * choice between a white and a black foreground, the regrading of a colour until it reads on its
 * ground, and the lookup of colour names in the palette. The grading tests use the contrast ratio
 * to judge their results, with 4.5 as the target. Grades are remembered in a memo shared by the
 * whole process, so the tests that touch it start by clearing it.
 */
#include "app/design_system/color/brand_color.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/tokens/colors.h"

#include <gtest/gtest.h>

namespace {

using namespace vo;

// Keeps the alpha byte, the first two hex digits, which QColor's own QRgb constructor would drop.
// The contrast case with alpha 00 depends on that.
QColor rgb(QRgb v)
{
    return QColor::fromRgba(v);
}

TEST(Contrast, RatiosFollowWcag)
{
    struct Case {
        QRgb a, b;
        double ratio;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0xFF000000, 21.0}, {0xFF000000, 0xFFFFFFFF, 21.0}, // symmetric
        {0xFF808080, 0xFF808080, 1.0},  {0xFFFFC53D, 0xFFFFFFFF, 1.6},  // warning amber: white barely shows
        {0xFFD63528, 0xFFFFFFFF, 4.8},                                  // dark alarm red: white reads
        {0xFF808080, 0xFFFFFFFF, 3.95}, {0x00FFFFFF, 0xFF000000, 21.0}, // alpha ignored
    };
    for (const Case &c : cases)
        EXPECT_NEAR(contrastRatio(rgb(c.a), rgb(c.b)), c.ratio, 0.05) << std::hex << c.a << " on " << c.b;
}

// White and black ratios against one fill multiply to 21, so a fill at 3:1 with white is at 7:1
// with black. Preferring white from 3:1 therefore differs from simply taking the stronger
// contrast, which would switch near 4.6:1.
TEST(Contrast, ReadableForegroundPrefersWhiteFromThreeToOne)
{
    const QColor white = rgb(0xFFFFFFFF);
    const QColor black = rgb(0xFF000000);
    struct Case {
        const char *what;
        QColor fill;
        QColor expected;
    };
    const Case cases[] = {
        {"warning amber", VorantisColors::dark().warning, black},
        {"dark alarm", VorantisColors::dark().alarm, white},
        {"light alarm", VorantisColors::light().alarm, white},
        {"dark healthy green", VorantisColors::dark().ok, black},
        {"high-contrast brand", VorantisColors::highContrast().brand, white},
        {"dark accent", VorantisColors::dark().accent, black},
        {"light accent", VorantisColors::light().accent, white},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readableForeground(c.fill, white, black), c.expected) << c.what;
}

class TextGrade : public ::testing::Test {
protected:
    // The memo outlives a single test, and the size checks below count from an empty one.
    void SetUp() override { clearTextGradeMemo(); }
};

TEST_F(TextGrade, KeepsAColourThatAlreadyReads)
{
    const QColor ink = VorantisColors::light().textPrimary;
    EXPECT_EQ(textGradeOf(ink, rgb(0xFFFFFFFF)), ink);
}

TEST_F(TextGrade, DarkensOnLightGroundsInQuarterStepsOfLightness)
{
    const QColor white = rgb(0xFFFFFFFF);
    const QColor graded = textGradeOf(rgb(0xFF808080), white);
    EXPECT_GE(contrastRatio(graded, white), 4.5);
    EXPECT_EQ(graded.red(), graded.blue()); // still a grey
    // Two steps of 0.025 from 0.502 lightness; one step does not reach 4.5.
    EXPECT_NEAR(graded.lightnessF(), 0.452, 0.004);
    // 0.477 is 0.502 less one step of 0.025. Failing here proves that the second step was needed
    // and that the grade did not overshoot.
    EXPECT_LT(contrastRatio(QColor::fromHslF(0, 0, 0.477f), white), 4.5);

    // White on white walks down 22 steps to lightness 0.45.
    const QColor fromWhite = textGradeOf(white, white);
    // 1 − 22 × 0.025 = 0.45.
    EXPECT_NEAR(fromWhite.lightnessF(), 0.45, 0.004);
    EXPECT_GE(contrastRatio(fromWhite, white), 4.5);
}

TEST_F(TextGrade, LightensOnDarkGroundsKeepingTheHue)
{
    const QColor ground = VorantisColors::dark().surface;
    const QColor alarm = VorantisColors::dark().alarm;
    // If the palette's alarm colour ever reached 4.5 on this surface, grading would have nothing
    // to change and the checks below would lose their point.
    ASSERT_LT(contrastRatio(alarm, ground), 4.5);
    const QColor graded = textGradeOf(alarm, ground);
    EXPECT_GE(contrastRatio(graded, ground), 4.5);
    EXPECT_GT(graded.lightnessF(), alarm.lightnessF());
    EXPECT_NEAR(graded.hslHueF(), alarm.hslHueF(), 0.01);
}

TEST_F(TextGrade, StopsAtTheEndOfTheLightnessScale)
{
    // Even white reaches only 4.48 on this grey: the best attempt is returned.
    const QColor ground = rgb(0xFF777777);
    const QColor graded = textGradeOf(rgb(0xFFFFE066), ground);
    // The start colour has lightness (255 + 102) / 510 = 0.7 and is raised from there. At
    // lightness 1 any hue is plain white, hence the exact comparison.
    EXPECT_EQ(graded.rgba(), 0xFFFFFFFFu);
    EXPECT_LT(contrastRatio(graded, ground), 4.5);
}

TEST_F(TextGrade, MemoIsBoundedAndEmptiedWholesale)
{
    const QColor white = rgb(0xFFFFFFFF);
    // Red runs through 0 to 255 twice while green goes from 0 to 1, giving 512 distinct colours; i
    // = 300 gives (44, 1, 7).
    for (int i = 0; i < 512; ++i)
        textGradeOf(QColor::fromRgb(i % 256, i / 256, 7), white);
    EXPECT_EQ(textGradeMemoSize(), 512);
    textGradeOf(rgb(0xFF808080), white); // a repeat of none of them
    // The 513th colour finds the memo full, so all entries are dropped and it is stored alone. Its
    // blue of 128 keeps it apart from the earlier ones, which all have blue 7.
    EXPECT_EQ(textGradeMemoSize(), 1);
    // A memo hit gives the same answer.
    EXPECT_EQ(textGradeOf(rgb(0xFF808080), white), textGradeOf(rgb(0xFF808080), white));
    EXPECT_EQ(textGradeMemoSize(), 1);
}

// Names match by exact case, so "Red" is unknown, and unknown or empty names give no colour rather
// than a default. Orange and yellow share the warning colour.
TEST(BrandColor, MapsGrafanaNamesToThePalette)
{
    const VorantisColors &c = VorantisColors::light();
    const std::pair<const char *, std::optional<QColor>> cases[] = {
        {"green", c.ok},       {"red", c.alarm},         {"orange", c.warning},
        {"yellow", c.warning}, {"blue", c.accent},       {"dark-red", c.alarmDeep},
        {"Red", std::nullopt}, {"purple", std::nullopt}, {"", std::nullopt},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(vorantisBrandColor(QString::fromLatin1(name), c), expected) << name;
}

} // namespace
