/*
 * Brings the application up inside a window the host already owns. bootstrap checks the backend
 * argument, puts the opening theme on the window, spawns startApplication and returns while
 * start-up may still be waiting. startApplication awaits runStartup, turns the resulting values
 * into provider overrides, adds the session's, and sets an AppRoot with the finished container as
 * the window's central widget. The order carries the design: preferences come before whatever
 * reads them, the logger before crash reporting, and the container before the widget that refers
 * to it.
 */
#include "app/bootstrap.h"

#include "app/app.h"
#include "app/feature_bindings.h"
#include "app/identity_reset.h"
#include "app/core/config/backend_override.h"
#include "app/core/config/config_providers.h"
#include "app/core/network/network_providers.h"
#include "app/core/device/device_identity.h"
#include "app/core/error/report_error.h"
#include "app/core/observability/crash_reporting.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/core/platform/secure_storage.h"
#include "app/core/platform/wake_lock.h"
#include "app/core/push/push_service.h"
#include "app/core/sites/fleet_status.h"
#include "app/data/grafana/push_cache.h"
#include "app/data/local/solvane_database_provider.h"
#include "app/core/device/device_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_source.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/cognito_auth_service.h"
#include "app/features/auth/demo_session.h"
#include "app/features/auth/session_startup.h"
#include "app/features/field_report/report_capture.h"
#include "app/core/push/push_state.h"
#include "app/core/session/beta_access_providers.h"
#include "app/features/update/desktop_updater.h"
#include "app/core/config/device_preferences.h"
#include "app/core/platform/appearance.h"
#include "app/core/platform/appearance_providers.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "lib/async/spawn.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QVBoxLayout>

#include <cstdio>

