#include "lib/http/client.h"
#include "lib/http/origin.h"
#include "lib/http/retry_interceptor.h"
#include "lib/http/url.h"
#include "lib/memory/answer_budget.h"
#include "sim/faults/fault_rule.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/json_text.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QThread>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using http::TransportError;

namespace {

QUrl closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

// Answers every connection with the given head and first body bytes, then
// holds the connection open; the test sends more with trickle().
class SlowServer {
public:
    explicit SlowServer(QByteArray head) : m_head(std::move(head))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_sockets.append(s);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    if (!m_answered.contains(s)) {
                        m_answered.append(s);
                        s->write(m_head);
                    }
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(m_server.serverPort())); }
    bool answered() const { return !m_answered.isEmpty(); }
    void trickle(const QByteArray &bytes)
    {
        for (QTcpSocket *s : std::as_const(m_answered))
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(bytes);
    }

private:
    QByteArray m_head;
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
    QList<QTcpSocket *> m_answered;
};

// Answers one connection, in a thread of its own, with the given start and
// then the given block over and over, written as fast as the connection
// takes it: nothing the test's event loop does holds it back. Counts what it
// wrote until the client left. By default a chunked answer that never ends.
class EndlessServer final : public QThread {
public:
    explicit EndlessServer(
        QByteArray opening = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
        QByteArray block = "10000\r\n" + QByteArray(0x10000, 'e') + "\r\n")
        : m_start(std::move(opening)), m_block(std::move(block))
    {
        start();
        m_ready.acquire();
    }
    ~EndlessServer() override { wait(); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(m_port)); }
    // Waits for the client to leave; what the server wrote by then.
    qint64 writtenWhenLeft()
    {
        wait();
        return m_written;
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        m_port = server.serverPort();
        m_ready.release();
        if (!server.waitForNewConnection(10000))
            return;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        QByteArray head;
        while (!head.contains("\r\n\r\n") && socket->waitForReadyRead(10000))
            head += socket->readAll();
        socket->write(m_start);
        while (socket->state() == QAbstractSocket::ConnectedState) {
            if (socket->bytesToWrite() < 4 * m_block.size())
                m_written += socket->write(m_block);
            socket->waitForBytesWritten(100);
        }
    }

private:
    QByteArray m_start, m_block;
    QSemaphore m_ready;
    quint16 m_port = 0;
    qint64 m_written = 0;
};

template <typename T> bool finish(const std::shared_ptr<vo::test::TaskOutcome<T>> &o)
{
    return vo::test::processUntil([&] { return o->done; });
}

// Appends its name to a shared list on the way in and on the way out.
class Recorder : public http::Interceptor {
public:
    Recorder(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        m_log->append(m_name + QStringLiteral(">"));
        try {
            auto r = co_await next(std::move(request));
            m_log->append(m_name + QStringLiteral("<"));
            co_return r;
        } catch (const TransportError &) {
            m_log->append(m_name + QStringLiteral("!"));
            throw;
        }
    }

private:
    QString m_name;
    QStringList *m_log;
};

class HttpClient : public ::testing::Test {
protected:
    vo::test::TestServer server;
    vo::test::FakeClock clock;

    std::shared_ptr<http::Client> client(bool timeouts = true)
    {
        http::ClientOptions o;
        o.baseUrl = server.baseUrl();
        if (timeouts) {
            o.connectTimeout = 15s;
            o.receiveTimeout = 30s;
            o.sendTimeout = 15s;
        } else {
            o.totalTimeout.reset();
        }
        o.timers = &clock;
        return http::Client::create(o);
    }
};

TEST_F(HttpClient, SendsHeadersAndBodyAndDecodesJsonAnswers)
{
    // Reals are read exactly: Boost.JSON alone reads the second one two units
    // off in the last place and the third as NaN.
    server.route("POST", QStringLiteral("/clients/([^/]+)/things"), [](const sim::Call &c) {
        return sim::Reply::json(201, "{\"slug\":\"" + c.captures.value(0).toUtf8() +
                                         "\",\"n\":2,\"r\":[-92290071954121.3378,0e400]}");
    });
    auto c = client();
    auto req = http::Request::post(
        http::relativeUrl({QStringLiteral("clients"), QStringLiteral("a b/c"), QStringLiteral("things")}),
        "{\"x\":1}");
    req.headers.set("X-Test", "yes");
    auto out = vo::test::startTask(c->send(req));
    ASSERT_TRUE(finish(out));
    ASSERT_TRUE(out->value) << "request failed";
    EXPECT_EQ(out->value->status, 201);
    ASSERT_TRUE(out->value->json && out->value->json->is_object());
    EXPECT_EQ(out->value->json->as_object().at("slug").as_string(), "a b/c");
    const auto &r = out->value->json->as_object().at("r").as_array();
    EXPECT_EQ(r.at(0).as_double(), -92290071954121.3378);
    EXPECT_EQ(r.at(1).as_double(), 0.0);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("x-test"), QByteArray("yes"));
    EXPECT_EQ(server.requests()[0].body, QByteArray("{\"x\":1}"));
}

