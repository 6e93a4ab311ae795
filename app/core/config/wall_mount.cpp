/*
 * Combines a stored switch with the appearance in force into one "active" flag, and holds the wake
 * lock while that flag is true. The wake-lock provider watches the flag, so a change releases the
 * old lock before a new one is considered.
 */
#include "app/core/config/wall_mount.h"

#include "app/core/config/config_providers.h"
#include "app/core/platform/appearance_providers.h"

namespace vo {

bool WallMountPrefNotifier::build()
{
    return ref().watch(sharedPreferencesProvider)->get(kWallMountDisplayPref);
}

void WallMountPrefNotifier::setEnabled(bool enabled)
{
    setState(enabled);
    ref().read(sharedPreferencesProvider)->set(kWallMountDisplayPref, enabled);
}

bool wallMountActive(bool enabled, AppearanceMode appearance)
{
    // Leaving the dark appearance ends the mode without touching the stored switch, so the mode
    // returns with dark.
    return enabled && appearance == AppearanceMode::dark;
}

const reactive::NotifierProvider<WallMountPrefNotifier> wallMountPrefProvider =
    reactive::NotifierProvider<WallMountPrefNotifier>(QStringLiteral("wallMountPrefProvider"));

const reactive::Provider<bool> wallMountActiveProvider =
    reactive::Provider<bool>(QStringLiteral("wallMountActiveProvider"), [](reactive::Ref &ref) {
        return wallMountActive(ref.watch(wallMountPrefProvider), ref.watch(resolvedAppearanceProvider));
    });

const reactive::Provider<std::monostate> wallMountWakeLockProvider =
    reactive::Provider<std::monostate>(QStringLiteral("wallMountWakeLockProvider"), [](reactive::Ref &ref) {
        const auto service = ref.watch(wakeLockServiceProvider);
        if (service && ref.watch(wallMountActiveProvider)) {
            // The release callback captures this same service, so the lock goes back to whoever
            // gave it, even if the provider later supplies another.
            service->acquire();
            // Runs before the next build, so a lock is never taken twice.
            ref.onDispose([service] { service->release(); });
        }
        return std::monostate{};
    }).keepAlive();

} // namespace vo