namespace vo {

namespace {

// The root of the window: owns the container and closes the application
// component before the container goes.
class AppRoot final : public QWidget {
public:
    // The caller's overrides come first, then the feature bindings, the session bindings and the
    // three that hand out the host's channels. All of them must be in the list before the
    // container is built, because the container takes the list over.
    AppRoot(std::vector<reactive::Override> overrides, const platform::ChannelRegistry *registry)
    {
        setObjectName(QStringLiteral("vorantis-root"));
        for (auto &o : featureBindings())
            overrides.push_back(std::move(o));
        for (auto &o : sessionBindings())
            overrides.push_back(std::move(o));
        overrides.push_back(passkeyChannelsProvider.overrideWithValue(registry));
        overrides.push_back(wakeLockServiceProvider.overrideWithValue(wakeLockServiceFor(registry)));
        overrides.push_back(desktopUpdaterChannelsProvider.overrideWithValue(registry));
        m_container = std::make_unique<reactive::Container>(std::move(overrides));
        // The application component keeps a plain reference to the container, so the container has
        // to exist first and outlive it.
        m_app = new SolvaneApp(*m_container, registry, this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_app);
    }
    // Left to Qt, the child would go in the QWidget destructor, which runs after this class's
    // members, the container among them, are destroyed. Deleting it here keeps the container alive
    // through its destructor. If the child is already gone the QPointer is null and the delete
    // does nothing.
    ~AppRoot() override { delete m_app.data(); }

private:
    std::unique_ptr<reactive::Container> m_container;
    QPointer<SolvaneApp> m_app;
};

// Catches inside the task, so a failure is reported when it happens and the later await in
// runStartup only waits. Both arguments are taken by value because the coroutine outlives the
// expression that started it. An empty function throws inside the try as well and is reported the
// same way.
QCoro::Task<> reconcileReportingFailure(std::function<QCoro::Task<>(std::shared_ptr<Preferences>)> reconcile,
                                        std::shared_ptr<Preferences> prefs)
{
    try {
        co_await reconcile(std::move(prefs));
    } catch (...) {
        reportCurrentError(QStringLiteral("device-id"));
    }
}

QCoro::Task<> reconcileWithKeychain(std::shared_ptr<Preferences> prefs)
{
    // The coroutine's frame holds the identity object until the reconciliation has finished.
    auto identity =
        std::make_shared<DeviceIdentity>(std::move(prefs), std::make_shared<KeychainSecureStorage>());
    co_await identity->reconcileDeviceIdWithKeychain();
}

// Hands the notifier out only after its initialisation has completed. A throw passes to
// runStartup, which then goes on without a local notifier.
QCoro::Task<std::shared_ptr<LocalNotifier>> initPluginNotifier(const platform::ChannelRegistry *registry)
{
    auto notifier = std::make_shared<PluginLocalNotifier>(registry);
    co_await notifier->initialize();
    co_return notifier;
}

// Holds its own share of the database, so the object lives until the clearing ends, even if the
// container lets go of it meanwhile.
QCoro::Task<> clearCache(std::shared_ptr<SolvaneDatabase> db)
{
    co_await db->clearAll();
}

QCoro::Task<> startApplication(QPointer<QMainWindow> window, const platform::ChannelRegistry *registry,
                               StartupSteps steps, std::optional<QUrl> backend)
{
    try {
        StartupValues values = co_await runStartup(std::move(steps));
        // The window can be closed while the steps are awaited; the QPointer is null then and
        // nothing is built.
        if (!window)
            co_return;
        std::vector<reactive::Override> overrides = startupOverrides(values);
        auto keychain = std::make_shared<KeyringOrMemoryStorage>(
            std::make_shared<KeychainSecureStorage>(),
            [](const QString &reason) {
                reportError(std::make_exception_ptr(SecureStorageError(reason.toStdString())),
                            QStringLiteral("keyring unavailable: the sign-in is kept for this run only"));
            },
            values.preferences);
        for (auto &o : sessionOverrides(*values.config, registry, keychain, backend))
            overrides.push_back(std::move(o));
        auto *root = new AppRoot(std::move(overrides), registry);
        // The main window takes ownership of the root, and so of the container and the application
        // component within it.
        window->setCentralWidget(root);
    } catch (...) {
        // A failure of a required step, such as the configuration, ends up here. bootstrap may
        // have returned 0 by then, so the failure is reported and does not change the exit code.
        reportCurrentError(QStringLiteral("zone"));
    }
}

} // namespace

// The steps are held by value, since the coroutine uses them after its caller has moved on.
// Marking the start, the updater and crash reporting may be left empty; the other steps are called
// without a check, and an empty one throws.
QCoro::Task<StartupValues> runStartup(StartupSteps steps)
{
    StartupValues values;
    if (steps.markAppStart)
        steps.markAppStart();
    values.config = steps.configuration();
    values.preferences = co_await steps.openPreferences();
    values.runningUnderTestHarness = false;

    // Runs while push and notifications come up; joined before the logger exists.
    QCoro::Task<> reconcile = reconcileReportingFailure(steps.reconcileDeviceId, values.preferences);

    // Push and the notifier each have their own try, so a failure of one still lets the other come
    // up.
    try {
        values.push = co_await steps.initPush();
    } catch (...) {
        reportCurrentError(QStringLiteral("firebase-init"));
        values.push = nullptr;
    }
    try {
        values.localNotifier = co_await steps.initLocalNotifier();
    } catch (...) {
        reportCurrentError(QStringLiteral("local-notif-init"));
        values.localNotifier = nullptr;
    }

    co_await reconcile;

    values.logger = steps.buildLogger();
    // From here on, reported errors go through the new logger. Failures of the steps above were
    // reported before it existed.
    setErrorReporter(std::make_shared<LoggerErrorReporter>(values.logger));

    if (steps.initDesktopUpdater)
        steps.initDesktopUpdater();
    if (steps.initCrashReporting)
        steps.initCrashReporting(values.logger);
    co_return values;
}

std::vector<reactive::Override> sessionOverrides(const AppConfig &config,
                                                 const platform::ChannelRegistry *registry,
                                                 std::shared_ptr<SecureStorage> secureStorage,
                                                 std::optional<QUrl> backend)
{
    // The same storage object goes to the session's services and, below, to the provider, so both
    // work on one store.
    std::vector<reactive::Override> overrides =
        sessionStartupOverrides(config, registry, secureStorage, backend, DeviceIdReader());
    overrides.push_back(secureStorageProvider.overrideWithValue(secureStorage));
    overrides.push_back(pushDemoSessionProvider.overrideWith(
        [](reactive::Ref &ref) { return ref.watch(demoSessionProvider); }));
    overrides.push_back(signOutCleanupProvider.overrideWith([](reactive::Ref &ref) {
        // The returned function may be kept longer than the provider that made it. A weak
        // reference lets it find that out and do nothing, instead of keeping the provider alive.
        std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
        return std::function<void()>([weak] {
            auto r = weak.lock();
            if (!r || !r->mounted())
                return;
            // Nothing of the signed-out user's plant data stays behind. Without
            // a signed-in user (a session dropped twice) it was cleared before.
            try {
                // The clearing is started, not awaited. A throw while reading the providers is
                // caught below, and one from the clearing itself goes to the reporter of spawned
                // work; in both cases the push cache and the identity are still dealt with.
                if (r->read(cacheOwnerProvider))
                    async::spawn(clearCache(r->read(solvaneDatabaseProvider)), QStringLiteral("cache-clear"));
            } catch (...) {
                reportCurrentError(QStringLiteral("cache-clear"));
            }
            r->read(dataPushCacheProvider)->clear();
            // Ending a view-as session resets the identity itself.
            if (!r->notifier(actingAsProvider).end(ActingStopCause::signedOut))
                resetIdentityKeyedProviders(r->container());
        });
    }));
    return overrides;
}

std::vector<reactive::Override> alertSourceOverrides()
{
    using namespace alerts;
    // The history is read as at most 10 pages of 200 events.
    static constexpr int kHistoryPageCap = 10;
    std::vector<reactive::Override> overrides;
    // Watching, not reading, ties this source to the provider behind it: when that one changes,
    // this one is made again.
    overrides.push_back(alertSourceProvider.overrideWith([](reactive::Ref &ref) -> std::shared_ptr<AlertSource> {
        return ref.watch(grafanaGoAlertSourceProvider);
    }));
    overrides.push_back(
        alertHistorySourceProvider.overrideWith([](reactive::Ref &ref) -> std::shared_ptr<AlertHistorySource> {
            return std::make_shared<OrbendAlertHistorySource>(ref.watch(orbendHttpProvider), kHistoryPageCap);
        }));
    overrides.push_back(alertMuteSourceProvider.overrideWith([](reactive::Ref &ref) -> std::shared_ptr<AlertMuteSource> {
        return std::make_shared<OrbendAlertMuteSource>(ref.watch(orbendHttpProvider));
    }));
    return overrides;
}

std::vector<reactive::Override> startupOverrides(const StartupValues &values)
{
    std::vector<reactive::Override> overrides;
    overrides.push_back(appConfigProvider.overrideWithValue(values.config));
    overrides.push_back(loggerProvider.overrideWithValue(values.logger));
    overrides.push_back(sharedPreferencesProvider.overrideWithValue(values.preferences));
    overrides.push_back(runningUnderTestHarnessProvider.overrideWithValue(values.runningUnderTestHarness));
    // The production push step yields null, so this override is left out there.
    if (values.push)
        overrides.push_back(pushServiceProvider.overrideWithValue(values.push));
    if (values.localNotifier)
        overrides.push_back(localNotifierProvider.overrideWithValue(values.localNotifier));
    overrides.push_back(orbendFleetStatusSourceOverride());
    for (auto &o : alertSourceOverrides())
        overrides.push_back(std::move(o));
    return overrides;
}

// The steps run after this returns, so they capture the registry pointer and the backend by value
// and never the context. The registry itself must outlive them.
StartupSteps productionSteps(const platform::HostContext &context, std::optional<QUrl> backend)
{
    const platform::ChannelRegistry *registry = context.registry;
    StartupSteps steps;
    steps.markAppStart = [] { markAppStart(); };
    steps.configuration = [backend]() -> std::shared_ptr<const AppConfig> {
        return std::make_shared<ProdConfig>(backend);
    };
    steps.openPreferences = []() -> QCoro::Task<std::shared_ptr<Preferences>> {
        co_return Preferences::openDefault();
    };
    steps.reconcileDeviceId = reconcileWithKeychain;
    // Push messaging does not exist on this platform: the no-op service stays, nothing to report.
    steps.initPush = []() -> QCoro::Task<std::shared_ptr<PushService>> {
        co_return std::shared_ptr<PushService>();
    };
    // This lambda captures but is no coroutine: it passes the pointer to one, which keeps its own
    // copy. A capturing coroutine lambda would read its captures through the lambda object, which
    // must then still exist after each wait.
    steps.initLocalNotifier = [registry] { return initPluginNotifier(registry); };
    // The logger's lines become breadcrumbs and its errors events; the DSN decides whether any is sent.
    auto crashReporter = std::make_shared<CrashReporter>();
    // The two steps share one crash reporter: the observer is attached to it here, and it is
    // started only in the last step, once the logger exists.
    steps.buildLogger = [crashReporter] {
        auto logger = std::make_shared<AppLogger>();
        logger->addObserver(std::make_shared<CrashReportingObserver>(crashReporter));
        return logger;
    };
    // Spawned, so start-up does not wait for the updater.
    steps.initDesktopUpdater = [registry] {
        async::spawn(initDesktopUpdater(registry), QStringLiteral("desktop-updater"));
    };
    steps.initCrashReporting = [crashReporter](const std::shared_ptr<AppLogger> &logger) {
        crashReporter->start(configuredCrashDsn(), QStringLiteral("production"), logger.get());
    };
    return steps;
}

ThemePtr openingTheme(const Preferences &preferences, const PlatformAppearanceSignals &platform)
{
    return vorantisTheme(resolveAppearance(storedAppearanceMode(preferences), platform));
}

void applyOpeningTheme(const ThemePtr &theme)
{
    if (!theme)
        return;
    UiContext::current().setApplicationTheme(theme);
    // The window exists already: it takes the palette now, not whenever the
    // event loop gets to the change, which may be after its first frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    // A null receiver means the waiting events of this type are delivered for every object; other
    // posted events stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
}

int bootstrap(platform::HostContext &context)
{
    // A backend the client cannot use ends the start before anything of the
    // user's is opened.
    const BackendOverride backend = parseBackendOverride(context.arguments);
    // No window content or logger exists yet, so the message goes to standard error, and the host
    // gets 64 instead of 0.
    if (!backend.error.isEmpty()) {
        std::fprintf(stderr, "vorantis: %s\n", qPrintable(backend.error));
        return 64;
    }
    // Errors of work started and not awaited go to the one reporter.
    async::setErrorReporter(
        [](std::exception_ptr error, const QString &label) { reportError(error, label); });

    // The fonts are loaded before the theme is applied, because applying it also sets the
    // application's font.
    loadBundledFonts();
    installAccessibleInterfaces();
    // The host shows its window as soon as this returns, long before the
    // application is up; the window opens in the theme. The desktop portal
    // answers later: until it does, the platform's palette tells light from dark.
    applyOpeningTheme(openingTheme(*Preferences::openDefault(),
                                   PlatformAppearanceSignals{brightnessFromPalette(), false}));
    // A QCoro task starts at once, so start-up runs here until its first real wait and continues
    // from the event loop. The error reporter is therefore set before this call.
    async::spawn(startApplication(QPointer<QMainWindow>(context.window), context.registry,
                                  productionSteps(context, backend.url), backend.url),
                 QStringLiteral("zone"));
    return 0;
}

} // namespace vo
