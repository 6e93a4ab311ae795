/*
 * Drives crash reporting from a log call to the envelope that arrives at a loopback HTTP server.
 * Log lines pass from the logger through an observer into the reporter's breadcrumbs, and a
 * handled exception becomes an event that carries them. Other tests use the client directly to
 * check its limits, its waiting and its shutdown, and the last two check how start-up wires it.
 * Delivery goes over a real socket, so tests run the event loop until a request or a count shows
 * up before they read it, while times come from a fake clock where they are compared.
 */
#include "app/bootstrap.h"
#include "app/core/error/app_exception.h"
#include "app/core/observability/crash_reporting.h"
#include "lib/crash/client.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/test_server.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace vo;
namespace json = boost::json;

namespace {

// 32 hexadecimal digits, the form that the DSN check accepts; a key of 16 digits is refused in a
// test below.
constexpr auto kKey = "0123456789abcdef0123456789abcdef";
// The 42 is the project number that dsnFor() puts at the end of the DSN, so the two must change
// together.
constexpr auto kEnvelopePath = "/api/42/envelope/";

// Takes only the port from the URL, so callers may pass one with nothing else set. The host is
// loopback, for which plain http is accepted; another host over http is refused.
QString dsnFor(const QUrl &base)
{
    return QStringLiteral("http://%1@127.0.0.1:%2/42").arg(QLatin1String(kKey)).arg(base.port());
}

// The event payload (third line) of an envelope.
json::object eventOf(const QByteArray &envelope)
{
    // Trimming removes a closing newline that would count as a fourth, empty line. With too few
    // lines value(2) gives an empty array, so the parser throws instead of reading out of range.
    const QList<QByteArray> lines = envelope.trimmed().split('\n');
    EXPECT_EQ(lines.size(), 3);
    return json::parse(std::string_view(lines.value(2).constData(), size_t(lines.value(2).size())))
        .as_object();
}

// Returns copies, so the result stays valid when the event passed in is a temporary. An event
// without breadcrumbs gives an empty list.
std::vector<json::object> crumbsOf(const json::object &event)
{
    std::vector<json::object> out;
    if (const auto *b = event.if_contains("breadcrumbs"))
        for (const auto &c : b->at("values").as_array())
            out.push_back(c.as_object());
    return out;
}

// The result points into the given vector and is good only while that vector lives; callers that
// pass a temporary may just test it. Null means that no crumb has exactly this message.
const json::object *crumbWithMessage(const std::vector<json::object> &crumbs, std::string_view message)
{
    for (const auto &c : crumbs)
        if (c.at("message").as_string() == message)
            return &c;
    return nullptr;
}

struct EnvelopeServer {
    vo::test::TestServer server;
    EnvelopeServer()
    {
        server.route("POST", QLatin1String(kEnvelopePath),
                     [](const sim::Call &) { return sim::Reply::json(200, R"({"id":"ok"})"); });
    }
    QString dsn() const { return dsnFor(server.baseUrl()); }
    // Returns as soon as at least this many requests have come in, so a test that needs an exact
    // number must check it separately.
    bool waitFor(int count)
    {
        return vo::test::processUntil([&] { return server.requests().size() >= count; });
    }
};

// A logger wired to a crash reporter, as start-up wires them.
struct Wired {
    // Declared first because the members below are built from it in declaration order and are
    // destroyed before it.
    vo::test::FakeClock clock;
    std::shared_ptr<CrashReporter> reporter = std::make_shared<CrashReporter>(clock);
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>(clock);
    Wired() { logger->addObserver(std::make_shared<CrashReportingObserver>(reporter, clock)); }
};

} // namespace

