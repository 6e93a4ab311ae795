#include "app/core/push/local_notifier.h"

#include <QCoroFuture>

namespace vo {

int localNotificationId(const QString &tagOrTitle)
{
    // FNV-1a over the UTF-16 code units: no per-process seed, unlike qHash.
    quint32 h = 2166136261u;
    for (QChar c : tagOrTitle) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return static_cast<int>(h & 0x7fffffffu);
}

QCoro::Task<> NoopLocalNotifier::show(LocalNotification) { co_return; }
QCoro::Task<QStringList> NoopLocalNotifier::activeTags() { co_return QStringList{}; }
QCoro::Task<> NoopLocalNotifier::cancelByTag(QString) { co_return; }

PluginLocalNotifier::PluginLocalNotifier(std::shared_ptr<platform::Channel> channel) : m_channel(std::move(channel)) {}

PluginLocalNotifier::~PluginLocalNotifier()
{
    if (m_channel)
        m_channel->setEventSink({});
}

QCoro::Task<platform::ChannelReply> PluginLocalNotifier::call(QString method, QVariantList args)
{
    if (!m_channel)
        co_return platform::ChannelReply::notImplemented(QStringLiteral("local_notifications.") + method);
    QFuture<platform::ChannelReply> f = m_channel->invoke(method, args);
    co_return co_await f;
}

QCoro::Task<bool> PluginLocalNotifier::initialize()
{
    auto self = shared_from_this();
    const platform::ChannelReply reply = co_await call(QStringLiteral("initialize"));
    if (!reply.ok())
        co_return false;
    std::weak_ptr<PluginLocalNotifier> weak = self;
    m_channel->setEventSink([weak](const QString &event, const QVariant &payload) {
        auto me = weak.lock();
        if (!me || event != QLatin1String("tap"))
            return;
        const QString text = payload.toString();
        if (!text.isEmpty())
            me->m_taps.publish(text);
    });
    co_return true;
}

QCoro::Task<> PluginLocalNotifier::show(LocalNotification n)
{
    auto self = shared_from_this();
    const QString tag = n.tag.value_or(QString());
    const int id = localNotificationId(n.tag ? *n.tag : n.title);
    QVariantList args{id, n.title, n.body, n.payload.value_or(QString()), tag};
    const platform::ChannelReply reply = co_await call(QStringLiteral("show"), std::move(args));
    if (!reply.ok())
        throw std::runtime_error(("could not show a notification: " + reply.errorMessage).toStdString());
}

QCoro::Task<std::optional<QList<PluginLocalNotifier::Active>>> PluginLocalNotifier::listActive()
{
    const platform::ChannelReply reply = co_await call(QStringLiteral("getActiveNotifications"));
    if (!reply.ok())
        co_return std::nullopt;
    QList<Active> out;
    for (const QVariant &v : reply.value.toList()) {
        const QVariantMap m = v.toMap();
        bool ok = false;
        const int id = m.value(QStringLiteral("id")).toInt(&ok);
        if (ok)
            out.append(Active{id, m.value(QStringLiteral("tag")).toString()});
    }
    co_return out;
}

QCoro::Task<QStringList> PluginLocalNotifier::activeTags()
{
    auto self = shared_from_this();
    QStringList tags;
    try {
        const auto active = co_await listActive();
        if (active)
            for (const Active &a : *active)
                if (!a.tag.isEmpty())
                    tags.append(a.tag);
    } catch (...) {
        co_return QStringList{};
    }
    co_return tags;
}

QCoro::Task<> PluginLocalNotifier::cancelByTag(QString tag)
{
    auto self = shared_from_this();
    const int id = localNotificationId(tag);
    QVariantList args{id};
    co_await call(QStringLiteral("cancel"), std::move(args));
    // Others may carry the tag under another id (shown by an older build); best effort.
    try {
        const auto active = co_await listActive();
        if (!active)
            co_return;
        for (const Active &a : *active) {
            if (a.tag == tag && a.id != id) {
                QVariantList more{a.id};
                co_await call(QStringLiteral("cancel"), std::move(more));
            }
        }
    } catch (...) {
    }
}

} // namespace vo
