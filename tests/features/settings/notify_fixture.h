#pragma once

// A container for the notification settings: the application's own bindings
// over a test server, a scripted push service and devices client, the fake
// clock as the timers and the freshness clock, and a themed window.

#include "app/core/config/preferences.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/devices/orbend_devices_client.h"
#include "lib/async/shared_task.h"
#include "lib/reactive/reactive.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_push_service.h"
#include "tests/support/test_server.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vo::test {

class FakeDevicesClient final : public OrbendDevicesClient {
public:
    FakeDevicesClient() : OrbendDevicesClient(nullptr) {}
    // The answer to the next test; may throw.
    std::function<TestPushResult()> answer;
    // While set, a test waits until it is completed.
    std::optional<async::Completer<void>> gate;
    QStringList sentTo;
    // The list it answers, and what a removal does (may throw); "list" and
    // "remove <id>" in calls, in order.
    std::function<QList<DeviceSummary>()> listAnswer;
    std::function<void(const QString &)> removeAnswer;
    // While set, a removal waits until it is completed (before removeAnswer runs).
    std::optional<async::Completer<void>> removeGate;
    QStringList calls;

    QCoro::Task<TestPushResult> testPush(QString deviceId) override;
    QCoro::Task<QList<DeviceSummary>> list() override;
    QCoro::Task<void> remove(QString deviceId) override;
};

class NotifyTest : public ::testing::Test {
public:
    // `extra` overrides come after the fixture's own.
    explicit NotifyTest(std::vector<reactive::Override> extra = {});
    ~NotifyTest() override;

    // Shows the widget in the test window.
    void show(QWidget *widget, int width = 560);
    void settle();
    // The snack bar's text over the window, empty when none shows.
    QString snackText() const;

    ScopedUiContext ui;
    TestServer server;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs;
    FakeClock clock;
    std::shared_ptr<FakePushService> push = std::make_shared<FakePushService>();
    std::shared_ptr<FakeDevicesClient> devices = std::make_shared<FakeDevicesClient>();
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<QWidget> window;
};

} // namespace vo::test
