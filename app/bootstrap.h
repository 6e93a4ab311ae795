#pragma once

#include "app/core/config/app_config.h"
#include "app/core/config/preferences.h"
#include "app/core/observability/logger.h"
#include "app/core/push/local_notifier.h"
#include "app/core/platform/secure_storage.h"
#include "lib/platform/channels.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace vo {

class PushService;
struct PlatformAppearanceSignals;
struct VorantisTheme;
using ThemePtr = std::shared_ptr<const VorantisTheme>;

// What start-up brings up before the first frame, one step each. Production
// fills them with the real services; tests with fakes.
struct StartupSteps {
    std::function<void()> markAppStart;
    std::function<std::shared_ptr<const AppConfig>()> configuration;
    std::function<QCoro::Task<std::shared_ptr<Preferences>>()> openPreferences;
    // May throw; reported as "device-id".
    std::function<QCoro::Task<>(std::shared_ptr<Preferences>)> reconcileDeviceId;
    // This platform's push service once it is ready, none when there is none;
    // a throw is reported as "firebase-init".
    std::function<QCoro::Task<std::shared_ptr<PushService>>()> initPush;
    // The initialised notifier; a throw is reported as "local-notif-init".
    std::function<QCoro::Task<std::shared_ptr<LocalNotifier>>()> initLocalNotifier;
    std::function<std::shared_ptr<AppLogger>()> buildLogger;
    std::function<void()> initDesktopUpdater;
    // Crash reporting, last, with the logger whose lines and errors it sends. Never throws.
    std::function<void(const std::shared_ptr<AppLogger> &)> initCrashReporting;
};

// The values start-up hands to the provider container.
struct StartupValues {
    std::shared_ptr<const AppConfig> config;
    std::shared_ptr<Preferences> preferences;
    bool runningUnderTestHarness = false;
    std::shared_ptr<PushService> push;            // none: the no-op one stays
    std::shared_ptr<LocalNotifier> localNotifier; // none: the no-op one stays
    std::shared_ptr<AppLogger> logger;
};

// Runs the steps in order. Failures of the optional services are reported and
// leave them off; a failure of any other step propagates.
QCoro::Task<StartupValues> runStartup(StartupSteps steps);

// The container's overrides for these values, in a fixed order; the push and
// local-notification services only when they came up.
std::vector<reactive::Override> startupOverrides(const StartupValues &values);

// The alert feature's three sources over the backend: active alerts from the
// site's Grafana and GoAlert, the history (10 pages at most) and the mutes.
std::vector<reactive::Override> alertSourceOverrides();

// The session's services: the user pool, the token store in secure storage,
// the session as the clients' token source and the clean-up at sign-out.
std::vector<reactive::Override> sessionOverrides(const AppConfig &config,
                                                 const platform::ChannelRegistry *registry,
                                                 std::shared_ptr<SecureStorage> secureStorage,
                                                 std::optional<QUrl> backend);

// The production steps over the host's platform channels.
StartupSteps productionSteps(const platform::HostContext &context, std::optional<QUrl> backend);

// The theme the window opens in: the stored appearance, a choice left to the
// system read from the platform as it stands before anything is shown.
ThemePtr openingTheme(const Preferences &preferences, const PlatformAppearanceSignals &platform);

// Gives every window, and every widget the application later puts in one, the
// theme's palette and font, as the application does once it is up. Called
// before the host shows its window, so that the first frame is the theme's
// background and not the toolkit's light grey while start-up runs.
void applyOpeningTheme(const ThemePtr &theme);

// Runs the start-up sequence inside the host's window. Returns 0 when the
// application is starting and the host should enter the event loop, else the exit code.
int bootstrap(platform::HostContext &context);

} // namespace vo
