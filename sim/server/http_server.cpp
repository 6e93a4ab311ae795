#include "sim/server/http_server.h"

#include "sim/faults/fault_answers.h"
#include "sim/server/json_io.h"
#include "sim/server/request_framing.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include <malloc.h>
#include <sys/socket.h>

namespace sim {

namespace {

QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

// Requests here stay unfaulted, so a test can always list and clear its rules.
bool isFaultControl(const QString &path)
{
    return path == QLatin1String("/sim/faults") || path.startsWith(QLatin1String("/sim/faults/"));
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return status < 500 ? "Client Error" : "Server Error";
    }
}

// The path of a request head's request line, decoded; empty when it is not an
// upgrade to a WebSocket.
// The header lines of a request head, names in lower case.
UpgradeHeaders headLines(const QByteArray &head)
{
    UpgradeHeaders out;
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            out.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return out;
}

QByteArray rawReply(const Reply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) +
                     "\r\nContent-Type: " + reply.contentType +
                     "\r\nContent-Length: " + QByteArray::number(reply.body.size());
    for (const auto &h : reply.headers)
        out += "\r\n" + h.first + ": " + h.second;
    return out + "\r\nConnection: close\r\n\r\n" + reply.body;
}

} // namespace

class RequestBounds;

// The server's HTTP connections, held together to the limits that bind them
// all: how many there may be, and how much their unfinished bodies may hold
// between them. A WebSocket that takes a connection over leaves it.
class ConnectionPool {
public:
    RequestLimits limits;

    // Takes a new connection in, making room by closing the one that has
    // rested longest when the pool is full; false when every one is busy.
    bool admit(QTcpSocket *socket, RequestBounds *bounds);
    void leave(const QTcpSocket *socket);
    RequestBounds *bounds(const QTcpSocket *socket) const { return m_connections.value(socket); }
    // Sets what a connection's unfinished body holds; false when all of
    // them together would hold more than the limit.
    bool hold(const QTcpSocket *socket, qint64 bytes);
    // Counts when connections come to rest, so the one resting longest is known.
    quint64 tick() { return ++m_ticks; }
    // A connection whose WebSocket handshake went on to QtHttpServer, until
    // its socket is accepted: then its HTTP limits (the handshake's time
    // among them) are done with. Found by the two ends of the connection,
    // since the WebSocket does not hold the TCP socket as its child.
    void awaitSwitch(const QTcpSocket *socket, RequestBounds *bounds);
    void forget(const QTcpSocket *socket) { m_switching.remove(socket); }
    RequestBounds *switching(quint16 localPort, quint16 peerPort) const;
    // A connection began a head: past the peer's share of unfinished heads,
    // the one of that peer waiting longest for its head's end is refused.
    void headBegun(const QTcpSocket *socket);

private:
    QHash<const QTcpSocket *, RequestBounds *> m_switching;
    QHash<const QTcpSocket *, RequestBounds *> m_connections;
    QHash<const QTcpSocket *, qint64> m_held;
    qint64 m_heldTotal = 0;
    quint64 m_ticks = 0;
};

// Holds the requests on one connection to the server's limits (see
// RequestLimits). It looks at each byte before anyone reads it: connected to
// the socket first, it takes what has come since it last looked, and, once
// the readers are connected, what they left unread after them is what it has
// seen. A refusal answers, stops every reader and closes the connection.
class RequestBounds final : public QObject {
public:
    using Observe = std::function<void(const QByteArray &method, const QString &path, int status)>;
    // Answers an upgrade it refuses (true), from its head; false lets it on.
    using RefuseUpgrade = std::function<bool(QTcpSocket *socket, const QByteArray &head)>;

