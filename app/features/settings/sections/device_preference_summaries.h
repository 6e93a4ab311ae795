#pragma once

// The one-line summaries of the appearance and preferences sections, and the
// small providers their rows read.

#include "app/core/config/device_preferences.h"
#include "app/features/settings/settings_summary.h"
#include "lib/reactive/reactive.h"

namespace vo {

// The chosen mode ("Auto", "Light", "Dark", "Hi-Con"), then " · Wall-mount"
// while the board is active, then " · Compact" or " · Comfortable" for a
// density other than auto. Never asks for attention.
SettingsSummary appearanceSummaryFor(AppearanceMode mode, bool wallMountActive, DashboardDensityPref density);
extern const reactive::Provider<SettingsSummary> appearanceSummaryProvider;

// "Haptics on" or "Haptics off". Never asks for attention.
SettingsSummary preferencesSummaryFor(bool hapticsEnabled);
extern const reactive::Provider<SettingsSummary> preferencesSummaryProvider;

// The haptics switch's value, as a toggle row reads it.
extern const reactive::Provider<bool> hapticsToggleValueProvider;

// Instrument tags, units and language are not offered on this device.
extern const reactive::Provider<bool> readoutsAvailableProvider;

} // namespace vo