TEST(CrashReporter, LogLinesBecomeBreadcrumbsAndReportedErrorsEventsOnTheServer)
{
    EnvelopeServer s;
    Wired w;
    w.logger->info(QStringLiteral("before start")); // kept for the first event
    // Passing the logger makes the reporter write its own status line there, which then becomes a
    // breadcrumb itself. Tests that leave the logger out get no such line.
    ASSERT_TRUE(w.reporter->start(s.dsn(), QStringLiteral("production"), w.logger.get()));

    w.logger->log(QStringLiteral("no level"));
    w.logger->log(QStringLiteral("critical line"), LogLevel::critical);
    w.logger->error(QStringLiteral("error line"));
    w.logger->warning(QStringLiteral("warning line"));
    w.logger->debug(QStringLiteral("debug line"));
    w.logger->log(QStringLiteral("verbose line"), LogLevel::verbose);
    w.logger->handle(std::make_exception_ptr(NetworkException(QStringLiteral("No network connection"))),
                     QStringLiteral("zone"), QStringLiteral("#0 fetchSites\n#1 main"));

    ASSERT_TRUE(s.waitFor(1));
    const vo::test::RecordedRequest &r = s.server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url.path(), QLatin1String(kEnvelopePath));
    EXPECT_EQ(r.header("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ(r.header("X-Sentry-Auth"), QByteArray("Sentry sentry_version=7, sentry_key=") + kKey +
                                             ", sentry_client=vorantis.crash/1.0.0");

    const json::object event = eventOf(r.body);
    EXPECT_EQ(event.at("platform").as_string(), "native");
    EXPECT_EQ(event.at("level").as_string(), "error");
    EXPECT_EQ(event.at("environment").as_string(), "production");
    // The fake clock's time, which this test never advances, so the event and its breadcrumbs
    // carry the same stamp.
    EXPECT_EQ(event.at("timestamp").as_string(), "2026-03-14T09:30:00.000Z");
    const json::array &values = event.at("exception").at("values").as_array();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].at("type").as_string(), "vo::NetworkException");
    EXPECT_EQ(values[0].at("value").as_string(), "No network connection");
    // Outermost caller first.
    const json::array &frames = values[0].at("stacktrace").at("frames").as_array();
    // The trace text lists the innermost call first, and the event holds the frames the other way
    // round, so main comes before fetchSites.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].at("function").as_string(), "#1 main");
    EXPECT_EQ(frames[1].at("function").as_string(), "#0 fetchSites");
    EXPECT_EQ(event.at("contexts").at("os").at("name").as_string(), "Linux");
    EXPECT_TRUE(event.at("contexts").at("app").as_object().contains("app_name"));

    const auto crumbs = crumbsOf(event);
    ASSERT_FALSE(crumbs.empty());
    // The line logged before start() must come first, ahead of the ones logged once reporting was
    // on.
    EXPECT_EQ(crumbs.front().at("message").as_string(), "[info] before start");
    EXPECT_EQ(crumbs.front().at("category").as_string(), "talker");
    EXPECT_EQ(crumbs.front().at("timestamp").as_string(), "2026-03-14T09:30:00.000Z");
    // The two level scales differ: critical becomes fatal, verbose is folded into debug, and a
    // line logged without a level counts as info.
    const std::pair<const char *, const char *> levels[] = {
        {"[info] no level", "info"},     {"[critical] critical line", "fatal"},
        {"[error] error line", "error"}, {"[warning] warning line", "warning"},
        {"[debug] debug line", "debug"}, {"[verbose] verbose line", "debug"},
    };
    for (const auto &[message, level] : levels) {
        SCOPED_TRACE(message);
        const json::object *crumb = crumbWithMessage(crumbs, message);
        ASSERT_TRUE(crumb);
        EXPECT_EQ(crumb->at("level").as_string(), level);
    }
    EXPECT_TRUE(crumbWithMessage(crumbs, "[info] Crash reporting is on (server 127.0.0.1, project 42)."));
}