    RequestBounds(QTcpSocket *socket, std::shared_ptr<ConnectionPool> pool, Observe observe,
                  RefuseUpgrade refuseUpgrade)
        : QObject(socket), m_socket(socket), m_pool(std::move(pool)), m_limits(m_pool->limits),
          m_framing(RequestFraming::Limits{m_limits.headBytes, m_limits.bodyBytes, m_limits.headerFields}),
          m_observe(std::move(observe)), m_refuseUpgrade(std::move(refuseUpgrade))
    {
        connect(socket, &QIODevice::readyRead, this, &RequestBounds::look);
        connect(socket, &QAbstractSocket::disconnected, this, [this] { m_pool->leave(m_socket); });
        wait(Wait::opened); // a connection that never sends a whole head is closed
    }
    ~RequestBounds() override
    {
        for (auto *t : {&m_timer, &m_lingerTimer})
            if (*t)
                (*t)->cancel();
        m_pool->leave(m_socket);
        m_pool->forget(m_socket);
        // The C library keeps what a large body took in its heap; handing the
        // free pages back lets the resident size follow what is in use.
        if (m_heldMost >= 1024 * 1024 && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { ::malloc_trim(0); }, Qt::QueuedConnection);
    }

    void followReaders()
    {
        connect(m_socket, &QIODevice::readyRead, this, [this] { m_seen = m_socket->bytesAvailable(); });
    }

    // The server answered one of this connection's requests; after a 400
    // nothing more is read from it and it closes.
    void answered(bool close)
    {
        ++m_answered;
        if (close)
            endAfterAnswer();
        else if (!m_ending)
            rest();
    }
    // A WebSocket took the connection over after its handshake.
    void switched()
    {
        m_switched = true;
        m_pool->forget(m_socket);
        wait(Wait::none);
    }
    bool resting() const { return m_wait == Wait::opened || m_wait == Wait::idle; }
    quint64 restingSince() const { return m_restingSince; }
    bool waitingForHead() const { return m_wait == Wait::head && !m_ending; }
    quint64 headSince() const { return m_headSince; }
    QHostAddress peer() const { return m_socket->peerAddress(); }
    // Its head waited while others of its peer came: refused as a head that
    // does not come in time.
    void refuseStalledHead()
    {
        wait(Wait::none);
        refuse(
            408, QStringLiteral("request_timeout"),
            QStringLiteral("The request's head did not come whole while others from the same peer waited"));
        m_pool->leave(m_socket); // its room is for the connections that come
    }
    // Closed to make room for a new connection, without a word, as an idle
    // kept-alive connection is.
    void closeResting()
    {
        wait(Wait::none);
        m_ending = true;
        disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
        m_socket->disconnectFromHost();
    }

    void refuse(int status, const QString &code, const QString &detail,
                const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        Reply reply = errorReply(status, code, detail);
        reply.headers = headers;
        stopReading();
        m_socket->write(rawReply(reply));
        if (m_observe)
            m_observe(m_framing.method().isEmpty() ? QByteArray("-") : m_framing.method(),
                      QUrl(QString::fromLatin1(m_framing.target())).path(), status);
        linger();
    }

private:
    // What the connection waits for, and how long it may: each wait has its deadline.
    enum class Wait { none, opened, head, body, idle, handshake };

    async::TimerSource &timers() const { return m_limits.timers ? *m_limits.timers : async::systemTimers(); }

