#pragma once

#include "lib/async/clock.h"
#include "sim/alerts/alert_book.h"
#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <functional>
#include <memory>

namespace sim {

namespace alerts {
class AlertSocketEndpoint;
}

// The alerting side of the stand-in: the alert book with its rules evaluated
// every minute, the site Grafana's alert manager, the site's GoAlert, the
// backend's alert endpoints, the alert socket and the loopback controls.
class AlertPeers {
public:
    struct Options {
        std::function<QDateTime()> clock;
        async::TimerSource *timers = nullptr; // the fault switch's when none
        quint64 seed = 1;
    };
    AlertPeers(HttpServer &server, Accounts &accounts, Plant &plant, Options options);
    ~AlertPeers();

    AlertBook &book() { return m_book; }
    int openSockets() const;
    const alerts::AlertSocketEndpoint &socket() const { return *m_socket; }

private:
    AlertBook m_book;
    std::unique_ptr<alerts::AlertSocketEndpoint> m_socket;
    std::shared_ptr<async::TimerHandle> m_evaluation;
};

} // namespace sim
