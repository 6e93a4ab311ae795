#pragma once

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QUrl>
#include <QWebSocket>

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

// A request whose answer is given later (a long poll, a slow endpoint).
class Deferred {
public:
    explicit Deferred(std::shared_ptr<QHttpServerResponder> r, std::function<void(int)> sent = {})
        : m_responder(std::move(r)), m_sent(std::move(sent))
    {}
    void send(const Reply &reply) const;

private:
    std::shared_ptr<QHttpServerResponder> m_responder;
    std::function<void(int)> m_sent;
};

using Handler = std::function<Reply(const Call &)>;
using DeferredHandler = std::function<void(const Call &, Deferred)>;
using WebSocketHandler = std::function<void(std::unique_ptr<QWebSocket>)>;

// A small HTTP and WebSocket server on QtHttpServer with method + path-pattern
// routing. Used by the stand-in and by tests that need a real server.
class HttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit HttpServer(QObject *parent = nullptr);

    // pattern is a regular expression matched against the whole decoded path.
    void route(const QByteArray &method, const QString &pattern, Handler handler);
    void routeDeferred(const QByteArray &method, const QString &pattern, DeferredHandler handler);
    // Called for every upgraded WebSocket connection (its request URL is on the socket).
    void onWebSocket(WebSocketHandler handler);
    // Called for every request before routing, for logging or counting.
    void onRequest(std::function<void(const QHttpServerRequest &)> observer);
    // Called with each request's method, path and the status of its answer, for the request log.
    using ReplyObserver = std::function<void(const QByteArray &method, const QString &path, int status)>;
    void onReply(ReplyObserver observer);

    // Listens on a loopback port (0 picks a free one); returns the base URL or an empty URL.
    QUrl listenLoopback(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    QUrl baseUrl() const { return m_base; }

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
    std::function<void(const QHttpServerRequest &)> m_observer;
    ReplyObserver m_replyObserver;
    QUrl m_base;

    void answer(QHttpServerResponder &responder, const QHttpServerRequest &request, const Reply &reply);
};

// Writes a reply through a responder.
void sendReply(QHttpServerResponder &responder, const Reply &reply);

} // namespace sim