TEST(CrashReporter, ThrownTextIsOnlyABreadcrumbAndCausesTravelWithTheError)
{
    EnvelopeServer s;
    Wired w;
    ASSERT_TRUE(w.reporter->start(s.dsn(), QStringLiteral("production")));
    w.logger->handle(std::make_exception_ptr(QStringLiteral("a thrown text")), QStringLiteral("zone"));
    // The event loop has not run since the call, so an event made from the text would still be in
    // flight here. Adding both counters covers one already sent as well.
    EXPECT_EQ(w.reporter->client()->stats().sent + w.reporter->client()->inFlight(), 0);

    try {
        try {
            throw std::runtime_error("disk full");
        } catch (...) {
            // Wraps the exception being handled as the cause of the new one. The object thrown is
            // of a library type derived from logic_error, yet the event must name
            // std::logic_error, as checked below.
            std::throw_with_nested(std::logic_error("could not save"));
        }
    } catch (...) {
        // Has to be called inside the catch block, since current_exception() is null outside it.
        w.logger->handle(std::current_exception(), QStringLiteral("zone"));
    }
    ASSERT_TRUE(s.waitFor(1));
    const json::object event = eventOf(s.server.requests().first().body);
    const json::array &values = event.at("exception").at("values").as_array();
    // The chain is listed from the root cause outwards: "disk full" first, then the error that
    // wrapped it.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].at("value").as_string(), "disk full");
    EXPECT_EQ(values[0].at("type").as_string(), "std::runtime_error");
    EXPECT_EQ(values[1].at("value").as_string(), "could not save");
    EXPECT_EQ(values[1].at("type").as_string(), "std::logic_error");
    EXPECT_TRUE(crumbWithMessage(crumbsOf(event), "[error] a thrown text"));
}

TEST(CrashReporter, NoSecretOrQueryValueLeavesTheMachine)
{
    EnvelopeServer s;
    Wired w;
    ASSERT_TRUE(w.reporter->start(s.dsn(), QStringLiteral("production")));

    // Through the logger, and straight into the sink (which must not rely on the logger's redaction).
    w.logger->info(QStringLiteral("GET https://api.example.com/d/uid?var-plant=north&from=now-6h sent with "
                                  "Authorization: Bearer abcdefghijklmnop"));
    // Skips the logger, so only the reporter's own redaction can mask these values.
    w.reporter->addBreadcrumb({QStringLiteral("refresh with refresh_token=r3fr3shS3cret and "
                                              "/login?reset=1&email=ops@example.com, Cookie: sid=c00k1e"),
                               QStringLiteral("talker"),
                               {},
                               BreadcrumbLevel::info});
    // Covers the places an error can carry a value: its text, a URL in that text and a call
    // argument in the stack trace.
    w.logger->handle(std::make_exception_ptr(std::runtime_error(
                         "password=hunter2 refused at https://api.example.com/me?code=998877&site=alpha")),
                     QStringLiteral("zone"), QStringLiteral("#0 submit(token=t0k3nValue)"));

    ASSERT_TRUE(s.waitFor(1));
    const QByteArray body = s.server.requests().first().body;
    // Searches the whole body, so a value is found in whatever field it ended up. Harmless-looking
    // ones such as north and alpha are listed because every query value is masked, whatever its
    // name. The 1 of reset=1 cannot be checked this way, as a bare 1 also occurs in the timestamp.
    for (const char *secret : {"abcdefghijklmnop", "r3fr3shS3cret", "ops@example.com", "c00k1e", "hunter2",
                               "998877", "alpha", "north", "now-6h", "t0k3nValue"}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(body.contains(secret));
    }
    const json::object event = eventOf(body);
    // Only the values are replaced; the parameter names, host and path stay, so that the report
    // can still be read.
    EXPECT_EQ(event.at("exception").at("values").as_array()[0].at("value").as_string(),
              "password=*** refused at https://api.example.com/me?code=***&site=***");
    EXPECT_TRUE(crumbWithMessage(crumbsOf(event),
                                 "[info] GET https://api.example.com/d/uid?var-plant=***&from=*** sent with "
                                 "Authorization: ***"));
}

