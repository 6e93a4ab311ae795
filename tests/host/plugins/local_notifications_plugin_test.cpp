// The desktop-notification plug-in against a fake notification service on a
// private D-Bus daemon started for the test.

#include "host/plugins/local_notifications_plugin.h"
#include "tests/host/plugin_reply.h"
#include "tests/support/event_loop.h"
#include "tests/support/private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace {

using vo::test::awaitReply;

class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry for each Notify call, in order of arrival; notifies fills it by position, so the
    // field order must match the list in Notify.
    struct Call {
        QString appName;
        QString appIcon;
        QString desktopEntry;
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Call> notifies;
    QList<uint> closed;
    // Raised before it is handed out, so the first new notification gets 41; afterwards it equals
    // the id given out last.
    uint nextId = 40;
    // A service that offers body-markup reads the body as markup, which is why the show test
    // expects escaped text.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"),
                             QStringLiteral("actions")};

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    // The parameter types form the D-Bus signature that callers are matched against, so the last
    // int has to stay although nothing reads it.
    uint Notify(const QString &appName, uint replaces, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        // The desktop entry travels in the hints rather than as an argument; a missing hint is
        // recorded as an empty string.
        notifies.append({appName, appIcon, hints.value(QStringLiteral("desktop-entry")).toString(), replaces,
                         summary, body, actions});
        // A replacement keeps its id and leaves nextId alone: the first show gives 41, and a show
        // that replaces 41 gives 41 again.
        return replaces ? replaces : ++nextId;
    }
    // Only records the id and sends no NotificationClosed back, so a plug-in tested here has to
    // forget a cancelled notification without being told.
    void CloseNotification(uint id) { closed.append(id); }
};

// Sends a service signal from whichever connection is given. Path, interface and name are the same
// for the real service and the impostor, so only the sender that the bus stamps on the message
// tells them apart.
void emitSignal(QDBusConnection &conn, const QString &name, const QVariantList &args)
{
    QDBusMessage sig = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                  QStringLiteral("org.freedesktop.Notifications"), name);
    sig.setArguments(args);
    conn.send(sig);
}

// The service's two signals are read only with the arguments they have.
TEST(LocalNotificationsPlugin, TheServicesSignalsAreReadOnlyWhenWellFormed)
{
    using K = host::NotificationServiceSignal::Kind;
    // Builds the message locally and never sends it, so the parser is judged on interface, member
    // and arguments alone.
    const auto read = [](const char *interface, const char *member, QVariantList args) {
        QDBusMessage m =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                       QString::fromLatin1(interface), QString::fromLatin1(member));
        m.setArguments(args);
        return host::notificationServiceSignalOf(m);
    };
    const char *service = "org.freedesktop.Notifications";
    struct Row {
        const char *name;
        std::optional<host::NotificationServiceSignal> got;
        std::optional<host::NotificationServiceSignal> expected;
    };
    // The integer types are spelled out because a plain 41 would become a signed int in the
    // QVariant, which is just what the signed id row expects to be refused. The text is filled for
    // a click only, and the last number for a close only.
    const Row rows[] = {
        {"a click", read(service, "ActionInvoked", {uint(41), QStringLiteral("default")}),
         host::NotificationServiceSignal{K::actionInvoked, 41, QStringLiteral("default"), 0}},
        {"a close", read(service, "NotificationClosed", {uint(41), uint(2)}),
         host::NotificationServiceSignal{K::closed, 41, QString(), 2}},
        {"a signed id", read(service, "ActionInvoked", {int(41), QStringLiteral("default")}), std::nullopt},
        {"a reason as text", read(service, "NotificationClosed", {uint(41), QStringLiteral("2")}),
         std::nullopt},
        {"an argument too many", read(service, "NotificationClosed", {uint(41), uint(2), uint(3)}),
         std::nullopt},
        {"another interface",
         read("org.example.Other", "ActionInvoked", {uint(41), QStringLiteral("default")}), std::nullopt},
        {"another signal", read(service, "ActivationToken", {uint(41), QStringLiteral("x")}), std::nullopt},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.got, r.expected);
    }
}