TEST_F(HttpClient, ReportsEachFailureKind)
{
    server.route("GET", QStringLiteral("/missing"),
                 [](const sim::Call &) { return sim::Reply::json(404, R"({"detail":"nope"})"); });
    server.route("GET", QStringLiteral("/garbled"),
                 [](const sim::Call &) { return sim::Reply::json(200, "{not json"); });
    server.routeDeferred("GET", QStringLiteral("/silent"), [](const sim::Call &, sim::Deferred) {});
    auto c = client();

    auto notFound = vo::test::startTask(c->send(http::Request::get(QUrl(QStringLiteral("/missing")))));
    auto garbled = vo::test::startTask(c->send(http::Request::get(QUrl(QStringLiteral("/garbled")))));
    auto refused = vo::test::startTask(c->send(http::Request::get(closedPortUrl())));
    auto dots = vo::test::startTask(
        c->send(http::Request::get(http::relativeUrl({QStringLiteral("a"), QStringLiteral("..")}))));
    ASSERT_TRUE(finish(notFound) && finish(garbled) && finish(refused) && finish(dots));

    EXPECT_TRUE(notFound->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_EQ(e.kind, TransportError::Kind::BadResponse);
        EXPECT_EQ(e.status(), 404);
        ASSERT_TRUE(e.response && e.response->json);
        EXPECT_EQ(e.response->json->as_object().at("detail").as_string(), "nope");
        EXPECT_TRUE(e.settled);
    }));
    EXPECT_TRUE(garbled->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_EQ(e.kind, TransportError::Kind::Unknown);
        EXPECT_TRUE(e.isFormatError());
    }));
    EXPECT_TRUE(refused->failedWith<TransportError>(
        [](const TransportError &e) { EXPECT_EQ(e.kind, TransportError::Kind::Connection); }));
    EXPECT_TRUE(dots->failedWith<TransportError>(
        [](const TransportError &e) { EXPECT_EQ(e.kind, TransportError::Kind::Unknown); }));

    // Receive time-out, driven by the fake clock in steps until the transport has
    // reported the request as sent (a long connect time-out leaves room for that).
    auto slow = http::Request::get(QUrl(QStringLiteral("/silent")));
    slow.connectTimeout = std::chrono::hours(48);
    auto silent = vo::test::startTask(c->send(slow));
    ASSERT_TRUE(vo::test::processUntil([&] {
        clock.advance(31s);
        return silent->done;
    }));
    EXPECT_TRUE(silent->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_EQ(e.kind, TransportError::Kind::ReceiveTimeout) << e.what();
    }));

    // Cancelled by the caller while waiting.
    auto req = http::Request::get(QUrl(QStringLiteral("/silent")));
    async::CancellationSource source;
    req.cancelToken = source.token();
    auto cancelled = vo::test::startTask(c->send(req));
    ASSERT_TRUE(vo::test::processUntil([&] { return server.requests().size() == 4; }));
    source.cancel();
    ASSERT_TRUE(finish(cancelled));
    EXPECT_TRUE(
        cancelled->failedWith<TransportError>([](const TransportError &e) { EXPECT_TRUE(e.isCancel()); }));
}