TEST(CrashReporter, KeepsOnlyTheLastHundredBreadcrumbs)
{
    EnvelopeServer s;
    Wired w;
    ASSERT_TRUE(w.reporter->start(s.dsn(), QStringLiteral("production")));
    for (int i = 0; i < 250; ++i)
        w.logger->info(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(w.reporter->client()->breadcrumbs().size(), 100u);
    w.logger->handle(std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("zone"));
    ASSERT_TRUE(s.waitFor(1));
    const auto crumbs = crumbsOf(eventOf(s.server.requests().first().body));
    ASSERT_EQ(crumbs.size(), 100u);
    EXPECT_EQ(crumbs.front().at("message").as_string(), "[info] line 150");
    EXPECT_EQ(crumbs.back().at("message").as_string(), "[info] line 249");
}

TEST(CrashReporter, WithoutAUsableDsnItIsOffSaysSoAndSendsNothing)
{
    // A missing DSN is an ordinary set-up and is told at info level, while one that is present but
    // refused gets a warning with the reason.
    struct Case {
        const char *name;
        QString dsn;
        LogLevel level;
        QString line;
    };
    EnvelopeServer s;
    const Case cases[] = {
        {"none", QString(), LogLevel::info,
         QStringLiteral("[info] Crash reporting is off: no DSN is configured (VORANTIS_CRASH_DSN).")},
        {"plain http elsewhere", QStringLiteral("http://%1@crash.example.com/42").arg(QLatin1String(kKey)),
         LogLevel::warning, QStringLiteral("[warning] Crash reporting is off: the DSN must use https.")},
        {"short key", QStringLiteral("https://0123456789abcdef@crash.example.com/42"), LogLevel::warning,
         QStringLiteral(
             "[warning] Crash reporting is off: the DSN's public key is not 32 hexadecimal digits.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Wired w;
        w.logger->info(QStringLiteral("early"));
        EXPECT_FALSE(w.reporter->start(c.dsn, QStringLiteral("production"), w.logger.get()));
        EXPECT_FALSE(w.reporter->isEnabled());
        // There is no client while reporting is off, so code that asks for it must check for null.
        EXPECT_EQ(w.reporter->client(), nullptr);
        ASSERT_FALSE(w.logger->history().empty());
        EXPECT_EQ(w.logger->history().back().text(), c.line);
        EXPECT_EQ(w.logger->history().back().level, c.level);
        // Errors keep coming whether or not reporting started, so handling one must work without a
        // client.
        w.logger->handle(std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("zone"));
    }
    // A reporter that is on reaches the same server: only its event arrives.
    Wired on;
    ASSERT_TRUE(on.reporter->start(s.dsn(), QStringLiteral("production")));
    on.logger->handle(std::make_exception_ptr(std::runtime_error("sentinel")), QStringLiteral("zone"));
    ASSERT_TRUE(s.waitFor(1));
    // waitFor() returns at the first request, so the loop is run once more to let a second one
    // show up before the exact count is taken.
    vo::test::drainEvents();
    ASSERT_EQ(s.server.requests().size(), 1);
    EXPECT_TRUE(s.server.requests().first().body.contains("sentinel"));
}

TEST(CrashClient, SendsAFewAtATimeQueuesBrieflyAndSwallowsFailures)
{
    vo::test::TestServer server;
    // Holds the unanswered replies, which keeps their requests in flight until the test decides to
    // answer.
    std::vector<sim::Deferred> held;
    server.routeDeferred("POST", QLatin1String(kEnvelopePath),
                         [&](const sim::Call &, sim::Deferred d) { held.push_back(std::move(d)); });
    vo::test::FakeClock clock;
    crash::ClientOptions options;
    options.dsn = *crash::parseDsn(dsnFor(server.baseUrl())).dsn;
    options.maxInFlight = 2;
    options.maxQueued = 1;
    options.clock = &clock;
    options.timers = &clock;
    crash::Client client(options);

    // With two in flight and one queued, three captures fit. The fourth is refused at once and
    // counted as dropped.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(client.capture({}));
    EXPECT_FALSE(client.capture({})) << "the queue is full";
    EXPECT_EQ(client.inFlight(), 2);
    ASSERT_TRUE(vo::test::processUntil([&] { return held.size() == 2; }));

    // Answering with an error must free both places all the same, or the queued event would never
    // go out.
    for (auto &d : held)
        d.send(sim::Reply::json(500, "{}"));
    // Emptied so that the size of 1 awaited next can only be the queued event's request.
    held.clear();
    ASSERT_TRUE(vo::test::processUntil([&] { return held.size() == 1; })) << "the queued event goes next";
    held.front().send(sim::Reply::json(200, "{}"));
    ASSERT_TRUE(vo::test::processUntil([&] { return client.inFlight() == 0; }));
    EXPECT_EQ(client.stats().sent, 1);
    // The four captures add up: one sent, two failed and one dropped. Three requests at the server
    // show that the failed ones were not tried again.
    EXPECT_EQ(client.stats().failed, 2);
    EXPECT_EQ(client.stats().dropped, 1);
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(CrashClient, HonoursTheServersRequestToWait)
{
    vo::test::TestServer server;
    int answered = 0;
    server.route("POST", QLatin1String(kEnvelopePath), [&](const sim::Call &) {
        ++answered;
        sim::Reply reply = sim::Reply::json(429, "{}");
        // The wait is given in seconds and counts from the client's clock, which has not moved, so
        // the block ends 30 s after now.
        reply.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("30")));
        return reply;
    });
    vo::test::FakeClock clock;
    crash::ClientOptions options;
    options.dsn = *crash::parseDsn(dsnFor(server.baseUrl())).dsn;
    options.clock = &clock;
    options.timers = &clock;
    crash::Client client(options);

    ASSERT_TRUE(client.capture({}));
    ASSERT_TRUE(vo::test::processUntil([&] { return client.inFlight() == 0; }));
    ASSERT_TRUE(client.blockedUntil());
    EXPECT_EQ(*client.blockedUntil(), clock.now().addSecs(30));
    // Refused without a request and counted as dropped, not queued until the wait is over.
    EXPECT_FALSE(client.capture({}));

    // Lands exactly on the end of the wait, which already counts as free again.
    clock.advance(std::chrono::seconds(30));
    EXPECT_TRUE(client.capture({}));
    ASSERT_TRUE(vo::test::processUntil([&] { return client.inFlight() == 0; }));
    // Only the captures before and after the wait reached the server; the one in between did not.
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(client.stats().dropped, 1);
}

TEST(CrashClient, LettingGoWithAnEventInFlightClosesItsConnection)
{
    // A server that takes the event and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Turns null by itself if the socket is deleted, so the wait below can test it before using
    // it.
    QPointer<QTcpSocket> peer;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { peer = silent.nextPendingConnection(); });
    QUrl base;
    base.setPort(silent.serverPort());
    crash::ClientOptions options;
    options.dsn = *crash::parseDsn(dsnFor(base)).dsn;
    {
        // The inner scope destroys the client while its request is still unanswered.
        crash::Client client(options);
        ASSERT_TRUE(client.capture({}));
        // Waits until bytes have reached the other side, so that the client is let go during a
        // real delivery and not before its connection exists.
        ASSERT_TRUE(vo::test::processUntil([&] { return peer && peer->bytesAvailable() > 0; }));
        EXPECT_EQ(client.inFlight(), 1);
    }
    EXPECT_TRUE(vo::test::processUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }))
        << "the delivery would otherwise wait, holding its connection, for as long as the process lives";
}

