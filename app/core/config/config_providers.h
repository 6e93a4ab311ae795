#pragma once

// The configuration and device-local services as the provider container holds
// them. Start-up overrides the ones without a default.

#include "app/core/config/app_config.h"
#include "app/core/config/preferences.h"
#include "app/core/platform/platform_switches.h"
#include "lib/reactive/providers.h"

#include <memory>

namespace vo {

inline const auto appConfigProvider = reactive::Provider<std::shared_ptr<const AppConfig>>::required(
    QStringLiteral("appConfigProvider"), QStringLiteral("appConfigProvider must be overridden in bootstrap()"));

inline const auto sharedPreferencesProvider = reactive::Provider<std::shared_ptr<Preferences>>::required(
    QStringLiteral("sharedPreferencesProvider"),
    QStringLiteral("sharedPreferencesProvider is overridden in bootstrap() / tests"));

inline const auto runningUnderTestHarnessProvider = reactive::Provider<bool>(
    QStringLiteral("runningUnderTestHarnessProvider"), [](reactive::Ref &) { return kRunningUnderTestHarnessDefault; });

inline const auto isWebProvider =
    reactive::Provider<bool>(QStringLiteral("isWebProvider"), [](reactive::Ref &) { return kIsWeb; });

inline const auto wakeLockServiceProvider = reactive::Provider<std::shared_ptr<WakeLockService>>(
    QStringLiteral("wakeLockServiceProvider"),
    [](reactive::Ref &) -> std::shared_ptr<WakeLockService> { return std::make_shared<NoopWakeLockService>(); });

} // namespace vo
