/*
 * Serves WebSocket connections on which a client watches query keys and gets fresh answers pushed.
 * A batch reply hands out a key and stores its query in QueryMemory; the client sends the key in a
 * watch message, and a periodic timer runs the stored query again over a span ending now. An
 * upgrade passes the check registered in the constructor, then accept() builds a Session that
 * lives until close(). Signal handlers and timers reach a session by its id in m_sessions, so they
 * do nothing once it is gone. Outgoing frames pass through the session's FrameGate, where frame
 * faults apply.
 */
#include "sim/grafana/data_socket_endpoint.h"

#include "sim/auth/auth_routes.h"
#include "sim/faults/frame_gate.h"
#include "sim/grafana/query_engine.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"

#include <QPointer>
#include <QWebSocket>

#include <boost/json.hpp>

namespace sim {

namespace {

const QString kPattern = QStringLiteral("/ws/data/([^/]+)");
constexpr int kMostWatchedKeys = 2000;

// Empty unless exactly one segment follows the prefix: /ws/data/north gives "north",
// /ws/data/north/x gives nothing.
QString slugOf(const QString &path)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(kPattern));
    const auto m = re.match(path);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Takes epoch milliseconds as a decimal string or an integer. A relative time such as "now-1h"
// gives none, so a query that uses one is not pushed.
std::optional<qint64> epochMsOf(const boost::json::value *v)
{
    if (v && v->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(std::string(v->as_string())).toLongLong(&ok);
        if (ok)
            return n;
    }
    if (v && v->is_int64())
        return v->as_int64();
    return std::nullopt;
}

// The same request over the same span, ending at now.
std::optional<boost::json::value> endingAt(const boost::json::value &body, qint64 nowMs)
{
    if (!body.is_object())
        return std::nullopt;
    boost::json::object o = body.as_object();
    const auto from = epochMsOf(o.if_contains("from"));
    const auto to = epochMsOf(o.if_contains("to"));
    if (!from || !to || *to < *from)
        return std::nullopt;
    // With from 1000, to 4000 and now 10000, the span of 3000 moves to 7000 up to 10000. Both ends
    // are written as strings, whichever form they came in.
    o["from"] = std::to_string(nowMs - (*to - *from));
    o["to"] = std::to_string(nowMs);
    return boost::json::value(std::move(o));
}

} // namespace

void QueryMemory::remember(const QString &key, const QString &slug, const boost::json::value &body)
{
    // A new key that finds the memory full empties it first, so older keys are no longer found and
    // get no pushes until a batch hands them out again. A known key is overwritten without this.
    if (m_entries.size() >= kMostKeys && !m_entries.contains(key))
        m_entries.clear();
    m_entries.insert(key, Entry{slug, body});
}

// The pointer leads into the hash and must not be kept across a call to remember(), which may move
// or clear the entries.
const QueryMemory::Entry *QueryMemory::find(const QString &key) const
{
    auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? nullptr : &*it;
}

// What one open connection needs. The gate is declared after the socket and so is destroyed before
// it; `seq` numbers the data frames separately for each key.
struct DataSocketEndpoint::Session {
    int id = 0;
    QString slug;
    QString userId;
    std::unique_ptr<QWebSocket> socket;
    std::unique_ptr<FrameGate> gate;
    QStringList watched;
    QHash<QString, qint64> seq;
    std::vector<std::shared_ptr<async::TimerHandle>> timers;
};