TEST(CrashClient, AnUnreachableServerIsCountedNotReported)
{
    // Listens only to learn a free port and then closes, so that a connection to that port is
    // refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    Wired w;
    QUrl base;
    base.setPort(port);
    // Started without the logger, so no status line is written and the history holds just what
    // this test logs.
    ASSERT_TRUE(w.reporter->start(dsnFor(base), QStringLiteral("production")));
    w.logger->handle(std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("zone"));
    ASSERT_TRUE(vo::test::processUntil([&] { return w.reporter->client()->inFlight() == 0; }));
    // The connection error ends as a count. Reporting it through the logger could create a new
    // event, which would fail in the same way.
    EXPECT_EQ(w.reporter->client()->stats().failed, 1);
    // Its own failure went nowhere: the only record is the reported error.
    ASSERT_EQ(w.logger->history().size(), 1u);
    EXPECT_EQ(w.logger->history().front().kind, LogRecordKind::exception);
}

TEST(CrashStartup, ProductionWiresTheLoggerAndStartsReportingFromTheDeploymentsDsn)
{
    EnvelopeServer s;
    // The variable belongs to the whole process, so its value is kept and put back, or later tests
    // would report to this server.
    const QByteArray previous = qgetenv(kCrashDsnVariable);
    qputenv(kCrashDsnVariable, s.dsn().toUtf8());

    platform::HostContext context;
    StartupSteps steps = productionSteps(context, std::nullopt);
    ASSERT_TRUE(steps.buildLogger);
    ASSERT_TRUE(steps.initCrashReporting);
    const auto logger = steps.buildLogger();
    // Logged before crash reporting starts, and still expected among the event's breadcrumbs.
    logger->info(QStringLiteral("starting"));
    steps.initCrashReporting(logger);
    logger->handle(std::make_exception_ptr(std::runtime_error("wired")), QStringLiteral("zone"));

    // Null means that the variable was not set, so it is removed again; setting it to nothing
    // would be a different state. The reporter has already read it, and a failed wait below would
    // leave the function before any later clean-up.
    if (previous.isNull())
        qunsetenv(kCrashDsnVariable);
    else
        qputenv(kCrashDsnVariable, previous);

    ASSERT_TRUE(s.waitFor(1));
    const json::object event = eventOf(s.server.requests().first().body);
    EXPECT_EQ(event.at("environment").as_string(), "production");
    EXPECT_EQ(event.at("exception").at("values").as_array()[0].at("value").as_string(), "wired");
    EXPECT_TRUE(crumbWithMessage(crumbsOf(event), "[info] starting"));
}

