#pragma once

// The seam between the host program and the application library. The host
// registers its platform plug-ins here by name; the library calls them through
// named channels with a method name and QVariant arguments and awaits the
// answer. Header only: the two sides share no compiled code.

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>
#include <QVariant>

#include <memory>

class QMainWindow;

namespace platform {

// What a plug-in answers. A method the plug-in does not know answers
// kNotImplemented, so callers can fall back as they would on a platform
// without the facility.
struct ChannelReply {
    enum class Status { Ok, Error, NotImplemented };
    Status status = Status::Ok;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    bool ok() const { return status == Status::Ok; }

    static ChannelReply success(QVariant v = {}) { return {Status::Ok, std::move(v), {}, {}}; }
    static ChannelReply error(QString code, QString message = {})
    {
        return {Status::Error, {}, std::move(code), std::move(message)};
    }
    static ChannelReply notImplemented(const QString &method)
    {
        return {Status::NotImplemented, {}, QStringLiteral("unimplemented"),
                QStringLiteral("not implemented on this platform: ") + method};
    }
};

// Listener for events a plug-in sends without being asked (an opened link,
// a tapped notification, a connectivity change).
using ChannelEventSink = std::function<void(const QString &event, const QVariant &payload)>;

class Channel {
public:
    virtual ~Channel() = default;
    virtual QString name() const = 0;
    virtual QFuture<ChannelReply> invoke(const QString &method, const QVariantList &args) = 0;
    // Replaces the listener; an empty function removes it.
    virtual void setEventSink(ChannelEventSink sink) { m_sink = std::move(sink); }

protected:
    void sendEvent(const QString &event, const QVariant &payload = {})
    {
        if (m_sink)
            m_sink(event, payload);
    }
    static QFuture<ChannelReply> ready(ChannelReply r)
    {
        QPromise<ChannelReply> p;
        p.start();
        p.addResult(std::move(r));
        p.finish();
        return p.future();
    }

private:
    ChannelEventSink m_sink;
};

class ChannelRegistry {
public:
    void registerChannel(std::shared_ptr<Channel> channel)
    {
        const QString n = channel->name();
        if (!m_channels.contains(n))
            m_order.append(n);
        m_channels.insert(n, std::move(channel));
    }
    std::shared_ptr<Channel> channel(const QString &name) const { return m_channels.value(name); }
    QStringList names() const { return m_order; }

private:
    QHash<QString, std::shared_ptr<Channel>> m_channels;
    QStringList m_order;
};

// Everything the host hands the application library at start.
struct HostContext {
    ChannelRegistry *registry = nullptr;
    QMainWindow *window = nullptr;
    QStringList arguments;
};

// The one entry point the application library exports.
using AppEntryPoint = int (*)(HostContext *context);
inline constexpr const char *kAppEntryPointName = "vorantis_app_main";

} // namespace platform
