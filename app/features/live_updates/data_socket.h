#pragma once

// The backend's data socket for the active site: a self-healing connection
// that reconnects with back-off, turns frames into DataSocketEvents and sends
// the watch and unwatch frames.

#include "app/features/live_updates/data_channel_io.h"
#include "app/features/live_updates/data_socket_event.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"
#include "lib/websocket/reconnecting_channel.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

class DataSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Each completes when its step is done.
    virtual QCoro::Task<> connect() = 0;
    virtual QCoro::Task<> disconnect() = 0;
    // True between a successful open and the next drop or stop.
    virtual bool isConnected() const = 0;
    virtual void sendWatch(const QStringList &keys) = 0;
    virtual void sendUnwatch(const QStringList &keys) = 0;

signals:
    void events(const vo::DataSocketEvent &event);
    // true when a connection has just opened, false when it dropped or was stopped.
    void connectionState(bool connected);
};

class OrbendDataSocket final : public DataSocket {
    Q_OBJECT
public:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    static const std::vector<std::chrono::milliseconds> kBackoffSchedule; // 1, 2, 5, 15, 30 s

    OrbendDataSocket(QUrl url, TokenSource tokens, DataChannelConnector connector = connectDataChannel,
                     async::TimerSource &timers = async::systemTimers());
    ~OrbendDataSocket() override;

    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    bool isConnected() const override { return m_link.isConnected(); }
    void sendWatch(const QStringList &keys) override { send(QStringLiteral("watch"), keys); }
    void sendUnwatch(const QStringList &keys) override { send(QStringLiteral("unwatch"), keys); }

    const QUrl &url() const { return m_link.url(); }
    // Stopped by disconnect() until the next connect().
    bool isStopped() const { return m_link.isStopped(); }

private:
    void send(const QString &type, const QStringList &keys);

    ws::ReconnectingChannel m_link;
};

// The data socket of the signed-in user's active (listed) site; rebuilt on
// every site change and every change of who is signed in (a sign-out, another
// account, a new identity generation), which disconnects the old socket, at
// once for a change of identity. Fails while signed out or without a site.
extern const reactive::Provider<std::shared_ptr<DataSocket>> dataSocketProvider;

} // namespace vo
