#pragma once

// The configuration and device-local services as the provider container holds
// them. Start-up overrides the ones without a default.

#include "app/core/config/app_config.h"
#include "app/core/config/preferences.h"
#include "app/core/platform/platform_switches.h"
#include "lib/reactive/providers.h"

namespace async {
class TimerSource;
}

#include <memory>

namespace vo {

extern const reactive::Provider<std::shared_ptr<const AppConfig>> appConfigProvider;

extern const reactive::Provider<std::shared_ptr<Preferences>> sharedPreferencesProvider;
// The preferences store, or none where start-up has not provided one (what is
// kept there then lives in memory only).
std::shared_ptr<Preferences> providedPreferences(reactive::Ref &ref);

extern const reactive::Provider<bool> runningUnderTestHarnessProvider;

extern const reactive::Provider<bool> isWebProvider;

extern const reactive::Provider<std::shared_ptr<WakeLockService>> wakeLockServiceProvider;

// The timers of the application's own periodic work (shell, freshness, update
// checks); tests override it with a fake clock's timers.
extern const reactive::Provider<async::TimerSource *> appTimersProvider;

} // namespace vo
