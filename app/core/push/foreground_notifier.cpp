/*
 * Listens for the push service's foreground messages and handles those that carry a notification
 * part. A test message's receipt is recorded first, so it counts even where the platform presents
 * the message itself and no local copy follows.
 */
#include "app/core/push/foreground_notifier.h"

#include "lib/async/spawn.h"

namespace vo {

ForegroundNotifier::ForegroundNotifier(std::shared_ptr<PushService> push, std::shared_ptr<LocalNotifier> local,
                                       std::function<void(const QString &)> recordReceipt, bool platformPresents)
    : m_push(std::move(push)), m_local(std::move(local)), m_recordReceipt(std::move(recordReceipt)),
      m_platformPresents(platformPresents)
{
}

QMetaObject::Connection ForegroundNotifier::start(QObject *context)
{
    // Held weakly so that the connection does not extend the notifier's life.
    std::weak_ptr<const ForegroundNotifier> weak = weak_from_this();
    return QObject::connect(m_push.get(), &PushService::foregroundMessages, context, [weak](const PushMessage &m) {
        if (auto self = weak.lock())
            self->handle(m);
    });
}

void ForegroundNotifier::handle(const PushMessage &message) const
{
    if (!message.notification)
        return;
    if (message.data.value(QStringLiteral("type")).trimmed() == QLatin1String("test") && m_recordReceipt)
        m_recordReceipt(message.data.value(QStringLiteral("deviceId")).trimmed());
    if (m_platformPresents || !m_local)
        return;
    // PluginLocalNotifier derives the id of an untagged notification from its title, so untitled,
    // untagged messages replace one another under "Alert".
    const QString title = message.notification->title.isEmpty() ? QStringLiteral("Alert") : message.notification->title;
    std::optional<QString> payload;
    // Data that leads nowhere leaves the payload empty, and PluginLocalNotifier ignores a tap on
    // such a notification.
    if (const auto target = pushRouteFromData(message.data))
        payload = encodeAppLinkTarget(*target);
    async::spawn(m_local->show(title, message.notification->body, payload, pushNotificationTag(message.data)),
                 QStringLiteral("foreground notification"));
}

} // namespace vo