    void look()
    {
        const qint64 available = m_socket->bytesAvailable();
        if (available <= m_seen)
            return;
        const QByteArray fresh = m_socket->peek(available).mid(qsizetype(m_seen));
        m_seen = available;
        const RequestFraming::Verdict verdict = m_framing.feed(fresh);
        const QString problem = QString::fromLatin1(m_framing.problem());
        const int status = RequestFraming::statusOf(verdict);
        switch (verdict) {
        case RequestFraming::Verdict::more:
            break;
        case RequestFraming::Verdict::upgrade:
            // A handshake after other requests on a kept-alive connection is
            // checked here, as the first one of a connection is before it
            // reaches the server: a refusal is answered, never switched.
            if (m_framing.requestsEnded() > 0 && m_refuseUpgrade &&
                m_refuseUpgrade(m_socket, upgradeHead(m_socket->peek(available)))) {
                stopReading();
                linger();
                return;
            }
            handOver();
            return;
        case RequestFraming::Verdict::headTooLarge:
            refuse(status, QStringLiteral("header_too_large"),
                   QStringLiteral("%1: at most %2 bytes and %3 header lines")
                       .arg(problem)
                       .arg(m_limits.headBytes)
                       .arg(m_limits.headerFields));
            return;
        case RequestFraming::Verdict::bodyTooLarge:
            refuse(status, QStringLiteral("payload_too_large"),
                   QStringLiteral("The request's body is larger than %1 bytes").arg(m_limits.bodyBytes));
            return;
        case RequestFraming::Verdict::malformed:
            refuse(status, QStringLiteral("bad_request"), problem);
            return;
        case RequestFraming::Verdict::lengthRequired:
            refuse(status, QStringLiteral("length_required"), problem);
            return;
        case RequestFraming::Verdict::notImplemented:
            refuse(status, QStringLiteral("not_implemented"), problem);
            return;
        }
        m_heldMost = std::max(m_heldMost, m_framing.bodyHeld());
        if (!m_pool->hold(m_socket, m_framing.bodyHeld())) {
            refuse(503, QStringLiteral("busy"),
                   QStringLiteral("The bodies of the requests in progress already hold %1 bytes")
                       .arg(m_limits.bodiesBytes),
                   {{"Retry-After", "1"}});
            return;
        }
        rest();
    }

    // Waits for what comes next: the rest of a head or a body, an answer, or
    // (with nothing in progress) the next request.
    void rest()
    {
        if (m_framing.headStarted())
            wait(Wait::head);
        else if (m_framing.bodyStarted())
            wait(Wait::body);
        else if (m_framing.requestsEnded() > m_answered)
            wait(Wait::none); // a route may take its time
        else if (m_framing.requestsEnded() > 0)
            wait(Wait::idle);
        else
            wait(Wait::opened);
    }

    void wait(Wait what)
    {
        if (what == m_wait)
            return;
        if (m_timer)
            m_timer->cancel();
        m_timer.reset();
        m_wait = what;
        if (resting())
            m_restingSince = m_pool->tick();
        if (what == Wait::head) {
            m_headSince = m_pool->tick();
            m_pool->headBegun(m_socket);
        }
        const std::chrono::milliseconds span = what == Wait::body   ? m_limits.bodyTimeout
                                               : what == Wait::idle ? m_limits.idleTimeout
                                                                    : m_limits.headTimeout;
        if (what == Wait::none)
            return;
        const QPointer<RequestBounds> self(this);
        m_timer = timers().singleShot(span, [self] {
            if (self)
                self->timedOut();
        });
    }

    void timedOut()
    {
        m_timer.reset();
        const Wait what = std::exchange(m_wait, Wait::none);
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        const auto seconds = [](std::chrono::milliseconds span) { return double(span.count()) / 1000; };
        switch (what) {
        case Wait::opened:
        case Wait::idle:
            // Opened and never used, or resting too long after its last
            // answer: closed without a word, as web servers do.
            closeResting();
            m_pool->leave(m_socket);
            return;
        case Wait::head:
            refuse(408, QStringLiteral("request_timeout"),
                   QStringLiteral("The request's head did not come whole within %1 s")
                       .arg(seconds(m_limits.headTimeout)));
            return;
        case Wait::body:
            refuse(408, QStringLiteral("request_timeout"),
                   QStringLiteral("The request's body did not come whole within %1 s of its head")
                       .arg(seconds(m_limits.bodyTimeout)));
            return;
        case Wait::handshake:
            // The handshake's head came but protocols never switched.
            if (!m_switched)
                m_socket->abort();
            return;
        case Wait::none:
            return;
        }
    }

    // The head of the handshake that ends what has come: from its request
    // line, the last one naming its method and target, to its blank line.
    QByteArray upgradeHead(const QByteArray &bytes) const
    {
        const QByteArray line = m_framing.method() + ' ' + m_framing.target() + ' ';
        qsizetype from = bytes.lastIndexOf(line);
        if (from < 0)
            from = 0;
        const qsizetype end = bytes.indexOf("\r\n\r\n", from);
        return bytes.mid(from, end < 0 ? -1 : end + 4 - from);
    }