TEST_F(HttpClient, AnAnswerTrickledPastTheDeadlineFails)
{
    // Each byte comes well within the receive time-out, the whole never within
    // the deadline: in the body, or in a head that never ends.
    struct Case {
        const char *name;
        QByteArray start, more;
    };
    for (const Case &k :
         {Case{"body", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nx", "x"},
          Case{"head", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", "X-More: x\r\n"}}) {
        SCOPED_TRACE(k.name);
        SlowServer slow(k.start);
        http::ClientOptions o;
        o.receiveTimeout = 20s;
        o.totalTimeout = 50s;
        o.timers = &clock;
        auto out = vo::test::startTask(http::Client::create(o)->send(http::Request::get(slow.url())));
        ASSERT_TRUE(vo::test::processUntil([&] { return slow.answered(); }));
        for (int second = 0; second < 60 && !out->done; second += 2) {
            // Each byte re-arms the receive time-out once the client has read it.
            const quint64 started = clock.timersStarted();
            slow.trickle(k.more);
            ASSERT_TRUE(vo::test::processUntil([&] { return clock.timersStarted() > started; }));
            clock.advance(2s);
        }
        ASSERT_TRUE(finish(out));
        EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &e) {
            EXPECT_EQ(e.kind, TransportError::Kind::ReceiveTimeout);
            EXPECT_EQ(e.message, QStringLiteral("The request did not finish within 50000 ms"));
        }));
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST_F(HttpClient, AnswersOverTheSizeLimitFailAndAreNotRetried)
{
    server.route("GET", QStringLiteral("/big"),
                 [](const sim::Call &) { return sim::Reply::text(200, QByteArray(64 * 1024, 'b')); });
    server.route("GET", QStringLiteral("/fits"),
                 [](const sim::Call &) { return sim::Reply::text(200, QByteArray(16 * 1024, 'f')); });
    // An answer that announces more than the limit fails before its body arrives.
    SlowServer announced(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2000000000\r\n\r\nx");
    http::ClientOptions o;
    o.baseUrl = server.baseUrl();
    o.maxBodyBytes = 32 * 1024;
    o.timers = &clock;
    auto c = http::Client::create(o);
    http::RetryOptions retry;
    retry.timers = &clock;
    c->addInterceptor(std::make_shared<http::RetryInterceptor>(retry));
    auto bytes = [](QUrl url) {
        auto r = http::Request::get(std::move(url));
        r.responseType = http::ResponseType::Bytes;
        return r;
    };
    auto fits = vo::test::startTask(c->send(bytes(QUrl(QStringLiteral("/fits")))));
    auto big = vo::test::startTask(c->send(bytes(QUrl(QStringLiteral("/big")))));
    auto huge = vo::test::startTask(c->send(bytes(announced.url())));
    ASSERT_TRUE(finish(fits) && finish(big) && finish(huge));
    ASSERT_TRUE(fits->value);
    EXPECT_EQ(fits->value->body.size(), 16 * 1024);
    for (const auto &failed : {big, huge})
        EXPECT_TRUE(failed->failedWith<TransportError>([](const TransportError &e) {
            EXPECT_TRUE(e.isBodyTooLarge());
            EXPECT_EQ(e.message, QStringLiteral("The answer is larger than the 32 KB this client accepts"));
        }));
    EXPECT_EQ(clock.pendingTimers(), 0); // no retry waits
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(HttpClient, ARequestsOwnLimitStandsAndAnAnswerWithoutEndStopsThere)
{
    // Patterned, so that a byte out of place or read twice shows.
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char('a' + (i * 7 + i / 4093) % 26);
    server.route("GET", QStringLiteral("/large"),
                 [&](const sim::Call &) { return sim::Reply::text(200, large); });
    server.faults().add(*sim::parseFaultRule(QStringLiteral("GET /endless endless")).rule);
    server.faults().add(
        *sim::parseFaultRule(QStringLiteral("GET /announced endless length=100000000000")).rule);
    int refused = 0;
    http::ClientOptions o;
    o.baseUrl = server.baseUrl();
    o.maxBodyBytes = 64 * 1024;
    o.timers = &clock;
    o.onAnswerRefused = [&] { ++refused; };
    auto c = http::Client::create(o);
    auto get = [](const char *path, std::optional<qint64> most) {
        auto r = http::Request::get(QUrl(QString::fromLatin1(path)));
        r.responseType = http::ResponseType::Bytes;
        r.maxBodyBytes = most;
        return r;
    };

    // Read out through the bounded buffer many times over, whole and in order.
    auto whole = vo::test::startTask(c->send(get("/large", 4 * 1024 * 1024)));
    ASSERT_TRUE(finish(whole));
    ASSERT_TRUE(whole->value);
    EXPECT_TRUE(whole->value->body == large) << whole->value->body.size();
    EXPECT_EQ(refused, 0);

    struct Case {
        const char *path;
        std::optional<qint64> most;
        const char *message;
    };
    for (const Case &k :
         {Case{"/large", std::nullopt, "The answer is larger than the 64 KB this client accepts"},
          Case{"/endless", 1024 * 1024, "The answer is larger than the 1 MB this client accepts"},
          Case{"/announced", 1024 * 1024, "The answer is larger than the 1 MB this client accepts"},
          Case{"/endless", 100000, "The answer is larger than the 100000 bytes this client accepts"}}) {
        SCOPED_TRACE(k.path);
        const int before = refused;
        auto out = vo::test::startTask(c->send(get(k.path, k.most)));
        ASSERT_TRUE(finish(out));
        EXPECT_TRUE(out->failedWith<TransportError>([&](const TransportError &e) {
            EXPECT_TRUE(e.isBodyTooLarge());
            EXPECT_EQ(e.message, QString::fromLatin1(k.message));
            EXPECT_FALSE(e.response) << "nothing of the answer is kept";
        }));
        EXPECT_EQ(refused, before + 1) << "told once the answer was let go";
    }
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// Every client takes its answers' bodies from one budget: an answer that
// fits its own limit fails when, with the others in flight, it would pass the
// budget; what a finished or abandoned answer held goes back.
TEST_F(HttpClient, AnswersInFlightTogetherStayWithinOneBudget)
{
    constexpr qint64 kKb = 1024;
    memory::AnswerBudget budget(1024 * kKb);
    // Half of its body now, the rest never: it holds its half until it ends.
    SlowServer holding("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1600000\r\n\r\n" +
                       QByteArray(700 * kKb, 'h'));
    server.route("GET", QStringLiteral("/six"),
                 [](const sim::Call &) { return sim::Reply::text(200, QByteArray(600 * kKb, 's')); });
    http::ClientOptions o;
    o.baseUrl = server.baseUrl();
    o.timers = &clock;
    o.budget = &budget;
    int refused = 0;
    o.onAnswerRefused = [&] { ++refused; };
    auto first = http::Client::create(o);
    auto second = http::Client::create(o); // another client, the same budget
    const auto bytes = [](QUrl url) {
        auto r = http::Request::get(std::move(url));
        r.responseType = http::ResponseType::Bytes;
        return r;
    };
    async::CancellationSource cancel;
    auto held = bytes(holding.url());
    held.cancelToken = cancel.token();
    auto slow = vo::test::startTask(first->send(held));
    ASSERT_TRUE(vo::test::processUntil([&] { return budget.inUse() >= 700 * kKb; })) << budget.inUse();

    auto over = vo::test::startTask(second->send(bytes(QUrl(QStringLiteral("/six")))));
    ASSERT_TRUE(finish(over));
    EXPECT_TRUE(over->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_TRUE(e.isBodyTooLarge());
        EXPECT_EQ(e.message, QStringLiteral("The answers in flight would hold more than the 1 MB this "
                                            "application allows"));
        EXPECT_FALSE(e.response);
    }));

    cancel.cancel();
    ASSERT_TRUE(finish(slow));
    EXPECT_EQ(budget.inUse(), 0);
    auto fits = vo::test::startTask(second->send(bytes(QUrl(QStringLiteral("/six")))));
    ASSERT_TRUE(finish(fits));
    ASSERT_TRUE(fits->value);
    EXPECT_EQ(fits->value->body.size(), 600 * kKb);
    EXPECT_EQ(budget.inUse(), 0);
    EXPECT_EQ(refused, 1);
}

// A JSON answer is bounded by what it makes once read, not only by its text:
// eight megabytes of zeros, within the body limit, would make 128 MB.
TEST_F(HttpClient, AJsonAnswerThatWouldMakeTooMuchOnceReadIsRefused)
{
    const QByteArray body = QByteArray::fromStdString(vo::test::zerosArrayText(4 * 1024 * 1024 - 2));
    server.route("GET", QStringLiteral("/zeros"), [&](const sim::Call &) { return sim::Reply::json(200, body); });
    server.route("GET", QStringLiteral("/few"),
                 [](const sim::Call &) { return sim::Reply::json(200, QByteArray(R"({"few":[0,0,0]})")); });
    int refused = 0;
    http::ClientOptions o;
    o.baseUrl = server.baseUrl();
    o.timers = &clock;
    o.onAnswerRefused = [&] { ++refused; };
    auto c = http::Client::create(o);
    auto many = vo::test::startTask(c->send(http::Request::get(QUrl(QStringLiteral("/zeros")))));
    ASSERT_TRUE(finish(many));
    EXPECT_TRUE(many->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_TRUE(e.isBodyTooLarge());
        EXPECT_EQ(e.message, QStringLiteral("The answer would take more than the 64 MB this client accepts "
                                            "once read"));
    }));
    EXPECT_EQ(refused, 1);
    auto few = vo::test::startTask(c->send(http::Request::get(QUrl(QStringLiteral("/few")))));
    ASSERT_TRUE(finish(few));
    ASSERT_TRUE(few->value && few->value->json);
    EXPECT_EQ(few->value->json->at("few").as_array().size(), 3u);
}

// An answer whose head never ends is given up at the head's limit, at once,
// its connection closed: the server can send little more than the limit
// before the client leaves, and the client's other requests go on.
TEST_F(HttpClient, AHeadThatNeverEndsIsGivenUpAtItsLimitAndItsConnectionClosed)
{
    server.faults().add(*sim::parseFaultRule(QStringLiteral("POST /head endless_head")).rule);
    std::optional<sim::Deferred> waiting;
    server.routeDeferred("GET", QStringLiteral("/later"),
                         [&](const sim::Call &, sim::Deferred d) { waiting.emplace(std::move(d)); });
    server.route("GET", QStringLiteral("/next"), [](const sim::Call &) { return sim::Reply::json(200, "{}"); });
    int refused = 0;
    http::ClientOptions o;
    o.baseUrl = server.baseUrl();
    o.timers = &clock;
    o.receiveTimeout = 65s;
    o.onAnswerRefused = [&] { ++refused; };
    auto c = http::Client::create(o);
    const QString tooLong = QStringLiteral("The answer's head is larger than the 64 KB this client accepts");

    auto later = vo::test::startTask(c->send(http::Request::get(QUrl(QStringLiteral("/later")))));
    ASSERT_TRUE(vo::test::processUntil([&] { return waiting.has_value(); }));
    // The stand-in's endless head, and one written from a thread as fast as
    // the connection takes it, with a line that never ends or many that do.
    EndlessServer oneLine("HTTP/1.1 200 OK\r\nX-Padding: ", QByteArray(0x10000, 'a'));
    EndlessServer manyLines("HTTP/1.1 200 OK\r\n", "X-Padding: " + QByteArray(100, 'a') + "\r\n");
    struct Case {
        const char *name;
        QUrl url;
        EndlessServer *counting;
    };
    for (const Case &k : {Case{"stand-in", QUrl(QStringLiteral("/head")), nullptr},
                          Case{"one line", oneLine.url(), &oneLine}, Case{"many lines", manyLines.url(), &manyLines}}) {
        SCOPED_TRACE(k.name);
        const int before = refused;
        auto head = vo::test::startTask(c->send(http::Request::post(k.url, "{}")));
        ASSERT_TRUE(finish(head));
        EXPECT_TRUE(head->failedWith<TransportError>([&](const TransportError &e) {
            EXPECT_TRUE(e.isBodyTooLarge()) << e.what();
            EXPECT_EQ(e.message, tooLong);
            EXPECT_FALSE(e.response);
        }));
        EXPECT_EQ(refused, before + 1) << "what the head held goes back once";
        if (k.counting) {
            const qint64 written = k.counting->writtenWhenLeft();
            EXPECT_LT(written, 8 * 1024 * 1024) << written / 1024 << " KB sent before the client left";
        }
    }
    EXPECT_FALSE(later->done) << "the other request goes on";
    auto next = vo::test::startTask(c->send(http::Request::get(QUrl(QStringLiteral("/next")))));
    ASSERT_TRUE(finish(next));
    EXPECT_TRUE(next->value);
    waiting->send(sim::Reply::json(200, R"({"ok":true})"));
    ASSERT_TRUE(finish(later));
    EXPECT_TRUE(later->value);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(HttpClient, AnAnswerIsReadNoFurtherAheadThanItsBufferWithOrWithoutARequestBody)
{
    constexpr qint64 kLimit = 32 * 1024 * 1024;
    // What the kernel's loopback buffers hold beside the client's own 256 KB.
    constexpr qint64 kInFlight = 16 * 1024 * 1024;
    http::ClientOptions o;
    o.timers = &clock;
    auto c = http::Client::create(o);
    for (const bool withBody : {false, true}) {
        SCOPED_TRACE(withBody ? "POST with a body" : "GET");
        EndlessServer endless;
        auto r = withBody ? http::Request::post(endless.url(), "{\"requests\":[]}")
                          : http::Request::get(endless.url());
        r.responseType = http::ResponseType::Bytes;
        r.maxBodyBytes = kLimit;
        auto out = vo::test::startTask(c->send(r));
        ASSERT_TRUE(finish(out));
        EXPECT_TRUE(out->failedWith<TransportError>(
            [](const TransportError &e) { EXPECT_TRUE(e.isBodyTooLarge()); }));
        // The network thread stopped reading at its buffer, so the server
        // could send little more than the limit before the client left.
        const qint64 written = endless.writtenWhenLeft();
        EXPECT_LT(written, kLimit + kInFlight) << written / (1024 * 1024) << " MB sent";
    }
}

TEST_F(HttpClient, AWriteWhoseConnectionClosesBeforeTheAnswerIsNotSentAgain)
{
    // The server does each write, then closes the connection without answering, once.
    int writes = 0;
    for (const QByteArray method : {"POST", "PATCH", "PUT", "DELETE"})
        server.route(method, QStringLiteral("/w"), [&](const sim::Call &) {
            ++writes;
            return sim::Reply::json(200, "{}");
        });
    auto c = client();

    struct Case {
        const char *method;
        QByteArray body;
    };
    // PUT and DELETE too, though HTTP calls them idempotent: a second PUT of a phone
    // number texts a second code, a second DELETE answers 404 for what is gone. No
    // caller has to mark them.
    for (const Case &w : {Case{"POST", "{\"n\":1}"}, Case{"PATCH", "{\"n\":1}"}, Case{"POST", {}},
                          Case{"PUT", "{\"n\":1}"}, Case{"PUT", {}}, Case{"DELETE", {}}}) {
        SCOPED_TRACE(std::string(w.method) + (w.body.isEmpty() ? " without a body" : ""));
        server.faults().clear();
        server.faults().add(
            *sim::parseFaultRule(QLatin1String(w.method) + QStringLiteral(" /w commit_then_drop count=1"))
                 .rule);
        writes = 0;
        http::Request request(w.method, QUrl(QStringLiteral("/w")));
        request.body = w.body;
        auto out = vo::test::startTask(c->send(request));
        ASSERT_TRUE(finish(out));
        EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &e) {
            EXPECT_EQ(e.kind, TransportError::Kind::Connection) << e.what();
        }));
        EXPECT_EQ(writes, 1);
    }
}

