#pragma once

#include "lib/platform/channels.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>

#include <optional>

class QDBusMessage;

namespace host {

// A signal of the notification service that the plug-in follows:
// ActionInvoked (u id, s action key) or NotificationClosed (u id, u reason).
struct NotificationServiceSignal {
    enum class Kind { actionInvoked, closed };
    Kind kind = Kind::actionInvoked;
    uint serverId = 0;
    QString actionKey; // ActionInvoked
    uint reason = 0;   // NotificationClosed
    bool operator==(const NotificationServiceSignal &) const = default;
};

// The signal's name and arguments read; none for another signal, or for
// arguments that are not the ones it has.
std::optional<NotificationServiceSignal> notificationServiceSignalOf(const QDBusMessage &signal);

// Desktop notifications through the freedesktop notification service on the
// session bus. Methods: "initialize", "show" [id, title, body, payload, tag],
// "cancel" [id], "getActiveNotifications" → [{id, tag}]. Event: "tap" with the
// payload of a clicked notification. Signals are taken only from the bus name
// that owns the notification service, so another program on the bus cannot
// fake a click.
class LocalNotificationsPlugin : public QObject, public platform::Channel, protected QDBusContext {
    Q_OBJECT
public:
    explicit LocalNotificationsPlugin(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString appName = QStringLiteral("Vorantis"));
    QString name() const override { return QStringLiteral("local_notifications"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override;

    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";

private Q_SLOTS:
    // Both signals, whatever their arguments: they are read here.
    void onServiceSignal(const QDBusMessage &signal);

private:
    struct Shown {
        int id = 0;
        QString tag;
        QString payload;
    };
    QFuture<platform::ChannelReply> initialize();
    QFuture<platform::ChannelReply> show(const QVariantList &args);
    QFuture<platform::ChannelReply> cancel(int id);
    void closeOnService(uint serverId);
    bool fromNotificationService() const;
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId);
    void forget(uint serverId);

    QDBusConnection m_bus;
    QString m_appName;
    bool m_connected = false;
    bool m_bodyMarkup = false;
    bool m_capabilitiesKnown = false;
    QHash<int, uint> m_serverIdById;
    QHash<uint, Shown> m_shown;
    // Shows still waiting for the service's id, per id; and per id the last
    // show that a cancel came after (it and those before it close once shown).
    quint64 m_showSeq = 0;
    QHash<int, int> m_pendingShows;
    QHash<int, quint64> m_cancelledUpTo;
};

} // namespace host
