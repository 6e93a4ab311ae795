#pragma once

#include "sim/admin/admin_book.h"
#include "sim/admin/scenario_book.h"
#include "sim/alerts/alert_peers.h"
#include "sim/auth/accounts.h"
#include "sim/auth/identity_provider.h"
#include "sim/auth/passkeys.h"
#include "sim/auth/user_pool.h"
#include "sim/commands/command_book.h"
#include "sim/grafana/dashboard_store.h"
#include "sim/grafana/data_socket_endpoint.h"
#include "sim/grafana/grafana_live_endpoint.h"
#include "sim/notify/notify_book.h"
#include "sim/oncall/oncall_book.h"
#include "sim/plant/plant.h"
#include "sim/reports/report_book.h"
#include "sim/server/http_server.h"
#include "sim/stepup/stepup_store.h"
#include "sim/team/team_book.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace sim {

// Everything the stand-in serves, installed on one server: the user pool
// (/cognito/), the identity provider (/idp/), the backend's own endpoints and
// the per-site Grafana proxy, over one demo plant and its demo users.
class Backend {
public:
    struct Options {
        quint64 seed = 1;
        // The mailbox hands out reset codes, so it is served only on loopback.
        bool withMailbox = true;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
        // The live sockets' timers; the fault switch's when none.
        async::TimerSource *timers = nullptr;
        // How long a view-as session lasts.
        int impersonationMinutes = 60;
    };

    Backend(HttpServer &server, Options options);
    // Out of line, as for its parts: each test that holds a stand-in would
    // otherwise compile the teardown of every book it keeps.
    ~Backend();

    // Tokens name the identity provider under this base URL as their issuer.
    void setBaseUrl(const QUrl &base);

    // The version the Linux update feed offers from now on; empty: the feed answers 404.
    void offerUpdate(const QString &version);

    Accounts &accounts() { return m_accounts; }
    PasskeySignIn &passkeys() { return m_passkeys; }
    // The one store of step-up challenges that every protected action issues and spends.
    StepUpStore &stepUp() { return m_stepUp; }
    const Plant &plant() const { return m_plant; }
    const DataSocketEndpoint &dataSocket() const { return *m_dataSocket; }
    GrafanaLiveEndpoint &grafanaLive() { return *m_grafanaLive; }
    DashboardStore &dashboards() { return m_dashboards; }
    AlertPeers &alerts() { return *m_alerts; }
    CommandBook &commands() { return *m_commands; }
    ReportBook &reports() { return *m_reports; }
    // Each site's GoAlert contact methods behind /me/notify/.
    NotifyBook &notify() { return *m_notify; }
    OnCallBook &onCall() { return *m_onCall; }
    AdminBook &admin() { return *m_admin; }
    ScenarioBook &scenarios() { return *m_scenarios; }
    // Site and partner teams over the accounts, behind /clients/<site>/team and /partners.
    TeamBook &team() { return *m_team; }

private:
    Accounts m_accounts;
    Plant m_plant;
    UserPool m_pool;
    IdentityProvider m_idp;
    PasskeySignIn m_passkeys;
    StepUpStore m_stepUp;
    QueryMemory m_queries;
    DashboardStore m_dashboards;
    std::unique_ptr<DataSocketEndpoint> m_dataSocket;
    std::unique_ptr<GrafanaLiveEndpoint> m_grafanaLive;
    std::unique_ptr<AlertPeers> m_alerts;
    std::unique_ptr<CommandBook> m_commands;
    std::unique_ptr<ReportBook> m_reports;
    std::unique_ptr<NotifyBook> m_notify;
    std::unique_ptr<OnCallBook> m_onCall;
    std::unique_ptr<AdminBook> m_admin;
    std::unique_ptr<ScenarioBook> m_scenarios;
    std::unique_ptr<TeamBook> m_team;
    std::shared_ptr<QString> m_updateVersion = std::make_shared<QString>();
};

} // namespace sim
