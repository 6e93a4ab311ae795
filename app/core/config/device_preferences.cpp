/*
 * Keeps this device's appearance, density and on/off choices in the preferences store and
 * publishes them through notifiers. Building a notifier reads its key and falls back to a default
 * when the value is absent or unknown. A setter publishes the new state and then writes the same
 * key, so the names used for writing must stay the ones that reading understands.
 */
#include "app/core/config/device_preferences.h"

#include "app/core/config/config_providers.h"

namespace vo {

const char *dashboardDensityPrefName(DashboardDensityPref pref)
{
    switch (pref) {
    case DashboardDensityPref::auto_:
        return "auto";
    case DashboardDensityPref::compact:
        return "compact";
    case DashboardDensityPref::comfortable:
        return "comfortable";
    }
    // Reached only for a value outside the enum, such as one made by a cast.
    return "auto";
}

std::optional<DashboardDensityPref> dashboardDensityPrefNamed(QStringView name)
{
    // The lookup goes through dashboardDensityPrefName, so the spellings live in one place. A new
    // density must be added to this list too, or its stored name reads back as none.
    for (const DashboardDensityPref pref :
         {DashboardDensityPref::auto_, DashboardDensityPref::compact, DashboardDensityPref::comfortable}) {
        if (name == QLatin1String(dashboardDensityPrefName(pref)))
            return pref;
    }
    return std::nullopt;
}

AppearanceMode storedAppearanceMode(const Preferences &preferences)
{
    return appearanceModeNamed(preferences.get(kAppearanceModePref)).value_or(AppearanceMode::dark);
}

AppearanceMode AppearanceModeNotifier::build()
{
    return storedAppearanceMode(*ref().watch(sharedPreferencesProvider));
}

void AppearanceModeNotifier::setMode(AppearanceMode mode)
{
    setState(mode);
    // The mode's name is stored, not its number, so reordering the enum does not change what an
    // existing file means.
    ref()
        .read(sharedPreferencesProvider)
        ->set(kAppearanceModePref, QString::fromLatin1(appearanceModeName(mode)));
}

DashboardDensityPref DashboardDensityPrefNotifier::build()
{
    const QString stored = ref().watch(sharedPreferencesProvider)->get(kDashboardDensityPref);
    // Matching is case-sensitive, so a hand-edited "Compact" reads as auto.
    return dashboardDensityPrefNamed(stored).value_or(DashboardDensityPref::auto_);
}

void DashboardDensityPrefNotifier::setPref(DashboardDensityPref pref)
{
    setState(pref);
    ref()
        .read(sharedPreferencesProvider)
        ->set(kDashboardDensityPref, QString::fromLatin1(dashboardDensityPrefName(pref)));
}

template <const PrefKey<bool> &Key> bool BoolPrefNotifier<Key>::build()
{
    return this->ref().watch(sharedPreferencesProvider)->get(Key);
}

template <const PrefKey<bool> &Key> void BoolPrefNotifier<Key>::setEnabled(bool enabled)
{
    this->setState(enabled);
    this->ref().read(sharedPreferencesProvider)->set(Key, enabled);
}

// The member functions are defined only in this .cpp, so each key needs its explicit instantiation
// here; another switch without one would fail to link.
template class BoolPrefNotifier<kDashboardFillPref>;
template class BoolPrefNotifier<kHapticsEnabledPref>;
template class BoolPrefNotifier<kReduceMotionPref>;

const reactive::NotifierProvider<AppearanceModeNotifier> appearanceModeProvider =
    reactive::NotifierProvider<AppearanceModeNotifier>(QStringLiteral("appearanceModeProvider"));
const reactive::NotifierProvider<DashboardDensityPrefNotifier> dashboardDensityPrefProvider =
    reactive::NotifierProvider<DashboardDensityPrefNotifier>(QStringLiteral("dashboardDensityPrefProvider"));
const reactive::NotifierProvider<DashboardFillPrefNotifier> dashboardFillPrefProvider =
    reactive::NotifierProvider<DashboardFillPrefNotifier>(QStringLiteral("dashboardFillPrefProvider"));
const reactive::NotifierProvider<HapticsEnabledNotifier> hapticsEnabledProvider =
    reactive::NotifierProvider<HapticsEnabledNotifier>(QStringLiteral("hapticsEnabledProvider"));
const reactive::NotifierProvider<ReduceMotionNotifier> reduceMotionProvider =
    reactive::NotifierProvider<ReduceMotionNotifier>(QStringLiteral("reduceMotionProvider"));

} // namespace vo
