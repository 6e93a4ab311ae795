/*
 * Builds one alert book, hands it to the HTTP routes and the alert socket, and evaluates its rules
 * on a periodic timer until destruction.
 */
#include "sim/alerts/alert_peers.h"

#include "sim/alerts/alert_socket_endpoint.h"
#include "sim/alerts/alertmanager_routes.h"
#include "sim/alerts/backend_alert_routes.h"

namespace sim {

AlertPeers::AlertPeers(HttpServer &server, Accounts &accounts, Plant &plant, Options options)
    : m_book(plant, options.clock, options.seed)
{
    alerts::installAlertmanagerRoutes(server, accounts, plant, m_book);
    alerts::installBackendAlertRoutes(server, accounts, plant, m_book);
    alerts::installAlertControlRoutes(server, m_book);
    m_socket = std::make_unique<alerts::AlertSocketEndpoint>(server, accounts, m_book);
    async::TimerSource &timers = options.timers ? *options.timers : server.faults().timers();
    m_evaluation = timers.periodic(std::chrono::milliseconds(AlertBook::kEvaluateEveryMs), [this] { m_book.evaluate(); });
}

AlertPeers::~AlertPeers()
{
    // The timer callback holds a bare this, so it must stop before the book is destroyed; the
    // timer source may outlive this object.
    if (m_evaluation)
        m_evaluation->cancel();
}

int AlertPeers::openSockets() const
{
    return m_socket->openSessions();
}

} // namespace sim
