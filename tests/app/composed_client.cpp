#include "tests/app/composed_client.h"

#include "app/app.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/network/network_providers.h"
#include "app/core/platform/secure_storage.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/cognito_auth_service.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

namespace vo::test {

// The scoped context is a member, so it is in place before this body sets the theme and turns
// animations off.
ComposedClientUi::ComposedClientUi()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
}

// The clock is bound before the simulation is built, as the simulation takes its address and its
// current time; the member order in the class must keep it so. Startup sources are not added here,
// so a test that needs them passes them in `extra`.
ComposedClient::ComposedClient(std::vector<reactive::Override> extra, std::optional<QDateTime> start)
    : clock(lastingClock(start.value_or(QDateTime::currentDateTimeUtc()))), sim(7, &clock, clock.now())
{
    sim.server().faults().setTimers(clock);
    sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
        requests << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
    });
    // Preferences, cache and the outbox beside it all lie in the temporary directory, which is
    // removed with this object.
    auto overrides =
        composedAppOverrides(sim.url(QString()), std::make_shared<Preferences>(dir.filePath("prefs.ini")),
                             dir.filePath("cache"), std::make_shared<InMemorySecureStorage>());
    // The cast gives the override the provider's own pointer type instead of a FakeClock pointer.
    overrides.push_back(appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
    overrides.push_back(httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
    if (start) {
        // Away from the time it is, the sign-in's proof of time, the session's
        // expiry and what the screens call now follow the stand-in's clock.
        auto service = std::make_shared<CognitoAuthService>(UserPoolSettings::forBackend(sim.url(QString())),
                                                            http::Client::create({}), clock, clock);
        overrides.push_back(authServiceProvider.overrideWithValue(std::shared_ptr<AuthService>(std::move(service))));
        overrides.push_back(authClockProvider.overrideWithValue(static_cast<async::Clock *>(&clock)));
        overrides.push_back(
            freshnessClockProvider.overrideWithValue(FreshnessClock([this] { return clock.now(); })));
    }
    for (reactive::Override &o : extra)
        overrides.push_back(std::move(o));
    container = std::make_unique<reactive::Container>(std::move(overrides));
    session = container->listen(authProvider, [](const auto &) {});
}

// The window goes first since it was built on a reference to the container, then the subscription,
// then the container. The clock is retired last, after endClient() has let pending work run.
ComposedClient::~ComposedClient()
{
    app.reset();
    session = {};
    endClient(container);
    clock.retire();
}

// The login's outcome is not examined here; the result depends only on where the router ends up.
// Both arguments are read as Latin-1, so keep them to ASCII.
bool ComposedClient::openSignedIn(const char *email, const char *password)
{
    processUntil([&] { return container->read(appSessionStatusProvider) != SessionStatus::loading; });
    runTask(container->notifier(authProvider)
                .loginWithPassword(QString::fromLatin1(email), QString::fromLatin1(password)));
    app = std::make_unique<SolvaneApp>(*container);
    app->resize(1280, 800);
    app->show();
    return processUntil([&] { return app->router().location() == QStringLiteral("/"); });
}

} // namespace vo::test
