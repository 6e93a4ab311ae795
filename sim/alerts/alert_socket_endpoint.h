#pragma once

#include "sim/alerts/alert_book.h"
#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <map>
#include <QStringList>

#include <memory>
#include <vector>

namespace sim::alerts {

// /ws/alerts: the backend's alert socket, one per signed-in user for all their
// sites. The upgrade needs "Authorization: Bearer <ID token>" (401 without a
// valid one). Each change of the alert book for a site the user sees goes out
// as a text frame: {"type":"alert","clientId","alertId","summary","at"} when
// an alert fires, {"type":"alert_status","status":"acknowledged"|"closed",…}
// when it is acknowledged or resolves. Frames pass the fault switch's gate.
class AlertSocketEndpoint {
public:
    AlertSocketEndpoint(HttpServer &server, Accounts &accounts, AlertBook &book);
    ~AlertSocketEndpoint();

    int openSessions() const { return int(m_sessions.size()); }
    // The user id behind each open connection, in the order they opened.
    QStringList sessionUsers() const;
    // A frame that went out: to whom, and the alert it named.
    struct Sent {
        QString userId;
        QString clientId;
        QString alertId;
    };
    // The frames sent since the start, the latest 1000.
    const std::vector<Sent> &sent() const { return m_sent; }

private:
    struct Session;
    void accept(std::unique_ptr<QWebSocket> socket);
    void publish(const AlertChange &change);
    void close(int id);

    HttpServer &m_server;
    Accounts &m_accounts;
    std::map<int, std::unique_ptr<Session>> m_sessions;
    std::vector<Sent> m_sent;
    int m_next = 0;
};

} // namespace sim::alerts
