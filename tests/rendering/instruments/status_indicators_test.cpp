// The status colouring rule and the tile, pill and dot built on it.

#include "app/design_system/color/contrast.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/instruments/status_tile.h"

#include "tests/design_system/components/controls/controls_fixture.h"

namespace status_indicators_test {

using namespace vo;

// Checks how a status colour becomes a fill, a text colour, a border and a flooded flag, and how
// the tile and the pill use that result. StatusRecipe::resolve looks at the theme first: high
// contrast ignores the colour, while in the other themes an exact alarm colour of that palette
// floods unless the caller forbids it, and other colours become a faint tint with graded text. The
// widget tests take their theme from the window they are parented to. The two small helpers make
// translucent and one-bit variants of palette colours to compare against.
QColor at(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// Flips the lowest bit of one 8-bit channel, the smallest step possible in this format: 0xFFD63528
// becomes 0xFFD63428 for channel 1 and 0xFED63528 for channel 3.
QColor bitOff(const QColor &c, int channel)
{
    QRgb v = c.rgba();
    v ^= 1u << (channel * 8); // b, g, r, a
    return QColor::fromRgba(v);
}

TEST(StatusRecipe, RedBandColoursFloodAndOthersTint)
{
    const auto dark = vorantisTheme(AppearanceMode::dark);
    const auto &c = *dark->colors;

    const StatusRecipe red = StatusRecipe::resolve(*dark, c.alarm);
    EXPECT_EQ(red, (StatusRecipe{QColor(0xD6, 0x35, 0x28), Qt::white, std::nullopt, true}));
    EXPECT_NEAR(contrastRatio(Qt::white, c.alarm), 4.8, 0.1);
    EXPECT_TRUE(StatusRecipe::resolve(*dark, c.alarmDeep).flooded);

    // Asked not to flood, the same red is a tint with a faint border and graded text.
    const StatusRecipe tinted = StatusRecipe::resolve(*dark, c.alarm, false);
    EXPECT_FALSE(tinted.flooded);
    EXPECT_EQ(tinted.fill, at(c.alarm, 0.12));
    ASSERT_TRUE(tinted.border.has_value());
    EXPECT_EQ(*tinted.border, (BorderSide{at(c.alarm, 0.25), 1}));
    EXPECT_GE(contrastRatio(tinted.foreground, c.surface), 4.5);

    // One bit off in any channel is not a band colour.
    for (const QColor &band : {c.alarm, c.alarmDeep}) {
        // Alpha counts as a channel too, so an alarm colour with alpha 254 instead of 255 no
        // longer floods.
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_FALSE(isRedBandColor(bitOff(band, channel), c)) << channel;
            EXPECT_FALSE(StatusRecipe::resolve(*dark, bitOff(band, channel)).flooded) << channel;
        }
    }
    // The light palette's reds are its own.
    const auto light = vorantisTheme(AppearanceMode::light);
    EXPECT_TRUE(StatusRecipe::resolve(*light, light->colors->alarm).flooded);
    EXPECT_FALSE(StatusRecipe::resolve(*light, c.alarm).flooded);
}

// Amber tints even where flooding is allowed. The fourth argument replaces the theme's surface as
// the background the text is graded against, so the same amber gets another text colour over near
// black than on the light card.
TEST(StatusRecipe, TintGradesItsTextAgainstTheSurfaceBeneath)
{
    const auto light = vorantisTheme(AppearanceMode::light);
    const QColor amber = light->colors->warning;
    const StatusRecipe onCard = StatusRecipe::resolve(*light, amber);
    const StatusRecipe onDark = StatusRecipe::resolve(*light, amber, true, QColor(0x10, 0x10, 0x10));
    EXPECT_GE(contrastRatio(onCard.foreground, light->colors->surface), 4.5);
    EXPECT_NE(onCard.foreground, onDark.foreground);
}

TEST(StatusRecipe, HighContrastIgnoresTheColour)
{
    const auto hc = vorantisTheme(AppearanceMode::highContrast);
    const auto &c = *hc->colors;
    const StatusRecipe plain{c.surface, c.textPrimary, BorderSide{c.textPrimary, 2}, false};
    // The alarm shades are included because alarm colours flood in the other themes; here neither
    // they nor the flood argument change the result.
    for (const QColor &color : {c.alarm, c.alarmDeep, c.ok, c.warning, QColor(Qt::magenta)}) {
        EXPECT_EQ(StatusRecipe::resolve(*hc, color), plain);
        EXPECT_EQ(StatusRecipe::resolve(*hc, color, false), plain);
    }
}

TEST(StatusRecipe, NeutralIsLoudOrCalm)
{
    const auto dark = vorantisTheme(AppearanceMode::dark);
    const auto hc = vorantisTheme(AppearanceMode::highContrast);
    const auto &c = *dark->colors;
    EXPECT_EQ(StatusRecipe::neutral(*dark, true),
              (StatusRecipe{c.neutralFillStrong, c.textPrimary, BorderSide{c.border, 1}, false}));
    EXPECT_EQ(StatusRecipe::neutral(*dark, false),
              (StatusRecipe{c.neutralFill, c.textSecondary, BorderSide{c.border, 1}, false}));
    EXPECT_EQ(StatusRecipe::neutral(*hc, true).border->width, 2);
}

struct WordCase {
    const char *what;
    double boxW, boxH, wordW, wordH;
    FittedWordLayout expected;
};

TEST(FittedWord, ShrinksDownToTheFallbackSizeThenWraps)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const WordCase cases[] = {
        {"room to spare: never grown", 400, 100, 100, 30, {true, 1}},
        {"unbounded", kInf, kInf, 100, 30, {true, 1}},
        {"narrow: shrunk", 65, 100, 100, 30, {true, 0.65}},
        {"low: shrunk by height", 400, 18, 100, 30, {true, 0.6}},
        {"below 14/24: the fallback", 50, 100, 100, 30, {false, 1}},
        {"an empty word", 50, 100, 0, 0, {true, 1}},
    };
    for (const auto &c : cases) {
        const FittedWordLayout l = fittedWordFor(c.boxW, c.boxH, c.wordW, c.wordH, 24, 14);
        EXPECT_EQ(l.large, c.expected.large) << c.what;
        EXPECT_NEAR(l.scale, c.expected.scale, 1e-9) << c.what;
    }
}

