#include "sim/server/http_server.h"

#include "sim/server/json_io.h"

#include <QTcpSocket>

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

void Deferred::send(const Reply &reply) const
{
    if (m_responder)
        sendReply(*m_responder, reply);
    if (m_sent)
        m_sent(reply.status);
}

HttpServer::HttpServer(QObject *parent) : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (hasPendingWebSocketConnections()) {
            auto socket = nextPendingWebSocketConnection();
            if (m_ws)
                m_ws(std::move(socket));
        }
    });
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

void HttpServer::onRequest(std::function<void(const QHttpServerRequest &)> observer)
{
    m_observer = std::move(observer);
}

void HttpServer::onReply(ReplyObserver observer)
{
    m_replyObserver = std::move(observer);
}

void HttpServer::answer(QHttpServerResponder &responder, const QHttpServerRequest &request,
                        const Reply &reply)
{
    sendReply(responder, reply);
    if (m_replyObserver)
        m_replyObserver(methodName(request.method()), request.url().path(), reply.status);
}

QUrl HttpServer::listenLoopback(quint16 port, const QHostAddress &address)
{
    const quint16 bound = listen(address, port);
    if (bound == 0)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(bound);
    m_base = url;
    return url;
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // WebSocket upgrades are taken over by the base class.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return false;
    if (m_observer)
        m_observer(request);
    const QByteArray method = methodName(request.method());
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
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        try {
            if (r.deferred) {
                std::function<void(int)> sent;
                if (m_replyObserver)
                    sent = [obs = m_replyObserver, method, p = request.url().path()](int status) {
                        obs(method, p, status);
                    };
                r.deferred(call, Deferred(responder, std::move(sent)));
            } else {
                answer(*responder, request, r.handler(call));
            }
        } catch (const std::exception &e) {
            answer(*responder, request,
                   errorReply(500, QStringLiteral("internal"), QString::fromUtf8(e.what())));
        }
        return true;
    }
    auto responder = makeResponder(request, socket);
    answer(responder, request,
           pathMatched ? Reply::json(405, R"({"code":"method_not_allowed","detail":"Method not allowed"})")
                       : Reply::json(404, R"({"code":"not_found","detail":"Not found"})"));
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    auto responder = makeResponder(request, socket);
    sendReply(responder, Reply::json(404, R"({"code":"not_found","detail":"Not found"})"));
}

} // namespace sim

#include "moc_http_server.cpp"