    // A WebSocket handshake: QtHttpServer hands the connection on, whose
    // reader then takes what follows. It leaves the pool; should protocols
    // not switch soon, the connection is cut.
    void handOver()
    {
        disconnect(m_socket, &QIODevice::readyRead, this, nullptr);
        m_pool->leave(m_socket);
        m_pool->awaitSwitch(m_socket, this);
        wait(Wait::handshake);
    }

    // Nobody reads this connection as HTTP any more; what it holds, and what
    // still comes, is dropped. It no longer counts among the connections.
    void stopReading()
    {
        wait(Wait::none);
        m_ending = true;
        m_pool->leave(m_socket);
        disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
        if (m_socket->isTransactionStarted())
            m_socket->rollbackTransaction();
        m_socket->readAll();
        m_socket->setReadBufferSize(64 * 1024); // dropped a little at a time
        connect(m_socket, &QIODevice::readyRead, this, [this] { m_socket->readAll(); });
    }

    void endAfterAnswer()
    {
        if (m_ending)
            return;
        stopReading();
        linger();
    }

    // The answer first, then the end of what we send; the client reads it
    // while the rest of its request is dropped, and then the connection goes.
    void linger()
    {
        connect(m_socket, &QIODevice::bytesWritten, this, &RequestBounds::endSendingWhenSent);
        endSendingWhenSent();
        const QPointer<QTcpSocket> socket(m_socket);
        m_lingerTimer = timers().singleShot(m_limits.linger, [socket] {
            if (socket)
                socket->abort();
        });
    }

    void endSendingWhenSent()
    {
        if (m_sendingEnded || m_socket->bytesToWrite() > 0 ||
            m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_sendingEnded = true;
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    }

    QTcpSocket *m_socket;
    std::shared_ptr<ConnectionPool> m_pool;
    const RequestLimits m_limits;
    RequestFraming m_framing;
    Observe m_observe;
    RefuseUpgrade m_refuseUpgrade;
    qint64 m_seen = 0; // bytes at the front of the socket's buffer already looked at
    qint64 m_answered = 0;
    qint64 m_heldMost = 0;
    Wait m_wait = Wait::none;
    quint64 m_restingSince = 0;
    quint64 m_headSince = 0;
    std::shared_ptr<async::TimerHandle> m_timer, m_lingerTimer;
    bool m_ending = false;
    bool m_switched = false;
    bool m_sendingEnded = false;
};

bool ConnectionPool::admit(QTcpSocket *socket, RequestBounds *bounds)
{
    if (m_connections.size() >= limits.connections) {
        RequestBounds *longest = nullptr;
        for (RequestBounds *b : std::as_const(m_connections))
            if (b->resting() && (!longest || b->restingSince() < longest->restingSince()))
                longest = b;
        if (!longest)
            return false;
        for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
            if (it.value() == longest) {
                m_connections.erase(it);
                break;
            }
        longest->closeResting();
    }
    m_connections.insert(socket, bounds);
    return true;
}

void ConnectionPool::awaitSwitch(const QTcpSocket *socket, RequestBounds *bounds)
{
    m_switching.insert(socket, bounds);
}

RequestBounds *ConnectionPool::switching(quint16 localPort, quint16 peerPort) const
{
    for (auto it = m_switching.cbegin(); it != m_switching.cend(); ++it)
        if (it.key()->localPort() == localPort && it.key()->peerPort() == peerPort)
            return it.value();
    return nullptr;
}

void ConnectionPool::headBegun(const QTcpSocket *socket)
{
    const RequestBounds *begun = m_connections.value(socket);
    if (!begun)
        return;
    const QHostAddress peer = begun->peer();
    int heads = 0;
    RequestBounds *longest = nullptr;
    for (RequestBounds *b : std::as_const(m_connections)) {
        if (!b->waitingForHead() || b->peer() != peer)
            continue;
        ++heads;
        if (b != begun && (!longest || b->headSince() < longest->headSince()))
            longest = b;
    }
    if (heads > limits.headsPerPeer && longest)
        longest->refuseStalledHead();
}

void ConnectionPool::leave(const QTcpSocket *socket)
{
    hold(socket, 0);
    m_connections.remove(socket);
}

bool ConnectionPool::hold(const QTcpSocket *socket, qint64 bytes)
{
    qint64 &held = m_held[socket];
    m_heldTotal += bytes - held;
    held = bytes;
    if (bytes == 0)
        m_held.remove(socket);
    return m_heldTotal <= limits.bodiesBytes;
}

namespace {

// Takes each connection first: holds its requests to the server's limits
// (RequestBounds), and reads the head of a WebSocket upgrade before
// QtHttpServer takes the connection over, so that an upgrade the fault
// switch refuses gets an HTTP error instead of "101 Switching Protocols".
// Connections pass straight through while the switch holds no refusal.
class UpgradeScreen final : public QTcpServer {
public:
    using Refuse = std::function<bool(QTcpSocket *socket, const QByteArray &head)>;
    UpgradeScreen(QObject *parent, std::function<bool()> screening, Refuse refuse,
                  std::shared_ptr<ConnectionPool> pool, RequestBounds::Observe observe)
        : QTcpServer(parent), m_screening(std::move(screening)), m_refuse(std::move(refuse)),
          m_pool(std::move(pool)), m_observe(std::move(observe))
    {}

