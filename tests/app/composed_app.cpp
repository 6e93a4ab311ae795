/*
 * Builds the provider overrides a test container starts from, and takes such a container through
 * its life: signing in, waiting for the dashboard cache and winding down. The override list is a
 * plain vector that callers extend before they construct the container from it. The helpers that
 * take a container turn the event loop themselves, so the calling test blocks while the client's
 * asynchronous work goes on.
 */
#include "tests/app/composed_app.h"

#include "app/bootstrap.h"
#include "app/core/config/config_providers.h"
#include "app/core/platform/appearance_providers.h"
#include "app/core/sites/fleet_status.h"
#include "app/data/local/solvane_database_provider.h"
#include "app/feature_bindings.h"
#include "app/features/field_report/report_outbox.h"
#include "app/features/auth/auth_notifier.h"
#include "app/routing/app_router_provider.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

#include <QFileInfo>

namespace vo::test {

std::vector<reactive::Override> composedAppOverrides(const QUrl &base, std::shared_ptr<Preferences> prefs,
                                                     const QString &cacheDir,
                                                     std::shared_ptr<SecureStorage> keychain, bool reduceMotion)
{
    auto config = std::make_shared<ProdConfig>(base);
    // With a `cacheDir` of /tmp/t/cache the outbox is /tmp/t/field_report_outbox_v1. A trailing
    // slash would make absolutePath() return the cache directory itself and put the outbox inside
    // it.
    std::vector<reactive::Override> o{
        appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(config)),
        sharedPreferencesProvider.overrideWithValue(std::move(prefs)),
        solvaneDatabaseDirectoryProvider.overrideWithValue(cacheDir),
        // Beside the cache, in the test's own folder.
        reportOutboxFileProvider.overrideWithValue(QFileInfo(cacheDir).absolutePath() +
                                                   QStringLiteral("/field_report_outbox_v1")),
        platformAppearanceSignalsProvider.overrideWithValue(
            PlatformAppearanceSignals{PlatformBrightness::dark}),
        platformReduceMotionProvider.overrideWithValue(reduceMotion),
    };
    for (auto &s : sessionOverrides(*config, nullptr, std::move(keychain), base))
        o.push_back(std::move(s));
    for (auto &b : featureBindings())
        o.push_back(std::move(b));
    for (auto &b : sessionBindings())
        o.push_back(std::move(b));
    return o;
}

void addStartupSources(std::vector<reactive::Override> &overrides)
{
    overrides.push_back(orbendFleetStatusSourceOverride());
    for (auto &o : alertSourceOverrides())
        overrides.push_back(std::move(o));
}

void signInDemoOperator(reactive::Container &container)
{
    // This listener goes when the function returns; a test that needs the session observed for
    // longer keeps its own subscription.
    auto keep = container.listen(authProvider, [](const auto &) {});
    // The result of the wait is not looked at: if the status is still loading when it ends, the
    // login below is attempted all the same.
    processUntil([&] { return container.read(appSessionStatusProvider) != SessionStatus::loading; });
    if (container.read(appSessionStatusProvider) == SessionStatus::signedIn)
        return;
    runTask(container.notifier(authProvider)
                .loginWithPassword(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1")));
}

bool waitUntilCached(reactive::Container &container, const DashboardKey &key)
{
    auto keep = container.listen(cachedDashboardProvider(key), [](const auto &) {});
    return processUntil([&] {
        const auto &cached = container.read(cachedDashboardProvider(key));
        // A read under way is left to finish rather than restarted on each poll.
        if (cached.isLoading())
            return false;
        // The outer check is for a read that has a value, the inner one for a copy in that value;
        // a finished read lacking either is started again.
        if (cached.valueOrNull() && *cached.valueOrNull())
            return true;
        container.invalidate(cachedDashboardProvider(key)); // not written yet: read again
        return false;
    });
}

void endClient(std::unique_ptr<reactive::Container> &container)
{
    // An event can change a provider and a flush can lead to new events, so one pass may not be
    // enough. The count bounds the wind-down: work that needs more than five rounds is not waited
    // for.
    for (int i = 0; i < 5; ++i) {
        drainEvents();
        if (container)
            container->flush();
    }
    // Leaves the caller's pointer null, which the loop above tolerates if this is called again.
    container.reset();
    drainEvents();
}

} // namespace vo::test
