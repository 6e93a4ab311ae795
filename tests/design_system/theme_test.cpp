/*
 * Checks how themes are shared, derived, found from a widget and blended. A theme is a shared
 * pointer to a bundle of families such as colours, effects and motion, so comparing pointers shows
 * whether a whole theme or just one family is reused. Lookups start at a widget, climb to the
 * nearest themed ancestor and end at the application theme. That application theme is global
 * state, so the fixture clears it around each test, and tests that need one set it themselves.
 */
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/themed_widget.h"

#include <QApplication>
#include <QFontInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace vo;

class ThemeTest : public ::testing::Test {
protected:
    // Cleared before as well as after, so a theme left behind by a test outside this fixture
    // cannot hide a missing-theme error.
    void SetUp() override { setApplicationTheme(nullptr); }
    void TearDown() override { setApplicationTheme(nullptr); }
};

TEST_F(ThemeTest, OneThemePerAppearance)
{
    // Pointer equality: asking twice for an appearance gives the same object, which later tests
    // rely on when they compare addresses.
    EXPECT_EQ(vorantisTheme(AppearanceMode::dark), vorantisTheme(AppearanceMode::dark));
    const ThemePtr dark = vorantisTheme(AppearanceMode::dark);
    const ThemePtr system = vorantisTheme(AppearanceMode::system);
    // The system theme is an object of its own, yet it shares the dark theme's colour and effect
    // families.
    EXPECT_NE(dark, system);
    EXPECT_EQ(dark->colors, system->colors);
    EXPECT_EQ(dark->effects, system->effects);
    EXPECT_TRUE(dark->isDark && system->isDark);
    const ThemePtr hc = vorantisTheme(AppearanceMode::highContrast);
    EXPECT_FALSE(hc->isDark);
    EXPECT_TRUE(hc->highContrast);
    EXPECT_EQ(hc->typography->scale, 1.2);
    EXPECT_EQ(hc->spacing->minTapTarget, 48);
    EXPECT_EQ(vorantisTheme(AppearanceMode::light)->spacing->minTapTarget, 44);
    EXPECT_EQ(hc->palette().color(QPalette::Window), hc->colors->background);

    const ModalSurfaceStyle dialog = vorantisTheme(AppearanceMode::light)->dialogStyle();
    EXPECT_EQ(dialog.elevation, 2);
    EXPECT_EQ(dialog.topRadius, 24);
    EXPECT_EQ(dialog.bottomRadius, 24);
    ASSERT_TRUE(dialog.outline);
    EXPECT_EQ(dialog.outline->color, VorantisColors::light().hairline);
    const ModalSurfaceStyle sheet = hc->bottomSheetStyle();
    EXPECT_EQ(sheet.background, hc->colors->surfaceOverlay);
    EXPECT_EQ(sheet.bottomRadius, 0);
    EXPECT_FALSE(sheet.outline);
    EXPECT_EQ(hc->dialogStyle().outline->width, 2);
}

TEST_F(ThemeTest, WallMountOverlayKeepsEverythingButTheEffects)
{
    const ThemePtr dark = vorantisTheme(AppearanceMode::dark);
    const ThemePtr overlay = wallMountOverlay(dark);
    // Asking again for the same base gives the same overlay object, not an equal copy.
    EXPECT_EQ(overlay, wallMountOverlay(dark));
    EXPECT_NE(overlay, dark);
    EXPECT_EQ(overlay->effects->intensity, 0.6);
    // With the intensity put back to 1.0 in a copy, the whole struct must equal the original, so a
    // change to some other effect would be noticed too.
    VorantisEffects rest = *overlay->effects;
    rest.intensity = 1.0;
    EXPECT_EQ(rest, *dark->effects);
    EXPECT_EQ(overlay->colors, dark->colors);
    EXPECT_EQ(overlay->typography, dark->typography);
    EXPECT_EQ(overlay->spacing, dark->spacing);
    EXPECT_EQ(overlay->elevation, dark->elevation);
    EXPECT_EQ(overlay->motion, dark->motion);
    EXPECT_EQ(overlay->dataViz, dark->dataViz);

    auto bare = std::make_shared<VorantisTheme>();
    // A default-built theme comes back as the same object instead of being wrapped in an overlay.
    EXPECT_EQ(wallMountOverlay(bare), bare);
}

