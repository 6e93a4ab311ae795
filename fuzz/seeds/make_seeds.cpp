// Writes the stand-in's answers and the test fixtures into the fuzz targets'
// seed corpora: the dashboards of one demo site and their list, the batch
// requests of their panels' queries and the answers to them (with the frames
// and the cache rows made of them), the identity provider's discovery
// document and token answer, the patterns the dashboards carry; Grafana's
// golden frame and the field configurations of the display fixtures. Then
// what the client's own clients hear from it, recorded in the order they
// ask: sites and fleet, the alert manager, GoAlert (and the GraphQL documents
// sent it) and "/me/alerts" with its mutes and history, the two backend
// sockets and Grafana Live, the update feed, the user pool, a passkey sign-in
// (and the sessions both leave in the keyring), new passkeys' attestations, a
// test push and an account deletion, the sign-in helpers, the contact
// methods, on-call edits, step-up calls, demo scenarios and Grafana's
// organisation; the preferences file the client keeps beside them; the
// dashboards whose panels carry equipment tags; the links a second start
// hands over and the command lines that point the client at the stand-in.
// Run it when those formats change:
//
//     cmake --build build --target vo_fuzz_seeds && build/bin/vo_fuzz_seeds fuzz/corpus

#include "app/core/sites/site.h"
#include "app/data/cache/data_frame_codec.h"
#include "app/data/grafana/grafana_data_source.h"
#include "app/data/grafana/time_range.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/frame_parser.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "app/features/auth/bff_client.h"
#include "app/features/auth/cognito_auth_service.h"
#include "app/features/auth/token_store.h"
#include "app/features/devices/orbend_devices_client.h"
#include "app/features/live_updates/grafana_live_change_feed.h"
#include "app/features/notify/orbend_notify_client.h"
#include "app/features/scenarios/orbend_scenario_client.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "app/features/team/oncall_board_client.h"
#include "app/features/settings/account_deletion.h"
#include "app/features/whats_new/whats_new.h"
#include "app/grafana_compat/template_interpolation.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"
#include "sim/auth/passkeys.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/software_authenticator.h"

#include <QCoreApplication>
#include <QSet>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWebSocket>

#include <cstdio>
#include <map>

namespace {

// The slug goes into most per-site paths below, but writePeopleSeeds and the challenge body in
// writeStepUpSeeds spell "north-works" out again, so a change of site has to be made there too.
const QString kSite = QStringLiteral("north-works");

// Writes each seed to root/target/name, one directory for each fuzz target. One object is made in
// main and passed by reference to the writers, so its count covers the whole run.
class Seeds {
public:
    explicit Seeds(QString root) : m_root(std::move(root)) {}

    // An empty name means the SHA-1 of the content in hex: equal bytes then land on the same file,
    // and a repeated run does not pile up copies of them. A given name replaces whatever the same
    // target already had under it, since WriteOnly truncates the file.
    void write(const QString &target, QString name, const QByteArray &bytes)
    {
        // mkpath also succeeds when the directory is already there. Its result is not looked at; a
        // directory that could not be made shows up as the failed open below.
        QDir().mkpath(m_root + QLatin1Char('/') + target);
        if (name.isEmpty())
            name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        QFile file(m_root + QLatin1Char('/') + target + QLatin1Char('/') + name);
        // A short write counts as a failure too. qFatal ends the whole tool, so a run that reaches
        // its last line has written every seed it tried to write.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        // Counts calls, not files: two writes of the same content without a name, or two under one
        // name, add two here and leave one file.
        ++m_count;
    }
    int count() const { return m_count; }

private:
    QString m_root;
    int m_count = 0;
};

class Client {
public:
    // The token is fixed for the object's life, so reading as another user takes another Client,
    // as writePeopleSeeds does.
    Client(QUrl base, QByteArray token) : m_base(std::move(base)), m_token(std::move(token)) {}

