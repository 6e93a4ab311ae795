// The one rule for what a colour means for plant safety: palette status
// colours first, then Grafana names, then the hue.

#include "app/rendering/readings/safety_family.h"

#include <gtest/gtest.h>

namespace {

using namespace vo;

const VorantisColors &palette()
{
    return VorantisColors::dark();
}

struct HueCase {
    const char *what;
    QColor color;
    SafetyFamily family;
};

// With no name and no palette match the hue decides: from 340 through 0 to 20 is alarm, past 20 up
// to 65 is warning and the rest is neutral, as are colours with too little saturation.
TEST(SafetyFamily, HueRuleDecidesColoursWithoutAName)
{
    // The edge cases follow from the HSL formula: (255, 85, 0) has hue 60 * 85 / 255 = 20, and
    // green 90 gives about 21.2. (220, 240, 0) has hue 60 * (2 - 220 / 240) = 65, and red 216
    // gives 66. The saturation of the pale red is about 0.31, that of the greyish one 0.08.
    const HueCase cases[] = {
        {"pure red", QColor(255, 0, 0), SafetyFamily::alarm},
        {"hue 20", QColor(255, 85, 0), SafetyFamily::alarm},
        {"hue 340", QColor(255, 0, 85), SafetyFamily::alarm},
        {"hue just past 20", QColor(255, 90, 0), SafetyFamily::warning},
        {"hue 65", QColor(220, 240, 0), SafetyFamily::warning},
        {"hue 66", QColor(216, 240, 0), SafetyFamily::neutral},
        {"pure yellow, hue 60", QColor(255, 255, 0), SafetyFamily::warning},
        {"magenta, hue 300", QColor(255, 0, 255), SafetyFamily::neutral},
        {"pure green", QColor(0, 255, 0), SafetyFamily::neutral},
        {"pure blue", QColor(0, 0, 255), SafetyFamily::neutral},
        {"grey", QColor(128, 128, 128), SafetyFamily::neutral},
        {"white", QColor(255, 255, 255), SafetyFamily::neutral},
        {"black", QColor(0, 0, 0), SafetyFamily::neutral},
        {"pale red, saturation just enough", QColor(200, 150, 150), SafetyFamily::alarm},
        {"greyish red, saturation too low", QColor(140, 120, 120), SafetyFamily::neutral},
        {"alpha is ignored", QColor(255, 0, 0, 10), SafetyFamily::alarm},
    };
    for (const auto &c : cases) {
        const auto d = classifySafetyFamily(c.color, palette());
        EXPECT_EQ(d.family, c.family) << c.what;
        // Holds only while none of these colours equals a palette status colour; such a match
        // would be reported as token.
        EXPECT_EQ(d.via, SafetyFamilyVia::hex) << c.what;
    }
}

struct NameCase {
    const char *name;
    QColor color;
    SafetyFamilyDecision expected;
};

// An exact palette colour comes first, then the name, and only then the hue, so a palette alarm
// named green is still an alarm.
TEST(SafetyFamily, PaletteColoursThenNamesThenLiterals)
{
    const auto &p = palette();
    const QColor red(255, 0, 0);
    const QColor crimson(220, 20, 60);
    // Blue named Dark-Red is an alarm because the name beats the hue, after trimming and lowering
    // its case. An unknown name also ends the search: crimson has a hue of 348, yet comes out
    // neutral. Texts starting with # or rgba( are literals and not names, and blank ones count as
    // no name, so the hue decides for them.
    const NameCase cases[] = {
        {nullptr, p.alarm, {SafetyFamily::alarm, SafetyFamilyVia::token}},
        {"green", p.alarm, {SafetyFamily::alarm, SafetyFamilyVia::token}},
        {"blue", p.alarmDeep, {SafetyFamily::alarm, SafetyFamilyVia::token}},
        {"green", p.warning, {SafetyFamily::warning, SafetyFamilyVia::token}},
        {" Dark-Red ", QColor(0, 0, 255), {SafetyFamily::alarm, SafetyFamilyVia::name}},
        {"super-light-yellow", QColor(0, 0, 255), {SafetyFamily::warning, SafetyFamilyVia::name}},
        {"semi-dark-orange", QColor(0, 0, 255), {SafetyFamily::warning, SafetyFamilyVia::name}},
        {"dark-green", red, {SafetyFamily::neutral, SafetyFamilyVia::name}},
        {"crimson", crimson, {SafetyFamily::neutral, SafetyFamilyVia::name}},
        {"#FF0000", red, {SafetyFamily::alarm, SafetyFamilyVia::hex}},
        {"rgba(255, 0, 0, 1)", red, {SafetyFamily::alarm, SafetyFamilyVia::hex}},
        {"RGB(255, 0, 0)", red, {SafetyFamily::neutral, SafetyFamilyVia::name}},
        {"", red, {SafetyFamily::alarm, SafetyFamilyVia::hex}},
        {"   ", red, {SafetyFamily::alarm, SafetyFamilyVia::hex}},
    };
    for (const auto &c : cases) {
        // A null pointer stands for no name at all, which is kept apart from the empty and blank
        // names in the table.
        const std::optional<QString> name = c.name ? std::optional(QString::fromUtf8(c.name)) : std::nullopt;
        EXPECT_EQ(classifySafetyFamily(c.color, p, name), c.expected) << (c.name ? c.name : "(none)");
        // familyOf takes the palette first and the colour second, and must agree with the full
        // decision.
        EXPECT_EQ(familyOf(p, c.color, name), c.expected.family);
    }
}

TEST(SafetyFamily, PaletteTestIncludesAlpha)
{
    // The same red at half opacity no longer equals the palette colour, so the decision falls
    // through to the hue.
    QColor halfRed = palette().alarm;
    halfRed.setAlpha(128);
    EXPECT_EQ(classifySafetyFamily(halfRed, palette()).via, SafetyFamilyVia::hex);
}

TEST(SafetyFamily, ShadePrefixAndTextForms)
{
    EXPECT_EQ(grafanaColorBase(QStringLiteral("Super-Light-Red")), QStringLiteral("red"));
    // Only one shade prefix is removed, so the second dark- stays.
    EXPECT_EQ(grafanaColorBase(QStringLiteral("dark-dark-red")), QStringLiteral("dark-red"));
    EXPECT_EQ(grafanaColorBase(QStringLiteral("Purple")), QStringLiteral("purple"));
    EXPECT_EQ((SafetyFamilyDecision{SafetyFamily::alarm, SafetyFamilyVia::token}).toString(),
              QStringLiteral("SafetyFamilyDecision(SafetyFamily.alarm via SafetyFamilyVia.token)"));
    // The enum values are ordered by severity, so a comparison tells the worse of two families.
    EXPECT_LT(SafetyFamily::warning, SafetyFamily::alarm);
    // Hue is in degrees and saturation runs from 0 to 1: 360 - 60 * 85 / 255 = 340.
    const auto [h, s] = hslOf(QColor(255, 0, 85));
    EXPECT_NEAR(h, 340, 1e-9);
    EXPECT_DOUBLE_EQ(s, 1);
}

} // namespace
