// The device-local choices: what a first start reads, how stored texts are
// read back, that a choice shows at once and survives a restart, and how the
// appearance and reduced motion in force follow the choice and the platform.

#include "app/core/config/device_preferences.h"
#include "app/core/platform/appearance_providers.h"
#include "app/design_system/theme/ui_providers.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "tests/features/settings/device_preferences_fixture.h"

#include <gtest/gtest.h>

namespace vo {
namespace device_preferences_test {

using test::DevicePrefsFixture;
using M = AppearanceMode;
using D = DashboardDensityPref;

const PlatformAppearanceSignals kLight{PlatformBrightness::light, false};
const PlatformAppearanceSignals kDark{PlatformBrightness::dark, false};
const PlatformAppearanceSignals kLightHighContrast{PlatformBrightness::light, true};

TEST(DevicePreferences, AFirstStartIsDarkWithAutoDensityFillAndHapticsOnAndMotionOn)
{
    DevicePrefsFixture f(kLight);
    auto &c = *f.container;
    EXPECT_EQ(c.read(appearanceModeProvider), M::dark);
    // The platform passed in is light, so dark here can only come from the choice's own default,
    // not from following the platform.
    EXPECT_EQ(c.read(resolvedAppearanceProvider), M::dark); // a light platform does not matter
    EXPECT_EQ(c.read(dashboardDensityPrefProvider), D::auto_);
    EXPECT_TRUE(c.read(dashboardFillPrefProvider));
    EXPECT_TRUE(c.read(hapticsEnabledProvider));
    EXPECT_FALSE(c.read(reduceMotionProvider));
    EXPECT_FALSE(c.read(animationsDisabledProvider));
    EXPECT_FALSE(f.prefs->contains(kAppearanceModePref)); // reading writes nothing
}

TEST(DevicePreferences, StoredTextsReadAsTheValueTheyNameElseTheDefault)
{
    struct Case {
        QString stored;
        M mode;
    };
    // Matching is exact, including case and spelling: "Light" and "high_contrast" both fall back
    // to dark, and so does an empty text, while "highContrast" is recognised.
    for (const Case &k :
         {Case{"sepia", M::dark}, Case{"", M::dark}, Case{"Light", M::dark}, Case{"system", M::system},
          Case{"light", M::light}, Case{"highContrast", M::highContrast}, Case{"high_contrast", M::dark}}) {
        // A new fixture for each row brings its own temporary directory, so no stored text carries
        // over. The text is set before the provider's first read.
        DevicePrefsFixture f;
        f.prefs->set(kAppearanceModePref, k.stored);
        EXPECT_EQ(f.container->read(appearanceModeProvider), k.mode) << k.stored.toStdString();
    }
    struct DensityCase {
        QString stored;
        D density;
    };
    // The "auto" row gives the same result as the fallback, so only "compact" and "comfortable"
    // show that a stored text is really recognised.
    for (const DensityCase &k : {DensityCase{"dense", D::auto_}, DensityCase{"Compact", D::auto_},
                                 DensityCase{"compact", D::compact},
                                 DensityCase{"comfortable", D::comfortable}, DensityCase{"auto", D::auto_}}) {
        DevicePrefsFixture f;
        f.prefs->set(kDashboardDensityPref, k.stored);
        EXPECT_EQ(f.container->read(dashboardDensityPrefProvider), k.density) << k.stored.toStdString();
    }
    // A bool key holding something else (a hand-edited file) reads as its default.
    DevicePrefsFixture f;
    // A text key with the bool's name puts a value in the store that the typed key for the fill
    // preference could not write.
    f.prefs->set(PrefKey<QString>{"dashboard_fill", {}}, QStringLiteral("sometimes"));
    EXPECT_TRUE(f.container->read(dashboardFillPrefProvider));
}

TEST(DevicePreferences, AChoiceShowsAtOnceIsStoredAndSurvivesARestart)
{
    DevicePrefsFixture f;
    {
        // The block ends before the restart because c refers to the container that restart()
        // destroys, and the subscriptions belong to that container too.
        auto &c = *f.container;
        std::vector<reactive::Subscription> watched;
        watched.push_back(c.listen(appearanceModeProvider, [](M) {}));
        watched.push_back(c.listen(dashboardDensityPrefProvider, [](D) {}));
        watched.push_back(c.listen(dashboardFillPrefProvider, [](bool) {}));
        watched.push_back(c.listen(hapticsEnabledProvider, [](bool) {}));
        watched.push_back(c.listen(reduceMotionProvider, [](bool) {}));

        // Each value differs from its first-start default (dark, auto, true, true, false), so the
        // reads after the restart cannot pass by falling back to defaults.
        c.notifier(appearanceModeProvider).setMode(M::highContrast);
        c.notifier(dashboardDensityPrefProvider).setPref(D::comfortable);
        c.notifier(dashboardFillPrefProvider).setEnabled(false);
        c.notifier(hapticsEnabledProvider).setEnabled(false);
        c.notifier(reduceMotionProvider).setEnabled(true);

        // There is no settle() between the setters and these reads: both the providers and the
        // store must already hold the new values in the same turn.
        EXPECT_EQ(c.read(appearanceModeProvider), M::highContrast);
        EXPECT_EQ(c.read(resolvedAppearanceProvider), M::highContrast);
        EXPECT_EQ(f.prefs->get(kAppearanceModePref), QStringLiteral("highContrast"));
        EXPECT_EQ(f.prefs->get(kDashboardDensityPref), QStringLiteral("comfortable"));
        EXPECT_FALSE(f.prefs->get(kDashboardFillPref));
        EXPECT_FALSE(f.prefs->get(kHapticsEnabledPref));
        EXPECT_TRUE(f.prefs->get(kReduceMotionPref));
    }

    f.restart();
    // Taken anew after the restart, since the container is a different object now. Its values can
    // only come from the file.
    auto &c = *f.container;
    EXPECT_EQ(c.read(appearanceModeProvider), M::highContrast);
    EXPECT_EQ(c.read(appThemeProvider), vorantisTheme(M::highContrast));
    EXPECT_EQ(c.read(dashboardDensityPrefProvider), D::comfortable);
    EXPECT_FALSE(c.read(dashboardFillPrefProvider));
    EXPECT_FALSE(c.read(hapticsEnabledProvider));
    EXPECT_TRUE(c.read(reduceMotionProvider));

    // Set without anyone watching: the next read comes from the store and agrees.
    c.notifier(appearanceModeProvider).setMode(M::system);
    f.settle();
    EXPECT_EQ(c.read(appearanceModeProvider), M::system);
}

TEST(DevicePreferences, TheAppearanceInForceIsTheChoiceOrForSystemThePlatforms)
{
    struct Case {
        std::optional<QString> stored;
        PlatformAppearanceSignals platform;
        M resolved;
    };
    // "system" takes the platform's look, and high contrast wins over brightness: a light platform
    // with high contrast resolves to highContrast. An explicit choice ignores the platform, so
    // "dark" stays dark even there. With nothing stored the result is dark on a light platform,
    // which shows that unset does not mean "system".
    for (const Case &k :
         {Case{"system", kDark, M::dark}, Case{"system", kLightHighContrast, M::highContrast},
          Case{"system", kLight, M::light}, Case{"light", kDark, M::light},
          Case{"dark", kLightHighContrast, M::dark}, Case{"highContrast", kDark, M::highContrast},
          Case{std::nullopt, kLight, M::dark}}) {
        DevicePrefsFixture f(k.platform);
        // For nullopt the key stays absent, which is a different case from storing an empty text.
        if (k.stored)
            f.prefs->set(kAppearanceModePref, *k.stored);
        EXPECT_EQ(f.container->read(resolvedAppearanceProvider), k.resolved)
            << k.stored.value_or("unset").toStdString() << " " << int(k.platform.brightness)
            << k.platform.highContrast;
    }
}

TEST(DevicePreferences, TheThemeFollowsTheChoiceAndThePlatformWhileShown)
{
    DevicePrefsFixture f(kLight);
    auto &c = *f.container;
    // Declared before the subscription, so it is destroyed after it and the callback never writes
    // to a dead variable.
    ThemePtr theme;
    // The final true makes the listener run at once with the current theme, which is why the next
    // check holds before anything has changed. The subscription must stay in scope for later
    // changes to arrive.
    auto shown = c.listen(
        appThemeProvider, [&](const ThemePtr &t) { theme = t; }, true);
    EXPECT_EQ(theme, vorantisTheme(M::dark));

    c.notifier(appearanceModeProvider).setMode(M::light);
    f.settle();
    EXPECT_EQ(theme, vorantisTheme(M::light));

    // On a light platform, moving from light to system leaves the theme as it was. The later
    // changes therefore come from the platform alone, with the choice untouched.
    c.notifier(appearanceModeProvider).setMode(M::system);
    f.settle();
    EXPECT_EQ(theme, vorantisTheme(M::light));
    // setPlatform() settles by itself, so the listener has run by the time it returns.
    f.setPlatform(kDark);
    EXPECT_EQ(theme, vorantisTheme(M::dark));
    f.setPlatform(kLightHighContrast);
    EXPECT_EQ(theme, vorantisTheme(M::highContrast));
}

TEST(DevicePreferences, MotionIsReducedWhenThePlatformOrTheUserAsks)
{
    struct Case {
        bool platform;
        bool user;
        bool disabled;
    };
    // The four rows are the full truth table of an OR: animations stay on only when neither side
    // asks for less motion. A user's false cannot override the platform's true.
    for (const Case &k : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                          Case{true, true, true}}) {
        DevicePrefsFixture f(kDark, k.platform);
        auto &c = *f.container;
        bool disabled = false;
        // In the row with platform true and user false, setEnabled(false) only repeats the
        // default. The immediate first call is what reliably brings true into the variable.
        auto shown = c.listen(
            animationsDisabledProvider, [&](bool d) { disabled = d; }, true);
        c.notifier(reduceMotionProvider).setEnabled(k.user);
        f.settle();
        EXPECT_EQ(disabled, k.disabled) << k.platform << k.user;
    }
}

} // namespace device_preferences_test
} // namespace vo
