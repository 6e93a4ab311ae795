#include "app/features/auth/demo_session.h"

#include "app/core/config/config_providers.h"

namespace vo {

namespace {

// The preferences store, or none where start-up has not provided one (the flag
// then lives in memory only).
std::shared_ptr<Preferences> preferencesOf(reactive::Ref &ref)
{
    try {
        return ref.read(sharedPreferencesProvider);
    } catch (const reactive::ProviderNotOverridden &) {
        return nullptr;
    }
}

} // namespace

bool DemoSessionNotifier::build()
{
    auto prefs = preferencesOf(ref());
    return prefs && prefs->get(kDemoSessionPref);
}

void DemoSessionNotifier::set(bool value)
{
    setState(value);
    auto prefs = preferencesOf(ref());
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
