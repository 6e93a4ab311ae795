/*
 * Checks how the wall-mount mode follows from a stored preference and the appearance, and how the
 * wake lock follows from the mode. The platform's signals are first resolved to an appearance; the
 * mode is active when that is dark and the preference is on. The last test changes both inputs in
 * turn and reads the lock's counters after each change.
 */
#include "app/core/config/wall_mount.h"

#include "app/core/platform/appearance_providers.h"
#include "tests/features/shell/shell_fixture.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

using test::ShellFixture;
using test::ShellFixtureOptions;

const PlatformAppearanceSignals kLight{PlatformBrightness::light, false};
const PlatformAppearanceSignals kDark{PlatformBrightness::dark, false};
const PlatformAppearanceSignals kLightHighContrast{PlatformBrightness::light, true};
const PlatformAppearanceSignals kDarkHighContrast{PlatformBrightness::dark, true};

TEST(ResolvedAppearance, AChosenModeWinsAndSystemFollowsThePlatform)
{
    struct Case {
        AppearanceMode mode;
        PlatformAppearanceSignals platform;
        AppearanceMode resolved;
    };
    using M = AppearanceMode;
    // High contrast on the platform counts only together with light: the dark high-contrast
    // platform resolves to plain dark. A mode chosen by hand ignores the platform altogether.
    for (const Case &c : {Case{M::system, kLight, M::light}, Case{M::system, kDark, M::dark},
                          Case{M::system, kLightHighContrast, M::highContrast},
                          Case{M::system, kDarkHighContrast, M::dark}, Case{M::light, kDark, M::light},
                          Case{M::dark, kLight, M::dark}, Case{M::highContrast, kDark, M::highContrast}}) {
        EXPECT_EQ(resolveAppearance(c.mode, c.platform), c.resolved)
            << int(c.mode) << " " << int(c.platform.brightness) << c.platform.highContrast;
    }
}

TEST(WallMount, ActiveOnlyWithThePreferenceOnAndTheDarkAppearance)
{
    struct Case {
        bool pref;
        PlatformAppearanceSignals platform;
        bool active;
    };
    // Dark with high contrast is active because it resolves to dark, while light with high
    // contrast resolves to the high-contrast mode and is not.
    for (const Case &c :
         {Case{true, kDark, true}, Case{true, kLight, false}, Case{true, kLightHighContrast, false},
          Case{true, kDarkHighContrast, true}, Case{false, kDark, false}}) {
        ShellFixtureOptions options;
        options.appearance = c.platform;
        ShellFixture f(options);
        // Stored before the test first reads the provider, so this case doesn't depend on a change
        // being noticed.
        f.prefs->set(kWallMountDisplayPref, c.pref);
        EXPECT_EQ(f.container->read(wallMountActiveProvider), c.active)
            << c.pref << " " << int(c.platform.brightness) << c.platform.highContrast;
    }
}

TEST(WallMount, ThePreferenceStartsOffAndIsStoredWhenSet)
{
    ShellFixture f;
    auto keep = f.container->listen(wallMountPrefProvider, [](bool) {});
    EXPECT_FALSE(f.container->read(wallMountPrefProvider));
    f.container->notifier(wallMountPrefProvider).setEnabled(true);
    EXPECT_TRUE(f.container->read(wallMountPrefProvider));
    EXPECT_TRUE(f.prefs->get(kWallMountDisplayPref));
    f.container->notifier(wallMountPrefProvider).setEnabled(false);
    EXPECT_FALSE(f.prefs->get(kWallMountDisplayPref));
}

TEST(WallMount, TheLockIsHeldExactlyWhileTheModeIsActive)
{
    ShellFixtureOptions options;
    options.appearance = kLight;
    ShellFixture f(options);
    // The fixture shares ownership of the lock, so its counters can still be read after the
    // container is gone.
    const auto &lock = *f.wakeLock;
    // The lock is driven by this provider, so it needs a watcher before the preference is turned
    // on.
    auto keeper = f.container->listen(wallMountWakeLockProvider, [](const std::monostate &) {});
    f.container->notifier(wallMountPrefProvider).setEnabled(true);
    f.settle();
    EXPECT_EQ(lock.acquired, 0); // light: the preference alone does nothing

    f.setAppearance(kDark);
    EXPECT_EQ(lock.acquired, 1);
    EXPECT_TRUE(lock.held());

    // A rebuild that keeps the mode active releases, then takes the lock again.
    f.setAppearance(kDarkHighContrast);
    EXPECT_TRUE(lock.held());
    // The difference is checked rather than the counts: 2 - 1 is one lock held. A second acquire
    // without a release would give 2 - 0, and a single release could then no longer free it.
    EXPECT_EQ(lock.acquired - lock.released, 1);

    f.container->notifier(wallMountPrefProvider).setEnabled(false);
    f.settle();
    EXPECT_FALSE(lock.held());

    f.container->notifier(wallMountPrefProvider).setEnabled(true);
    f.settle();
    EXPECT_TRUE(lock.held());
    // Kept alive: the lock stays when its last watcher goes, and goes with the container.
    keeper.close();
    f.settle();
    EXPECT_TRUE(lock.held());
    // Destroying the container disposes of the provider, which must give back the lock it still
    // holds.
    f.container.reset();
    EXPECT_FALSE(lock.held());
}

} // namespace
} // namespace vo
