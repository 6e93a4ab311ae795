/*
 * Shows, lists and removes desktop notifications through calls on the host's channel, and turns
 * the host's tap events into the taps signal. initialize has to succeed first for taps to arrive,
 * since it installs the event sink. Showing and cancelling by tag derive the same id from the tag,
 * so no table of shown notifications is kept. A failed show throws, while listing and cancelling
 * treat a failed reply as nothing to do.
 */
#include "app/core/push/local_notifier.h"

#include "lib/platform/channel_call.h"

#include <QPointer>
#include <QVariantMap>

#include <stdexcept>

namespace vo {

namespace {

const QString kChannel = QStringLiteral("local_notifications");

void throwIfFailed(const platform::ChannelReply &reply, const char *what)
{
    if (reply.ok())
        return;
    throw std::runtime_error(std::string(what) + ": " + reply.errorCode.toStdString() + " " +
                             reply.errorMessage.toStdString());
}

} // namespace

int localNotificationId(const QString &tagOrTitle)
{
    // A stable 31-bit hash (qHash is seeded per process and would not replace
    // the notification of an earlier run).
    quint32 h = 2166136261u;
    // Works on UTF-16 units with wrapping unsigned arithmetic. Changing either constant or the
    // order of the two steps would give new ids, and notifications from an earlier run would no
    // longer be replaced.
    for (const QChar c : tagOrTitle) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    // Clears the top bit so that the id is never negative: "a" hashes to 0xE40C292C, which becomes
    // 0x640C292C, or 1678518572.
    return int(h & 0x7fffffff);
}

PluginLocalNotifier::PluginLocalNotifier(const platform::ChannelRegistry *registry) : m_registry(registry) {}

PluginLocalNotifier::~PluginLocalNotifier()
{
    // Removes the sink that initialize installed. The registry is held as a plain pointer, so it
    // must outlive this object.
    if (auto ch = m_registry ? m_registry->channel(kChannel) : nullptr)
        ch->setEventSink({});
}

QCoro::Task<> PluginLocalNotifier::initialize()
{
    const auto reply = co_await platform::call(m_registry, kChannel, QStringLiteral("initialize"));
    // Has to stay ahead of the lines below, which use the registry and the channel without
    // checking them for null.
    throwIfFailed(reply, "local notifications");
    auto ch = m_registry->channel(kChannel);
    // Turns null when the notifier is destroyed, so an event delivered late is ignored.
    QPointer<PluginLocalNotifier> self(this);
    ch->setEventSink([self](const QString &event, const QVariant &payload) {
        const QString text = payload.toString();
        // show sends a missing payload as empty text, so a tap on a notification without a target
        // emits nothing.
        if (self && event == QLatin1String("tap") && !text.isEmpty())
            emit self->taps(text);
    });
}

QCoro::Task<> PluginLocalNotifier::show(QString title, QString body, std::optional<QString> payload,
                                        std::optional<QString> tag)
{
    // An empty tag counts as none. Two alerts tagged alike share an id whatever their titles.
    const int id = localNotificationId(tag && !tag->isEmpty() ? *tag : title);
    // The arguments are positional, so an absent payload or tag goes out as empty text to keep the
    // places fixed.
    QVariantList args{id, title, body, payload.value_or(QString()), tag.value_or(QString())};
    const auto reply = co_await platform::call(m_registry, kChannel, QStringLiteral("show"), args);
    throwIfFailed(reply, "show notification");
}

QCoro::Task<QStringList> PluginLocalNotifier::activeTags()
{
    QStringList tags;
    const auto reply =
        co_await platform::call(m_registry, kChannel, QStringLiteral("getActiveNotifications"));
    if (!reply.ok())
        co_return tags;
    for (const QVariant &v : reply.value.toList()) {
        const QString tag = v.toMap().value(QStringLiteral("tag")).toString();
        if (!tag.isEmpty())
            tags << tag;
    }
    co_return tags;
}

QCoro::Task<> PluginLocalNotifier::cancelByTag(QString tag)
{
    const int id = localNotificationId(tag);
    QVariantList cancelArgs{id};
    // The reply is not looked at, so the search for others of this tag goes on even if this cancel
    // failed.
    co_await platform::call(m_registry, kChannel, QStringLiteral("cancel"), cancelArgs);
    // Others of the same tag under another id (shown by an earlier version); failures here are ignored.
    const auto reply =
        co_await platform::call(m_registry, kChannel, QStringLiteral("getActiveNotifications"));
    if (!reply.ok())
        co_return;
    for (const QVariant &v : reply.value.toList()) {
        const QVariantMap m = v.toMap();
        const int other = m.value(QStringLiteral("id")).toInt();
        // The id cancelled above is skipped, as the list may still contain it.
        if (m.value(QStringLiteral("tag")).toString() == tag && other != id) {
            QVariantList args{other};
            co_await platform::call(m_registry, kChannel, QStringLiteral("cancel"), args);
        }
    }
}

const reactive::Provider<std::shared_ptr<LocalNotifier>> localNotifierProvider =
    reactive::Provider<std::shared_ptr<LocalNotifier>>(QStringLiteral("localNotifierProvider"),
                                                       [](reactive::Ref &) -> std::shared_ptr<LocalNotifier> {
                                                           return std::make_shared<NoopLocalNotifier>();
                                                       })
        .keepAlive();

} // namespace vo

#include "moc_local_notifier.cpp"