    // Called after QtHttpServer has taken the connections handed on: their
    // bounds now follow what it leaves unread.
    void followReaders()
    {
        for (const QPointer<RequestBounds> &b : std::as_const(m_handedOn))
            if (b)
                b->followReaders();
        m_handedOn.clear();
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        // As web servers answer on kept-alive connections: the last part of a
        // reply goes out at once rather than after the client's delayed
        // acknowledgement of the part before (about 40 ms on Linux).
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // First to look at every byte, before the screen and QtHttpServer read it.
        auto *bounds = new RequestBounds(socket, m_pool, m_observe, m_refuse);
        if (!m_pool->admit(socket, bounds)) {
            // Every connection is busy: this one is answered and goes.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            bounds->refuse(503, QStringLiteral("busy"),
                           QStringLiteral("The server already holds %1 connections, none of them at rest")
                               .arg(m_pool->limits.connections),
                           {{"Retry-After", "1"}});
            return;
        }
        if (!m_screening()) {
            m_handedOn.append(bounds);
            addPendingConnection(socket);
            return;
        }
        m_screened.insert(socket, bounds);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_screened.remove(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { screen(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    static constexpr qint64 kLongestHead = 16 * 1024;

    void screen(QTcpSocket *socket)
    {
        const QByteArray head = socket->peek(kLongestHead);
        if (!head.contains("\r\n\r\n") && head.size() < kLongestHead)
            return; // the head is still on its way
        disconnect(socket, nullptr, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        const QPointer<RequestBounds> bounds = m_screened.take(socket);
        if (m_refuse(socket, head)) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            return;
        }
        // Handed on with its bytes already waiting: announce them again.
        m_handedOn.append(bounds);
        addPendingConnection(socket);
        emit newConnection();
        if (socket->bytesAvailable() > 0)
            emit socket->readyRead();
    }

    std::function<bool()> m_screening;
    Refuse m_refuse;
    std::shared_ptr<ConnectionPool> m_pool;
    RequestBounds::Observe m_observe;
    QList<QPointer<RequestBounds>> m_handedOn;
    QHash<QTcpSocket *, QPointer<RequestBounds>> m_screened; // until they are handed on
};

QString upgradePath(const QByteArray &head)
{
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    bool upgrade = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("upgrade", Qt::CaseInsensitive) == 0 &&
            line.mid(colon + 1).trimmed().compare("websocket", Qt::CaseInsensitive) == 0)
            upgrade = true;
    }
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (!upgrade || requestLine.size() < 2)
        return {};
    return QUrl(QString::fromLatin1(requestLine[1])).path();
}

// An answer that never ends, as a misbehaving server or proxy sends one: a
// JSON array that is never closed, chunked without a last chunk, or under a
// Content-Length far beyond anything honest. It is written only as fast as
// the client reads, so the stand-in holds a few blocks at a time, and it ends
// when the client closes the connection (or the announced length is sent).
class EndlessAnswer final : public QObject {
public:
    EndlessAnswer(QTcpSocket *socket, std::optional<qint64> contentLength)
        : QObject(socket), m_socket(socket), m_left(contentLength.value_or(-1))
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        head += contentLength ? "Content-Length: " + QByteArray::number(*contentLength) + "\r\n"
                              : QByteArray("Transfer-Encoding: chunked\r\n");
        socket->write(head + "\r\n");
        connect(socket, &QIODevice::bytesWritten, this, &EndlessAnswer::topUp);
        topUp();
    }

private:
    static constexpr qint64 kBlock = 64 * 1024;
    static constexpr qint64 kQueued = 4 * kBlock;