DataSocketEndpoint::DataSocketEndpoint(HttpServer &server, Accounts &accounts, const Plant &plant,
                                       const QueryMemory &memory, Options options)
    : m_server(server), m_accounts(accounts), m_plant(plant), m_memory(memory), m_options(std::move(options))
{
    // The switch's timer source is read once, here. A later setTimers() on the switch changes the
    // timers of frame delays but not those of this endpoint, so it has to come before
    // construction.
    if (!m_options.timers)
        m_options.timers = &m_server.faults().timers();
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_draws = m_options.seed;

    // Returning none lets the upgrade go on, and paths outside /ws/data/ are left alone. The token
    // is checked before the site, so a caller without a valid one does not learn which sites
    // exist. The lambda holds references to the accounts and the plant, which must live as long as
    // the server runs this check.
    server.checkUpgrades(
        [&accounts, &plant](const QString &path, const UpgradeHeaders &headers) -> std::optional<Reply> {
            if (!path.startsWith(QLatin1String("/ws/data/")))
                return std::nullopt;
            const QString slug = slugOf(path);
            QByteArray bearer;
            // Header names are compared in lower case only, and the scheme exactly as "Bearer ".
            // With several such headers the last one counts.
            for (const auto &h : headers)
                if (h.first == "authorization" && h.second.startsWith("Bearer "))
                    bearer = h.second.mid(7).trimmed();
            User *user = bearer.isEmpty() ? nullptr : accounts.userForIdToken(bearer);
            if (!user)
                return unauthorized();
            if (slug.isEmpty() || !plant.site(slug))
                return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("Unknown site"));
            if (!canSeeSite(*user, slug))
                return errorReply(403, QStringLiteral("forbidden"),
                                  QStringLiteral("No access to site %1").arg(slug));
            return std::nullopt;
        });
    // The route keeps `this`, so the endpoint must exist for as long as the server may hand it
    // sockets.
    server.routeWebSocket(kPattern,
                          [this](std::unique_ptr<QWebSocket> socket) { accept(std::move(socket)); });
}

DataSocketEndpoint::~DataSocketEndpoint()
{
    // A socket going away says so; nobody must hear it while the sessions go.
    auto sessions = std::move(m_sessions);
    for (auto &[id, s] : sessions) {
        for (auto &t : s->timers)
            t->cancel();
        // This is QObject::disconnect(), which cuts the signal connections and not the network
        // connection. Without it the socket's destruction could call close() on an endpoint that
        // is half gone.
        s->socket->disconnect();
    }
}

int DataSocketEndpoint::watchedKeys() const
{
    int n = 0;
    for (const auto &[id, s] : m_sessions)
        n += int(s->watched.size());
    return n;
}

void DataSocketEndpoint::accept(std::unique_ptr<QWebSocket> socket)
{
    auto session = std::make_unique<Session>();
    session->id = ++m_next;
    session->slug = slugOf(socket->requestUrl().path());
    const QByteArray header = socket->request().rawHeader("Authorization");
    // The upgrade check passes no user on, so the token is looked up again. If it no longer
    // resolves, the session is kept with an empty user id.
    if (const User *user =
            header.startsWith("Bearer ") ? m_accounts.userForIdToken(header.mid(7).trimmed()) : nullptr)
        session->userId = user->userId;
    session->gate = FrameGate::forSocket(m_server.faults(), *socket);
    QWebSocket *raw = socket.get();
    session->socket = std::move(socket);
    const int id = session->id;
    // Stays valid after the move below, because the map takes over the pointer and the Session
    // itself does not move.
    Session &s = *session;
    m_sessions.emplace(id, std::move(session));

    // The socket is also the context object, so these connections end with it.
    QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [this, id](const QString &text) {
        if (auto it = m_sessions.find(id); it != m_sessions.end())
            onText(*it->second, text);
    });
    QObject::connect(raw, &QWebSocket::disconnected, raw, [this, id] { close(id); });
    auto &timers = *m_options.timers;
    auto alive = [this, id]() -> Session * {
        auto it = m_sessions.find(id);
        return it == m_sessions.end() ? nullptr : it->second.get();
    };
    s.timers.push_back(timers.periodic(kPushEvery, [this, alive] {
        if (Session *x = alive())
            push(*x);
    }));
    // Pings do not ask isDown() and go on during an outage. They pass the gate like data frames,
    // so they too can use up a counted frame rule.
    s.timers.push_back(timers.periodic(kPingEvery, [alive] {
        if (Session *x = alive())
            x->gate->sendText(QStringLiteral(R"({"type":"ping"})"));
    }));
    s.timers.push_back(timers.periodic(kInvalidateEvery, [this, alive] {
        if (Session *x = alive())
            invalidateSome(*x);
    }));
}

QList<QPair<QString, QString>> DataSocketEndpoint::sessionUsers() const
{
    QList<QPair<QString, QString>> out;
    for (const auto &[id, s] : m_sessions)
        out.append({s->userId, s->slug});
    return out;
}

