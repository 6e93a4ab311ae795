#pragma once

// One self-healing WebSocket connection: fetches a sign-in token, opens a
// channel, hands its text frames on, and after a failed open or a drop tries
// again on a back-off schedule until it is stopped. The backend's sockets are
// built on it and turn its frames into their own events.

#include "lib/async/clock.h"
#include "lib/websocket/backoff.h"
#include "lib/websocket/web_socket_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ws {

class ReconnectingChannel final : public QObject {
    Q_OBJECT
public:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    using Connector =
        std::function<std::shared_ptr<WebSocketChannel>(const QUrl &url, const std::optional<QString> &token)>;

    ReconnectingChannel(QUrl url, TokenSource tokens, Connector connector,
                        std::vector<std::chrono::milliseconds> schedule, async::TimerSource &timers, QString name);
    ~ReconnectingChannel() override;

    // Opens unless a connection is open or opening; completes when the open
    // attempt is over. A failed token fetch is handed to the back-off like any
    // failed open, then rethrown to the awaiter.
    QCoro::Task<> connect();
    // Stops: closes the connection and reconnects no more until connect().
    QCoro::Task<> disconnect();

    bool isConnected() const { return m_connected; }
    bool isStopped() const { return m_stopped; }
    // Attempts since the last successful open.
    int failedAttempts() const { return m_backoff.attempt(); }
    const QUrl &url() const { return m_url; }

    // Sends while connected; false (and nothing sent) otherwise.
    bool send(const QString &text);

signals:
    void textFrame(const QString &text);
    void opened();
    // A connection dropped or an open failed; wasConnected tells which.
    void dropped(bool wasConnected);

private:
    QCoro::Task<> open(bool rethrowTokenFailure);
    void onDropped();
    void cancelReconnect();
    void forgetChannel();

    QUrl m_url;
    TokenSource m_tokens;
    Connector m_connector;
    async::TimerSource &m_timers;
    QString m_name;
    Backoff m_backoff;
    std::shared_ptr<WebSocketChannel> m_channel;
    std::vector<QMetaObject::Connection> m_channelLinks;
    std::shared_ptr<async::TimerHandle> m_reconnect;
    bool m_connected = false;
    bool m_stopped = false;
    bool m_fetchingToken = false;
};

// An http(s) base URL made ws(s) (the first "https://", then the first
// "http://"), without trailing slashes.
QString webSocketBase(const QString &httpBase);

} // namespace ws