TEST_F(HttpClient, LastAddedInterceptorSeesTheRequestFirstAndTheAnswerLast)
{
    server.route("GET", QStringLiteral("/ok"), [](const sim::Call &) { return sim::Reply::json(200, "{}"); });
    auto c = client();
    QStringList log;
    c->addInterceptor(std::make_shared<Recorder>(QStringLiteral("inner"), &log));
    c->addInterceptor(std::make_shared<Recorder>(QStringLiteral("outer"), &log));
    auto out = vo::test::startTask(c->send(http::Request::get(QUrl(QStringLiteral("/ok")))));
    ASSERT_TRUE(finish(out));
    EXPECT_EQ(log, (QStringList{"outer>", "inner>", "inner<", "outer<"}));
}

TEST_F(HttpClient, FollowsRedirectsOnlyWithinTheRequestsOrigin)
{
    // A second server stands for another host: it must never see the token.
    vo::test::TestServer elsewhere;
    elsewhere.route("GET", QStringLiteral("/landing"),
                    [](const sim::Call &) { return sim::Reply::json(200, "{}"); });
    server.route("GET", QStringLiteral("/here"),
                 [](const sim::Call &) { return sim::Reply::json(200, "{\"n\":1}"); });
    const auto redirectTo = [](QByteArray location) {
        return [location](const sim::Call &) {
            sim::Reply r = sim::Reply::text(302, "Found");
            r.headers.append({"Location", location});
            return r;
        };
    };
    const QByteArray away = elsewhere.url(QStringLiteral("/landing")).toEncoded();
    server.route("GET", QStringLiteral("/same"), redirectTo("/here"));
    server.route("GET", QStringLiteral("/away"), redirectTo(away));
    server.route("GET", QStringLiteral("/hop"), redirectTo("/away"));
    // Same host and port, other scheme: not the same origin either.
    QUrl tls = server.url(QStringLiteral("/here"));
    tls.setScheme(QStringLiteral("https"));
    server.route("GET", QStringLiteral("/tls"), redirectTo(tls.toEncoded()));
    auto c = client();

    const auto get = [&](const QString &path) {
        auto req = http::Request::get(QUrl(path));
        req.headers.set("Authorization", "Bearer secret-token");
        auto out = vo::test::startTask(c->send(req));
        EXPECT_TRUE(finish(out));
        return out;
    };

    server.route("POST", QStringLiteral("/submit"), redirectTo("/here"));
    server.route("GET", QStringLiteral("/loop"), redirectTo("/loop"));

    auto same = get(QStringLiteral("/same"));
    ASSERT_TRUE(same->value) << "a redirect within the origin is followed";
    ASSERT_EQ(same->value->status, 200) << same->value->body.toStdString();
    // The final answer's own headers: Qt's redirects merged the 302's into them.
    EXPECT_EQ(same->value->headers.value("Content-Type"), QByteArray("application/json"));
    ASSERT_TRUE(same->value->json && same->value->json->is_object()) << same->value->body.toStdString();
    EXPECT_EQ(same->value->json->as_object().at("n").as_int64(), 1);
    QStringList paths;
    for (const auto &r : server.requests())
        paths << r.url.path();
    ASSERT_EQ(paths, (QStringList{QStringLiteral("/same"), QStringLiteral("/here")}));
    EXPECT_EQ(server.requests()[1].header("authorization"), QByteArray("Bearer secret-token"));

    // A POST answered with a redirect is asked for again by GET, without its body.
    server.clearRequests();
    auto posted = vo::test::startTask(c->send(http::Request::post(QUrl(QStringLiteral("/submit")), "{}")));
    ASSERT_TRUE(finish(posted));
    ASSERT_TRUE(posted->value);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].method, QByteArray("GET"));
    EXPECT_TRUE(server.requests()[1].body.isEmpty());

    auto loop = get(QStringLiteral("/loop"));
    EXPECT_TRUE(loop->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_TRUE(e.message.contains(QStringLiteral("redirects"))) << e.what();
    }));

    for (const QString &path : {QStringLiteral("/away"), QStringLiteral("/hop"), QStringLiteral("/tls")}) {
        SCOPED_TRACE(path.toStdString());
        auto out = get(path);
        EXPECT_TRUE(out->failedWith<TransportError>([&](const TransportError &e) {
            EXPECT_TRUE(e.isRedirectRefused());
            EXPECT_TRUE(e.message.contains(QStringLiteral("redirect"))) << e.what();
            EXPECT_FALSE(e.message.contains(QStringLiteral("landing"))) << "names the origin only";
        }));
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "nothing reached the other origin";
}

