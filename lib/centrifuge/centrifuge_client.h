#pragma once

// A small client of the Centrifuge bidirectional protocol (JSON format, as
// Grafana Live speaks it) over our WebSocket channel: commands carry ids and
// their replies are matched by id, several replies may share one frame (one
// JSON document per line), an empty reply is the server's ping (answered with
// an empty command when the server asked for pongs), and publications arrive
// as pushes on a channel. A dropped connection is opened again with back-off
// and its subscriptions are made again; a close code the protocol calls
// terminal (3500-3999, 4500-4999) ends the client's work.

#include "lib/async/clock.h"
#include "lib/async/shared_task.h"
#include "lib/websocket/backoff.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ws {
class WebSocketChannel;
}

namespace centrifuge {

// A refused command, a failed connection or a terminal disconnect.
class CentrifugeError : public std::runtime_error {
public:
    CentrifugeError(int code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(code)
    {}
    int code() const { return m_code; }

private:
    int m_code;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct ClientOptions {
    Headers headers;
    // The headers carry a secret: only wss may carry them, or ws to this machine.
    bool carriesSecret = true;
    qint64 maxMessageBytes = 4 * 1024 * 1024;
    std::vector<std::chrono::milliseconds> reconnectDelays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                           std::chrono::seconds(5), std::chrono::seconds(15),
                                                           std::chrono::seconds(30)};
    // How long past the server's announced ping interval silence means a dead connection.
    std::chrono::milliseconds maxServerPingDelay{std::chrono::seconds(10)};
    async::TimerSource *timers = nullptr; // the process's timers when null
};

// True for the close codes after which a client must not reconnect.
bool isTerminalCloseCode(int code);

class Client;

// One channel of a client. Its publications keep coming across reconnects.
class Subscription final : public QObject {
    Q_OBJECT
public:
    const QString &channel() const { return m_channel; }
    // Completes when the server accepted the subscription; fails when it
    // refused it or the client is not connected.
    QCoro::Task<> subscribe();

signals:
    // The publication's data as JSON bytes.
    void publication(const QByteArray &data);
    // The server accepted the subscription: the first time, and again after
    // every reconnect (what was published in between never arrived).
    void subscribed();

private:
    friend class Client;
    Subscription(Client *client, QString channel) : m_client(client), m_channel(std::move(channel)) {}
    QPointer<Client> m_client;
    QString m_channel;
    bool m_wanted = false;
};

class Client final : public QObject {
    Q_OBJECT
public:
    enum class State { disconnected, connecting, connected };

    Client(QUrl url, ClientOptions options);
    ~Client() override;

    State state() const { return m_state; }
    // False once the client gave up: disconnected by hand, a terminal close
    // code, or a first connect that failed.
    bool wantsConnection() const { return m_wanted; }
    const QUrl &url() const { return m_url; }

    // The subscription to channel (the same object for the same channel).
    std::shared_ptr<Subscription> newSubscription(const QString &channel);
    // Opens the connection and completes on the server's connect reply. A
    // first connect that fails fails the task and leaves the client
    // disconnected; once connected, drops are the client's own to mend.
    QCoro::Task<> connect();
    // The headers of the next connection attempts; the open connection keeps its own.
    void setHeaders(Headers headers) { m_options.headers = std::move(headers); }
    // Closes the connection and stops reconnecting.
    QCoro::Task<> disconnect();

signals:
    void connected();
    // code: the close code, or 0 when the connection failed without one.
    void disconnected(int code, const QString &reason);

private:
    friend class Subscription;
    friend struct FrameProbe; // the frames' fuzz target feeds frames without a socket
    struct Pending {
        async::Completer<void> done;
        QString channel; // a subscribe command's channel
    };

    void open();
    void onFrame(const QString &text);
    void handleLoss(const QString &reason, int code);
    void onConnectReply(int pingSeconds, bool pong);
    void sendSubscribe(const QString &channel, const async::Completer<void> &done);
    int sendCommand(const char *method, const QByteArray &paramsJson);
    void armPingWatch(std::chrono::milliseconds window);
    void failPending(int code, const QString &message);
    void stopTimers();
    void dropChannel();

    QUrl m_url;
    ClientOptions m_options;
    async::TimerSource &m_timers;
    ws::Backoff m_backoff;
    State m_state = State::disconnected;
    bool m_wanted = false;
    bool m_everConnected = false;
    std::shared_ptr<ws::WebSocketChannel> m_channel;
    std::vector<QMetaObject::Connection> m_links;
    int m_nextId = 1;
    int m_connectId = 0;
    QHash<int, Pending> m_pending;
    async::Completer<void> m_attempt; // the open attempt in flight
    QHash<QString, std::weak_ptr<Subscription>> m_subscriptions;
    std::shared_ptr<async::TimerHandle> m_reconnect;
    std::shared_ptr<async::TimerHandle> m_pingWatch;
    std::chrono::milliseconds m_pingWindow{0};
    bool m_pong = false;
};

} // namespace centrifuge