class StatusWidgets : public test::ControlsTest {};

TEST_F(StatusWidgets, TileWithoutDataOrStaleSaysSo)
{
    const auto &c = voColors(window.get());
    StatusTile noData(
        {.title = QStringLiteral("Pump 2"), .status = QStringLiteral("—"), .color = c.ok, .hasData = false},
        window.get());
    // Missing data overrides the status colour: c.ok is passed in but has no part in the recipe.
    EXPECT_EQ(noData.recipe(), (StatusRecipe{c.track, c.noData, BorderSide{c.hairline, 1}, false}));
    EXPECT_EQ(noData.word(), QStringLiteral("—"));
    EXPECT_EQ(noData.accessibleName(), QStringLiteral("Pump 2: no data"));

    StatusTile stale({.title = QStringLiteral("Pump 2"),
                      .status = QStringLiteral("Running"),
                      .color = c.ok,
                      .stale = true},
                     window.get());
    EXPECT_EQ(stale.word(), QStringLiteral("RUNNING"));
    // Upper case is for the displayed word; the accessible name keeps the status as it was given.
    EXPECT_EQ(stale.accessibleName(), QStringLiteral("Pump 2: Running, stale data"));
    // Words from outside show as typed in the tool tip.
    stale.setContent(
        {.title = QStringLiteral("Pump 2"), .status = QStringLiteral("<i>Trip</i>"), .color = c.alarm});
    // Qt tool tips render text that looks like rich text, so the tags have to arrive escaped to be
    // seen as typed.
    EXPECT_TRUE(stale.toolTip().contains(QStringLiteral("&lt;i&gt;Trip&lt;/i&gt;")));
    EXPECT_TRUE(stale.recipe().flooded);
}

TEST_F(StatusWidgets, PillFloodsOnlyWhenLoudAndLooksTheSameEitherWayInHighContrast)
{
    const auto &c = voColors(window.get());
    StatusPill pill(QStringLiteral("trip"), c.alarm, window.get());
    EXPECT_TRUE(pill.recipe().flooded);
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("trip"));
    pill.setSemanticLabel(QStringLiteral("Pump tripped"));
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Pump tripped"));
    pill.setEmphasis(StatusEmphasis::calm);
    EXPECT_FALSE(pill.recipe().flooded);

    setTheme(window.get(), vorantisTheme(AppearanceMode::highContrast));
    const StatusRecipe calm = pill.recipe();
    pill.setEmphasis(StatusEmphasis::loud);
    // Emphasis works through the permission to flood, which the high-contrast recipe ignores, so
    // loud and calm end up equal.
    EXPECT_EQ(pill.recipe(), calm);
}

} // namespace status_indicators_test