    static const QByteArray &filler()
    {
        static const QByteArray block = [] {
            const QByteArray item = R"({"labels":{"alertname":"Endless"},"status":{"state":"active"}},)";
            QByteArray b;
            b.reserve(kBlock);
            while (b.size() + item.size() <= kBlock)
                b += item;
            return b;
        }();
        return block;
    }

    void topUp()
    {
        while (m_socket->state() == QAbstractSocket::ConnectedState && m_left != 0 &&
               m_socket->bytesToWrite() < kQueued) {
            QByteArray data = m_started ? filler() : '[' + filler();
            m_started = true;
            if (m_left > 0) {
                data.truncate(qsizetype(std::min<qint64>(data.size(), m_left)));
                m_left -= data.size();
                m_socket->write(data);
            } else {
                m_socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
            }
        }
    }

    QTcpSocket *m_socket;
    qint64 m_left; // bytes still to send under a Content-Length; -1: without end
    bool m_started = false;
};

// A peer that hangs: the connection stays open but nothing it sends is read,
// so its pings are never answered.
void stopReading(QWebSocket &socket)
{
    for (QAbstractSocket *tcp : socket.findChildren<QAbstractSocket *>())
        QObject::disconnect(tcp, &QIODevice::readyRead, nullptr, nullptr);
}

} // namespace

QByteArray Call::method() const
{
    return methodName(request.method());
}

void sendReply(QHttpServerResponder &responder, const Reply &reply)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto &h : reply.headers)
        responder.writeHeader(h.first, h.second);
    responder.writeBody(reply.body);
}

Reply faultReply(int status, const std::optional<QByteArray> &body)
{
    if (body) {
        const QByteArray trimmed = body->trimmed();
        const bool json = trimmed.startsWith('{') || trimmed.startsWith('[');
        return json ? Reply::json(status, *body) : Reply::text(status, *body);
    }
    return Reply::json(
        status, R"({"code":"injected_fault","detail":"A fault injected by the stand-in's fault switch"})");
}

HttpServer::HttpServer(QObject *parent)
    : QAbstractHttpServer(parent), m_pool(std::make_shared<ConnectionPool>())
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] { acceptWebSockets(); });
}

void HttpServer::setRequestLimits(const RequestLimits &limits)
{
    m_pool->limits = limits;
}

const RequestLimits &HttpServer::requestLimits() const
{
    return m_pool->limits;
}

