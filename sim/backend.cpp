/*
 * Builds the whole simulated backend on one HTTP server: it fills the accounts, factors and
 * passkeys with demo data, then creates each part and installs its routes. The parts share the
 * accounts and the plant by reference, and most take the same clock, so tests can drive them
 * together. Construction order matters, since later parts are handed earlier ones. The token
 * issuer depends on the server's base URL, which may be known only later; setBaseUrl() then
 * supplies it.
 */
#include "sim/backend.h"

#include "sim/account/account_routes.h"
#include "sim/auth/auth_routes.h"
#include "sim/auth/demo_accounts.h"
#include "sim/devices/device_routes.h"
#include "sim/faults/fault_routes.h"
#include "sim/security/security_routes.h"
#include "sim/grafana/grafana_routes.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"
#include "sim/stepup/demo_factors.h"
#include "sim/updates/update_feed_routes.h"

namespace sim {

namespace {

// The plant's recorded history starts at midnight UTC this many days before
// the stand-in started, so panning back reaches a real beginning.
constexpr int kHistoryDays = 400;

// Converted to UTC before the date is taken, so a clock in another zone cannot shift the day. A
// start at 15:30 UTC gives 00:00 UTC of the day 400 days earlier.
qint64 historyStartMs(const QDateTime &now)
{
    return QDateTime(now.toUTC().date().addDays(-kHistoryDays), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

// The clock is called already in the initialiser list, so it must hold a function. The pool,
// identity provider, passkeys and step-up store keep to the members declared before them.
Backend::Backend(HttpServer &server, Options options)
    : m_accounts(options.clock),
      m_plant(options.seed, historyStartMs(options.clock()), options.clock().toMSecsSinceEpoch()),
      m_pool(m_accounts), m_idp(m_accounts), m_passkeys(m_accounts), m_stepUp(m_accounts, m_passkeys)
{
    // Accounts come first, because the factors and passkeys seeded next are given the accounts
    // they belong to.
    seedDemoAccounts(m_accounts);
    seedDemoFactors(m_stepUp, m_accounts);
    seedDemoPasskeys(m_passkeys, m_accounts);
    m_pool.install(server);
    m_idp.install(server);
    installAuthRoutes(server, m_accounts, options.withMailbox);
    m_passkeys.install(server, options.withMailbox);
    installPlantRoutes(server, m_accounts, m_plant);
    installGrafanaRoutes(server, m_accounts, m_plant, m_queries, m_dashboards);
    m_dataSocket = std::make_unique<DataSocketEndpoint>(
        server, m_accounts, m_plant, m_queries,
        DataSocketEndpoint::Options{.clock = options.clock, .timers = options.timers, .seed = options.seed});
    m_grafanaLive =
        std::make_unique<GrafanaLiveEndpoint>(server, m_accounts, m_plant, m_dashboards, options.timers);
    m_alerts = std::make_unique<AlertPeers>(
        server, m_accounts, m_plant,
        AlertPeers::Options{.clock = options.clock, .timers = options.timers, .seed = options.seed});
    // The step-up store gets the same book the device routes use, so both see the same devices. It
    // is set before the store's own routes are installed.
    std::shared_ptr<DeviceBook> devices = installDeviceRoutes(server, m_accounts, options.clock);
    seedDemoDevices(*devices, m_accounts);
    m_stepUp.setDeviceBook(devices);
    m_stepUp.install(server, options.withMailbox);
    installSecurityRoutes(server, m_accounts, m_passkeys, m_stepUp);
    // Timers given in the options win; otherwise the server's fault switch supplies them, as it
    // does for the scenarios below.
    m_commands = std::make_unique<CommandBook>(m_accounts, m_plant, m_passkeys, m_stepUp, options.clock,
                                               options.timers ? *options.timers : server.faults().timers());
    seedDemoCommands(*m_commands, options.clock());
    m_commands->install(server);
    m_notify = std::make_unique<NotifyBook>(m_accounts, m_plant, options.clock);
    seedDemoNotify(*m_notify, options.clock());
    m_notify->install(server);
    m_onCall = std::make_unique<OnCallBook>(m_accounts, m_plant, options.clock);
    seedDemoOnCall(*m_onCall, options.clock());
    m_onCall->install(server);
    m_admin = std::make_unique<AdminBook>(m_accounts, m_plant, options.clock, options.impersonationMinutes);
    m_admin->install(server);
    // Works on the alert book owned by m_alerts, so m_alerts must already exist here.
    m_scenarios = std::make_unique<ScenarioBook>(m_accounts, m_alerts->book(), options.clock,
                                                 options.timers ? *options.timers : server.faults().timers());
    m_scenarios->install(server);
    m_team = std::make_unique<TeamBook>(m_accounts, m_plant, options.clock);
    seedDemoTeam(*m_team, m_accounts, options.clock());
    m_team->install(server);
    installAccountRoutes(server, m_accounts);
    m_reports = std::make_unique<ReportBook>(m_accounts, options.clock);
    seedDemoReports(*m_reports, m_accounts, options.clock());
    m_reports->install(server);
    // Published a day before the stand-in started.
    installUpdateFeedRoutes(server, m_updateVersion, options.clock().addDays(-1));
    installFaultRoutes(server);
    server.route("GET", QStringLiteral("/health"), [](const Call &) {
        return jsonReply(200, boost::json::object{{"status", "ok"}});
    });
    // A server without a valid URL yet leaves the issuer unset here; the owner then has to call
    // setBaseUrl() once the address is known.
    if (server.baseUrl().isValid())
        setBaseUrl(server.baseUrl());
}

// Writes into the string the feed route was given at construction instead of replacing the
// pointer, so the route sees the new version.
void Backend::offerUpdate(const QString &version)
{
    *m_updateVersion = version;
}

void Backend::setBaseUrl(const QUrl &base)
{
    // Stripping avoids a doubled slash: a base path of "/sim/" gives "/sim/idp".
    QString root = base.toString(QUrl::StripTrailingSlash);
    m_accounts.setIssuer(root + QStringLiteral("/idp"));
}

// Members are destroyed in reverse order of declaration, so the books go before the accounts,
// plant and step-up store they refer to.
Backend::~Backend() = default;

} // namespace sim