TEST_F(ThemeTest, GettersFindTheNearestThemedAncestor)
{
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *leaf = new QWidget(panel);

    // Written as a try block because the message is checked as well as the type. It names the
    // family that was asked for.
    try {
        voColors(leaf);
        FAIL() << "expected a missing-theme error";
    } catch (const ThemeMissingError &e) {
        EXPECT_STREQ(e.what(),
                     "Vorantis VorantisColors not found in Theme \u2014 wrap the app in vorantisTheme().");
    }
    // A null widget has no ancestors to search, so without an application theme this fails; with
    // one set, the same kind of call below succeeds.
    EXPECT_THROW(voDataViz(nullptr), ThemeMissingError);

    setApplicationTheme(vorantisTheme(AppearanceMode::light));
    EXPECT_EQ(&voColors(leaf), &VorantisColors::light());
    EXPECT_EQ(&voColors(nullptr), &VorantisColors::light());

    // The window's own theme now wins over the light application theme, and it also reaches the
    // window's palette.
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
    EXPECT_EQ(&voColors(leaf), &VorantisColors::dark());
    EXPECT_EQ(window.palette().color(QPalette::Window), VorantisColors::dark().background);

    const ThemePtr board = wallMountOverlay(vorantisTheme(AppearanceMode::dark));
    // The panel is nearer to the leaf than the window, so the leaf sees the overlay's 0.6 while
    // the window keeps 1.0.
    setTheme(panel, board);
    EXPECT_EQ(voEffects(leaf).intensity, 0.6);
    EXPECT_EQ(voEffects(&window).intensity, 1.0);
    EXPECT_EQ(voSpacing(leaf).minTapTarget, 44);
    EXPECT_EQ(voType(leaf).scale, 1.0);
    EXPECT_EQ(voElevation(leaf).radiusCard, 16);
    EXPECT_EQ(voMotion(leaf).standard.count(), 200);
    EXPECT_EQ(voDataViz(leaf).bandOpacity, 0.3);

    // A null theme removes the panel's own one, and the leaf finds the window's dark theme again.
    setTheme(panel, nullptr);
    EXPECT_EQ(voEffects(leaf).intensity, 1.0);

    // A theme without a family fails for that family only.
    auto partial = std::make_shared<VorantisTheme>(*vorantisTheme(AppearanceMode::dark));
    // The copy has its own set of family pointers, so dropping one leaves the shared dark theme
    // whole.
    partial->motion.reset();
    setTheme(panel, partial);
    // The search stops at the nearest theme even when it lacks the family: the window's theme has
    // motion, but it is not consulted.
    EXPECT_THROW(voMotion(leaf), ThemeMissingError);
    EXPECT_NO_THROW(voColors(leaf));
}

// Counts the calls of the hook and clears a pretend cache in it. The cache count starts at 1 so
// that the clearing can be seen, and the base version still runs.
class CountingWidget : public ThemedWidget {
public:
    using ThemedWidget::ThemedWidget;
    int changes = 0;
    int cachedPixmaps = 1;

protected:
    void appearanceChanged() override
    {
        ++changes;
        cachedPixmaps = 0;
        ThemedWidget::appearanceChanged();
    }
};

TEST_F(ThemeTest, AppearanceChangeReachesThemedWidgets)
{
    QWidget window;
    auto *w = new CountingWidget(&window);
    // Later counts are taken relative to this, so calls made during construction do not matter.
    const int before = w->changes;
    // No ancestor has a theme yet, so an application-wide change reaches the widget, and exactly
    // once.
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    EXPECT_EQ(w->changes, before + 1);
    EXPECT_EQ(w->cachedPixmaps, 0);
    setTheme(&window, vorantisTheme(AppearanceMode::light));
    EXPECT_EQ(w->changes, before + 2);
    EXPECT_EQ(&w->colors(), &VorantisColors::light());

    // Moving into another themed subtree counts as a change too.
    QWidget other;
    setTheme(&other, vorantisTheme(AppearanceMode::highContrast));
    const int beforeMove = w->changes;
    w->setParent(&other);
    // Moving may notify more than once, so only an increase is asked for.
    EXPECT_GT(w->changes, beforeMove);
    EXPECT_EQ(&w->colors(), &VorantisColors::highContrast());
}

TEST_F(ThemeTest, TypographyFamiliesAreTheBundledOnes)
{
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const VorantisTypography &type = voType(nullptr);
    for (const TextStyle *style : {&type.body, &type.meta, &type.mono, &type.display}) {
        // QFontInfo tells which font was really matched, not which was asked for, so a family that
        // failed to load shows up as a different name.
        const QFontInfo info(style->font());
        EXPECT_EQ(info.family(), style->family);
    }
    // Setting the application theme also sets the default font of the application.
    EXPECT_EQ(QApplication::font().family(), QString(kInterFamily));
}

TEST_F(ThemeTest, LerpedThemeInterpolatesColoursAndSwitchesEffects)
{
    const ThemePtr dark = vorantisTheme(AppearanceMode::dark);
    const ThemePtr light = vorantisTheme(AppearanceMode::light);
    // At either end the input theme itself comes back, not an equal blend.
    EXPECT_EQ(lerpTheme(dark, light, 0), dark);
    EXPECT_EQ(lerpTheme(dark, light, 1), light);
    const ThemePtr early = lerpTheme(dark, light, 0.25);
    // Effects are not blended but switched whole: still the dark ones at 0.25 and already the
    // light ones at 0.5, while colours are mixed in between.
    EXPECT_EQ(early->effects, dark->effects);
    EXPECT_EQ(early->colors->background,
              VorantisColors::dark().lerp(VorantisColors::light(), 0.25).background);
    EXPECT_EQ(lerpTheme(dark, light, 0.5)->effects, light->effects);
    EXPECT_EQ(early->motion, dark->motion);
}

} // namespace
