/*
 * Serves a Grafana Live style WebSocket per site that tells subscribed clients when a dashboard
 * changes. An accepted socket becomes a session keyed by a numeric id, and a client must send
 * connect, which checks its token and site access, before any other command is answered with a
 * result. Every save reported by the dashboard store reaches publish, which forwards it to the
 * subscribed sessions of the same site. A periodic timer saves one dashboard for each watched
 * site, so such clients see changes without anyone editing. Callbacks hold session ids and look
 * them up again, because a session can end between events.
 */
#include "sim/grafana/grafana_live_endpoint.h"

#include "sim/faults/fault_routes.h"
#include "sim/faults/frame_gate.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"

#include <QDateTime>
#include <QUuid>
#include <QWebSocket>

namespace sim {

namespace {

// Shared by the route and by liveSlugOf, so the two can't drift apart. The single capture group is
// the site slug.
const QString kLivePattern = QStringLiteral("/grafana/([^/]+)/api/live/ws");

QString liveSlugOf(const QString &path)
{
    // Anchored, so the whole path must match: "/grafana/a/api/live/ws" gives "a", while a path
    // with anything after "ws" gives an empty string.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(kLivePattern));
    const auto m = re.match(path);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString serialized(const boost::json::value &v)
{
    return QString::fromStdString(boost::json::serialize(v));
}

} // namespace

// Both the subscribe check and the push frame use this name, so a client receives pushes under
// exactly the channel it asked for.
QString dashboardChangesChannelName()
{
    return QStringLiteral("1/plugin/vorantis-app/dashboard-changes");
}

// State of one socket. It moves from accepted to connected to subscribed, and nothing sets either
// flag back while the session lives. Replies and pushes go through the gate, whereas closing acts
// on the socket directly.
struct GrafanaLiveEndpoint::Session {
    int id = 0;
    QString slug;
    std::unique_ptr<QWebSocket> socket;
    std::unique_ptr<FrameGate> gate;
    bool connected = false;
    bool subscribed = false;
    QString userId;
    std::shared_ptr<async::TimerHandle> ping;
};

// Without a timer source of its own, the endpoint runs on the server's fault timers. The callbacks
// registered here capture this, so the destructor has to detach the store handler and cancel the
// timer.
GrafanaLiveEndpoint::GrafanaLiveEndpoint(HttpServer &server, Accounts &accounts, const Plant &plant,
                                         DashboardStore &dashboards, async::TimerSource *timers)
    : m_server(server), m_accounts(accounts), m_plant(plant), m_dashboards(dashboards),
      m_timers(timers ? *timers : server.faults().timers())
{
    server.routeWebSocket(kLivePattern,
                          [this](std::unique_ptr<QWebSocket> socket) { accept(std::move(socket)); });
    dashboards.onChange([this](const DashboardStore::Change &change) { publish(change); });
    m_resave = m_timers.periodic(kResaveEvery, [this] {
        QStringList watched;
        // Slugs are gathered without duplicates first, so three subscribers on one site cause one
        // save per tick, and a site nobody watches is left alone.
        for (const auto &[id, s] : m_sessions)
            if (s->subscribed && !watched.contains(s->slug))
                watched << s->slug;
        for (const QString &slug : watched)
            if (const Site *site = m_plant.site(slug))
                resave(*site);
    });

    // A loopback-only switch for demos and tests: "save" a dashboard now.
    server.route(
        "POST", QStringLiteral("/sim/grafana/([^/]+)/dashboards/([^/]+)/save"), [this](const Call &call) {
            if (!isLoopbackPeer(call.request.remoteAddress()))
                return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("Loopback only"));
            const Site *site = m_plant.site(call.captures.value(0));
            // An unknown site yields nullopt without touching the store, so the single check below
            // covers both a missing site and a missing dashboard, and site is non-null whenever
            // dash is set.
            const auto dash = site ? m_dashboards.dashboardFor(*site, call.captures.value(1)) : std::nullopt;
            if (!dash)
                return errorReply(404, QStringLiteral("dashboard_not_found"),
                                  QStringLiteral("Dashboard not found"));
            const auto saved = m_dashboards.save(*site, *dash, true);
            return jsonReply(
                200, boost::json::object{{"version", std::get<DashboardStore::Saved>(saved).version}});
        });
}

GrafanaLiveEndpoint::~GrafanaLiveEndpoint()
{
    m_dashboards.onChange({});
    if (m_resave)
        m_resave->cancel();
    // Emptying the map first means that a disconnected signal arriving during teardown finds no
    // session in close() and returns. Dropping the socket's connections then keeps its destruction
    // from calling back into this object.
    auto sessions = std::move(m_sessions);
    for (auto &[id, s] : sessions) {
        if (s->ping)
            s->ping->cancel();
        s->socket->disconnect();
    }
}

int GrafanaLiveEndpoint::subscribers(const QString &slug) const
{
    int n = 0;
    // The condition counts as 0 or 1, so sessions that are connected but not subscribed add
    // nothing.
    for (const auto &[id, s] : m_sessions)
        n += s->subscribed && s->slug == slug;
    return n;
}

// Gives one pair per connected session, so a user with two open sockets appears twice.
QList<QPair<QString, QString>> GrafanaLiveEndpoint::sessionUsers() const
{
    QList<QPair<QString, QString>> out;
    for (const auto &[id, s] : m_sessions)
        if (s->connected)
            out.append({s->userId, s->slug});
    return out;
}

// Saves the first dashboard that isn't an overview and can be loaded, then stops. Returns false
// when the site has none.
bool GrafanaLiveEndpoint::resave(const Site &site)
{
    for (const DashboardEntry &e : m_dashboards.listFor(site)) {
        if (e.isOverview)
            continue;
        if (const auto dash = m_dashboards.dashboardFor(site, e.uid)) {
            m_dashboards.save(site, *dash, true);
            return true;
        }
    }
    return false;
}

void GrafanaLiveEndpoint::accept(std::unique_ptr<QWebSocket> socket)
{
    auto session = std::make_unique<Session>();
    session->id = ++m_next;
    session->slug = liveSlugOf(socket->requestUrl().path());
    session->gate = FrameGate::forSocket(m_server.faults(), *socket);
    QWebSocket *raw = socket.get();
    session->socket = std::move(socket);
    // Copied out before the session is moved into the map. The handlers capture this id, not a
    // pointer to the session.
    const int id = session->id;
    m_sessions.emplace(id, std::move(session));
    // With the socket as context object, the connection ends when the socket is destroyed.
    QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [this, id](const QString &text) {
        if (auto it = m_sessions.find(id); it != m_sessions.end())
            onText(*it->second, text);
    });
    QObject::connect(raw, &QWebSocket::disconnected, raw, [this, id] { close(id); });
}