// Does nothing for an id that is already gone. The timers are cancelled before the session is
// erased, and erasing it destroys the gate along with the frames it still holds back.
void DataSocketEndpoint::close(int id)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    for (auto &t : it->second->timers)
        t->cancel();
    // Called from the socket's own signal: it goes on a later turn.
    it->second->socket.release()->deleteLater();
    m_sessions.erase(it);
}

// Handles {"type": "watch" or "unwatch", "keys": [...]}. Anything else is ignored without an
// answer, and so are keys in the list that are not strings.
void DataSocketEndpoint::onText(Session &session, const QString &text)
{
    boost::system::error_code ec;
    const QByteArray utf8 = text.toUtf8();
    const auto v = boost::json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), ec);
    if (ec || !v.is_object())
        return;
    const auto &o = v.as_object();
    const auto *type = o.if_contains("type");
    const auto *keys = o.if_contains("keys");
    if (!type || !type->is_string() || !keys || !keys->is_array())
        return;
    const bool watch = type->as_string() == "watch";
    if (!watch && type->as_string() != "unwatch")
        return;
    for (const auto &k : keys->as_array()) {
        if (!k.is_string())
            continue;
        const QString key = QString::fromStdString(std::string(k.as_string()));
        // A repeated key is kept once, and keys past the limit are dropped silently. Whether a key
        // is known is not checked here: push() skips it until QueryMemory has it.
        if (watch && !session.watched.contains(key) && session.watched.size() < kMostWatchedKeys)
            session.watched << key;
        else if (!watch)
            session.watched.removeAll(key);
    }
}

void DataSocketEndpoint::push(Session &session)
{
    const Site *site = m_plant.site(session.slug);
    if (!site)
        return;
    // The keys were handed out by this site's query batches: a backend that
    // answers those with a server error, or not at all, has nothing to push.
    if (m_server.faults().isDown("POST", QStringLiteral("/grafana/%1/ds/batch").arg(session.slug)))
        return;
    const qint64 nowMs = m_options.clock().toMSecsSinceEpoch();
    for (const QString &key : std::as_const(session.watched)) {
        const QueryMemory::Entry *entry = m_memory.find(key);
        // A key of another site is not this socket's to answer.
        if (!entry || entry->slug != session.slug)
            continue;
        const auto body = endingAt(entry->body, nowMs);
        if (!body)
            continue;
        // A fresh budget for each key, so one large query does not use up the allowance of the
        // keys after it.
        QueryBudget budget;
        auto answer = runQueryBody(m_plant, *site, *body, budget);
        if (!std::holds_alternative<boost::json::object>(answer))
            continue;
        // Raised only once there is an answer, so a skipped key leaves no gap in the numbers.
        // Unwatching does not reset it: a key that stopped at 5 goes on with 6 when watched again
        // on this connection.
        const qint64 seq = ++session.seq[key];
        const boost::json::object frame{{"type", "data"},
                                        {"key", toJson(key)},
                                        {"seq", seq},
                                        {"response", std::move(std::get<boost::json::object>(answer))}};
        session.gate->sendText(QString::fromStdString(boost::json::serialize(frame)));
    }
}

void DataSocketEndpoint::invalidateSome(Session &session)
{
    if (session.watched.isEmpty())
        return;
    // Nor does it learn that the data behind a key changed: an invalidation
    // in an outage would tell the client something new was there to read.
    if (m_server.faults().isDown("POST", QStringLiteral("/grafana/%1/ds/batch").arg(session.slug)))
        return;
    // A small seeded generator: the same seed invalidates the same keys.
    m_draws = m_draws * 6364136223846793005ULL + 1442695040888963407ULL;
    // About one draw in three invalidates a key. The generator is shared by the sessions and moves
    // on only past the checks above, so repeating a run also needs the same sessions and watches
    // in the same order. The low bits of such a generator repeat after short periods, hence the
    // shifts.
    if ((m_draws >> 33) % 3 != 0)
        return;
    // The same draw, shifted less, picks the key; the remainder stays below the size, which is not
    // zero here.
    const QString key = session.watched.at(int((m_draws >> 17) % quint64(session.watched.size())));
    const boost::json::object frame{{"type", "invalidate"}, {"keys", boost::json::array{toJson(key)}}};
    session.gate->sendText(QString::fromStdString(boost::json::serialize(frame)));
}

} // namespace sim
