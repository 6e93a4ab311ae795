// The wake-lock plug-in against a fake screensaver service on a private
// D-Bus daemon started for the test.

#include "host/plugins/wake_lock_plugin.h"
#include "tests/support/event_loop.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Tests the wake-lock plug-in against a fake screensaver service, with the private bus and the
// waiting helper defined here as well. PrivateBus starts a daemon and publishes its address, the
// tests connect a service and a client to it, and await turns the event loop until a reply is in.
// The fake counts cookies granted and returned, which shows whether each lock is handed back.
// Everything runs on one thread, so neither a call nor its answer moves while the loop stands
// still.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QList<QStringList> inhibits;
    QList<uint> released;
    uint nextCookie = 700;
    // Unsigned, so a release without a matching grant wraps to a huge value and cannot pass for
    // zero.
    uint held() const { return uint(inhibits.size() - released.size()); }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        inhibits.append({application, reason});
        return ++nextCookie;
    }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

// Owns a daemon process for the length of one test. Declare it before the connections, so that it
// is destroyed after them.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // With no daemon installed the address stays empty, which the tests take as the sign to
        // skip.
        if (daemon.isEmpty())
            return;
        // Without forking, the daemon remains the direct child of m_process, so the destructor's
        // kill reaches it. The address is printed to standard output, where it can be read below.
        m_process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
        vo::test::processUntil([&] { return m_process.canReadLine(); }, 10000);
        // The printed line ends in a newline, which must not become part of the address. If no
        // line came, the address is empty.
        address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_process.kill();
        // Waits for the process to be gone, because a QProcess should not be destroyed while its
        // program still runs.
        m_process.waitForFinished(5000);
    }
    QString address;

private:
    QProcess m_process;
};

// Turns the event loop until the future is finished. Calling result() straight away would block
// the thread that the fake needs to answer on.
platform::ChannelReply await(QFuture<platform::ChannelReply> f)
{
    EXPECT_TRUE(vo::test::processUntil([&] { return f.isFinished(); }));
    return f.result();
}

TEST(WakeLockPlugin, InhibitsOnceAndHandsTheCookieBack)
{
    PrivateBus bus;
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
        host::WakeLockPlugin plugin(client, QStringLiteral("Vorantis"));
        EXPECT_TRUE(await(plugin.invoke(QStringLiteral("enable"), {})).ok());
        EXPECT_TRUE(plugin.isHeld());
        // Enabling again keeps the one lock.
        EXPECT_TRUE(await(plugin.invoke(QStringLiteral("enable"), {})).ok());
        // The second enable succeeded without a second Inhibit, so cookie 701 is the only one out.
        ASSERT_EQ(saver.inhibits.size(), 1);
        EXPECT_EQ(saver.inhibits[0], (QStringList{QStringLiteral("Vorantis"),
                                                  QString::fromLatin1(host::WakeLockPlugin::kReason)}));

        EXPECT_TRUE(await(plugin.invoke(QStringLiteral("disable"), {})).ok());
        EXPECT_FALSE(plugin.isHeld());
        EXPECT_EQ(saver.released, QList<uint>{saver.nextCookie});
        EXPECT_TRUE(await(plugin.invoke(QStringLiteral("disable"), {})).ok());
        EXPECT_EQ(saver.released.size(), 1);

        // Disabled before the service answered: the lock it grants goes straight back.
        auto enabling = plugin.invoke(QStringLiteral("enable"), {});
        EXPECT_TRUE(await(plugin.invoke(QStringLiteral("disable"), {})).ok());
        EXPECT_TRUE(await(enabling).ok());
        EXPECT_TRUE(vo::test::processUntil([&] { return saver.held() == 0; }));
        EXPECT_FALSE(plugin.isHeld());

        // A lock still held when the plug-in goes is handed back.
        EXPECT_TRUE(await(plugin.invoke(QStringLiteral("enable"), {})).ok());
        // This is the third grant, 703; nothing disables it, so it is left for the plug-in's
        // destructor.
        EXPECT_EQ(saver.held(), 1u);
    }
    EXPECT_TRUE(vo::test::processUntil([&] { return saver.held() == 0; }));
    // 701, 702 and 703 have each come back once.
    EXPECT_EQ(saver.released.size(), 3);

    QDBusConnection::disconnectFromBus(QStringLiteral("saver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("wake-client"));
}

TEST(WakeLockPlugin, WithoutAScreensaverServiceEverythingSucceedsAndNothingIsHeld)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection lonely = QDBusConnection::connectToBus(bus.address, QStringLiteral("wake-lonely"));
    QDBusConnection none(QStringLiteral("vo-wake-not-connected"));
    // The same expectations hold for a live bus with no screensaver registered by the test and for
    // no bus at all.
    for (QDBusConnection *conn : {&lonely, &none}) {
        host::WakeLockPlugin plugin(*conn);
        EXPECT_TRUE(await(plugin.invoke(QStringLiteral("enable"), {})).ok());
        EXPECT_FALSE(plugin.isHeld());
        EXPECT_TRUE(await(plugin.invoke(QStringLiteral("disable"), {})).ok());
        EXPECT_EQ(await(plugin.invoke(QStringLiteral("shake"), {})).status,
                  platform::ChannelReply::Status::NotImplemented);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("wake-lonely"));
}

} // namespace

#include "wake_lock_plugin_test.moc"