void GrafanaLiveEndpoint::close(int id)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    if (it->second->ping)
        it->second->ping->cancel();
    // Called from the socket's own signal: it goes on a later turn.
    it->second->socket.release()->deleteLater();
    // The socket was released above, so erasing destroys the rest of the session but not the
    // object whose signal is still running.
    m_sessions.erase(it);
}

void GrafanaLiveEndpoint::onText(Session &session, const QString &text)
{
    // One command per line; several may share a frame.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // With an error code, parse reports bad input without throwing, so a malformed line is
        // skipped and the remaining lines of the frame still run.
        boost::system::error_code ec;
        const QByteArray utf8 = line.toUtf8();
        const auto v = boost::json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), ec);
        if (ec || !v.is_object())
            continue;
        const auto &cmd = v.as_object();
        if (cmd.empty())
            continue; // the client's pong
        const auto *idValue = cmd.if_contains("id");
        // A missing or non-integer id is answered as 0.
        const qint64 id = idValue && idValue->is_int64() ? idValue->as_int64() : 0;
        if (cmd.if_contains("connect")) {
            // The token comes from the header of the WebSocket handshake, not from the connect
            // command. The checks run in order, so user is known to be non-null before canSeeSite
            // dereferences it.
            const QByteArray token = session.socket->request().rawHeader("X-JWT-Assertion");
            User *user = token.isEmpty() ? nullptr : m_accounts.userForIdToken(token);
            if (!user || !m_plant.site(session.slug) || !canSeeSite(*user, session.slug)) {
                session.socket->close(QWebSocketProtocol::CloseCode(kCloseInvalidToken),
                                      QStringLiteral("invalid token"));
                return;
            }
            session.connected = true;
            session.userId = user->userId;
            session.gate->sendText(serialized(boost::json::object{
                {"id", id},
                {"connect",
                 boost::json::object{{"client", toJson(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                     {"version", "0.0.0"},
                                     {"ping", kPingEvery.count()},
                                     {"pong", true}}}}));
            // The timer outlives this call, so it captures the id by value and not the session
            // reference.
            const int sid = session.id;
            // A client that connects again keeps one ping, not one per connect.
            if (session.ping)
                session.ping->cancel();
            session.ping = m_timers.periodic(kPingEvery, [this, sid] {
                if (auto it = m_sessions.find(sid); it != m_sessions.end())
                    it->second->gate->sendText(QStringLiteral("{}"));
            });
            continue;
        }
        // Any command before a successful connect ends the socket, and the rest of the frame is
        // dropped.
        if (!session.connected) {
            session.socket->close(QWebSocketProtocol::CloseCode(3501), QStringLiteral("bad request"));
            return;
        }
        if (const auto *sub = cmd.if_contains("subscribe"); sub && sub->is_object()) {
            // Just this one channel is granted. Another name gets error 103, but the session stays
            // open and keeps an earlier subscription.
            if (stringAt(sub->as_object(), "channel") == dashboardChangesChannelName()) {
                session.subscribed = true;
                session.gate->sendText(
                    serialized(boost::json::object{{"id", id}, {"subscribe", boost::json::object{}}}));
            } else {
                session.gate->sendText(serialized(boost::json::object{
                    {"id", id},
                    {"error", boost::json::object{{"code", 103}, {"message", "permission denied"}}}}));
            }
            continue;
        }
        session.gate->sendText(serialized(boost::json::object{
            {"id", id}, {"error", boost::json::object{{"code", 104}, {"message", "method not found"}}}}));
    }
}

void GrafanaLiveEndpoint::publish(const DashboardStore::Change &change)
{
    const boost::json::object data{{"action", toJson(change.action)},
                                   {"dashboardUid", toJson(change.uid)},
                                   {"version", change.version},
                                   {"timestamp", QDateTime::currentMSecsSinceEpoch()},
                                   {"title", toJson(change.title)}};
    // Serialized once, so all receivers get the same text, including the timestamp in
    // milliseconds.
    const QString frame = serialized(
        boost::json::object{{"push", boost::json::object{{"channel", toJson(dashboardChangesChannelName())},
                                                         {"pub", boost::json::object{{"data", data}}}}}});
    for (const auto &[id, s] : m_sessions)
        if (s->subscribed && s->slug == change.slug)
            s->gate->sendText(frame);
}

} // namespace sim
