// The wake-lock plug-in against a fake screensaver service on a private
// D-Bus daemon started for the test.

#include "host/plugins/wake_lock_plugin.h"
#include "tests/host/plugin_reply.h"
#include "tests/support/event_loop.h"
#include "tests/support/private_bus.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace {

using vo::test::awaitReply;

// Checks that the wake-lock plug-in takes at most one screensaver lock and gives back each one it
// was granted. The fake hands out numbered cookies and records those returned, so the tests
// compare the two lists after each enable and disable. Its slots run on the test's thread, so
// calls arrive only while the event loop turns. The second test covers a bus without the service
// and a connection that was never made.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QList<QStringList> inhibits;
    QList<uint> released;
    uint nextCookie = 700;
    // Zero only when grants and releases balance. The difference is unsigned, so one release too
    // many gives a huge number rather than zero and also fails the tests.
    uint held() const { return uint(inhibits.size() - released.size()); }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        inhibits.append({application, reason});
        // The first cookie is 701, and nextCookie equals the latest one granted.
        return ++nextCookie;
    }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

TEST(WakeLockPlugin, InhibitsOnceAndHandsTheCookieBack)
{
    vo::test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("saver"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("wake-client"));
    ASSERT_TRUE(service.isConnected() && client.isConnected());
    FakeScreenSaver saver;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    {
        // The inner scope destroys the plug-in while the fake and both connections are still there
        // to take the last release.
        host::WakeLockPlugin plugin(client, QStringLiteral("Vorantis"));
        EXPECT_TRUE(awaitReply(plugin.invoke(QStringLiteral("enable"), {})).ok());
        EXPECT_TRUE(plugin.isHeld());
        // Enabling again keeps the one lock.
        EXPECT_TRUE(awaitReply(plugin.invoke(QStringLiteral("enable"), {})).ok());
        ASSERT_EQ(saver.inhibits.size(), 1);
        EXPECT_EQ(saver.inhibits[0], (QStringList{QStringLiteral("Vorantis"),
                                                  QString::fromLatin1(host::WakeLockPlugin::kReason)}));

        EXPECT_TRUE(awaitReply(plugin.invoke(QStringLiteral("disable"), {})).ok());
        EXPECT_FALSE(plugin.isHeld());
        EXPECT_EQ(saver.released, QList<uint>{saver.nextCookie});
        EXPECT_TRUE(awaitReply(plugin.invoke(QStringLiteral("disable"), {})).ok());
        // The second disable had nothing to give back, so 701 is still the only release.
        EXPECT_EQ(saver.released.size(), 1);

        // Disabled before the service answered: the lock it grants goes straight back.
        auto enabling = plugin.invoke(QStringLiteral("enable"), {});
        EXPECT_TRUE(awaitReply(plugin.invoke(QStringLiteral("disable"), {})).ok());
        EXPECT_TRUE(awaitReply(enabling).ok());
        EXPECT_TRUE(vo::test::processUntil([&] { return saver.held() == 0; }));
        EXPECT_FALSE(plugin.isHeld());

        // A lock still held when the plug-in goes is handed back.
        EXPECT_TRUE(awaitReply(plugin.invoke(QStringLiteral("enable"), {})).ok());
        EXPECT_EQ(saver.held(), 1u);
    }
    // The release sent as the plug-in goes reaches the fake only when the loop turns again.
    EXPECT_TRUE(vo::test::processUntil([&] { return saver.held() == 0; }));
    // Three grants and three releases: 701 by disable, 702 by the early disable, 703 by the
    // destructor.
    EXPECT_EQ(saver.released.size(), 3);

    QDBusConnection::disconnectFromBus(QStringLiteral("saver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("wake-client"));
}

TEST(WakeLockPlugin, WithoutAScreensaverServiceEverythingSucceedsAndNothingIsHeld)
{
    vo::test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection lonely = QDBusConnection::connectToBus(bus.address, QStringLiteral("wake-lonely"));
    // No connection was ever opened under this name, so the object is valid to use but not
    // connected.
    QDBusConnection none(QStringLiteral("vo-wake-not-connected"));
    for (QDBusConnection *conn : {&lonely, &none}) {
        host::WakeLockPlugin plugin(*conn);
        EXPECT_TRUE(awaitReply(plugin.invoke(QStringLiteral("enable"), {})).ok());
        EXPECT_FALSE(plugin.isHeld());
        EXPECT_TRUE(awaitReply(plugin.invoke(QStringLiteral("disable"), {})).ok());
        // An unknown method must be told apart from a missing service, which counts as success.
        EXPECT_EQ(awaitReply(plugin.invoke(QStringLiteral("shake"), {})).status,
                  platform::ChannelReply::Status::NotImplemented);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("wake-lonely"));
}

} // namespace

#include "wake_lock_plugin_test.moc"
