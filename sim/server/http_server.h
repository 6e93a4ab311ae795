#pragma once

#include "sim/faults/fault_switch.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace sim {

// One answer to a request.
struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    // No answer at all: the connection closes (a route's own commit-then-drop).
    bool dropConnection = false;

    static Reply dropped()
    {
        Reply r;
        r.dropConnection = true;
        return r;
    }
    static Reply json(int status, const QByteArray &body) { return {status, body, "application/json", {}}; }
    static Reply text(int status, const QByteArray &body)
    {
        return {status, body, "text/plain; charset=utf-8", {}};
    }
};

// What a route handler sees: the request and the path's captured groups.
struct Call {
    const QHttpServerRequest &request;
    QStringList captures; // decoded path groups of the route's pattern

    QByteArray method() const;
    QByteArray header(const QByteArray &name) const { return request.value(name); }
    QString path() const { return request.url().path(); }
};

// A request whose answer is given later (a long poll, a slow endpoint). An
// answer given after the client went away is dropped.
class Deferred {
public:
    explicit Deferred(std::function<void(const Reply &)> deliver) : m_deliver(std::move(deliver)) {}
    void send(const Reply &reply) const
    {
        if (m_deliver)
            m_deliver(reply);
    }

private:
    std::function<void(const Reply &)> m_deliver;
};

// What the server takes of a request before it refuses it, as web servers
// do. A head (request line and headers) of at most headBytes and
// headerFields lines, else 431; a body of at most bodyBytes, else 413 as soon
// as its Content-Length says so. A request in any but the plain form (lines
// ending in CR LF, no folded header lines, one Host, one Content-Length) is
// answered 400, a chunked body 411, a method or transfer coding the server
// does not implement 501. A head must come whole within headTimeout of its
// first byte (or of the connection opening), and a body within bodyTimeout of
// its head, else 408; a connection that sent nothing at all, or rests
// idleTimeout after its last answer, is closed without a word. The
// connections hold at most `connections` between them (the one resting
// longest is closed to make room for a new one; with none at rest a new one
// is answered 503) and their unfinished bodies at most bodiesBytes (beyond,
// 503 too). One peer holds at most headsPerPeer connections with a head begun
// and not ended: past it, its connection waiting longest for the rest of its
// head is answered 408, so that heads left open never fill the server. A refused connection, and one answered
// 400 by a route, is closed after what the client still sends has been read and dropped for a moment (so that
// it gets to read the answer).
struct RequestLimits {
    qint64 headBytes = 64 * 1024;
    int headerFields = 100;
    qint64 bodyBytes = 8 * 1024 * 1024;
    qint64 bodiesBytes = 32 * 1024 * 1024;
    int connections = 256;
    int headsPerPeer = 32;
    std::chrono::milliseconds headTimeout = std::chrono::seconds(20);
    std::chrono::milliseconds bodyTimeout = std::chrono::seconds(20);
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(75);
    std::chrono::milliseconds linger = std::chrono::seconds(2);
    // The time-outs run on these (the process's timers when null).
    async::TimerSource *timers = nullptr;
};

class ConnectionPool;

using Handler = std::function<Reply(const Call &)>;
using DeferredHandler = std::function<void(const Call &, Deferred)>;
using WebSocketHandler = std::function<void(std::unique_ptr<QWebSocket>)>;
// The header lines of a request head, names in lower case.
using UpgradeHeaders = QList<QPair<QByteArray, QByteArray>>;

// A small HTTP and WebSocket server on QtHttpServer with method + path-pattern
// routing, and a fault switch asked about every request and WebSocket
// connection (a path under /sim/faults is never faulted, so a test can always
// take its faults back). Used by the stand-in and by tests that need a real server.
class HttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    // pattern is a regular expression matched against the whole decoded path.
    void route(const QByteArray &method, const QString &pattern, Handler handler);
    void routeDeferred(const QByteArray &method, const QString &pattern, DeferredHandler handler);
    // Called for every upgraded WebSocket connection (its request URL is on the socket)
    // that no WebSocket route takes.
    void onWebSocket(WebSocketHandler handler);
    // Takes the upgraded connections whose decoded path matches pattern (the first route wins).
    void routeWebSocket(const QString &pattern, WebSocketHandler handler);
    // Looks at an upgrade request before protocols switch, as a real server
    // checks a token: a reply refuses the upgrade with it, none lets it on.
    using UpgradeCheck =
        std::function<std::optional<Reply>(const QString &path, const UpgradeHeaders &headers)>;
    void checkUpgrades(UpgradeCheck check);
    // Looks at every routed request before its handler: a reply answers it
    // instead (the backend's checks that hold for every endpoint), none lets it on.
    using Guard = std::function<std::optional<Reply>(const Call &call)>;
    void guard(Guard guard) { m_guards.push_back(std::move(guard)); }
    // Called for every request before routing, for logging or counting.
    void onRequest(std::function<void(const QHttpServerRequest &)> observer);
    // Called with each request's method, path and the status of its answer, for
    // the request log; status 0 when the connection closed without an answer.
    using ReplyObserver = std::function<void(const QByteArray &method, const QString &path, int status)>;
    void onReply(ReplyObserver observer);

    // Holds the requests of connections opened from now on to these limits.
    void setRequestLimits(const RequestLimits &limits);
    const RequestLimits &requestLimits() const;

    // Listens on a loopback port (0 picks a free one); returns the base URL or an empty URL.
    QUrl listenLoopback(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    QUrl baseUrl() const { return m_base; }

    FaultSwitch &faults() { return m_faults; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        QByteArray method;
        QRegularExpression pattern;
        Handler handler;
        DeferredHandler deferred;
    };
    std::vector<Route> m_routes;
    WebSocketHandler m_ws;
    std::vector<std::pair<QRegularExpression, WebSocketHandler>> m_wsRoutes;
    std::vector<UpgradeCheck> m_upgradeChecks;
    std::vector<Guard> m_guards;
    std::function<void(const QHttpServerRequest &)> m_observer;
    ReplyObserver m_replyObserver;
    QUrl m_base;
    FaultSwitch m_faults;
    std::shared_ptr<ConnectionPool> m_pool;

    void dispatch(const QHttpServerRequest &request, const QByteArray &method,
                  const std::function<void(const Reply &)> &deliver);
    void acceptWebSockets();
};

// Writes a reply through a responder.
void sendReply(QHttpServerResponder &responder, const Reply &reply);
// The answer of an injected fault: the given body, or a JSON error.
Reply faultReply(int status, const std::optional<QByteArray> &body);

} // namespace sim
