#pragma once

// Choices that apply to this device only: the appearance, the dashboard
// density and fill, haptics and reduced motion. Each notifier reads its key
// when built and shows a new value at once, then writes it to the store.

#include "app/core/config/preferences.h"
#include "app/core/platform/appearance_mode.h"
#include "lib/reactive/reactive.h"

#include <QStringView>

#include <optional>

namespace vo {

enum class DashboardDensityPref { auto_, compact, comfortable };

// "auto", "compact" or "comfortable": how a density is stored and keyed.
const char *dashboardDensityPrefName(DashboardDensityPref pref);
// The density with exactly that name; none for any other text.
std::optional<DashboardDensityPref> dashboardDensityPrefNamed(QStringView name);

inline const PrefKey<QString> kAppearanceModePref{"appearance_mode", {}};
inline const PrefKey<QString> kDashboardDensityPref{"dashboard_density", {}};
inline const PrefKey<bool> kDashboardFillPref{"dashboard_fill", true};
inline const PrefKey<bool> kHapticsEnabledPref{"haptics_enabled", true};
inline const PrefKey<bool> kReduceMotionPref{"reduce_motion", false};

// The stored appearance: dark unless the stored text names another mode.
AppearanceMode storedAppearanceMode(const Preferences &preferences);

class AppearanceModeNotifier final : public reactive::Notifier<AppearanceMode> {
public:
    AppearanceMode build() override;
    void setMode(AppearanceMode mode);
};

// Auto unless the stored text names another density.
class DashboardDensityPrefNotifier final : public reactive::Notifier<DashboardDensityPref> {
public:
    DashboardDensityPref build() override;
    void setPref(DashboardDensityPref pref);
};

// A stored switch; absent reads as the key's default.
template <const PrefKey<bool> &Key> class BoolPrefNotifier : public reactive::Notifier<bool> {
public:
    bool build() override;
    void setEnabled(bool enabled);
};

class DashboardFillPrefNotifier final : public BoolPrefNotifier<kDashboardFillPref> {};
class HapticsEnabledNotifier final : public BoolPrefNotifier<kHapticsEnabledPref> {};
class ReduceMotionNotifier final : public BoolPrefNotifier<kReduceMotionPref> {};

extern const reactive::NotifierProvider<AppearanceModeNotifier> appearanceModeProvider;
extern const reactive::NotifierProvider<DashboardDensityPrefNotifier> dashboardDensityPrefProvider;
extern const reactive::NotifierProvider<DashboardFillPrefNotifier> dashboardFillPrefProvider;
extern const reactive::NotifierProvider<HapticsEnabledNotifier> hapticsEnabledProvider;
extern const reactive::NotifierProvider<ReduceMotionNotifier> reduceMotionProvider;

} // namespace vo
