#include "tests/app/composed_client.h"

#include "app/app.h"
#include "app/core/network/network_providers.h"
#include "app/core/platform/secure_storage.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

namespace vo::test {

ComposedClientUi::ComposedClientUi()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
}

ComposedClient::ComposedClient(std::vector<reactive::Override> extra)
{
    sim.now = clock.now();
    sim.server().faults().setTimers(clock);
    sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
        requests << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
    });
    auto overrides =
        composedAppOverrides(sim.url(QString()), std::make_shared<Preferences>(dir.filePath("prefs.ini")),
                             dir.filePath("cache"), std::make_shared<InMemorySecureStorage>());
    overrides.push_back(appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
    overrides.push_back(httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
    for (reactive::Override &o : extra)
        overrides.push_back(std::move(o));
    container = std::make_unique<reactive::Container>(std::move(overrides));
    session = container->listen(authProvider, [](const auto &) {});
}

ComposedClient::~ComposedClient()
{
    app.reset();
    session = {};
    endClient(container);
    clock.retire();
}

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
