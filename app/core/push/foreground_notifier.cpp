#include "app/core/push/foreground_notifier.h"

#include "lib/async/spawn.h"

namespace vo {

ForegroundNotifier::ForegroundNotifier(std::shared_ptr<PushService> push, std::shared_ptr<LocalNotifier> local,
                                       std::function<void(const QString &)> recordReceipt, bool platformPresents)
    : m_push(std::move(push)), m_local(std::move(local)), m_recordReceipt(std::move(recordReceipt)),
      m_platformPresents(platformPresents)
{
}

Subscription ForegroundNotifier::start()
{
    return m_push->listenForegroundMessages([this](const PushMessage &m) { handle(m); });
}

void ForegroundNotifier::handle(const PushMessage &message) const
{
    if (!message.notification)
        return;
    if (message.data.value(QStringLiteral("type")).trimmed() == QLatin1String("test") && m_recordReceipt)
        m_recordReceipt(message.data.value(QStringLiteral("deviceId")).trimmed());
    if (m_platformPresents || !m_local)
        return;
    LocalNotification n;
    n.title = message.notification->title.isEmpty() ? QStringLiteral("Alert") : message.notification->title;
    n.body = message.notification->body;
    if (const auto target = pushRouteFromData(message.data))
        n.payload = encodeAppLinkTarget(*target);
    n.tag = pushNotificationTag(message.data);
    async::spawn(m_local->show(std::move(n)), QStringLiteral("foreground notification"));
}

} // namespace vo
