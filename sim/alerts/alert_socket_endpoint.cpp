/*
 * Pushes alert changes as JSON text frames to signed-in WebSocket clients that may see the site
 * concerned. An upgrade request is checked for a bearer token, then accept() ties the socket to a
 * user id and a frame gate under a fresh session number. From then on the alert book's listener
 * calls publish(), which picks the recipients and writes through their gates. A session ends when
 * its socket reports disconnected, and a send can trigger that, so the session map may change in
 * the middle of a publish.
 */
#include "sim/alerts/alert_socket_endpoint.h"

#include "sim/auth/auth_routes.h"
#include "sim/faults/frame_gate.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"

#include <QWebSocket>

#include <boost/json.hpp>

namespace sim::alerts {

namespace {
const QString kPath = QStringLiteral("/ws/alerts");
}

// Members are destroyed in reverse order, so the gate goes before the socket it was made for.
struct AlertSocketEndpoint::Session {
    QString userId;
    std::unique_ptr<QWebSocket> socket;
    std::unique_ptr<FrameGate> gate;
};

AlertSocketEndpoint::AlertSocketEndpoint(HttpServer &server, Accounts &accounts, AlertBook &book)
    : m_server(server), m_accounts(accounts)
{
    // Returning nullopt lets the upgrade go on, both for other paths and for a valid token.
    server.checkUpgrades([&accounts](const QString &path, const UpgradeHeaders &headers) -> std::optional<Reply> {
        if (path != kPath)
            return std::nullopt;
        QByteArray bearer;
        for (const auto &h : headers)
            if (h.first == "authorization" && h.second.startsWith("Bearer "))
                bearer = h.second.mid(7).trimmed();
        if (bearer.isEmpty() || !accounts.userForIdToken(bearer))
            return unauthorized();
        return std::nullopt;
    });
    server.routeWebSocket(kPath, [this](std::unique_ptr<QWebSocket> socket) { accept(std::move(socket)); });
    book.onChange([this](const AlertChange &change) { publish(change); });
}

AlertSocketEndpoint::~AlertSocketEndpoint()
{
    auto sessions = std::move(m_sessions);
    // This drops the signal connections and does not close anything: a socket that reports
    // disconnected while being destroyed must not call close() on a dying endpoint.
    for (auto &[id, s] : sessions)
        s->socket->disconnect();
}

void AlertSocketEndpoint::accept(std::unique_ptr<QWebSocket> socket)
{
    const QByteArray header = socket->request().rawHeader("Authorization");
    // Looked up again because this callback receives only the socket, and the session needs the
    // user.
    User *user = header.startsWith("Bearer ") ? m_accounts.userForIdToken(header.mid(7).trimmed()) : nullptr;
    if (!user) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unauthorized"));
        socket.release()->deleteLater();
        return;
    }
    auto session = std::make_unique<Session>();
    session->userId = user->userId;
    session->gate = FrameGate::forSocket(m_server.faults(), *socket);
    QWebSocket *raw = socket.get();
    session->socket = std::move(socket);
    const int id = ++m_next;
    m_sessions.emplace(id, std::move(session));
    QObject::connect(raw, &QWebSocket::disconnected, raw, [this, id] { close(id); });
}

QStringList AlertSocketEndpoint::sessionUsers() const
{
    QStringList out;
    for (const auto &[id, s] : m_sessions)
        out << s->userId;
    return out;
}

void AlertSocketEndpoint::close(int id)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    // Called from the socket's own signal: it goes on a later turn.
    it->second->socket.release()->deleteLater();
    m_sessions.erase(it);
}

void AlertSocketEndpoint::publish(const AlertChange &change)
{
    boost::json::object frame{{"clientId", toJson(change.clientId)},
                              {"alertId", toJson(change.alertId)},
                              {"summary", toJson(change.summary)},
                              {"at", change.atS}};
    switch (change.kind) {
    case AlertChange::Kind::created:
        frame["type"] = "alert";
        break;
    case AlertChange::Kind::acknowledged:
        frame["type"] = "alert_status";
        frame["status"] = "acknowledged";
        break;
    case AlertChange::Kind::closed:
        frame["type"] = "alert_status";
        frame["status"] = "closed";
        break;
    }
    const QString text = QString::fromStdString(boost::json::serialize(frame));
    // A send may end a connection; collect first.
    std::vector<int> ids;
    for (const auto &[id, s] : m_sessions) {
        // Access is read afresh for each change, so a user disabled after connecting gets no
        // further frames, though publish() leaves the socket open.
        const User *user = m_accounts.findById(s->userId);
        if (user && !user->disabled && canSeeSite(*user, change.clientId))
            ids.push_back(id);
    }
    for (const int id : ids) {
        auto it = m_sessions.find(id);
        if (it == m_sessions.end())
            continue;
        if (m_sent.size() >= 1000)
            m_sent.erase(m_sent.begin());
        // Logged before sending, because the send may erase this session and leave the iterator
        // dangling.
        m_sent.push_back({it->second->userId, change.clientId, change.alertId});
        it->second->gate->sendText(text);
    }
}

} // namespace sim::alerts
