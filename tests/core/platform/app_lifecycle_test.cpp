// The lifecycle source on the desktop follows the system's sleep: logind's
// PrepareForSleep pauses the application and waking gives back the state
// the windows have.

#include "app/core/platform/app_lifecycle.h"
#include "tests/support/dbus_mock.h"
#include "tests/support/event_loop.h"

#include <QDBusConnection>
#include <QWidget>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

using namespace vo;

namespace {

TEST(QtAppLifecycle, TheSystemGoingToSleepPausesUntilItWakes)
{
    test::DbusMock logind(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"),
                          QStringLiteral("/org/freedesktop/login1"));
    ASSERT_TRUE(logind.ready()) << logind.problem.toStdString();
    const QString busName = QStringLiteral("lifecycle-sleep-bus");
    ASSERT_TRUE(QDBusConnection::connectToBus(logind.address, busName).isConnected());

    QWidget window;
    window.show();
    QtAppLifecycle lifecycle(nullptr, busName);
    test::drainEvents(); // the window's activation settles before the test listens
    ASSERT_NE(lifecycle.state(), AppLifecycleState::paused);
    std::vector<AppLifecycleState> seen;
    QObject::connect(&lifecycle, &AppLifecycle::changed, [&](AppLifecycleState s) { seen.push_back(s); });

    auto prepare = [&](bool sleeping) {
        logind.emitSignal(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                          QStringLiteral("b"), {sleeping});
    };
    prepare(true);
    ASSERT_TRUE(test::processUntil([&] { return lifecycle.state() == AppLifecycleState::paused; }));
    // Nothing the windows do wakes it while the system sleeps.
    window.hide();
    window.show();
    test::drainEvents();
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::paused);
    prepare(false);
    ASSERT_TRUE(test::processUntil([&] { return lifecycle.state() != AppLifecycleState::paused; }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), AppLifecycleState::paused);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), AppLifecycleState::paused), 1);
    QDBusConnection::disconnectFromBus(busName);
}

} // namespace
