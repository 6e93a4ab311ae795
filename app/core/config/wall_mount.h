#pragma once

// Wall-mount display: a device-local switch that, with the dark appearance in
// force, shows the overview alone as a plant board and keeps the display awake.

#include "app/core/config/preferences.h"
#include "app/core/platform/appearance_mode.h"
#include "lib/reactive/reactive.h"

#include <variant>

namespace vo {

inline const PrefKey<bool> kWallMountDisplayPref{"wall_mount_display", false};

// The stored switch; absent reads as off.
class WallMountPrefNotifier final : public reactive::Notifier<bool> {
public:
    bool build() override;
    // Shows the new value at once; the store follows.
    void setEnabled(bool enabled);
};

extern const reactive::NotifierProvider<WallMountPrefNotifier> wallMountPrefProvider;

// On while the switch is on and the appearance in force is dark.
bool wallMountActive(bool enabled, AppearanceMode appearance);
extern const reactive::Provider<bool> wallMountActiveProvider;

// Holds the wake lock while the mode is active. Kept alive once watched, so
// it follows the mode for the rest of the run; its value means nothing.
extern const reactive::Provider<std::monostate> wallMountWakeLockProvider;

} // namespace vo
