/*
 * Shows and withdraws desktop notifications over D-Bus and reports clicks on them. The caller's
 * ids and the service's own numbers differ: m_serverIdById leads from the first to the second, and
 * m_shown from the service's number to the entry with its tag and payload. Calls are asynchronous,
 * so show() learns the number only in its reply, and a sequence number settles which shows a
 * cancel in between applies to. Signals enter through onServiceSignal(), which checks the sender
 * and then either sends a tap or drops the entry.
 */
#include "host/plugins/local_notifications_plugin.h"

#include "host/app_identity.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPromise>

namespace host {

namespace {

using platform::ChannelReply;

// The characters that markup gives a meaning are replaced by entities, so "1 < 2" is sent as "1
// &lt; 2" and shown as it was written.
QString escapeMarkup(const QString &s)
{
    return s.toHtmlEscaped();
}

} // namespace

// Reads the message alone and does not look at who sent it; onServiceSignal() checks that first.
std::optional<NotificationServiceSignal> notificationServiceSignalOf(const QDBusMessage &signal)
{
    if (signal.type() != QDBusMessage::SignalMessage ||
        signal.interface() != QLatin1String(LocalNotificationsPlugin::kService))
        return std::nullopt;
    const QVariantList args = signal.arguments();
    // Both signals carry two arguments, the first an unsigned number, so this test serves both.
    // The type of the second is tested together with the signal's name, and a mismatch there ends
    // in nullopt.
    if (args.size() != 2 || args[0].userType() != QMetaType::UInt)
        return std::nullopt;
    NotificationServiceSignal out;
    out.serverId = args[0].toUInt();
    if (signal.member() == QLatin1String("ActionInvoked") && args[1].userType() == QMetaType::QString) {
        out.kind = NotificationServiceSignal::Kind::actionInvoked;
        out.actionKey = args[1].toString();
        return out;
    }
    if (signal.member() == QLatin1String("NotificationClosed") && args[1].userType() == QMetaType::UInt) {
        out.kind = NotificationServiceSignal::Kind::closed;
        out.reason = args[1].toUInt();
        return out;
    }
    return std::nullopt;
}

LocalNotificationsPlugin::LocalNotificationsPlugin(QDBusConnection bus, QString appName)
    : m_bus(std::move(bus)), m_appName(std::move(appName))
{}

QFuture<ChannelReply> LocalNotificationsPlugin::invoke(const QString &method, const QVariantList &args)
{
    if (method == QLatin1String("initialize"))
        return initialize();
    if (method == QLatin1String("show"))
        return show(args);
    if (method == QLatin1String("cancel"))
        return cancel(args.value(0).toInt());
    // Answers from this plug-in's own records without asking the service. Shows still waiting for
    // their reply are not listed, and the order is that of a hash, so it means nothing.
    if (method == QLatin1String("getActiveNotifications")) {
        QVariantList out;
        for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it)
            out << QVariantMap{{QStringLiteral("id"), it->id}, {QStringLiteral("tag"), it->tag}};
        return ready(ChannelReply::success(out));
    }
    return ready(ChannelReply::notImplemented(method));
}

QFuture<ChannelReply> LocalNotificationsPlugin::initialize()
{
    if (!m_bus.isConnected())
        return ready(ChannelReply::error(QStringLiteral("no-bus"), QStringLiteral("no session bus")));
    // Once both subscriptions are in place, a repeated "initialize" only asks for the capabilities
    // again.
    if (!m_connected) {
        const QString service = QString::fromLatin1(kService);
        const QString path = QString::fromLatin1(kPath);
        m_connected = m_bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                                    SLOT(onServiceSignal(QDBusMessage))) &&
                      m_bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                                    SLOT(onServiceSignal(QDBusMessage)));
    }
    QDBusMessage caps =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kService), QStringLiteral("GetCapabilities"));
    // Shared with the lambda, so the promise outlives this function until the reply comes. If the
    // plug-in is destroyed first, the lambda goes with its connection, and the dropped promise
    // cancels the future.
    auto promise = std::make_shared<QPromise<ChannelReply>>();
    promise->start();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(caps), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, promise](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        // The question also serves as a probe: an error here means that no usable notification
        // service answered, and the capabilities stay unknown, in which case show() escapes the
        // body.
        if (reply.isError()) {
            promise->addResult(ChannelReply::error(QStringLiteral("no-service"), reply.error().message()));
        } else {
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
            m_capabilitiesKnown = true;
            promise->addResult(ChannelReply::success(true));
        }
        promise->finish();
    });
    return promise->future();
}

