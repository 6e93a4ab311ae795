/*
 * Builds the short texts that sum up the device's appearance and haptics settings. Plain functions
 * make the text from the values given, and the providers watch the preferences and hand them over,
 * so a changed preference yields a new summary.
 */
#include "app/features/settings/sections/device_preference_summaries.h"

#include "app/core/config/wall_mount.h"

namespace vo {

namespace {

QString modeLabel(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system:
        return QStringLiteral("Auto");
    case AppearanceMode::light:
        return QStringLiteral("Light");
    case AppearanceMode::dark:
        return QStringLiteral("Dark");
    case AppearanceMode::highContrast:
        return QStringLiteral("Hi-Con");
    }
    // Reached only for a value outside the listed modes. The switch has no default, so a compiler
    // can warn when a new mode is not handled.
    return QStringLiteral("Dark");
}

} // namespace

SettingsSummary appearanceSummaryFor(AppearanceMode mode, bool wallMountActive, DashboardDensityPref density)
{
    // The parts are added in a fixed order: dark, wall-mounted and compact gives "Dark ·
    // Wall-mount · Compact". Any other density adds nothing.
    QString text = modeLabel(mode);
    if (wallMountActive)
        text += QStringLiteral(" · Wall-mount");
    if (density == DashboardDensityPref::compact)
        text += QStringLiteral(" · Compact");
    else if (density == DashboardDensityPref::comfortable)
        text += QStringLiteral(" · Comfortable");
    return {text, false};
}

SettingsSummary preferencesSummaryFor(bool hapticsEnabled)
{
    return {hapticsEnabled ? QStringLiteral("Haptics on") : QStringLiteral("Haptics off"), false};
}

const reactive::Provider<SettingsSummary> appearanceSummaryProvider =
    reactive::Provider<SettingsSummary>(QStringLiteral("appearanceSummaryProvider"), [](reactive::Ref &ref) {
        // All three are watched on each run, so a change in any one of them rebuilds the text.
        return appearanceSummaryFor(ref.watch(appearanceModeProvider), ref.watch(wallMountActiveProvider),
                                    ref.watch(dashboardDensityPrefProvider));
    });

const reactive::Provider<SettingsSummary> preferencesSummaryProvider =
    reactive::Provider<SettingsSummary>(QStringLiteral("preferencesSummaryProvider"), [](reactive::Ref &ref) {
        return preferencesSummaryFor(ref.watch(hapticsEnabledProvider));
    });

const reactive::Provider<bool> hapticsToggleValueProvider =
    reactive::Provider<bool>(QStringLiteral("hapticsToggleValueProvider"),
                             [](reactive::Ref &ref) { return ref.watch(hapticsEnabledProvider); });

// Watches nothing, so the value stays false.
const reactive::Provider<bool> readoutsAvailableProvider = reactive::Provider<bool>(
    QStringLiteral("readoutsAvailableProvider"), [](reactive::Ref &) { return false; });

} // namespace vo
