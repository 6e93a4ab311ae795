#pragma once

// One WebSocket connection with request headers, as the live feeds use it:
// frames arrive as signals, `ready()` tells when the connection is open (or
// fails when it cannot be opened, a refused handshake included), and `ended`
// fires once when it is over for any reason.

#include "lib/async/clock.h"
#include "lib/async/shared_task.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QWebSocket;

namespace ws {

// Why a connection could not be opened or was lost.
class WebSocketError : public std::runtime_error {
public:
    explicit WebSocketError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct ChannelOptions {
    QList<QPair<QByteArray, QByteArray>> headers;
    // A larger incoming message ends the connection instead of filling memory.
    qint64 maxMessageBytes = 16 * 1024 * 1024;
    // The headers carry a secret: only wss may carry it, or ws to this machine.
    bool carriesSecret = false;
    // Finds a peer that went silent: once open, a ping every pingInterval, and
    // a connection that answers none within pongTimeout has dropped. Off when unset.
    std::optional<std::chrono::milliseconds> pingInterval;
    std::chrono::milliseconds pongTimeout{10000};
    // The timers of the pings; the process's timers when null.
    async::TimerSource *timers = nullptr;
};

// True when the URL's host is this machine (localhost, 127.0.0.0/8, ::1).
bool isLoopbackHost(const QUrl &url);

class WebSocketChannel final : public QObject {
    Q_OBJECT
public:
    // Starts opening at once; the channel reports through its signals and ready().
    static std::shared_ptr<WebSocketChannel> open(const QUrl &url, ChannelOptions options);
    ~WebSocketChannel() override;

    bool isOpen() const { return m_open; }
    bool hasEnded() const { return m_ended; }
    // The peer's close code once it closed the connection (1000 normal), else 0.
    int closeCode() const { return m_closeCode; }

    // Queues one text frame; dropped unless the connection is open.
    void send(const QString &text);
    // Completes when the connection is open; fails with WebSocketError when it
    // cannot be opened.
    QCoro::Task<> ready() const;
    // Closes the connection (normal closure); completes once it has ended.
    QCoro::Task<> close();

signals:
    void textFrame(const QString &text);
    void binaryFrame(const QByteArray &data);
    // Once, when the connection failed to open, dropped or was closed.
    void ended(const QString &reason);

private:
    WebSocketChannel() = default;
    void finish(const QString &reason);
    void startPinging();
    void stopPinging();

    QPointer<QWebSocket> m_socket;
    async::Completer<void> m_ready;
    async::Completer<void> m_done;
    bool m_open = false;
    bool m_ended = false;
    int m_closeCode = 0;
    ChannelOptions m_options;
    std::shared_ptr<async::TimerHandle> m_pingTimer;
    std::shared_ptr<async::TimerHandle> m_pongDeadline;
};

} // namespace ws