QFuture<ChannelReply> LocalNotificationsPlugin::show(const QVariantList &args)
{
    const int id = args.value(0).toInt();
    // The title is not escaped below: in the notification protocol only the body may carry markup.
    QString title = args.value(1).toString();
    QString body = args.value(2).toString();
    // The fields are id, tag, payload, while the arguments bring the payload (3) before the tag
    // (4), hence the crossed indexes.
    Shown entry{id, args.value(4).toString(), args.value(3).toString()};
    // Text from the backend is shown as it is, never as markup.
    if (m_bodyMarkup || !m_capabilitiesKnown)
        body = escapeMarkup(body);

    QDBusMessage msg =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    // Zero asks for a new notification. When this id is already on screen, its number makes the
    // service replace that notification instead of adding another.
    const uint replaces = m_serverIdById.value(id, 0);
    // The desktop entry and the themed icon of the same id tell the service
    // whose notification it is and what to show beside it.
    const QString desktopId = QString::fromLatin1(kDesktopId);
    QVariantMap hints{{QStringLiteral("desktop-entry"), desktopId}};
    // Order and types must match the signature of Notify: the number unsigned, the timeout a
    // 32-bit int. Actions come as pairs of key and label, and "default" is the key that
    // onActionInvoked() waits for. A timeout of -1 leaves the duration to the service.
    msg << m_appName << replaces << desktopId << title << body
        << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << qint32(-1);
    // Numbers run across all ids. If shows 5 and 6 of one id are waiting when it is cancelled,
    // m_cancelledUpTo holds at least 6: both are closed when their replies come, while a later
    // show has a higher number and stays.
    const quint64 seq = ++m_showSeq;
    ++m_pendingShows[id];
    auto promise = std::make_shared<QPromise<ChannelReply>>();
    promise->start();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(msg), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, promise, entry, seq](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                QDBusPendingReply<uint> reply = *w;
                // Must be read before the bookkeeping below, which drops the cancel mark together
                // with the last waiting show of this id.
                const bool cancelled = seq <= m_cancelledUpTo.value(entry.id, 0);
                if (--m_pendingShows[entry.id] <= 0) {
                    m_pendingShows.remove(entry.id);
                    m_cancelledUpTo.remove(entry.id);
                }
                if (reply.isError()) {
                    promise->addResult(
                        ChannelReply::error(QStringLiteral("notify-failed"), reply.error().message()));
                } else if (cancelled) {
                    // Cancelled while it was being shown: it goes as soon as it has an id.
                    if (m_serverIdById.value(entry.id, 0) == reply.value())
                        forget(reply.value());
                    // The show itself succeeded, so its caller gets the id back even though the
                    // notification is closed again at once.
                    closeOnService(reply.value());
                    promise->addResult(ChannelReply::success(entry.id));
                } else {
                    const uint serverId = reply.value();
                    const uint previous = m_serverIdById.value(entry.id, 0);
                    // The service may answer with another number than the one on record. The old
                    // entry then goes, so that an id has just one entry in m_shown.
                    if (previous && previous != serverId)
                        m_shown.remove(previous);
                    m_serverIdById.insert(entry.id, serverId);
                    m_shown.insert(serverId, entry);
                    promise->addResult(ChannelReply::success(entry.id));
                }
                promise->finish();
            });
    return promise->future();
}

// Answers true when the id was on screen or still on its way, and false when there was nothing to
// cancel. An update under way for a visible notification is both: the mark closes the update
// later, and the visible one is closed now.
QFuture<ChannelReply> LocalNotificationsPlugin::cancel(int id)
{
    // A show still waiting for its id would otherwise appear after the cancel and stay.
    const bool pending = m_pendingShows.contains(id);
    // Marked only while a show is waiting, because only the reply to a show removes the mark
    // again.
    if (pending)
        m_cancelledUpTo.insert(id, m_showSeq);
    const uint serverId = m_serverIdById.value(id, 0);
    if (!serverId)
        return ready(ChannelReply::success(pending));
    // Forgotten before the service is asked, so the notification leaves the active list at once
    // and the closing signal that follows finds nothing to do.
    forget(serverId);
    closeOnService(serverId);
    return ready(ChannelReply::success(true));
}

// The reply is not awaited, so a failure to close goes unnoticed by the caller.
void LocalNotificationsPlugin::closeOnService(uint serverId)
{
    QDBusMessage msg =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kService), QStringLiteral("CloseNotification"));
    msg << serverId;
    m_bus.asyncCall(msg);
}

// Usable only inside a slot that D-Bus is calling, because message() has no meaning elsewhere.
// Signals carry the sender's unique name, such as ":1.42", so the well-known service name is first
// turned into its owner's unique name. An empty sender is refused, or it would equal the empty
// answer given when the service has no owner.
bool LocalNotificationsPlugin::fromNotificationService() const
{
    if (!calledFromDBus())
        return false;
    const QString sender = message().service();
    const QString owner = m_bus.interface()->serviceOwner(QString::fromLatin1(kService)).value();
    return !sender.isEmpty() && sender == owner;
}

void LocalNotificationsPlugin::forget(uint serverId)
{
    const auto it = m_shown.constFind(serverId);
    // Numbers that were not shown from here, or are already forgotten, are ignored.
    if (it == m_shown.cend())
        return;
    // The id may by now point to a newer notification, and that link must survive the end of an
    // older one. The entry is erased last, since its id is needed here.
    if (m_serverIdById.value(it->id) == serverId)
        m_serverIdById.remove(it->id);
    m_shown.erase(it);
}

void LocalNotificationsPlugin::onServiceSignal(const QDBusMessage &signal)
{
    if (!fromNotificationService())
        return;
    const std::optional<NotificationServiceSignal> read = notificationServiceSignalOf(signal);
    if (!read)
        return;
    if (read->kind == NotificationServiceSignal::Kind::actionInvoked)
        onActionInvoked(read->serverId, read->actionKey);
    else
        onNotificationClosed(read->serverId);
}

void LocalNotificationsPlugin::onActionInvoked(uint serverId, const QString &actionKey)
{
    if (actionKey != QLatin1String("default"))
        return;
    const auto it = m_shown.constFind(serverId);
    if (it == m_shown.cend())
        return;
    // Copied out first, because whoever handles the event may cancel or show something and so
    // invalidate the iterator. The entry itself stays until the service reports the notification
    // closed.
    const QString payload = it->payload;
    if (!payload.isEmpty())
        sendEvent(QStringLiteral("tap"), payload);
}

// The reason makes no difference: expired, dismissed or closed on request, the entry is dropped,
// and no event is sent.
void LocalNotificationsPlugin::onNotificationClosed(uint serverId)
{
    forget(serverId);
}

} // namespace host

#include "moc_local_notifications_plugin.cpp"
