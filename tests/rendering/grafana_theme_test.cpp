// Grafana colour names in the application's colours, per appearance.

#include "app/rendering/grafana_theme.h"

#include <gtest/gtest.h>

namespace {

using namespace vo;

// Upper case because the colours are compared as text, and QColor::name gives lower-case digits.
QString hex(const QColor &c)
{
    return c.name(QColor::HexRgb).toUpper();
}

TEST(GrafanaTheme, AppearanceChoosesPaletteAndTables)
{
    struct Case {
        AppearanceMode mode;
        const VorantisColors *palette;
        bool dark;
    };
    // The palette does not settle the tables: system pairs the dark palette with the light tables,
    // and high contrast uses the light tables too.
    const Case cases[] = {
        {AppearanceMode::system, &VorantisColors::dark(), false},
        {AppearanceMode::light, &VorantisColors::light(), false},
        {AppearanceMode::dark, &VorantisColors::dark(), true},
        {AppearanceMode::highContrast, &VorantisColors::highContrast(), false},
    };
    for (const auto &c : cases) {
        const auto theme = SolvaneGrafanaTheme::forAppearance(c.mode);
        // Compared by address, so the theme must refer to the shared palette and not to an equal
        // copy.
        EXPECT_EQ(&theme.colors(), c.palette) << appearanceModeName(c.mode);
        EXPECT_EQ(theme.isDark(), c.dark) << appearanceModeName(c.mode);
        // These four names take the application's colours; yellow and orange share the warning
        // colour.
        EXPECT_EQ(theme.getColorByName(QStringLiteral("red")), hex(c.palette->alarm));
        EXPECT_EQ(theme.getColorByName(QStringLiteral("dark-red")), hex(c.palette->alarmDeep));
        EXPECT_EQ(theme.getColorByName(QStringLiteral("yellow")), hex(c.palette->warning));
        EXPECT_EQ(theme.getColorByName(QStringLiteral("orange")), hex(c.palette->warning));
        // Has no colour of its own in the palette, so the answer comes from the table that the
        // dark flag picks.
        EXPECT_EQ(theme.getColorByName(QStringLiteral("semi-dark-red")),
                  grafanaColorByName(QStringLiteral("semi-dark-red"), c.dark));
        EXPECT_EQ(theme.getColorByName(QStringLiteral("Red")),
                  grafanaColorByName(QStringLiteral("Red"), c.dark))
            << "brand names are case-sensitive";
    }
}

TEST(GrafanaTheme, FallbacksLiteralsAndRepeatedLookups)
{
    const auto theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    // A missing name and a null string both give the same grey.
    EXPECT_EQ(theme.getColorByName(std::nullopt), QStringLiteral("#808080"));
    EXPECT_EQ(theme.getColorByName(QString()), QStringLiteral("#808080"));
    // A literal passes through with its lower-case digits kept, unlike the palette colours above.
    EXPECT_EQ(theme.getColorByName(QStringLiteral("#a1b2c3")), QStringLiteral("#a1b2c3"));
    const QString first = theme.getColorByName(QStringLiteral("purple"));
    EXPECT_EQ(theme.getColorByName(QStringLiteral("purple")), first);
    // The same palette in the light tables keeps its own answers.
    const SolvaneGrafanaTheme system = SolvaneGrafanaTheme::forAppearance(AppearanceMode::system);
    // The dark theme has already answered this name over the same palette. An answer remembered by
    // palette and name alone, without the dark flag, would come back here from the wrong table.
    EXPECT_EQ(system.getColorByName(QStringLiteral("purple")),
              grafanaColorByName(QStringLiteral("purple"), false));
}

TEST(GrafanaTheme, ClassicPaletteUsesGrafanasTables)
{
    for (bool dark : {false, true}) {
        // The palette stays dark in both passes, so only the choice of tables changes.
        const SolvaneGrafanaTheme theme(VorantisColors::shared(AppearanceMode::dark), dark);
        const QStringList &p = theme.classicPalette();
        // The fixed index below needs the full list, so a wrong size ends the test first.
        ASSERT_EQ(p.size(), 64);
        EXPECT_EQ(p.front(), grafanaColorByName(QStringLiteral("green"), dark));
        // The series colours start with Grafana's own green, not the application's ok colour.
        EXPECT_NE(p.front(), hex(VorantisColors::dark().ok));
        // This entry and the last are the same in both passes, while the first follows the dark
        // flag.
        EXPECT_EQ(p[18], QStringLiteral("#447EBC"));
        EXPECT_EQ(p.back(), QStringLiteral("#DEDAF7"));
    }
}

} // namespace