TEST(CrashStartup, CrashReportingComesUpLastWithTheBuiltLogger)
{
    QTemporaryDir dir;
    // Notes the order in which the three recorded steps run; the other steps are stubs that finish
    // at once.
    QStringList trace;
    std::shared_ptr<AppLogger> seen;
    StartupSteps steps;
    steps.configuration = [] { return std::make_shared<ProdConfig>(); };
    steps.openPreferences = [&dir]() -> QCoro::Task<std::shared_ptr<Preferences>> {
        // The inner lambda captures nothing and gets the path as a parameter, which the coroutine
        // frame keeps. The file name therefore does not depend on a closure that might be gone by
        // the time the coroutine runs.
        return [](QString path) -> QCoro::Task<std::shared_ptr<Preferences>> {
            co_return std::make_shared<Preferences>(path);
        }(dir.filePath(QStringLiteral("prefs.ini")));
    };
    steps.reconcileDeviceId = [](std::shared_ptr<Preferences>) -> QCoro::Task<> { co_return; };
    steps.initPush = []() -> QCoro::Task<std::shared_ptr<PushService>> {
        // Start-up must carry on with a null service here, as it must with the null notifier
        // below.
        co_return std::shared_ptr<PushService>();
    };
    steps.initLocalNotifier = []() -> QCoro::Task<std::shared_ptr<LocalNotifier>> {
        co_return std::shared_ptr<LocalNotifier>();
    };
    steps.buildLogger = [&trace] {
        trace << "logger";
        return std::make_shared<AppLogger>();
    };
    steps.initDesktopUpdater = [&trace] { trace << "updater"; };
    steps.initCrashReporting = [&](const std::shared_ptr<AppLogger> &logger) {
        trace << "crash";
        seen = logger;
    };
    const StartupValues values = vo::test::runTask(runStartup(steps));
    // Crash reporting comes after the logger because it takes it as its argument, and it is also
    // expected after the updater.
    EXPECT_EQ(trace, (QStringList{"logger", "updater", "crash"}));
    // Compares the pointers, so a second logger with the same settings would not pass: the
    // reporter must be given the very one that start-up returns.
    EXPECT_EQ(seen, values.logger);
}