void HttpServer::acceptWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        auto socket = nextPendingWebSocketConnection();
        // Protocols have switched: the connection's HTTP bounds are done, and
        // a message is held to a body's limit instead.
        for (QTcpSocket *tcp : socket->findChildren<QTcpSocket *>())
            for (QObject *child : tcp->children())
                if (auto *bounds = dynamic_cast<RequestBounds *>(child))
                    bounds->switched();
        if (RequestBounds *bounds = m_pool->switching(socket->localPort(), socket->peerPort()))
            bounds->switched();
        socket->setMaxAllowedIncomingFrameSize(quint64(m_pool->limits.bodyBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(m_pool->limits.bodyBytes));
        if (const auto after = m_faults.dropAfter(socket->requestUrl().path())) {
            QPointer<QWebSocket> guard(socket.get());
            m_faults.timers().singleShot(*after, [guard] {
                if (guard)
                    guard->abort();
            });
        }
        const QString path = socket->requestUrl().path();
        if (m_faults.noPong(path))
            stopReading(*socket);
        // An upgrade that came on a connection already in use passed no
        // screen: the checks run again here, and a refusal closes the socket.
        UpgradeHeaders headers;
        for (const QByteArray &name : socket->request().rawHeaderList())
            headers.append({name.toLower(), socket->request().rawHeader(name)});
        bool refused = false;
        for (const auto &check : m_upgradeChecks)
            if (const auto reply = check(path, headers)) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QString::fromUtf8(reply->body));
                refused = true;
                break;
            }
        if (refused) {
            socket.release()->deleteLater();
            continue;
        }
        auto route = std::find_if(m_wsRoutes.begin(), m_wsRoutes.end(),
                                  [&](const auto &r) { return r.first.match(path).hasMatch(); });
        if (route != m_wsRoutes.end())
            route->second(std::move(socket));
        else if (m_ws)
            m_ws(std::move(socket));
    }
}

void HttpServer::route(const QByteArray &method, const QString &pattern, Handler handler)
{
    m_routes.push_back(
        {method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)), std::move(handler), {}});
}

void HttpServer::routeDeferred(const QByteArray &method, const QString &pattern, DeferredHandler handler)
{
    m_routes.push_back(
        {method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)), {}, std::move(handler)});
}

void HttpServer::onWebSocket(WebSocketHandler handler)
{
    m_ws = std::move(handler);
}

void HttpServer::routeWebSocket(const QString &pattern, WebSocketHandler handler)
{
    m_wsRoutes.emplace_back(QRegularExpression(QRegularExpression::anchoredPattern(pattern)),
                            std::move(handler));
}

void HttpServer::checkUpgrades(UpgradeCheck check)
{
    m_upgradeChecks.push_back(std::move(check));
}

void HttpServer::onRequest(std::function<void(const QHttpServerRequest &)> observer)
{
    m_observer = std::move(observer);
}

void HttpServer::onReply(ReplyObserver observer)
{
    m_replyObserver = std::move(observer);
}

