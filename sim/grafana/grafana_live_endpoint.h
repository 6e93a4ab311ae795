#pragma once

#include "lib/async/clock.h"
#include "sim/auth/accounts.h"
#include "sim/grafana/dashboard_store.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

#include <map>
#include <memory>

namespace sim {

// /grafana/<site>/api/live/ws: the site Grafana's Live server, speaking the
// Centrifuge JSON protocol. The connect command is answered only for an
// "X-JWT-Assertion" token of a user who sees the site (else the connection is
// closed with 3500, a code after which clients do not come back); a subscribe
// is accepted for the application plug-in's dashboard-change channel of
// organisation 1, which carries every change of the dashboard store. An empty
// reply pings every 25 s. Every 10 min the stand-in saves a dashboard of each
// watched site again, so that the channel has something to say.
class GrafanaLiveEndpoint {
public:
    static constexpr std::chrono::seconds kPingEvery{25};
    static constexpr std::chrono::minutes kResaveEvery{10};
    static constexpr int kCloseInvalidToken = 3500;

    GrafanaLiveEndpoint(HttpServer &server, Accounts &accounts, const Plant &plant,
                        DashboardStore &dashboards, async::TimerSource *timers = nullptr);
    ~GrafanaLiveEndpoint();

    int openSessions() const { return int(m_sessions.size()); }
    // The user id and site of each connection whose connect command was
    // answered, in the order they opened.
    QList<QPair<QString, QString>> sessionUsers() const;
    // Sessions subscribed to the site's change channel.
    int subscribers(const QString &slug) const;
    // Saves the site's first dashboard that is not its overview again, as an
    // editor would: a new version and an "updated" announcement.
    bool resave(const Site &site);

private:
    struct Session;
    void accept(std::unique_ptr<QWebSocket> socket);
    void onText(Session &session, const QString &text);
    void publish(const DashboardStore::Change &change);
    void close(int id);

    HttpServer &m_server;
    Accounts &m_accounts;
    const Plant &m_plant;
    DashboardStore &m_dashboards;
    async::TimerSource &m_timers;
    std::map<int, std::unique_ptr<Session>> m_sessions;
    std::shared_ptr<async::TimerHandle> m_resave;
    int m_next = 0;
};

// "1/plugin/vorantis-app/dashboard-changes": the channel of the stand-in's one organisation.
QString dashboardChangesChannelName();

} // namespace sim