    QByteArray get(const QString &path) { return send("GET", path, {}); }
    QByteArray post(const QString &path, const QByteArray &body) { return send("POST", path, body); }
    QByteArray put(const QString &path, const QByteArray &body) { return send("PUT", path, body); }
    QByteArray del(const QString &path) { return send("DELETE", path, {}); }

private:
    QByteArray send(const QByteArray &method, const QString &path, const QByteArray &body)
    {
        // The paths passed in start with "/", so resolving them replaces the whole path of the
        // base address and keeps its scheme, host and port.
        QNetworkRequest request(m_base.resolved(QUrl(path)));
        request.setRawHeader("Authorization", "Bearer " + m_token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // One route for all four verbs; GET and DELETE pass an empty body.
        QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
        QEventLoop loop; // a tool, not the client: waiting here is fine
        // Connected before the loop starts, so the end of the reply cannot be missed. The nested
        // loop keeps this thread's events running during the wait, timers and sockets included.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray answer = reply->readAll();
        // Qt reports HTTP statuses of 400 and above as reply errors as well, so a refusal stops
        // the tool here just as a lost connection does. Callers can therefore treat what they get
        // as a successful answer.
        if (reply->error() != QNetworkReply::NoError)
            qFatal("%s %s: %s", method.constData(), qPrintable(path), qPrintable(reply->errorString()));
        // The reply belongs to the caller of the access manager; deleteLater leaves its deletion
        // to the event loop instead of doing it while its own signal may still be on the stack.
        reply->deleteLater();
        return answer;
    }

    QNetworkAccessManager m_nam;
    QUrl m_base;
    QByteArray m_token;
};

QByteArray jsonText(const boost::json::value &v)
{
    return json::serialize(v);
}

// Depth first: a panel goes in before the panels nested in it. The pointers lead into the vectors
// passed in, so the dashboard that owns them must outlive out and must not be changed meanwhile.
void collectPanels(const std::vector<vo::Panel> &panels, std::vector<const vo::Panel *> &out)
{
    for (const auto &p : panels) {
        out.push_back(&p);
        if (p.panels)
            collectPanels(*p.panels, out);
    }
}

// Regular expressions a dashboard carries: value mappings and field matchers.
void collectPatterns(const boost::json::value &v, QStringList &out)
{
    // Two shapes hold an expression. {"type":"regex","options":{"pattern":"^a"}} gives "^a", and
    // {"id":"byRegexp","options":"/b/"} gives "/b/". The strings are taken as they stand, neither
    // compiled nor stripped of slashes, and may repeat; main removes the duplicates once all
    // sources are in.
    if (v.is_object()) {
        const auto &o = v.get_object();
        const auto *type = o.if_contains("type");
        const auto *options = o.if_contains("options");
        if (type && type->is_string() && type->get_string() == "regex" && options && options->is_object())
            if (const auto *p = options->get_object().if_contains("pattern"); p && p->is_string())
                out << json::toQString(p->get_string());
        const auto *id = o.if_contains("id");
        if (id && id->is_string() && id->get_string() == "byRegexp" && options && options->is_string())
            out << json::toQString(options->get_string());
        // The walk goes on into every member even after a match, so an expression nested inside a
        // matching object is found too.
        for (const auto &kv : o)
            collectPatterns(kv.value(), out);
    } else if (v.is_array()) {
        for (const auto &e : v.get_array())
            collectPatterns(e, out);
    }
}

QByteArray readFixture(const QString &path)
{
    // VO_SOURCE_DIR has to be defined by the build as a string literal, because it is joined to
    // the path by the compiler.
    QFile file(QStringLiteral(VO_SOURCE_DIR "/tests/fixtures/") + path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

// Adds to patterns rather than replacing it, so main can turn the expressions of the dashboards
// and those of the fixtures into seeds in one go.
void writeFixtureSeeds(Seeds &seeds, QStringList &patterns)
{
    const QByteArray golden = readFixture(QStringLiteral("grafana/all_types.golden.json"));
    // The golden file is a bare frame; the wrapping makes it the answer to a single query "A", the
    // shape parseGrafanaFrames reads a few lines on.
    const QByteArray answer = R"({"results":{"A":{"frames":[)" + golden + "]}}}";
    seeds.write(QStringLiteral("frames"), QStringLiteral("all-types-golden.json"), answer);
    // The raw string opens with a line break, which leaves the first line empty: the batch target
    // takes that line as Retry-After, and the JSON starts on the second. Removing the break would
    // make the target read the JSON as that header.
    seeds.write(QStringLiteral("batch_answer"), QStringLiteral("all-types-golden.txt"),
                R"(
{"results":[{"status":200,"response":)" +
                    answer + "}]}");
    const auto frames = vo::parseGrafanaFrames(json::parse(answer));
    // The codec's own encoder writes this seed, so a change of the cache format reaches it as soon
    // as the tool is run again.
    seeds.write(QStringLiteral("frame_codec"), QStringLiteral("all-types-golden.json"),
                vo::DataFrameCodec::encode(frames));
    seeds.write(QStringLiteral("json_reader"), QStringLiteral("all-types-golden.json"), golden);
    seeds.write(QStringLiteral("json_reader"), QStringLiteral("js-numbers.json"),
                readFixture(QStringLiteral("json/js_numbers.json")));

    // The field configurations of the display and scale cases, each once.
    QSet<QByteArray> seen;
    // The file holds one JSON document a line. A line break at its end makes split give an empty
    // last piece, which the check below passes over, as parsing it would throw.
    for (const QByteArray &line : readFixture(QStringLiteral("grafana_oracle/cases.jsonl")).split('\n')) {
        if (line.isEmpty())
            continue;
        const boost::json::value c = json::parse(line);
        const auto *config = c.get_object().if_contains("config");
        if (!config)
            continue;
        const QByteArray text = jsonText(*config);
        // The name by content would already fold equal configurations into one file; the set also
        // spares the repeated write, its count and a second walk for patterns.
        if (seen.contains(text))
            continue;
        seen.insert(text);
        seeds.write(QStringLiteral("field_config"), {}, text);
        collectPatterns(*config, patterns);
    }
}

// Waits in the tool's own event loop until `until` holds.
void pump(const std::function<bool()> &until, const char *what)
{
    QElapsedTimer waited;
    waited.start();
    while (!until()) {
        if (waited.elapsed() > 30000)
            qFatal("waited too long for %s", what);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

// Runs a task of the client's code against the stand-in to its end.
template <typename T> T finish(QCoro::Task<T> task)
{
    // The driver is handed these three by reference and fills them as the task runs, so they are
    // declared before it and outlive it. The driver itself must stay in scope until done is set,
    // which is why it is held although nothing reads it.
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = vo::fuzz::detail::drive<T>(std::move(task), result, error, done);
    pump([&] { return done; }, "a client's task");
    // What the task threw comes out here in the caller's own frame, so a try around finish catches
    // it as around an ordinary call. Outside a try it ends the tool.
    if (error)
        std::rethrow_exception(error);
    // Reached when the task ended without an exception, and then result holds its value. It is
    // moved out, so T need not be copyable.
    return std::move(*result);
}

void finish(QCoro::Task<> task)
{
    // The same for tasks that give no value: the end of the task is the whole result, and its
    // exception is passed on in the same way.
    std::exception_ptr error;
    bool done = false;
    auto driver = vo::fuzz::detail::drive(std::move(task), error, done);
    pump([&] { return done; }, "a client's task");
    if (error)
        std::rethrow_exception(error);
}

// Keeps the answers a client hears, in the order it asked (answers to
// requests sent at once may arrive in any order).
class Recorder final : public http::Interceptor {
public:
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // The slot is taken before the request is sent, so it numbers the asking and not the
        // answering. Of two requests sent at once the first has slot 0 and the second slot 1; if
        // the second is answered first, take still gives them as 0, 1.
        const std::size_t slot = m_asked++;
        try {
            http::Response response = co_await next(std::move(request));
            keep(slot, response);
            co_return response;
        } catch (const http::TransportError &e) {
            // A refused status can reach this point as an exception that carries the response;
            // that answer is kept like any other. A failure without a response leaves its slot
            // out, and take closes the gap.
            if (e.response)
                keep(slot, *e.response);
            // Passed on so that the client above turns the refusal into its own result or
            // exception, just as it would without a recorder in between.
            throw;
        }
    }
    // What was heard since the last take.
    std::vector<vo::fuzz::Answer> take()
    {
        // The map is ordered by slot, so walking it gives the order of asking.
        std::vector<vo::fuzz::Answer> out;
        for (auto &[slot, answer] : m_answers)
            out.push_back(std::move(answer));
        m_answers.clear();
        // Numbering starts at 0 again for the next recording. Call take when no request is under
        // way: a late answer would otherwise be filed under an old number among the new ones. The
        // callers here run their task to its end with finish first.
        m_asked = 0;
        return out;
    }

private:
    void keep(std::size_t slot, const http::Response &r)
    {
        // Status, content type and body are all that is kept of an answer; a missing Content-Type
        // becomes an empty one.
        m_answers[slot] =
            vo::fuzz::Answer{r.status, r.headers.value("Content-Type").value_or(QByteArray()), r.body};
    }
    std::map<std::size_t, vo::fuzz::Answer> m_answers;
    std::size_t m_asked = 0;
};

class Bearer final : public http::Interceptor {
public:
    explicit Bearer(QByteArray token) : m_token(std::move(token)) {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // An empty token sends the request without the header at all, which is how the calls made
        // before a sign-in go out.
        if (!m_token.isEmpty())
            request.headers.set("Authorization", "Bearer " + m_token);
        co_return co_await next(std::move(request));
    }

private:
    QByteArray m_token;
};

// A client of the application's kind at base, signed in with token (none when
// empty), whose answers go to recorder.
std::shared_ptr<http::Client> recordingClient(const QUrl &base, const std::shared_ptr<Recorder> &recorder,
                                              const QByteArray &token)
{
    http::ClientOptions options;
    options.baseUrl = base;
    auto client = http::Client::create(options);
    // Several clients may share one recorder, as in writeAlertSeeds, where one client is based at
    // the backend and one at the site's Grafana: their answers then form one sequence in the order
    // asked.
    client->addInterceptor(recorder);
    client->addInterceptor(std::make_shared<Bearer>(token));
    return client;
}

// A socket to the stand-in that keeps every text frame it hears.
class Listener {
public:
    Listener(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
    {
        // Connected before the socket is opened, so a frame the server sends right after the
        // handshake is kept as well.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                         [this](const QString &t) { frames << t; });
        QNetworkRequest request(url);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        m_socket.open(request);
        // The constructor returns with an open connection, so send may follow directly. A socket
        // that does not open within the limit of pump ends the tool.
        pump([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, "a socket to open");
    }
    void send(const QString &text) { m_socket.sendTextMessage(text); }
    // count is the total since the socket was opened, not a number of further frames: after
    // waitFor(1), the next new frame is waited for with waitFor(2). More frames than asked for
    // also satisfy it.
    void waitFor(qsizetype count)
    {
        pump([&] { return frames.size() >= count; }, "a frame");
    }
    // Declared before the socket, hence destroyed after it: the handler that appends here cannot
    // outlive the list.
    QStringList frames;

private:
    QWebSocket m_socket;
};

QUrl wsUrl(const QUrl &base, const QString &path)
{
    QUrl url = base.resolved(QUrl(path));
    url.setScheme(QStringLiteral("ws"));
    return url;
}

struct StandIn {
    sim::Backend &backend;
    QUrl base;
    vo::test::FakeClock &clock;

    QByteArray idTokenOf(const QString &email)
    {
        // Tokens are issued straight from the account store, without a password or a second
        // factor, so a writer can act as any demo user. Each call issues a fresh set; an unknown
        // address ends the tool, since the seeds that follow would make no sense.
        sim::User *user = backend.accounts().findByEmail(email);
        if (!user)
            qFatal("no demo user %s", qPrintable(email));
        return backend.accounts().issueTokens(*user, true, QStringLiteral("nonce-1")).idToken;
    }
};

// main and the challenge body in writeStepUpSeeds repeat this address as a literal. In the latter
// it has to be the same user, because the calls about that challenge are made with the token of
// this one.
const QString kOperator = QStringLiteral("operator@demo.vorantis.test");

void writeSiteSeeds(Seeds &seeds, Client &client)
{
    const QByteArray clients = client.get(QStringLiteral("/clients"));
    seeds.write(QStringLiteral("sites"), QStringLiteral("sim-clients.json"), clients);
    // The cached form is made by parsing the answer and encoding it with the application's own
    // code, so the seed has exactly the layout the client would store.
    seeds.write(QStringLiteral("sites"), QStringLiteral("cached-clients.json"),
                vo::encodeCachedClients(vo::parseClients(json::parse(clients))).toUtf8());
    seeds.write(QStringLiteral("sites"), QStringLiteral("sim-fleet.json"),
                client.get(QStringLiteral("/me/fleet")));
}

// The alert manager's lists; the active alerts of a site as the alert list
// reads them, then acknowledging one; "/me/alerts", the mutes and the history.
void writeAlertSeeds(Seeds &seeds, StandIn &standIn, Client &client)
{
    const QString grafana = QStringLiteral("/grafana/%1/api/alertmanager/grafana/api/v2/").arg(kSite);
    seeds.write(QStringLiteral("alertmanager"), QStringLiteral("sim-alerts.json"),
                client.get(grafana + QStringLiteral("alerts")));
    seeds.write(QStringLiteral("alertmanager"), QStringLiteral("sim-silences.json"),
                client.get(grafana + QStringLiteral("silences")));

    // Everything the alert source asks goes through this recorder, so the requests behind a list
    // and an acknowledgement need not be known here: the seed takes whatever they turn out to be,
    // in order.
    const auto recorder = std::make_shared<Recorder>();
    const QByteArray token = standIn.idTokenOf(kOperator);
    const auto orbend = recordingClient(standIn.base, recorder, token);
    const auto site = recordingClient(standIn.base.resolved(QUrl(QStringLiteral("/grafana/%1/").arg(kSite))),
                                      recorder, token);
    vo::alerts::GrafanaGoAlertSource source(site, vo::alerts::goAlertClientFor(orbend, kSite), orbend, kSite);
    const std::vector<vo::alerts::Alert> alerts = finish(source.activeAlerts());
    // Stops after the first alert that can be acknowledged, which keeps the seed to the list and
    // one acknowledgement. If none can be, the seed holds the list's answers alone.
    for (const auto &a : alerts)
        if (a.canAcknowledge()) {
            finish(source.acknowledge(a));
            break;
        }
    // take also empties the recorder, so the history read through the same client further down
    // starts a recording of its own.
    seeds.write(QStringLiteral("site_alerts"), QStringLiteral("sim-north-works.txt"),
                vo::fuzz::writeAnswers(recorder->take()));

    // The plain client has already stopped on any error, so the status and type are written by
    // hand around the body. The target expects the framed form of writeAnswers, not bare JSON.
    const QByteArray mine = client.get(QStringLiteral("/me/alerts"));
    seeds.write(QStringLiteral("my_alerts"), QStringLiteral("sim-me-alerts.txt"),
                vo::fuzz::writeAnswers({{200, "application/json", mine}}));
    // One mute is stored before the list is read, so that the list has an entry. It ends an hour
    // from now on the real clock, well after the read that follows.
    client.put(
        QStringLiteral("/me/alert-mutes"),
        json::serialize(boost::json::object{{"scope", "rule"},
                                            {"target", "Tank 2 level high"},
                                            {"mutedUntil", QDateTime::currentSecsSinceEpoch() + 3600}}));
    seeds.write(
        QStringLiteral("my_alerts"), QStringLiteral("sim-mutes.txt"),
        vo::fuzz::writeAnswers({{200, "application/json", client.get(QStringLiteral("/me/alert-mutes"))}}));
    vo::alerts::OrbendAlertHistorySource history(orbend, 3);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Asks for the two days up to now; the value is dropped, as the recorder holds the answers the
    // seed is made of.
    finish(history.history(kSite, now.addDays(-2), now));
    seeds.write(QStringLiteral("my_alerts"), QStringLiteral("sim-history.txt"),
                vo::fuzz::writeAnswers(recorder->take()));
}

// The data socket and the alert socket, and Grafana Live, with what they say
// as the stand-in's plant and alerts change.
void writeSocketSeeds(Seeds &seeds, StandIn &standIn, Client &client, const QStringList &cacheKeys)
{
    const QByteArray token = standIn.idTokenOf(kOperator);
    const QList<QPair<QByteArray, QByteArray>> bearer{{"Authorization", "Bearer " + token}};

    Listener data(wsUrl(standIn.base, QStringLiteral("/ws/data/") + kSite), bearer);
    boost::json::array keys;
    // At most two keys are watched, and mid gives fewer when the dashboards yielded fewer. The
    // keys are those the batch answers in main carried, so the batches must have run before this.
    for (const QString &key : cacheKeys.mid(0, 2))
        keys.push_back(json::fromQString(key));
    data.send(QString::fromUtf8(json::serialize(boost::json::object{{"type", "watch"}, {"keys", keys}})));
    QCoreApplication::processEvents();
    for (int i = 0; i < 20 && data.frames.size() < 3; ++i) {
        standIn.clock.advance(std::chrono::seconds(5));
        QCoreApplication::processEvents();
    }
    standIn.clock.advance(std::chrono::seconds(90)); // a ping and an invalidation, at least
    QCoreApplication::processEvents();
    QSet<QString> types;
    // The first frame of each type is kept and named after it, for example a frame with type
    // "ping" as sim-data-ping.json.
    for (const QString &frame : std::as_const(data.frames)) {
        const QString type = json::toQString(json::parse(frame.toUtf8()).at("type").as_string());
        if (types.contains(type))
            continue; // one of each kind keeps the corpus small
        types.insert(type);
        seeds.write(QStringLiteral("live_sockets"),
                    QStringLiteral("sim-data-") + type + QStringLiteral(".json"), frame.toUtf8());
    }

    // Opened before the rule is fired, so the message about it is not missed.
    Listener alerts(wsUrl(standIn.base, QStringLiteral("/ws/alerts")), bearer);
    const QByteArray rule = json::serialize(
        boost::json::object{{"clientId", kSite.toStdString()}, {"rule", "Tank 1 level high"}});
    client.post(QStringLiteral("/sim/alerts/fire"), rule);
    alerts.waitFor(1);
    client.post(QStringLiteral("/sim/alerts/resolve"), rule);
    // The rule is resolved once the first frame is in, and the second is waited for here. That
    // keeps the order certain: frame 0 is the firing and the last one the closing.
    alerts.waitFor(2);
    seeds.write(QStringLiteral("live_sockets"), QStringLiteral("sim-alert-fired.json"),
                alerts.frames[0].toUtf8());
    seeds.write(QStringLiteral("live_sockets"), QStringLiteral("sim-alert-closed.json"),
                alerts.frames.last().toUtf8());

    Listener live(wsUrl(standIn.base, QStringLiteral("/grafana/%1/api/live/ws").arg(kSite)),
                  {{"X-JWT-Assertion", token}});
    live.send(QStringLiteral(R"({"id":1,"connect":{}})"));
    live.waitFor(1);
    live.send(
        QStringLiteral(R"({"id":2,"subscribe":{"channel":"1/plugin/vorantis-app/dashboard-changes"}})"));
    live.waitFor(2);
    live.send(
        QStringLiteral(R"({"id":3,"subscribe":{"channel":"2/plugin/vorantis-app/dashboard-changes"}})"));
    live.waitFor(3);
    const QByteArray list = client.get(QStringLiteral("/dashboards/") + kSite);
    const auto dashboards = vo::SiteDashboards::fromJson(json::parse(list));
    client.post(
        QStringLiteral("/sim/grafana/%1/dashboards/%2/save").arg(kSite, dashboards.dashboards.back().uid),
        {});
    live.waitFor(4);
    const QByteArray saved =
        client.post(QStringLiteral("/grafana/%1/api/dashboards/db").arg(kSite),
                    R"({"dashboard":{"title":"Fuzz seed","panels":[],"schemaVersion":39},"overwrite":true})");
    live.waitFor(5);
    // The uid comes from the answer to the post above, as the new dashboard was sent without one.
    client.del(QStringLiteral("/grafana/%1/api/dashboards/uid/%2")
                   .arg(kSite, json::toQString(json::parse(saved).at("uid").as_string())));
    live.waitFor(6);
    standIn.clock.advance(std::chrono::seconds(25)); // the server's ping
    live.waitFor(7);
    // The whole session becomes one seed, its frames joined by the character 0x1e so the target
    // can split them again. That control character cannot stand unescaped in JSON text, so it does
    // not clash with a frame's content.
    seeds.write(QStringLiteral("centrifuge"), QStringLiteral("sim-session.txt"),
                live.frames.join(QChar(0x1e)).toUtf8());
    // Frames 3, 4 and 5 are the three dashboard changes. The change itself lies under
    // push.pub.data, and its action goes into the file name.
    for (qsizetype i = 3; i < 6; ++i) {
        const auto frame = json::parse(live.frames[i].toUtf8());
        const boost::json::value &change = frame.at("push").at("pub").at("data");
        seeds.write(
            QStringLiteral("centrifuge"),
            QStringLiteral("sim-change-%1.json").arg(json::toQString(change.at("action").as_string())),
            json::serialize(change));
    }
}

void writeUpdateFeedSeeds(Seeds &seeds, StandIn &standIn, Client &client)
{
    standIn.backend.offerUpdate(QStringLiteral("2.4.0"));
    const QByteArray feed = client.get(QStringLiteral("/linux/production/appcast.xml"));
    // The first line of the seed is a version to set against the feed: 1.9.3 is below the offered
    // 2.4.0, and the second seed has the offered version itself.
    seeds.write(QStringLiteral("appcast"), QStringLiteral("sim-feed-older.txt"), "1.9.3\n" + feed);
    seeds.write(QStringLiteral("appcast"), QStringLiteral("sim-feed-same.txt"), "2.4.0\n" + feed);
    standIn.backend.offerUpdate({});
}

// The pool's answers to each operation of the sign-in service, as it asks.
void writeUserPoolSeeds(Seeds &seeds, StandIn &standIn, std::vector<vo::AuthTokens> &sessions)
{
    const auto recorder = std::make_shared<Recorder>();
    vo::CognitoAuthService pool(vo::UserPoolSettings::forBackend(standIn.base),
                                recordingClient(QUrl(), recorder, {}));
    // Puts the operation's name on the first line and all answers since the last write after it.
    // Each call therefore needs its write before the next call, or the answers of both end up
    // under one operation.
    const auto write = [&](const char *name, const char *operation) {
        seeds.write(QStringLiteral("user_pool"), QString::fromLatin1(name),
                    QByteArray(operation) + '\n' + vo::fuzz::writeAnswers(recorder->take()));
    };
    // std::get throws when the sign-in ends in another kind of result, so a changed demo account
    // stops the tool instead of giving a seed under the wrong name.
    const auto signedIn = std::get<vo::PasswordLoginSuccess>(
        finish(pool.loginWithPassword(kOperator, QStringLiteral("Operator-demo-1"))));
    write("sim-login.txt", "login");
    sessions.push_back(signedIn.tokens);
    // The refusal is expected and its answer is already with the recorder when the exception
    // arrives, so there is nothing to do in the handler. Another type of exception still ends the
    // tool.
    try {
        finish(pool.loginWithPassword(kOperator, QStringLiteral("Wrong-password-1")));
    } catch (const vo::AuthException &) {
    }
    write("sim-login-wrong-password.txt", "login");
    try {
        finish(pool.loginWithPassword(QStringLiteral("reset@demo.vorantis.test"),
                                      QStringLiteral("Forgotten-1")));
    } catch (const vo::AuthException &) {
    }
    write("sim-login-reset-required.txt", "login");
    // This account answers a right password with a demand for a new one. The challenge in that
    // result is what completeNewPassword needs, so the two calls have to come in this order.
    const auto challenge = std::get<vo::PasswordLoginNewPasswordRequired>(finish(
        pool.loginWithPassword(QStringLiteral("new@demo.vorantis.test"), QStringLiteral("Temporary-1"))));
    write("sim-login-new-password.txt", "login");
    finish(pool.completeNewPassword(challenge.challenge, QStringLiteral("Chosen-pass-1")));
    write("sim-new-password.txt", "new-password");
    finish(pool.refresh(signedIn.tokens.refreshToken));
    write("sim-refresh.txt", "refresh");
    try {
        finish(pool.refresh(QStringLiteral("not-a-refresh-token")));
    } catch (const vo::AuthException &) {
    }
    write("sim-refresh-refused.txt", "refresh");
    // Not inside a try, unlike the refused sign-ins: the call has to return for a wrong code, and
    // an exception here would end the run.
    finish(pool.confirmPasswordReset(QStringLiteral("reset@demo.vorantis.test"), QStringLiteral("000000"),
                                     QStringLiteral("Chosen-pass-1")));
    write("sim-reset-wrong-code.txt", "reset");
}

// A passkey sign-in with a software key: the options, then the tokens (or the
// second factor an account with an authenticator app must add).
void writePasskeySeeds(Seeds &seeds, StandIn &standIn, Client &client, std::vector<vo::AuthTokens> &sessions)
{
    const auto recorder = std::make_shared<Recorder>();
    vo::BffClient bff(recordingClient(standIn.base, recorder, {}));
    for (const QString &email : {kOperator, QStringLiteral("manager@demo.vorantis.test")}) {
        vo::test::SoftwareAuthenticator key;
        const QByteArray registered = client.post(
            QStringLiteral("/sim/passkeys"),
            json::serialize(boost::json::object{
                {"email", email.toStdString()},
                {"public_key", vo::test::SoftwareAuthenticator::b64(key.publicKeyDer()).toStdString()}}));
        key.credentialId = json::toQString(json::parse(registered).at("credential_id").as_string());
        const auto options = std::get<vo::PasskeyOptionsOk>(finish(bff.passkeyOptions()));
        // The challenge id and the options come from the same answer: the key signs the challenge
        // in the options, and the backend finds it again by the id.
        const vo::PasskeyLoginResult signedIn =
            finish(bff.passkeyLogin(options.challengeId, vo::kNativeClient, key.assert_(options.options),
                                    QStringLiteral("device-1")));
        // An account that still owes a second factor gives another alternative here and adds no
        // session; its answers are written as a seed all the same.
        if (const auto *t = std::get_if<vo::PasskeyLoginTokens>(&signedIn))
            sessions.push_back(t->tokens);
        seeds.write(QStringLiteral("passkey_sign_in"),
                    QStringLiteral("sim-") + email.section(u'@', 0, 0) + ".txt",
                    vo::fuzz::writeAnswers(recorder->take()));
    }
}

// New passkeys as the software authenticator makes them: the "none"
// attestation object (first byte 0) and its authenticator data (first byte
// 1), with the backup flags and with extension data in the flags.
void writePasskeyAttestationSeeds(Seeds &seeds)
{
    // The challenge is fixed at 32 bytes of "*", since no backend has to recognise it: the key is
    // created offline and the result is cut into seeds.
    const boost::json::object options{
        {"rp", {{"id", sim::kPasskeyRpId}}},
        {"challenge", vo::test::SoftwareAuthenticator::b64(QByteArray(32, '*')).toStdString()}};
    // 0x5d is 0x45 with the two backup bits 0x08 and 0x10 added, so the pair differs in those
    // flags alone. In the file names they appear as 45 and 5d.
    for (const quint8 flags : {quint8(0x45), quint8(0x5d)}) {
        vo::test::SoftwareAuthenticator key;
        vo::test::CreationTweaks tweaks;
        tweaks.flags = flags;
        const boost::json::object created = key.create(options, tweaks);
        const QByteArray attestation =
            QByteArray::fromBase64(QByteArray::fromStdString(std::string(
                                       created.at("response").at("attestationObject").as_string())),
                                   QByteArray::Base64UrlEncoding);
        const QString name = QStringLiteral("sim-flags-%1").arg(flags, 2, 16, QLatin1Char('0'));
        seeds.write(QStringLiteral("passkey_attestation"), name + QStringLiteral("-attestation"),
                    QByteArray(1, '\0') + attestation);
        // The authenticator data: the byte string after the key "authData".
        const qsizetype at = attestation.indexOf("authData") + 8;
        // Reads the head of a CBOR byte string. Its low five bits are the length itself below 24,
        // while 24 and 25 say that the length follows in one or two bytes, high byte first. Heads
        // 0x58 0xa4 give 24, so extra is 1 and the length 164; 0x59 0x01 0x02 give 25, extra 2 and
        // 258. Longer forms are not read.
        const quint8 head = quint8(attestation[at]);
        const int extra = (head & 0x1f) == 24 ? 1 : (head & 0x1f) == 25 ? 2 : 0;
        const qsizetype length = extra == 0 ? (head & 0x1f)
                                 : extra == 1
                                     ? quint8(attestation[at + 1])
                                     : (quint8(attestation[at + 1]) << 8) | quint8(attestation[at + 2]);
        // The data starts after the head byte and the extra length bytes: for 0x58 0xa4 that is at
        // + 2. The leading byte 1 tells the target that bare authenticator data follows and not a
        // whole attestation object.
        seeds.write(QStringLiteral("passkey_attestation"), name + QStringLiteral("-auth-data"),
                    QByteArray(1, '\1') + attestation.mid(at + 1 + extra, length));
    }
}

// A test push before and after the device registered, and once too soon; an
// account deletion refused for the demo account and scheduled for another
// (last: the account is off afterwards). The stand-in refuses no beta: that
// refusal is the form the backend's tests give it.
void writeAccountSeeds(Seeds &seeds, StandIn &standIn)
{
    const auto recorder = std::make_shared<Recorder>();
    const QByteArray token = standIn.idTokenOf(QStringLiteral("admin@demo.vorantis.test"));
    const auto http = recordingClient(standIn.base, recorder, token);
    const auto write = [&](const QString &name) {
        seeds.write(QStringLiteral("account_answers"), name, vo::fuzz::writeAnswers(recorder->take()));
    };
    vo::OrbendDevicesClient devices(http);
    // The order of the three pushes makes the three answers: none registered yet, then accepted,
    // then too soon. This first one returns its refusal as a value, while the third throws.
    finish(devices.testPush(QStringLiteral("device-1")));
    write(QStringLiteral("sim-test-push-unregistered.txt"));
    // Registers the device under the same user and the same device id as the pushes; with either
    // one different the next push would not find it. It goes through the plain client, so its
    // answer stays out of the recording.
    Client(standIn.base, token)
        .post(QStringLiteral("/me/devices"),
              R"({"deviceId":"device-1","fcmToken":"token-1","platform":"linux",)"
              R"("notificationsEnabled":true})");
    finish(devices.testPush(QStringLiteral("device-1")));
    write(QStringLiteral("sim-test-push-accepted.txt"));
    try {
        finish(devices.testPush(QStringLiteral("device-1")));
    } catch (const vo::TestPushException &) {
    }
    write(QStringLiteral("sim-test-push-too-soon.txt"));

    // Another user's client on the same recorder, so write serves both. The administrator's own
    // request comes after it, as that account can do nothing more once its deletion is scheduled.
    const auto demo =
        recordingClient(standIn.base, recorder, standIn.idTokenOf(QStringLiteral("demo@vorantis.test")));
    finish(vo::AccountDeletionClient(demo).request());
    write(QStringLiteral("sim-deletion-demo.txt"));
    finish(vo::AccountDeletionClient(http).request());
    write(QStringLiteral("sim-deletion-scheduled.txt"));

    seeds.write(
        QStringLiteral("account_answers"), QStringLiteral("beta-refusal.txt"),
        vo::fuzz::writeAnswers({{403, "application/json",
                                 R"({"detail":{"error":"beta_access_required","message":"Not in the beta",)"
                                 R"("productionUrl":"https://eu.app.vorantis.io/x?y=1"}})"}}));
}

// The preferences file as the client leaves it with the stand-in's sites
// cached and one chosen: after showing an older release, this one, or none
// yet (a first run).
void writePreferenceSeeds(Seeds &seeds, Client &client)
{
    const vo::SiteList sites = vo::parseClients(json::parse(client.get(QStringLiteral("/clients"))));
    // The three files differ in the last release seen: 83, 86, or no entry at all, which is not
    // the same as an entry of 0.
    const std::pair<const char *, std::optional<int>> files[] = {
        {"older-release.ini", 83}, {"this-release.ini", 86}, {"first-run.ini", std::nullopt}};
    for (const auto &[name, seen] : files) {
        // A new directory for each file, so that no setting carries over from the one before. It
        // is removed at the end of the turn, by which time the bytes have been copied into the
        // corpus.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        {
            // The inner block ends the life of prefs before the file is read back, so anything it
            // still writes out when destroyed is in the file by then.
            vo::Preferences prefs(path);
            (void)vo::resolveSiteList(sites, prefs, {});
            vo::writePersistedSiteSlug(prefs, kSite);
            if (seen)
                prefs.set(vo::kWhatsNewLastSeenSeq, *seen);
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        seeds.write(QStringLiteral("release_notes"), QString::fromLatin1(name), file.readAll());
    }
}

// The backend's sign-in helpers, one answer each: the demo credential, "/me"
// as each kind of user sees it (the keys "/auth/me" has too; the stand-in
// serves no cookie session), a token it refuses, asking for a reset, and the
// invitation accepted, refused and refused for its password. The stand-in
// resets passwords through the user pool, so the refused reset code is the
// form the backend's tests give it.
void writeSignInSeeds(Seeds &seeds, StandIn &standIn)
{
    const QString target = QStringLiteral("sign_in_answers");
    const auto recorder = std::make_shared<Recorder>();
    // This client has no token of its own: the calls that need one, such as fetchMeDemo, get it as
    // an argument. That allows one client to ask as four users and with a token that is refused.
    vo::BffClient bff(recordingClient(standIn.base, recorder, {}));
    const auto write = [&](const QString &name) {
        seeds.write(target, name, vo::fuzz::writeAnswers(recorder->take()));
    };
    finish(bff.fetchDemoCredential());
    write(QStringLiteral("sim-demo-credential.txt"));
    for (const QString &email :
         {kOperator, QStringLiteral("demo@vorantis.test"), QStringLiteral("manager@demo.vorantis.test"),
          QStringLiteral("super@vorantis.test")}) {
        finish(bff.fetchMeDemo(QString::fromLatin1(standIn.idTokenOf(email))));
        write(QStringLiteral("sim-me-") + email.section(u'@', 0, 0) + QStringLiteral(".txt"));
    }
    finish(bff.fetchMeDemo(QStringLiteral("not-a-token")));
    write(QStringLiteral("sim-me-refused.txt"));
    finish(bff.forgotPassword(QStringLiteral("reset@demo.vorantis.test")));
    write(QStringLiteral("sim-forgot.txt"));

    const QString invitee = QStringLiteral("invitee@demo.vorantis.test");
    const auto mail = standIn.backend.accounts().mailbox(invitee);
    if (mail.isEmpty())
        qFatal("no invitation for %s", qPrintable(invitee));
    const QString token = mail.last().code;
    // The two refusals come first, because the accepted call uses the invitation up. The second
    // has the right token and a short password, so it gets past the token check and is refused for
    // the password.
    finish(bff.completeInvite(invitee, QStringLiteral("wrong-token"), QStringLiteral("Chosen-pass-1")));
    write(QStringLiteral("sim-invite-invalid.txt"));
    finish(bff.completeInvite(invitee, token, QStringLiteral("short")));
    write(QStringLiteral("sim-invite-password-policy.txt"));
    finish(bff.completeInvite(invitee, token, QStringLiteral("Chosen-pass-1")));
    write(QStringLiteral("sim-invite-ok.txt"));

    seeds.write(target, QStringLiteral("reset-code-invalid.txt"),
                vo::fuzz::writeAnswers(
                    {{400, "application/json", R"({"code":"code_invalid","detail":"code_invalid"})"}}));
}

// True as soon as a member named "equipment" turns up at any depth, whatever its value;
// collectEquipmentTags below is stricter and takes object values. A dashboard can thus become a
// seed without giving a tag.
bool carriesEquipment(const boost::json::value &v)
{
    if (const auto *o = v.if_object()) {
        if (o->contains("equipment"))
            return true;
        for (const auto &kv : *o)
            if (carriesEquipment(kv.value()))
                return true;
    } else if (const auto *a = v.if_array()) {
        for (const auto &e : *a)
            if (carriesEquipment(e))
                return true;
    }
    return false;
}

// Tags are compared by their serialised text, so two with the same members in another order count
// as different. The walk also goes into a tag it has just taken, so nested ones are found.
void collectEquipmentTags(const boost::json::value &v, QSet<QByteArray> &out)
{
    if (const auto *o = v.if_object()) {
        if (const auto *tag = o->if_contains("equipment"); tag && tag->is_object())
            out.insert(jsonText(*tag));
        for (const auto &kv : *o)
            collectEquipmentTags(kv.value(), out);
    } else if (const auto *a = v.if_array()) {
        for (const auto &e : *a)
            collectEquipmentTags(e, out);
    }
}

// The dashboards of every site whose panels carry equipment tags, and each
// tag once.
void writeEquipmentSeeds(Seeds &seeds, Client &client)
{
    const QString target = QStringLiteral("equipment_tags");
    QSet<QByteArray> tags;
    // Goes through each site the client's user may see, unlike main, which stays with kSite. Every
    // dashboard is fetched again here in full, as the list does not carry the panels.
    for (const vo::Site &site : vo::parseClients(json::parse(client.get(QStringLiteral("/clients"))))) {
        const auto list =
            vo::SiteDashboards::fromJson(json::parse(client.get(QStringLiteral("/dashboards/") + site.slug)));
        for (const auto &entry : list.dashboards) {
            const boost::json::value dashboard =
                json::parse(
                    client.get(QStringLiteral("/grafana/%1/api/dashboards/uid/%2").arg(site.slug, entry.uid)))
                    .at("dashboard");
            if (!carriesEquipment(dashboard))
                continue;
            // Named by the uid alone: two sites with a dashboard of the same uid would share one
            // file, and the later one would stay.
            seeds.write(target, entry.uid + QStringLiteral(".json"), jsonText(dashboard));
            collectEquipmentTags(dashboard, tags);
        }
    }
    // QSet gives no fixed order, which does not matter here, since each file is named by its
    // content and not by a running number.
    for (const QByteArray &tag : std::as_const(tags))
        seeds.write(target, {}, tag);
}

// The sessions the user pool and a passkey sign-in gave, as the keyring holds
// them: the one item, and the item-per-token layout of earlier versions.
void writeStoredSessionSeeds(Seeds &seeds, const std::vector<vo::AuthTokens> &sessions)
{
    const QString target = QStringLiteral("stored_session");
    int n = 0;
    for (const vo::AuthTokens &tokens : sessions) {
        // New storage for each session, so the item read back can only be the one just saved.
        const auto storage = std::make_shared<vo::InMemorySecureStorage>();
        vo::SecureTokenStore store(storage);
        finish(store.save(tokens));
        // Read from the storage and not through the store, to get the text as it is written and
        // not the tokens parsed from it.
        const auto item = finish(storage->read(QString::fromLatin1(vo::SecureTokenStore::kSession)));
        if (!item)
            qFatal("the session was not stored");
        ++n;
        seeds.write(target, QStringLiteral("sim-session-%1.txt").arg(n), "session\n" + item->toUtf8());
        // The expiry is taken from the stored item, so both layouts carry the same instant in the
        // same notation.
        const QString expiry = json::toQString(json::parse(item->toUtf8()).at("expiry").as_string());
        // The first line says which layout follows, "session" or "items". After "items" come the
        // id token, the access token, the refresh token and the expiry, one on each line, in the
        // order the target has to read them.
        seeds.write(target, QStringLiteral("sim-items-%1.txt").arg(n),
                    ("items\n" + tokens.idToken + '\n' + tokens.accessToken + '\n' + tokens.refreshToken +
                     '\n' + expiry)
                        .toUtf8());
    }
}

} // namespace

// People and on call, each read as the user who may read it.
void writePeopleSeeds(Seeds &seeds, StandIn &standIn)
{
    const QString target = QStringLiteral("people_answers");
    // The plain Client ends the tool on a refusal, so each path must be asked as a user who is
    // allowed to read it. A path moved between the two users needs its rights checked first.
    Client manager(standIn.base, standIn.idTokenOf(QStringLiteral("manager@demo.vorantis.test")));
    seeds.write(target, QStringLiteral("team.json"),
                manager.get(QStringLiteral("/clients/north-works/team")));
    seeds.write(target, QStringLiteral("partners.json"), manager.get(QStringLiteral("/partners")));
    seeds.write(target, QStringLiteral("oncall-snapshot.json"),
                manager.get(QStringLiteral("/clients/north-works/oncall")));
    seeds.write(target, QStringLiteral("notify-self.json"),
                manager.get(QStringLiteral("/me/notify/north-works")));
    seeds.write(target, QStringLiteral("oncall-board.json"),
                manager.get(QStringLiteral("/clients/north-works/oncall/board")));
    Client super(standIn.base, standIn.idTokenOf(QStringLiteral("super@vorantis.test")));
    seeds.write(target, QStringLiteral("admin-users.json"), super.get(QStringLiteral("/admin/users")));
    seeds.write(target, QStringLiteral("admin-recent.json"),
                super.get(QStringLiteral("/admin/impersonate/recent")));
    seeds.write(target, QStringLiteral("scenarios.json"),
                super.get(QStringLiteral("/clients/demo/scenarios")));
    seeds.write(target, QStringLiteral("import-dry-run.json"),
                super.post(QStringLiteral("/admin/security/import-phones?dry_run=true"), "{}"));
}

// Each answer a recorded call heard, one seed each; what the call threw is
// of no interest here.
template <typename Call>
void recordEach(Seeds &seeds, Recorder &recorder, const QString &target, const QString &name, Call call)
{
    // Refusals are wanted here, and the clients report them in exceptions of different types, so
    // all are caught. The cost is that a call failing for another reason passes without notice
    // too, and shows itself by a seed that is absent or different.
    try {
        call();
    } catch (const std::exception &) {
    }
    const std::vector<vo::fuzz::Answer> answers = recorder.take();
    // One answer keeps the plain name, several get a number at the end: two answers of
    // "sim-add.txt" become "sim-add.txt-1" and "sim-add.txt-2". A call that heard nothing writes
    // no file.
    for (std::size_t i = 0; i < answers.size(); ++i)
        seeds.write(target, answers.size() == 1 ? name : name + QStringLiteral("-%1").arg(i + 1),
                    vo::fuzz::writeAnswers({answers[i]}));
}

// The operator's own contact methods at one site: the document, a number
// added, a wrong code and the code resent, its timing, name and status
// updates changed, the push switch, and the number deleted.
void writeNotifySeeds(Seeds &seeds, StandIn &standIn)
{
    const QString target = QStringLiteral("notify_answers");
    const auto recorder = std::make_shared<Recorder>();
    vo::OrbendNotifyClient notify(recordingClient(standIn.base, recorder, standIn.idTokenOf(kOperator)));
    const auto record = [&](const QString &name, auto call) {
        recordEach(seeds, *recorder, target, name, call);
    };
    record(QStringLiteral("sim-read.txt"), [&] { finish(notify.read(kSite)); });
    // Filled by the next call and used by those after it, which capture it by reference. If adding
    // fails, the exception is swallowed in recordEach, id stays empty, and the later calls go out
    // with an empty id.
    QString id;
    record(QStringLiteral("sim-add.txt"), [&] {
        id = finish(notify.addMethod(kSite, QStringLiteral("sms"), QStringLiteral("Night phone"),
                                     QStringLiteral("+447700900123")))
                 .id;
    });
    record(QStringLiteral("sim-add-refused.txt"), [&] {
        finish(notify.addMethod(kSite, QStringLiteral("sms"), QStringLiteral("Bad"), QStringLiteral("12")));
    });
    record(QStringLiteral("sim-verify-wrong-code.txt"), [&] { finish(notify.verify(kSite, id, 1)); });
    record(QStringLiteral("sim-resend.txt"), [&] { finish(notify.resend(kSite, id)); });
    record(QStringLiteral("sim-rules.txt"), [&] { finish(notify.setRules(kSite, id, {0, 5}, false)); });
    record(QStringLiteral("sim-rename.txt"),
           [&] { finish(notify.rename(kSite, id, QStringLiteral("Desk phone"))); });
    record(QStringLiteral("sim-status-updates.txt"),
           [&] { finish(notify.setStatusUpdates(kSite, id, true)); });
    record(QStringLiteral("sim-push-on.txt"), [&] { finish(notify.enablePush(kSite)); });
    record(QStringLiteral("sim-push-off.txt"), [&] { finish(notify.disablePush(kSite)); });
    // Deleting comes after all the calls that need the number, and the same call is then made
    // again to get the answer for a method that is gone.
    record(QStringLiteral("sim-delete.txt"), [&] { finish(notify.deleteMethod(kSite, id)); });
    record(QStringLiteral("sim-delete-unknown.txt"), [&] { finish(notify.deleteMethod(kSite, id)); });
}

// A client admin's edits of the on-call setup, each on the board as read, then
// once more on the board that edit left behind (refused as out of date),
// and cover booked and taken back.
void writeOnCallWriteSeeds(Seeds &seeds, StandIn &standIn)
{
    const QString target = QStringLiteral("oncall_writes");
    const auto recorder = std::make_shared<Recorder>();
    vo::OrbendOnCallBoardClient oncall(recordingClient(
        standIn.base, recorder, standIn.idTokenOf(QStringLiteral("admin@demo.vorantis.test"))));
    const auto record = [&](const QString &name, auto call) {
        recordEach(seeds, *recorder, target, name, call);
    };
    // The board is read outside record and its answers are thrown away, so they are not taken for
    // those of the first edit. This copy stays as it was read, and the edits below take their ids
    // and fingerprints from it.
    const vo::OnCallBoard board = finish(oncall.readBoard(kSite));
    recorder->take();
    if (!board.policies.empty()) {
        const vo::ChainPolicy &policy = board.policies.front();
        record(QStringLiteral("sim-chain-repeat.txt"),
               [&] { finish(oncall.setChainRepeat(kSite, policy.id, 2, policy.fingerprint)); });
        // The fingerprint names the state of the policy an edit was based on. The edit above has
        // changed that state, so sending the same fingerprint again gets the refusal for an
        // outdated board.
        record(QStringLiteral("sim-chain-repeat-stale.txt"),
               [&] { finish(oncall.setChainRepeat(kSite, policy.id, 3, policy.fingerprint)); });
        if (!policy.steps.empty())
            record(QStringLiteral("sim-remove-step-unconfirmed.txt"), [&] {
                // Read again, because the fingerprint in board is out of date after the change
                // above and would be refused for that reason first. The take that follows drops
                // this read, so the seed holds the answer to the removal alone.
                const vo::OnCallBoard now = finish(oncall.readBoard(kSite));
                recorder->take();
                finish(oncall.removeChainStep(kSite, policy.id, policy.steps.front().id, false,
                                              now.policies.front().fingerprint));
            });
        record(QStringLiteral("sim-delete-policy-in-use.txt"),
               [&] { finish(oncall.deletePolicy(kSite, policy.id)); });
    }
    if (!board.rotations.empty()) {
        const vo::BoardRotation &rotation = board.rotations.front();
        QStringList people;
        for (const auto &p : rotation.participants)
            people << p.goalertUserId;
        // Reversing gives a different order without needing any other people; with fewer than two
        // participants the list stays as it was.
        std::reverse(people.begin(), people.end());
        record(QStringLiteral("sim-rotation-people.txt"), [&] {
            finish(oncall.setRotationParticipants(kSite, rotation.id, people, std::nullopt,
                                                  rotation.fingerprint, false, false));
        });
    }
    if (!board.schedules.empty()) {
        const vo::BoardSchedule &schedule = board.schedules.front();
        const std::vector<vo::ScheduleTarget> people = schedule.people();
        if (!people.empty())
            record(QStringLiteral("sim-remove-person-unconfirmed.txt"), [&] {
                finish(oncall.removeSchedulePerson(kSite, schedule.id, people.front().id, false,
                                                   schedule.fingerprint));
            });
        // The cover lies two days ahead and lasts 8 * 3600 = 28800 seconds, so it is in the future
        // however long the run takes.
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(2);
        vo::CoverBooking booking;
        if (!people.empty())
            record(QStringLiteral("sim-cover.txt"), [&] {
                // Assigned inside the recorded call: when the booking is refused, nothing is
                // assigned, the id stays empty and the check below skips the deletion.
                booking =
                    finish(oncall.createCover(kSite, schedule.id, vo::CoverIntent::add, start,
                                              start.addSecs(8 * 3600), people.front().id, std::nullopt));
            });
        if (!booking.id.isEmpty())
            record(QStringLiteral("sim-cover-deleted.txt"),
                   [&] { finish(oncall.deleteCover(kSite, booking.id, booking.scheduleId)); });
    }
    record(QStringLiteral("sim-delete-unknown-rotation.txt"),
           [&] { finish(oncall.deleteRotation(kSite, QStringLiteral("no-such-rotation"))); });
}

// One challenge of the operator's seen through every call: the approving
// device's view, its status, a code sent and a wrong one checked, a push, a
// passkey assertion the backend cannot check, and a denial; then the
// answers a spent challenge and an unknown one get.
void writeStepUpSeeds(Seeds &seeds, StandIn &standIn, Client &client)
{
    const QString target = QStringLiteral("stepup_client");
    const auto recorder = std::make_shared<Recorder>();
    vo::OrbendStepUpClient stepUp(recordingClient(standIn.base, recorder, standIn.idTokenOf(kOperator)));
    const auto record = [&](const QString &name, auto call) {
        recordEach(seeds, *recorder, target, name, call);
    };
    const QByteArray issued = client.post(
        QStringLiteral("/sim/stepup/challenges"),
        R"({"email":"operator@demo.vorantis.test","purpose":"Run Pump 3 restart","client":"north-works"})");
    const QString challenge = json::toQString(json::parse(issued).at("challenge_id").as_string());
    record(QStringLiteral("sim-info.txt"), [&] { finish(stepUp.get(challenge)); });
    record(QStringLiteral("sim-status.txt"), [&] { finish(stepUp.status(challenge)); });
    record(QStringLiteral("sim-code-send.txt"),
           [&] { finish(stepUp.codeSend(challenge, vo::StepUpRung::email)); });
    record(QStringLiteral("sim-code-wrong.txt"),
           [&] { finish(stepUp.codeVerify(challenge, QStringLiteral("000000"))); });
    record(QStringLiteral("sim-push.txt"), [&] { finish(stepUp.push(challenge)); });
    record(QStringLiteral("sim-passkey-refused.txt"), [&] {
        finish(stepUp.passkey(challenge, boost::json::object{{"id", "not-a-credential"}}));
    });
    // Denying closes the challenge, so every call that needs an open one stands above this line.
    // The status and the code check below record how a closed one answers.
    record(QStringLiteral("sim-deny.txt"), [&] { finish(stepUp.deny(challenge)); });
    record(QStringLiteral("sim-status-denied.txt"), [&] { finish(stepUp.status(challenge)); });
    record(QStringLiteral("sim-code-spent.txt"),
           [&] { finish(stepUp.codeVerify(challenge, QStringLiteral("123456"))); });
    record(QStringLiteral("sim-unknown.txt"),
           [&] { finish(stepUp.get(QStringLiteral("no-such-challenge"))); });
}

// The demo site's scenario board, a trigger, the same trigger refused while
// it runs, a cancel, and a scenario that is not there.
void writeScenarioSeeds(Seeds &seeds, StandIn &standIn)
{
    const QString target = QStringLiteral("scenario_answers");
    const auto recorder = std::make_shared<Recorder>();
    vo::OrbendScenarioClient scenarios(
        recordingClient(standIn.base, recorder, standIn.idTokenOf(QStringLiteral("super@vorantis.test"))));
    const auto record = [&](const QString &name, auto call) {
        recordEach(seeds, *recorder, target, name, call);
    };
    const QString site = QStringLiteral("demo");
    vo::ScenarioBoard board;
    // The board is assigned within the recorded call, so a refusal leaves it empty and the key
    // below falls back to a fixed name. The calls after it still run and record what they get.
    record(QStringLiteral("sim-board.txt"), [&] { board = finish(scenarios.list(site, {})); });
    const QString key =
        board.scenarios.isEmpty() ? QStringLiteral("pump-3-cavitation") : board.scenarios.front().key;
    record(QStringLiteral("sim-trigger.txt"), [&] { finish(scenarios.trigger(site, key)); });
    // The second trigger has to follow the first directly, before the cancel, since it is refused
    // for as long as the scenario runs. The board in its running state is recorded in the same
    // gap.
    record(QStringLiteral("sim-trigger-again.txt"), [&] { finish(scenarios.trigger(site, key)); });
    record(QStringLiteral("sim-board-running.txt"), [&] { finish(scenarios.list(site, {})); });
    record(QStringLiteral("sim-cancel.txt"), [&] { finish(scenarios.cancel(site, key)); });
    record(QStringLiteral("sim-unknown.txt"),
           [&] { finish(scenarios.trigger(site, QStringLiteral("no-such"))); });
    // The operator's client shares the recorder and asks for a scenario that exists, so the
    // refusal is about the user and not about the key.
    const auto operatorClient = recordingClient(standIn.base, recorder, standIn.idTokenOf(kOperator));
    record(QStringLiteral("sim-not-allowed.txt"),
           [&] { finish(vo::OrbendScenarioClient(operatorClient).trigger(site, key)); });
}

// Grafana's organisation of each demo site, and of a site the user does not see.
void writeGrafanaOrgSeeds(Seeds &seeds, StandIn &standIn, Client &client)
{
    const auto recorder = std::make_shared<Recorder>();
    const QByteArray token = standIn.idTokenOf(kOperator);
    for (const vo::Site &site : vo::parseClients(json::parse(client.get(QStringLiteral("/clients"))))) {
        QUrl base = standIn.base;
        base.setPath(QStringLiteral("/grafana/") + site.slug + QLatin1Char('/'));
        // The base address is fixed when a client is made, so each site gets its own, all with the
        // same recorder. recordEach takes the answers after every site, which keeps them apart.
        recordEach(seeds, *recorder, QStringLiteral("grafana_org"),
                   QStringLiteral("sim-") + site.slug + ".txt",
                   [&] { finish(vo::fetchGrafanaOrgId(recordingClient(base, recorder, token))); });
    }
    QUrl elsewhere = standIn.base;
    elsewhere.setPath(QStringLiteral("/grafana/not-my-site/"));
    recordEach(seeds, *recorder, QStringLiteral("grafana_org"), QStringLiteral("sim-not-mine.txt"),
               [&] { finish(vo::fetchGrafanaOrgId(recordingClient(elsewhere, recorder, token))); });
}

// What a second start hands the running one: the links the stand-in mails
// (a reset, an invitation), its sites' dashboard and alert links, and a start
// without a link. Then the command lines that point the client at it.
void writeLaunchSeeds(Seeds &seeds, StandIn &standIn, Client &client)
{
    const QString links = QStringLiteral("link_socket");
    seeds.write(links, QStringLiteral("no-link.txt"), "\n");
    finish(vo::BffClient(recordingClient(standIn.base, std::make_shared<Recorder>(), {}))
               .forgotPassword(QStringLiteral("reset@demo.vorantis.test")));
    for (const QString &to :
         {QStringLiteral("reset@demo.vorantis.test"), QStringLiteral("invitee@demo.vorantis.test")}) {
        const auto mail = standIn.backend.accounts().mailbox(to);
        // A missing mail or one without a link is passed over here, whereas writeSignInSeeds stops
        // when the invitation is missing.
        if (!mail.isEmpty() && !mail.last().link.isEmpty())
            seeds.write(links, QStringLiteral("sim-mail-") + to.section(u'@', 0, 0) + ".txt",
                        mail.last().link.toUtf8() + '\n');
    }
    const auto dashboards =
        vo::SiteDashboards::fromJson(json::parse(client.get(QStringLiteral("/dashboards/") + kSite)));
    if (!dashboards.dashboards.empty())
        seeds.write(
            links, QStringLiteral("sim-dashboard.txt"),
            ("https://" + kSite + ".vorantis.io/d/" + dashboards.dashboards.front().uid + '\n').toUtf8());
    seeds.write(links, QStringLiteral("sim-alerts.txt"),
                ("https://alerts." + kSite + ".vorantis.io/\n").toUtf8());

    const QString backend = QStringLiteral("backend_override");
    const QByteArray url = standIn.base.toString(QUrl::FullyEncoded).toUtf8();
    // One command line argument on each line. The two seeds show both spellings, the address as an
    // argument of its own and joined with "=", and the second adds a link after it.
    seeds.write(backend, QStringLiteral("sim-run-local.txt"), "--backend\n" + url);
    seeds.write(backend, QStringLiteral("sim-equals.txt"),
                "--backend=" + url + "\nhttps://app.vorantis.io/alerts");
    seeds.write(backend, QStringLiteral("none.txt"), "https://app.vorantis.io/alerts");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    Seeds seeds(QString::fromLocal8Bit(argv[1]));

    // The order of declaration matters: the backend refers to the server and the timers, so both
    // are declared first and are destroyed after it. seeds comes before them all, as the request
    // handler installed later holds a reference to it.
    sim::HttpServer server;
    // The live sockets' timers move by hand: their pings and pushes come when asked.
    vo::test::FakeClock liveTimers(QDateTime::currentDateTimeUtc());
    sim::Backend::Options options;
    options.timers = &liveTimers;
    sim::Backend backend(server, options);
    // The address is known once the server listens, so the backend learns it afterwards, and
    // before the first request, since the links it hands out are built on it.
    const QUrl base = server.listenLoopback();
    backend.setBaseUrl(base);
    sim::User *user = backend.accounts().findByEmail(QStringLiteral("operator@demo.vorantis.test"));
    if (!user)
        qFatal("no demo operator");
    const auto tokens = backend.accounts().issueTokens(*user, true, QStringLiteral("nonce-1"));
    // This operator client is passed on to most writers. Those that need another user, or answers
    // that may be refusals, make their own.
    Client client(base, tokens.idToken);

    // The identity provider: its discovery document, and its token answer in the
    // token endpoint's shape (the endpoint wants a browser sign-in first).
    seeds.write(QStringLiteral("oidc_discovery"), QStringLiteral("sim-discovery.json"),
                client.get(QStringLiteral("/idp/.well-known/openid-configuration")));
    seeds.write(QStringLiteral("oidc_discovery"), QStringLiteral("sim-token-answer.json"),
                jsonText(boost::json::object{{"id_token", tokens.idToken.toStdString()},
                                             {"access_token", tokens.accessToken.toStdString()},
                                             {"token_type", "Bearer"},
                                             {"expires_in", tokens.expiresIn},
                                             {"refresh_token", tokens.refreshToken.toStdString()}}));
    seeds.write(QStringLiteral("jwt"), QStringLiteral("sim-id-token"), tokens.idToken);
    seeds.write(QStringLiteral("jwt"), QStringLiteral("sim-access-token"), tokens.accessToken);

    // A short window keeps the answers small: seeds should be quick to mutate.
    const QDateTime to = QDateTime::fromSecsSinceEpoch(1765000000, Qt::UTC);
    // The window runs over 600 seconds, from 1764999400 to 1765000000. Its end is a fixed instant
    // and not the present one, so the batch requests ask for the same span on each run.
    const vo::TimeRange range{to.addSecs(-600), to, 60000};

    // Collected from the batch answers in the loop below and handed to writeSocketSeeds, which
    // watches the first of them on the data socket.
    QStringList cacheKeys;
    const QByteArray list = client.get(QStringLiteral("/dashboards/") + kSite);
    seeds.write(QStringLiteral("dashboard"), kSite + QStringLiteral("-list.json"), list);
    const auto siteDashboards = vo::SiteDashboards::fromJson(json::parse(list));
    QStringList patterns;
    for (const auto &entry : siteDashboards.dashboards) {
        const QByteArray answer =
            client.get(QStringLiteral("/grafana/%1/api/dashboards/uid/%2").arg(kSite, entry.uid));
        const boost::json::value dashboardJson = json::parse(answer).at("dashboard");
        seeds.write(QStringLiteral("dashboard"), entry.uid + QStringLiteral(".json"),
                    jsonText(dashboardJson));
        collectPatterns(dashboardJson, patterns);
        const vo::Dashboard dashboard = vo::Dashboard::fromJson(dashboardJson);

        // Each panel's queries as the client sends them, in one batch.
        QHash<QString, QString> values;
        // A variable without a current value is left out of the map; the interpolation gets the
        // full list of variables as well.
        for (const auto &v : dashboard.templating)
            if (v.current)
                values.insert(v.name, *v.current);
        std::vector<const vo::Panel *> panels;
        // The pointers lead into dashboard, which lives until the end of this turn and is not
        // changed.
        collectPanels(dashboard.panels, panels);
        boost::json::array requests;
        for (const vo::Panel *panel : panels) {
            // Stands before the check for queries, so a panel that asks for nothing still gives
            // its field configuration.
            if (panel->fieldConfig)
                seeds.write(QStringLiteral("field_config"), {}, jsonText(panel->fieldConfig->toJson()));
            if (panel->targets.empty())
                continue;
            std::vector<vo::Target> targets = panel->targets;
            for (auto &t : targets)
                t.rawSql = vo::interpolateVariables(t.rawSql, values, dashboard.templating);
            requests.push_back(
                vo::queryRequestBody(panel->datasource.value_or(vo::DataSourceRef{}), targets, range));
        }
        // Each of these queries becomes a request of its own with the single target "A", next to
        // those of the panels in the same batch.
        if (dashboard.solvane)
            for (const auto &q : dashboard.solvane->queries)
                requests.push_back(vo::queryRequestBody(
                    vo::DataSourceRef{}, {vo::Target{QStringLiteral("A"), q.sql, std::nullopt, q.format}},
                    range));
        // A dashboard without queries gives no batch seeds; its own JSON and its field
        // configurations are already written by now.
        if (requests.empty())
            continue;
        const QByteArray batchBody = jsonText(boost::json::object{{"requests", requests}});
        seeds.write(QStringLiteral("batch_request"), entry.uid + QStringLiteral(".json"), batchBody);
        const QByteArray batch = client.post(QStringLiteral("/grafana/%1/ds/batch").arg(kSite), batchBody);
        // The batch target reads a Retry-After line first; none here.
        seeds.write(QStringLiteral("batch_answer"), entry.uid + QStringLiteral(".txt"), "\n" + batch);

        const boost::json::value results = json::parse(batch).at("results");
        for (const auto &item : results.get_array()) {
            if (const auto *key = item.get_object().if_contains("cacheKey"); key && key->is_string())
                cacheKeys << json::toQString(key->get_string());
            const auto *response = item.get_object().if_contains("response");
            // An item of the batch may carry an answer without a response; there are then no
            // frames to take from it.
            if (!response)
                continue;
            const QByteArray text = jsonText(*response);
            // Named by content, so panels that get equal answers share one file here, and likewise
            // in the two targets below.
            seeds.write(QStringLiteral("frames"), {}, text);
            const auto frames = vo::parseGrafanaFrames(*response);
            seeds.write(QStringLiteral("frame_codec"), {}, vo::DataFrameCodec::encode(frames));
            for (const auto &frame : frames)
                for (const auto &field : frame.fields)
                    if (field.config)
                        seeds.write(QStringLiteral("field_config"), {}, jsonText(field.config->toJson()));
        }
    }
    writeFixtureSeeds(seeds, patterns);
    // Done after the fixtures have added theirs, so a pattern found in both places is written
    // once.
    patterns.removeDuplicates();
    // Three parts divided by line breaks: an empty first line, the pattern, and the text to match
    // it against. A pattern "^T" gives an empty line, "^T" and "Tank 1 level 42.5 bar".
    for (const QString &pattern : patterns)
        seeds.write(QStringLiteral("regex"), {},
                    QByteArray("\n") + pattern.toUtf8() + "\nTank 1 level 42.5 bar");

    // Every GraphQL document the client's clients send GoAlert.
    server.onRequest([&seeds](const QHttpServerRequest &request) {
        // The handler sees each request from here on, whichever client sends it, so it must be
        // installed before the writers below. The requests above went to Grafana's and the
        // backend's own paths and need no look.
        if (!request.url().path().endsWith(QLatin1String("/graphql")))
            return;
        boost::system::error_code ec;
        const QByteArray body = request.body();
        // The view points into body, which is why the body is held in a variable of its own. With
        // the error code, text that is not JSON leaves the handler without an exception and
        // without a seed.
        const auto parsed = boost::json::parse(std::string_view(body.constData(), size_t(body.size())), ec);
        if (const auto *query = !ec && parsed.is_object() ? parsed.as_object().if_contains("query") : nullptr;
            query && query->is_string())
            seeds.write(QStringLiteral("graphql_document"), {},
                        QByteArray::fromStdString(std::string(query->as_string())));
    });
    writePasskeyAttestationSeeds(seeds);
    StandIn standIn{backend, base, liveTimers};
    writeSiteSeeds(seeds, client);
    writePreferenceSeeds(seeds, client);
    writeAlertSeeds(seeds, standIn, client);
    writeSocketSeeds(seeds, standIn, client, cacheKeys);
    writeUpdateFeedSeeds(seeds, standIn, client);
    // Filled by the next two writers and then read by writeStoredSessionSeeds, so those three keep
    // this order.
    std::vector<vo::AuthTokens> sessions;
    writeUserPoolSeeds(seeds, standIn, sessions);
    writePasskeySeeds(seeds, standIn, client, sessions);
    writeStoredSessionSeeds(seeds, sessions);
    // Before the account deletion below takes the client admin away.
    writeOnCallWriteSeeds(seeds, standIn);
    writeAccountSeeds(seeds, standIn);
    writePeopleSeeds(seeds, standIn);
    writeNotifySeeds(seeds, standIn);
    writeStepUpSeeds(seeds, standIn, client);
    writeScenarioSeeds(seeds, standIn);
    writeGrafanaOrgSeeds(seeds, standIn, client);
    // Before the invitation is accepted below: its link is among them.
    writeLaunchSeeds(seeds, standIn, client);
    // Last: accepting the invitation adds an account the lists above would show.
    writeSignInSeeds(seeds, standIn);
    writeEquipmentSeeds(seeds, client);

    // The number of writes, which can be larger than the number of files, since equal contents
    // share one.
    std::printf("%d seeds written\n", seeds.count());
    return 0;
}