TEST(LocalNotificationsPlugin, ShowsReplacesTapsAndIgnoresImpostors)
{
    vo::test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // Three separate connections get three unique names on the bus, which lets the test tell the
    // service's signals from another program's.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("svc"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
    QDBusConnection impostor = QDBusConnection::connectToBus(bus.address, QStringLiteral("impostor"));
    ASSERT_TRUE(service.isConnected() && client.isConnected() && impostor.isConnected());
    FakeNotificationService fake;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
    // The name is claimed after the object is in place, so a caller that finds the name also finds
    // something to call.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    host::LocalNotificationsPlugin plugin(client);
    QStringList taps;
    plugin.setEventSink([&](const QString &event, const QVariant &payload) {
        if (event == QLatin1String("tap"))
            taps << payload.toString();
    });
    ASSERT_TRUE(awaitReply(plugin.invoke(QStringLiteral("initialize"), {})).ok());

    // The 7 is the id that cancel takes later, the link is the payload a tap must hand back, and
    // the last string is the tag listed for an active notification.
    const QVariantList args{7, QStringLiteral("Boiler 2 high"), QStringLiteral("<b>98 °C</b> & rising"),
                            QStringLiteral("vorantis://alerts?show=firing"), QStringLiteral("alert:b2")};
    ASSERT_TRUE(awaitReply(plugin.invoke(QStringLiteral("show"), args)).ok());
    ASSERT_EQ(fake.notifies.size(), 1);
    // Zero asks the service for a new notification; the fake answers with 41.
    EXPECT_EQ(fake.notifies[0].replaces, 0u);
    // The service renders markup: outside text is escaped so it shows as written.
    EXPECT_EQ(fake.notifies[0].body, QStringLiteral("&lt;b&gt;98 °C&lt;/b&gt; &amp; rising"));
    // By the notification standard, a click on the notification itself is reported as the action
    // named default, so without it no tap would arrive.
    EXPECT_TRUE(fake.notifies[0].actions.contains(QStringLiteral("default")));
    // It comes from the installed application: its name, and the desktop
    // entry and themed icon of the one id the package installs.
    EXPECT_EQ(fake.notifies[0].appName, QStringLiteral("Vorantis"));
    EXPECT_EQ(fake.notifies[0].desktopEntry, QStringLiteral("io.vorantis.vorantis"));
    EXPECT_EQ(fake.notifies[0].appIcon, QStringLiteral("io.vorantis.vorantis"));

    // Same id again replaces the notification on screen.
    ASSERT_TRUE(awaitReply(plugin.invoke(QStringLiteral("show"), args)).ok());
    ASSERT_EQ(fake.notifies.size(), 2);
    // The replacing call did not raise nextId, so both sides are 41 here.
    EXPECT_EQ(fake.notifies[1].replaces, fake.nextId);
    const auto active =
        awaitReply(plugin.invoke(QStringLiteral("getActiveNotifications"), {})).value.toList();
    // Two shows of one id must leave a single entry.
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("alert:b2"));

    // A click faked by another program on the bus is ignored.
    emitSignal(impostor, QStringLiteral("ActionInvoked"), {fake.nextId, QStringLiteral("default")});
    // The real service's click comes through with the payload.
    emitSignal(service, QStringLiteral("ActionInvoked"), {fake.nextId, QStringLiteral("default")});
    ASSERT_TRUE(vo::test::processUntil([&] { return !taps.isEmpty(); }));
    // Gives a wrongly accepted second click time to arrive; comparing the whole list would then
    // reveal it.
    vo::test::drainEvents();
    EXPECT_EQ(taps, QStringList{QStringLiteral("vorantis://alerts?show=firing")});

    // Closed by the service: no longer active; cancelling closes it on the service.
    ASSERT_TRUE(awaitReply(plugin.invoke(QStringLiteral("cancel"), {7})).ok());
    // The reply to cancel may come before the close call has reached the fake, so the loop is
    // turned until it has.
    vo::test::processUntil([&] { return !fake.closed.isEmpty(); });
    EXPECT_EQ(fake.closed, QList<uint>{fake.nextId});
    EXPECT_TRUE(
        awaitReply(plugin.invoke(QStringLiteral("getActiveNotifications"), {})).value.toList().isEmpty());

    // Removes Qt's entry for the name; the connection itself ends when the last QDBusConnection
    // object referring to it is gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("svc"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

TEST(LocalNotificationsPlugin, ACancelWhileTheNotificationIsBeingShownClosesItOnceItIsShown)
{
    vo::test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // connectToBus returns an existing connection when the name is already in use, so each test
    // picks names of its own.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("svc-race"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("client-race"));
    ASSERT_TRUE(service.isConnected() && client.isConnected());
    FakeNotificationService fake;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    host::LocalNotificationsPlugin plugin(client);
    ASSERT_TRUE(awaitReply(plugin.invoke(QStringLiteral("initialize"), {})).ok());

    const QVariantList args{9, QStringLiteral("Pump 1 pressure high"), QString(), QString(),
                            QStringLiteral("north-works:5040")};
    // The alert is acknowledged before the service has answered the show.
    auto showing = plugin.invoke(QStringLiteral("show"), args);
    // Guards the premise of the test: the loop has not delivered the service's answer yet, so the
    // cancel below comes before any id is known.
    ASSERT_FALSE(showing.isFinished());
    EXPECT_TRUE(awaitReply(plugin.invoke(QStringLiteral("cancel"), {9})).ok());
    ASSERT_TRUE(awaitReply(showing).ok());
    ASSERT_TRUE(vo::test::processUntil([&] { return !fake.closed.isEmpty(); }));
    // The show was answered with 41, and that id must be closed although the cancel came before
    // it.
    EXPECT_EQ(fake.closed, QList<uint>{fake.nextId});
    EXPECT_TRUE(
        awaitReply(plugin.invoke(QStringLiteral("getActiveNotifications"), {})).value.toList().isEmpty());

    // A show after the cancel stays.
    ASSERT_TRUE(awaitReply(plugin.invoke(QStringLiteral("show"), args)).ok());
    ASSERT_EQ(fake.notifies.size(), 2);
    // The cancelled 41 must not be reused: the show asks for a new notification and gets 42.
    EXPECT_EQ(fake.notifies[1].replaces, 0u);
    vo::test::drainEvents();
    // Still only the 41 from before, so the earlier cancel is used up and does not hit the second
    // show.
    EXPECT_EQ(fake.closed.size(), 1);
    EXPECT_EQ(awaitReply(plugin.invoke(QStringLiteral("getActiveNotifications"), {})).value.toList().size(),
              1);

    QDBusConnection::disconnectFromBus(QStringLiteral("svc-race"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client-race"));
}

// The bus is up and the client is on it, but the test registers no service. Both calls must still
// finish, with an error reply, and show is tried even though initialize has failed.
TEST(LocalNotificationsPlugin, NoServiceIsAnErrorNotACrash)
{
    vo::test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("lonely"));
    host::LocalNotificationsPlugin plugin(client);
    EXPECT_FALSE(awaitReply(plugin.invoke(QStringLiteral("initialize"), {})).ok());
    EXPECT_FALSE(
        awaitReply(plugin.invoke(QStringLiteral("show"),
                                 {1, QStringLiteral("t"), QStringLiteral("b"), QString(), QString()}))
            .ok());
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
}

} // namespace

#include "local_notifications_plugin_test.moc"