QUrl HttpServer::listenLoopback(quint16 port, const QHostAddress &address)
{
    auto *tcp = new UpgradeScreen(
        this,
        [this] {
            if (!m_upgradeChecks.empty())
                return true;
            for (const auto &e : m_faults.rules())
                if (e.rule.action == FaultAction::refuse)
                    return true;
            return false;
        },
        [this](QTcpSocket *socket, const QByteArray &head) {
            const QString path = upgradePath(head);
            if (path.isEmpty())
                return false;
            std::optional<Reply> refusal;
            if (const auto status = m_faults.refuseUpgrade(path))
                refusal = faultReply(*status, std::nullopt);
            for (const auto &check : m_upgradeChecks) {
                if (refusal)
                    break;
                refusal = check(path, headLines(head));
            }
            if (!refusal)
                return false;
            const Reply &reply = *refusal;
            socket->write(rawReply(reply));
            if (m_replyObserver)
                m_replyObserver("GET", path, reply.status);
            return true;
        },
        m_pool,
        [this](const QByteArray &method, const QString &path, int status) {
            if (m_replyObserver)
                m_replyObserver(method, path, status);
        });
    if (!tcp->listen(address, port)) {
        delete tcp;
        return {};
    }
    bind(tcp);
    // After QtHttpServer's own handler, which connects its reader to each socket.
    connect(tcp, &QTcpServer::newConnection, tcp, [tcp] { tcp->followReaders(); });
    const quint16 bound = tcp->serverPort();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(bound);
    m_base = url;
    return url;
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A WebSocket upgrade is taken by answering nothing: QtHttpServer then
    // switches protocols and hands the socket to acceptWebSockets() (refusals
    // were answered before, by UpgradeScreen). RequestBounds lets no request
    // name an upgrade to a WebSocket unless it is a whole handshake.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return true;
    const QPointer<RequestBounds> bounds(m_pool->bounds(socket));
    if (m_observer)
        m_observer(request);
    const QByteArray method = methodName(request.method());
    const QString plainPath = request.url().path();

    // Every answer goes out through deliver, which the fault switch may wrap;
    // an answer for a connection that has gone is dropped.
    QPointer<QTcpSocket> guard(socket);
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    const auto observed = [observer = m_replyObserver, method, plainPath](int status) {
        if (observer)
            observer(method, plainPath, status);
    };
    std::function<void(const Reply &)> deliver = [guard, bounds, responder, observed](const Reply &reply) {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) {
            observed(0);
            return;
        }
        if (reply.dropConnection) {
            guard->abort();
            observed(0);
            return;
        }
        // After a bad request the server does not trust what follows it on
        // the connection: the answer says so, and nothing more is read.
        const bool bad = reply.status == 400;
        if (bad) {
            Reply closing = reply;
            closing.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
            sendReply(*responder, closing);
        } else {
            sendReply(*responder, reply);
        }
        observed(reply.status);
        if (bounds)
            bounds->answered(bad);
    };

    const std::optional<FaultRule> fault =
        isFaultControl(plainPath) ? std::nullopt : m_faults.forRequest(method, plainPath);
    if (fault) {
        switch (fault->action) {
        case FaultAction::status:
            deliver(faultReply(fault->status, fault->body));
            return true;
        case FaultAction::drop:
            socket->abort();
            observed(0);
            return true;
        case FaultAction::delay:
            deliver = [deliver, delay = fault->delay, &timers = m_faults.timers()](const Reply &reply) {
                timers.singleShot(delay, [deliver, reply] { deliver(reply); });
            };
            break;
        case FaultAction::commitThenDrop:
            deliver = [guard, observed](const Reply &) {
                if (guard)
                    guard->abort();
                observed(0);
            };
            break;
        case FaultAction::endless:
            new EndlessAnswer(socket, fault->contentLength);
            observed(200);
            return true;
        case FaultAction::endlessHead:
            startEndlessHead(socket);
            observed(200);
            return true;
        case FaultAction::pad:
            deliver = [deliver, bytes = fault->padBytes](const Reply &reply) {
                deliver(paddedReply(reply, bytes));
            };
            break;
        default:
            break;
        }
    }
    dispatch(request, method, deliver);
    return true;
}

void HttpServer::dispatch(const QHttpServerRequest &request, const QByteArray &method,
                          const std::function<void(const Reply &)> &deliver)
{
    // Match on the encoded path so that an encoded "/" stays inside its segment;
    // captures are decoded afterwards.
    const QString path = request.url().path(QUrl::FullyEncoded);
    bool pathMatched = false;
    for (const Route &r : m_routes) {
        const auto m = r.pattern.match(path);
        if (!m.hasMatch())
            continue;
        pathMatched = true;
        if (r.method != method)
            continue;
        QStringList captures;
        for (const QString &c : m.capturedTexts().mid(1))
            captures << QUrl::fromPercentEncoding(c.toUtf8());
        Call call{request, captures};
        try {
            for (const Guard &g : m_guards) {
                if (std::optional<Reply> refused = g(call)) {
                    deliver(*refused);
                    return;
                }
            }
            if (r.deferred)
                r.deferred(call, Deferred(deliver));
            else
                deliver(r.handler(call));
        } catch (const std::exception &e) {
            deliver(errorReply(500, QStringLiteral("internal"), QString::fromUtf8(e.what())));
        }
        return;
    }
    deliver(pathMatched ? Reply::json(405, R"({"code":"method_not_allowed","detail":"Method not allowed"})")
                        : Reply::json(404, R"({"code":"not_found","detail":"Not found"})"));
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    auto responder = makeResponder(request, socket);
    sendReply(responder, Reply::json(404, R"({"code":"not_found","detail":"Not found"})"));
}

HttpServer::~HttpServer() = default;

} // namespace sim

#include "moc_http_server.cpp"