TEST(HttpOrigin, SchemeHostAndPortMakeTheOrigin)
{
    struct Case {
        const char *a, *b;
        bool same;
    };
    for (const Case &c : {
             Case{"https://api.vorantis.io/a", "https://API.vorantis.io/b?x=1", true},
             Case{"https://api.vorantis.io/", "https://api.vorantis.io:443/", true},
             Case{"http://127.0.0.1:8080/", "http://127.0.0.1:8080/x", true},
             Case{"wss://grafana.site.io/api/live/ws", "wss://grafana.site.io:443/", true},
             Case{"https://api.vorantis.io/", "http://api.vorantis.io/", false},
             Case{"https://api.vorantis.io/", "https://api.vorantis.io:8443/", false},
             Case{"https://api.vorantis.io/", "https://api.vorantis.io.evil.io/", false},
             Case{"https://api.vorantis.io/", "https://evil.io/?https://api.vorantis.io/", false},
             Case{"http://127.0.0.1:8080/", "http://localhost:8080/", false},
             Case{"https://api.vorantis.io/", "/relative", false},
         }) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(http::sameOrigin(QUrl(QString::fromLatin1(c.a)), QUrl(QString::fromLatin1(c.b))), c.same);
        EXPECT_EQ(http::sameOrigin(QUrl(QString::fromLatin1(c.b)), QUrl(QString::fromLatin1(c.a))), c.same);
    }
}

