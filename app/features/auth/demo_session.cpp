/*
 * Loads the demo flag from the preferences when built and writes it back on each set.
 */
#include "app/features/auth/demo_session.h"

#include "app/core/config/config_providers.h"

namespace vo {

bool DemoSessionNotifier::build()
{
    auto prefs = providedPreferences(ref());
    // Without preferences the flag starts as false.
    return prefs && prefs->get(kDemoSessionPref);
}

void DemoSessionNotifier::set(bool value)
{
    // Set first, so the flag changes even when there are no preferences to store it.
    setState(value);
    auto prefs = providedPreferences(ref());
    if (!prefs)
        return;
    if (value)
        prefs->set(kDemoSessionPref, true);
    else
        prefs->remove(kDemoSessionPref);
}

const reactive::NotifierProvider<DemoSessionNotifier> demoSessionProvider =
    reactive::NotifierProvider<DemoSessionNotifier>(QStringLiteral("demoSessionProvider"));

} // namespace vo
