/*
 * Sets up the surroundings the notification settings tests run in. The constructor replaces
 * application bindings with fakes, then makes the container from them and an empty window, and a
 * test steers the fakes through the fixture's public fields. The fake client records a call first,
 * then waits on its gate if one is set, and only then produces its scripted result, so a test can
 * look at the screen while a call is pending.
 */
#include "tests/features/settings/notify_fixture.h"

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/device/device_providers.h"
#include "app/core/network/network_providers.h"
#include "app/core/push/push_service.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/tokens/font_files.h"
#include "app/feature_bindings.h"
#include "lib/async/animation_clock.h"
#include "lib/async/microtask.h"
#include "tests/support/event_loop.h"

#include <QApplication>
#include <QVBoxLayout>

namespace vo::test {

namespace {

class StaticSession final : public AuthTokenController {
public:
    QCoro::Task<QString> getIdToken() override { co_return QStringLiteral("token-1"); }
    QCoro::Task<QString> forceRefresh() override { co_return QStringLiteral("token-2"); }
    QCoro::Task<> forceLogout() override { co_return; }
};

} // namespace

QCoro::Task<TestPushResult> FakeDevicesClient::testPush(QString deviceId)
{
    sentTo.append(deviceId);
    if (gate) {
        // The task is held in a named local so that it lives in the coroutine's frame for as long
        // as the call is suspended.
        async::SharedTask<void> wait = gate->task();
        co_await wait;
    }
    if (!answer)
        co_return TestPushResult{TestPushOutcome::accepted, QStringLiteral("Sent.")};
    co_return answer();
}

QCoro::Task<QList<DeviceSummary>> FakeDevicesClient::list()
{
    calls.append(QStringLiteral("list"));
    co_return listAnswer ? listAnswer() : QList<DeviceSummary>();
}

QCoro::Task<void> FakeDevicesClient::remove(QString deviceId)
{
    calls.append(QStringLiteral("remove ") + deviceId);
    if (removeGate) {
        async::SharedTask<void> wait = removeGate->task();
        co_await wait;
    }
    // Runs after the gate has opened; an exception thrown here leaves through the task and reaches
    // whoever awaits the removal.
    if (removeAnswer)
        removeAnswer(deviceId);
    co_return;
}

NotifyTest::NotifyTest(std::vector<reactive::Override> extra)
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    // Transitions (modals opening and closing) move only when settle() steps them.
    UiContext::current().animationClock().setManual(true);
    UiContext::current().animationClock().setEnabled(true);
    prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
    // Order matters in this list: the application's bindings go in first, then the fixture's
    // replacements, and the test's own overrides last.
    std::vector<reactive::Override> o = featureBindings();
    auto config = std::make_shared<const ProdConfig>(server.baseUrl());
    o.push_back(appConfigProvider.overrideWith(
        [config](reactive::Ref &) -> std::shared_ptr<const AppConfig> { return config; }));
    o.push_back(sharedPreferencesProvider.overrideWithValue(prefs));
    o.push_back(secureStorageProvider.overrideWithValue(
        std::shared_ptr<SecureStorage>(std::make_shared<InMemorySecureStorage>())));
    o.push_back(authTokenControllerProvider.overrideWithValue(
        std::shared_ptr<AuthTokenController>(std::make_shared<StaticSession>())));
    o.push_back(pushServiceProvider.overrideWithValue(std::shared_ptr<PushService>(push)));
    o.push_back(appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
    // The timers and the freshness clock share this one fake clock, so moving it moves both. The
    // lambda keeps a plain pointer to the member, which must outlive the container.
    FakeClock *fake = &clock;
    o.push_back(freshnessClockProvider.overrideWithValue(FreshnessClock([fake] { return fake->now(); })));
    o.push_back(orbendDevicesClientProvider.overrideWithValue(std::shared_ptr<OrbendDevicesClient>(devices)));
    o.push_back(singleAlertingSiteProvider.overrideWithValue(std::optional<Site>()));
    for (reactive::Override &e : extra)
        o.push_back(std::move(e));
    container = std::make_unique<reactive::Container>(std::move(o));
    window = std::make_unique<QWidget>();
    new QVBoxLayout(window.get());
    window->layout()->setContentsMargins(16, 16, 16, 16);
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
}

NotifyTest::~NotifyTest()
{
    // The widgets go before the container they were built on. Doing it here, not in the members'
    // destructors, lets the last events run while the clock, preferences and server still exist.
    window.reset();
    container.reset();
    QApplication::processEvents();
}

void NotifyTest::show(QWidget *widget, int width)
{
    window->layout()->addWidget(widget);
    window->resize(width, 600);
    window->show();
    settle();
}

void NotifyTest::settle()
{
    // Work done in one round can queue more for the next, hence the repeats. Three steps of 500 ms
    // move the animation clock 1500 ms per call.
    for (int i = 0; i < 3; ++i) {
        async::drainMicrotasks();
        container->flush();
        QApplication::processEvents();
        UiContext::current().animationClock().step(std::chrono::milliseconds(500));
    }
}

QString NotifyTest::snackText() const
{
    SolvaneSnackHost *host = SolvaneSnackHost::of(window.get());
    return host ? host->text() : QString();
}

} // namespace vo::test
