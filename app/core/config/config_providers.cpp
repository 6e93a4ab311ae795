/*
 * Defines the shared providers for the configuration, the preferences and device services. The
 * first two have no default and must be overridden at start-up before they are read, whereas the
 * rest build their own value.
 */
#include "app/core/config/config_providers.h"

#include "lib/async/clock.h"

namespace vo {

const reactive::Provider<std::shared_ptr<const AppConfig>> appConfigProvider =
    reactive::Provider<std::shared_ptr<const AppConfig>>::required(
        QStringLiteral("appConfigProvider"),
        QStringLiteral("appConfigProvider must be overridden in bootstrap()"));

const reactive::Provider<std::shared_ptr<Preferences>> sharedPreferencesProvider =
    reactive::Provider<std::shared_ptr<Preferences>>::required(
        QStringLiteral("sharedPreferencesProvider"),
        QStringLiteral("sharedPreferencesProvider is overridden in bootstrap() / tests"));

std::shared_ptr<Preferences> providedPreferences(reactive::Ref &ref)
{
    // Reading a required provider that was not overridden throws; that one case becomes a null
    // pointer, which callers must check for, and any other exception passes through.
    try {
        return ref.read(sharedPreferencesProvider);
    } catch (const reactive::ProviderNotOverridden &) {
        return nullptr;
    }
}

const reactive::Provider<bool> runningUnderTestHarnessProvider =
    reactive::Provider<bool>(QStringLiteral("runningUnderTestHarnessProvider"),
                             [](reactive::Ref &) { return kRunningUnderTestHarnessDefault; });

const reactive::Provider<bool> isWebProvider =
    reactive::Provider<bool>(QStringLiteral("isWebProvider"), [](reactive::Ref &) { return kIsWeb; });

const reactive::Provider<std::shared_ptr<WakeLockService>> wakeLockServiceProvider =
    reactive::Provider<std::shared_ptr<WakeLockService>>(
        QStringLiteral("wakeLockServiceProvider"), [](reactive::Ref &) -> std::shared_ptr<WakeLockService> {
            return std::make_shared<NoopWakeLockService>();
        });

// The pointer refers to the object that systemTimers() returns by reference; callers borrow it and
// must not delete it.
const reactive::Provider<async::TimerSource *> appTimersProvider = reactive::Provider<async::TimerSource *>(
    QStringLiteral("appTimersProvider"), [](reactive::Ref &) { return &async::systemTimers(); });

} // namespace vo