class RetryTest : public HttpClient {
protected:
    QStringList log;
    std::shared_ptr<http::Client> retryingClient()
    {
        // No time-outs here: the only timers on the fake clock are the back-off waits.
        auto c = client(false);
        http::RetryOptions o;
        o.retryStatuses = {408, 429, 500, 502, 503, 504};
        o.timers = &clock;
        c->addInterceptor(std::make_shared<http::RetryInterceptor>(o));
        c->addInterceptor(std::make_shared<Recorder>(QStringLiteral("chain"), &log));
        return c;
    }
    int sends(const QString &path) const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.url.path() == path;
        return n;
    }
};

TEST_F(RetryTest, RetriesAfterOneTwoAndFourSecondsThroughTheWholeChain)
{
    server.route("GET", QStringLiteral("/busy"),
                 [](const sim::Call &) { return sim::Reply::json(503, "{}"); });
    auto c = retryingClient();
    auto out = vo::test::startTask(c->send(http::Request::get(QUrl(QStringLiteral("/busy")))));
    for (const auto &[wait, expected] : {std::pair{1s, 2}, std::pair{2s, 3}, std::pair{4s, 4}}) {
        ASSERT_TRUE(vo::test::processUntil([&] { return clock.pendingTimers() == 1; }));
        clock.advance(wait - 1ms);
        vo::test::drainEvents();
        EXPECT_EQ(sends("/busy"), expected - 1);
        clock.advance(1ms);
        ASSERT_TRUE(vo::test::processUntil([&] { return sends("/busy") == expected; }));
    }
    ASSERT_TRUE(finish(out));
    EXPECT_EQ(sends("/busy"), 4);
    EXPECT_EQ(log.count(QStringLiteral("chain>")), 4);
    EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_EQ(e.status(), 503);
        EXPECT_EQ(e.request.extra.value(QStringLiteral("ro_attempt")).toInt(), 3);
    }));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(RetryTest, WritesAreSentOnceUnlessTheyOptIn)
{
    for (const char *method : {"POST", "PUT", "PATCH", "DELETE"})
        server.route(method, QStringLiteral("/busy"),
                     [](const sim::Call &) { return sim::Reply::json(503, "{}"); });
    auto c = retryingClient();
    for (const char *method : {"POST", "PUT", "PATCH", "DELETE"}) {
        SCOPED_TRACE(method);
        server.clearRequests();
        auto out = vo::test::startTask(c->send(http::Request(method, QUrl(QStringLiteral("/busy")))));
        ASSERT_TRUE(finish(out));
        EXPECT_EQ(sends("/busy"), 1);
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
    // A write that may repeat says so, and is retried like a read.
    server.clearRequests();
    auto idempotent = http::Request::put(QUrl(QStringLiteral("/busy")), "{}");
    idempotent.extra.insert(QStringLiteral("ro_enable_retry"), true);
    auto out = vo::test::startTask(c->send(idempotent));
    for (const auto wait : {1s, 2s, 4s}) {
        ASSERT_TRUE(vo::test::processUntil([&] { return clock.pendingTimers() == 1; }));
        clock.advance(wait);
    }
    ASSERT_TRUE(finish(out));
    EXPECT_EQ(sends("/busy"), 4);
}

TEST_F(RetryTest, LeavesAloneWhatMustNotBeRepeated)
{
    server.route("GET", QStringLiteral("/busy"),
                 [](const sim::Call &) { return sim::Reply::json(503, "{}"); });
    server.route("GET", QStringLiteral("/gone"),
                 [](const sim::Call &) { return sim::Reply::json(404, "{}"); });
    server.route("GET", QStringLiteral("/denied"),
                 [](const sim::Call &) { return sim::Reply::json(401, "{}"); });
    server.route("GET", QStringLiteral("/garbled"),
                 [](const sim::Call &) { return sim::Reply::json(200, "{"); });
    server.route("GET", QStringLiteral("/moved"), [](const sim::Call &) {
        sim::Reply r = sim::Reply::text(301, "Moved");
        r.headers.append({QByteArray("Location"), QByteArray("https://elsewhere.invalid/")});
        return r;
    });
    auto c = retryingClient();
    auto optedOut = http::Request::get(QUrl(QStringLiteral("/busy")));
    optedOut.extra.insert(QStringLiteral("ro_disable_retry"), true);
    std::vector<std::shared_ptr<vo::test::TaskOutcome<http::Response>>> outs;
    for (const auto &r : {optedOut, http::Request::get(QUrl(QStringLiteral("/gone"))),
                          http::Request::get(QUrl(QStringLiteral("/denied"))),
                          http::Request::get(QUrl(QStringLiteral("/garbled"))),
                          http::Request::get(QUrl(QStringLiteral("/moved")))})
        outs.push_back(vo::test::startTask(c->send(r)));
    for (auto &o : outs)
        ASSERT_TRUE(finish(o));
    clock.advance(10s);
    vo::test::drainEvents();
    EXPECT_EQ(server.requests().size(), 5);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(RetryTest, RetriesConnectionFailuresAndStopsWhenCancelled)
{
    auto c = retryingClient();
    auto req = http::Request::get(closedPortUrl());
    async::CancellationSource source;
    req.cancelToken = source.token();
    auto out = vo::test::startTask(c->send(req));
    ASSERT_TRUE(vo::test::processUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(1s);
    ASSERT_TRUE(vo::test::processUntil(
        [&] { return log.count(QStringLiteral("chain>")) == 2 && clock.pendingTimers() == 1; }));
    source.cancel();
    ASSERT_TRUE(finish(out));
    EXPECT_TRUE(out->failedWith<TransportError>(
        [](const TransportError &e) { EXPECT_EQ(e.kind, TransportError::Kind::Connection); }));
    EXPECT_EQ(log.count(QStringLiteral("chain>")), 2);
}

} // namespace
