/*
 * Wraps a QWebSocket in a channel that ends exactly once. open() checks the address, wires up the
 * socket's signals and starts the handshake; a successful one completes m_ready and starts the
 * pings. A remote close, a socket error and a missing pong all meet in finish(), which lets go of
 * the socket, fails m_ready, emits ended and completes m_done, the outcome that close() waits for.
 */
#include "lib/websocket/web_socket_channel.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

namespace ws {

bool isLoopbackHost(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses address literals and looks nothing up, so any host name other than
    // "localhost" gives a null address and counts as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::shared_ptr<WebSocketChannel> WebSocketChannel::open(const QUrl &url, ChannelOptions options)
{
    // Owners often let go of a channel inside one of its own signals: it goes
    // on the next turn of the event loop, not while it is still emitting.
    std::shared_ptr<WebSocketChannel> channel(new WebSocketChannel,
                                              [](WebSocketChannel *c) { c->deleteLater(); });
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")) {
        // The signal fires before the caller has the channel and can listen, so a refusal shows
        // through hasEnded() or ready().
        channel->finish(QStringLiteral("not a WebSocket address"));
        return channel;
    }
    // A token over plain ws could be read by anyone on the path.
    if (options.carriesSecret && scheme == QLatin1String("ws") && !isLoopbackHost(url)) {
        channel->finish(QStringLiteral("refusing to send credentials over an unencrypted connection"));
        return channel;
    }

    channel->m_options = options;
    // Created without a parent: the channel owns it and deletes it in finish() or the destructor.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
    channel->m_socket = socket;
    socket->setMaxAllowedIncomingMessageSize(quint64(options.maxMessageBytes));
    // A message may span several frames, so both sizes get the limit.
    socket->setMaxAllowedIncomingFrameSize(quint64(options.maxMessageBytes));
    WebSocketChannel *self = channel.get();
    // TLS errors are never ignored: QWebSocket then aborts the handshake.
    QObject::connect(socket, &QWebSocket::connected, self, [self] {
        // Set before m_ready completes, so that an awaiter resumed by it can send at once.
        self->m_open = true;
        self->startPinging();
        self->m_ready.complete();
    });
    QObject::connect(socket, &QWebSocket::pong, self, [self] {
        if (self->m_pongDeadline)
            self->m_pongDeadline->cancel();
        self->m_pongDeadline.reset();
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, self, &WebSocketChannel::textFrame);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, self, &WebSocketChannel::binaryFrame);
    QObject::connect(socket, &QWebSocket::disconnected, self, [self] {
        const QString why = self->m_socket ? self->m_socket->closeReason() : QString();
        // Read now, because finish() clears m_socket.
        if (self->m_socket && !self->m_ended)
            self->m_closeCode = int(self->m_socket->closeCode());
        self->finish(why.isEmpty() ? QStringLiteral("connection closed") : why);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), self,
                     [self](QAbstractSocket::SocketError) {
                         // finish() clears m_socket and cuts its signals, so the pointer is kept
                         // here for the abort. Aborting last means that the resulting disconnected
                         // signal no longer comes back to this channel.
                         QPointer<QWebSocket> socket = self->m_socket;
                         const QString why = socket ? socket->errorString() : QString();
                         self->finish(why.isEmpty() ? QStringLiteral("connection failed") : why);
                         if (socket)
                             socket->abort();
                     });

    QNetworkRequest request(url);
    for (const auto &h : options.headers)
        request.setRawHeader(h.first, h.second);
    // Last, when every handler is in place.
    socket->open(request);
    return channel;
}

WebSocketChannel::~WebSocketChannel()
{
    stopPinging();
    if (m_socket) {
        // Cut before the abort, whose signals would otherwise run handlers on an object being
        // destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    // Anyone still waiting on either outcome is released instead of hanging.
    m_ready.fail(std::make_exception_ptr(WebSocketError(QStringLiteral("connection abandoned"))));
    m_done.complete();
}

void WebSocketChannel::finish(const QString &reason)
{
    // The first reason wins; later causes change nothing.
    if (m_ended)
        return;
    m_ended = true;
    m_open = false;
    stopPinging();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->deleteLater(); // never inside its own signal
        m_socket = nullptr;
    }
    // Keeps this object alive while awaiters and listeners run.
    m_ready.fail(std::make_exception_ptr(WebSocketError(reason)));
    emit ended(reason);
    // Completed after ended, so directly connected listeners have run before close() returns.
    m_done.complete();
}

void WebSocketChannel::startPinging()
{
    if (!m_options.pingInterval)
        return;
    async::TimerSource &timers = m_options.timers ? *m_options.timers : async::systemTimers();
    QPointer<WebSocketChannel> self(this);
    m_pingTimer = timers.periodic(*m_options.pingInterval, [self, &timers] {
        // A ping still unanswered holds back the next one, so its deadline stays put. With a 10 s
        // interval and a 25 s timeout, the ping at 10 s is followed by none at 20 s or 30 s, and
        // the channel ends at 35 s.
        if (!self || !self->m_open || !self->m_socket || self->m_pongDeadline)
            return;
        self->m_pongDeadline = timers.singleShot(self->m_options.pongTimeout, [self] {
            if (!self)
                return;
            self->m_pongDeadline.reset();
            QPointer<QWebSocket> socket = self->m_socket;
            self->finish(QStringLiteral("no answer to ping"));
            if (socket)
                socket->abort();
        });
        self->m_socket->ping();
    });
}

void WebSocketChannel::stopPinging()
{
    // Runs from both finish() and the destructor; clearing the handles makes a second call
    // harmless.
    if (m_pingTimer)
        m_pingTimer->cancel();
    if (m_pongDeadline)
        m_pongDeadline->cancel();
    m_pingTimer.reset();
    m_pongDeadline.reset();
}

void WebSocketChannel::send(const QString &text)
{
    // Text given before the handshake is over or after the end is dropped without notice.
    if (m_open && m_socket)
        m_socket->sendTextMessage(text);
}

QCoro::Task<> WebSocketChannel::ready() const
{
    return m_ready.task().toTask();
}

QCoro::Task<> WebSocketChannel::close()
{
    // Taken before the socket is touched, since abort() can run finish() within the call. Held as
    // a local, it also lets the wait go on without reading members again. After an end it is
    // already complete.
    auto done = m_done.task();
    if (!m_ended && m_socket) {
        // A closing handshake needs an open connection; one still connecting is simply aborted.
        if (m_open)
            m_socket->close(QWebSocketProtocol::CloseCodeNormal);
        else
            m_socket->abort();
    }
    co_await done;
}

} // namespace ws

#include "moc_web_socket_channel.cpp"
