// The stand-in's fault switch: its rules as written, the decisions it makes,
// and what a real client meets on the wire under each HTTP and WebSocket fault.

#include "sim/faults/fault_answers.h"
#include "sim/faults/fault_routes.h"
#include "sim/faults/fault_switch.h"
#include "sim/faults/frame_gate.h"
#include "sim/server/http_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QWebSocket>

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Turns a rule's text into a rule for the tests below. A text that does not parse is recorded as a
// failure with the parser's message, and a default rule is returned so that the caller can go on.
// It uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
sim::FaultRule rule(const char *text)
{
    sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(text));
    EXPECT_TRUE(p.rule) << text << ": " << p.error.toStdString();
    return p.rule.value_or(sim::FaultRule{});
}

TEST(FaultRules, ReadWriteAndRefuseTheTextForm)
{
    struct Case {
        const char *text;
        const char *canonical; // nullptr: refused
    };
    const Case cases[] = {
        {"get /me status=503 count=1", "GET /me status=503 count=1"},
        {"POST /grafana/*/ds/batch drop fraction=0.25", "POST /grafana/*/ds/batch drop fraction=0.25"},
        {"* /** delay_ms=45000", "* /** delay_ms=45000"},
        {"POST /me/devices commit_then_drop", "POST /me/devices commit_then_drop"},
        {"GET /x status=429 body={\"code\": \"slow down\"}",
         "GET /x status=429 body={\"code\": \"slow down\"}"},
        {"WS /live refuse", "WS /live refuse status=503"},
        {"ws /live refuse status=401 count=2", "WS /live refuse status=401 count=2"},
        {"WS /** drop_after_s=1.5", "WS /** drop_after_s=1.5"},
        {"WS /** delay_ms=200", "WS /** delay_ms=200"},
        {"WS /** duplicate fraction=0.1", "WS /** duplicate fraction=0.1"},
        {"chunk-5xx=0.25", "CHUNK /** status=503 fraction=0.25"},
        {"chunk-5xx=1", "CHUNK /** status=503 fraction=1"},
        {"CHUNK /grafana/north-works/** status=500 count=3",
         "CHUNK /grafana/north-works/** status=500 count=3"},
        {"ws-drop=20", "WS /** drop_after_s=20"},
        {"ws-delay=1500", "WS /** delay_ms=1500"},
        {"ws-refuse", "WS /** refuse status=503"},
        {"ws-no-pong", "WS /** no_pong"},
        {"WS /ws/alerts no_pong count=1", "WS /ws/alerts no_pong count=1"},
        {"graphql /goalert/*/graphql/updateAlerts commit_then_drop count=1",
         "GRAPHQL /goalert/*/graphql/updateAlerts commit_then_drop count=1"},
        {"GRAPHQL /goalert/**/alerts status=502", "GRAPHQL /goalert/**/alerts status=502"},
        {"GET /grafana/*/api/alertmanager/** endless", "GET /grafana/*/api/alertmanager/** endless"},
        {"* /** endless count=1", "* /** endless count=1"},
        {"GET /x endless length=100000000000", "GET /x endless length=100000000000"},
        {"POST /grafana/*/ds/batch pad=30000000", "POST /grafana/*/ds/batch pad=30000000"},
        {"* /** endless_head count=2", "* /** endless_head count=2"},
        {"GET /x pad", nullptr},                 // needs a size
        {"GET /x pad=0", nullptr},               // nothing to add
        {"GET /x pad=2000000000", nullptr},      // built in the stand-in's memory
        {"GET /x pad=10 drop", nullptr},         // two actions
        {"GET /x endless_head length=5", nullptr}, // length goes with endless
        {"WS /live endless_head", nullptr},      // an HTTP action on WS
        {"GRAPHQL /** pad=10", nullptr},         // one operation of a request
        {"GET /x endless length=0", nullptr},    // nothing to send
        {"GET /x endless=yes", nullptr},         // a flag
        {"GET /x status=200 length=5", nullptr}, // length goes with endless
        {"GET /x endless status=200", nullptr},  // the answer is 200
        {"WS /live endless", nullptr},           // an HTTP action on WS
        {"GRAPHQL /** endless", nullptr},        // one operation of a request
        {"GRAPHQL /goalert/** refuse", nullptr}, // a WS action on an operation
        {"GET /me no_pong", nullptr},            // a WS action on HTTP
        {"ws-drop=", nullptr},                   // no seconds
        {"ws-drop=-1", nullptr},                 // negative
        {"ws-delay=soon", nullptr},              // not a number
        {"chunk-5xx=0", nullptr},                // a fraction above 0
        {"chunk-5xx=1.5", nullptr},              // at most 1
        {"chunk-5xx=", nullptr},                 // no fraction
        {"chunk-5xx=half", nullptr},             // not a number
        {"chunk-5xx=0.5 count=1", nullptr},      // the shorthand takes the fraction only
        {"CHUNK /** drop", nullptr},             // a chunk query can only fail with a status
        {"CHUNK /** status=200", nullptr},       // an error status
        {"GET /me", nullptr},                    // no action
        {"GET me status=503", nullptr},          // not a path
        {"FETCH /me status=503", nullptr},       // unknown method
        {"GET /me status=503 drop", nullptr},    // two actions
        {"GET /me status=99", nullptr},          // not a status
        {"GET /me drop count=0", nullptr},       // a count from 1
        {"GET /me drop fraction=1.5", nullptr},  // at most 1
        {"GET /me drop fraction=0", nullptr},    // above 0
        {"GET /me drop body=x", nullptr},        // body only with status
        {"GET /me refuse", nullptr},             // a WS action on HTTP
        {"WS /live status=503", nullptr},        // an HTTP action on WS
        {"WS /live refuse status=200", nullptr}, // a refusal is an error
        {"GET /me delay_ms=-1", nullptr},        // negative
        {"GET /me delay_ms=soon", nullptr},      // not a number
        {"GET /me drop=yes", nullptr},           // a flag takes no value
        {"GET /me drop sometimes", nullptr},     // unknown key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(c.text));
        // A refusal must come with a message as well as without a rule, since the message is what
        // the person who wrote the rule gets to see.
        if (!c.canonical) {
            EXPECT_FALSE(p.rule);
            EXPECT_FALSE(p.error.isEmpty());
            continue;
        }
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        EXPECT_EQ(p.rule->text().toStdString(), c.canonical);
        // The JSON form of a rule reads back as the same rule, and so does its text.
        const sim::FaultRuleParse fromJson = sim::faultRuleFromJson(boost::json::value(p.rule->toJson()));
        ASSERT_TRUE(fromJson.rule) << fromJson.error.toStdString();
        EXPECT_EQ(fromJson.rule->text().toStdString(), c.canonical);
        // Canonical text is a fixed point: parsing it and writing it again changes nothing.
        EXPECT_EQ(sim::parseFaultRule(p.rule->text()).rule->text().toStdString(), c.canonical);
    }

    // JSON: flags are true, bodies may be written as JSON, the kinds are checked.
    const auto json = [](const char *text) { return sim::faultRuleFromJson(boost::json::parse(text)); };
    // A body given as a JSON object is stored as its serialized bytes, ready to be sent.
    EXPECT_EQ(json(R"({"method":"GET","path":"/me","status":500,"body":{"code":"x"}})").rule->body,
              QByteArray(R"({"code":"x"})"));
    // In turn: a flag that is false, a status that is an array, a rule without a method, and a
    // rule that is a string in an array rather than an object.
    EXPECT_FALSE(json(R"({"method":"GET","path":"/me","drop":false})").rule);
    EXPECT_FALSE(json(R"({"method":"GET","path":"/me","status":[500]})").rule);
    EXPECT_FALSE(json(R"({"path":"/me","drop":true})").rule);
    EXPECT_FALSE(json(R"(["GET /me drop"])").rule);
    // A path the text form could not write back as one word.
    EXPECT_FALSE(json(R"({"method":"GET","path":"/a b","drop":true})").rule);
    // The escape puts a NUL character in the path, which is refused just as the space above is.
    EXPECT_FALSE(json(R"({"method":"GET","path":"/a\u0000b","drop":true})").rule);
}

TEST(FaultRule, APathPatternMatchesByItsWildcardsHoweverManyItHolds)
{
    // The two long rows share a pattern with twelve slashes after the leading one. Repeating "a/b"
    // twelve times supplies twelve slashes, so it matches; repeating "a" supplies none, so it
    // cannot, and the matcher has to reach that answer without giving up.
    const struct {
        QString pattern, path;
        bool matches;
    } cases[] = {
        {"/a/*/c", "/a/b/c", true},
        {"/a/*/c", "/a/b/d/c", false},
        {"/a/**/c", "/a/b/d/c", true},
        {"/a/***", "/a/b/c", true},
        {"/a*", "/ab/c", false},
        {"/**", "/", true},
        {"/me", "/me/", false},
        {"/a.b", "/axb", false}, // no character stands for another
        // A regular expression of these gives up before it finds the match.
        {"/" + QStringLiteral("**/*").repeated(12), "/" + QStringLiteral("a/b").repeated(12), true},
        {"/" + QStringLiteral("**/*").repeated(12), "/" + QStringLiteral("a").repeated(12), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString() + " " + c.path.toStdString());
        // The pattern goes through the parser rather than straight to a matcher, so each row also
        // shows that the text form accepts it.
        const sim::FaultRuleParse p =
            sim::parseFaultRule(QStringLiteral("GET ") + c.pattern + QStringLiteral(" drop"));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        // The method is the same on both sides, which leaves the path alone to decide the result.
        EXPECT_EQ(p.rule->matches(QStringLiteral("GET"), c.path), c.matches);
    }
}

TEST(FaultSwitch, ChunkRulesAnswerOnlyForHistoryChunkQueries)
{
    sim::FaultSwitch faults;
    // Both rules cover the path used below, so what keeps them apart is their kind and not their
    // pattern.
    faults.add(rule("chunk-5xx=1"));
    faults.add(rule("POST /grafana/** status=500 count=1"));
    EXPECT_EQ(faults.failHistoryChunk(QStringLiteral("/grafana/north-works/ds/batch")), 503);
    // A request rule is never asked about chunks, nor a chunk rule about requests.
    EXPECT_EQ(faults.forRequest("POST", "/grafana/north-works/ds/batch")->status, 500);
    // The request rule had count=1 and is used up. The chunk rule is still live and its pattern
    // fits, yet it does not step in.
    EXPECT_FALSE(faults.forRequest("POST", "/grafana/north-works/ds/batch"));
    // One hit for the single chunk query; the two requests added nothing to it.
    EXPECT_EQ(faults.rules()[0].hits, 1);

    // A fraction draws from the seed, like any other rule.
    sim::FaultSwitch some(7);
    some.add(rule("chunk-5xx=0.5"));
    int failed = 0;
    // Each failed query adds 1. At a half, 400 queries should fail about 200 times, and the bounds
    // leave 50 either side. The seed is fixed, so the count is the same from run to run.
    for (int i = 0; i < 400; ++i)
        failed += some.failHistoryChunk(QStringLiteral("/grafana/x/ds/batch")).has_value();
    EXPECT_GT(failed, 150);
    EXPECT_LT(failed, 250);
}

TEST(FaultRules, PathPatternsKeepStarsInsideASegment)
{
    // A single star stands for one segment, and the pattern must cover the whole path: "a/b" in
    // the star's place fails, and so does "/more" after the end.
    const sim::FaultRule one = rule("GET /grafana/*/ds/batch drop");
    EXPECT_TRUE(one.matches("GET", "/grafana/north-works/ds/batch"));
    EXPECT_FALSE(one.matches("GET", "/grafana/a/b/ds/batch"));
    EXPECT_FALSE(one.matches("POST", "/grafana/north-works/ds/batch"));
    EXPECT_FALSE(one.matches("GET", "/grafana/north-works/ds/batch/more"));
    // The method star covers HTTP methods, while WS has to be asked for by name.
    const sim::FaultRule any = rule("* /grafana/** drop");
    EXPECT_TRUE(any.matches("POST", "/grafana/a/b/c"));
    EXPECT_FALSE(any.matches("WS", "/grafana/a")) << "an HTTP rule never touches a socket";
    // Characters special to regular expressions are literal.
    EXPECT_TRUE(rule("GET /a.b+(c) drop").matches("GET", "/a.b+(c)"));
    EXPECT_FALSE(rule("GET /a.b drop").matches("GET", "/axb"));
    EXPECT_FALSE(rule("WS /live refuse").matches("GET", "/live"));
}

TEST(FaultSwitch, FirstLiveMatchAppliesAndCountsAHit)
{
    sim::FaultSwitch faults;
    faults.add(rule("GET /me status=503 count=2"));
    faults.add(rule("GET /** status=500"));
    faults.add(rule("WS /live refuse count=1"));
    faults.add(rule("WS /live drop_after_s=2"));
    faults.add(rule("WS /live duplicate count=1"));
    faults.add(rule("WS /live delay_ms=40 count=1"));

    QList<int> statuses;
    // Reading the status without a check relies on the second rule: it has no count, so each of
    // the four requests meets some fault.
    for (int i = 0; i < 4; ++i)
        statuses << faults.forRequest("GET", "/me")->status;
    EXPECT_EQ(statuses, (QList<int>{503, 503, 500, 500})) << "used up, the next rule answers";
    // Both request rules name GET, so a POST to the same path passes untouched and counts no hit.
    EXPECT_FALSE(faults.forRequest("POST", "/me"));
    EXPECT_EQ(faults.rules()[0].hits, 2);
    EXPECT_EQ(faults.rules()[1].hits, 2);

    // Each socket question only sees the rules of its kind.
    EXPECT_EQ(faults.refuseUpgrade("/live"), 503);
    // The refusal had count=1 and is spent. The other WS rules for /live are still listed but do
    // not answer this question.
    EXPECT_FALSE(faults.refuseUpgrade("/live"));
    EXPECT_FALSE(faults.refuseUpgrade("/other"));
    // The rule is written in seconds and answered in milliseconds: 2 becomes 2000ms.
    EXPECT_EQ(faults.dropAfter("/live"), 2000ms);
    // One rule applies to each frame. The duplicate rule comes first and is used up by this frame,
    // the next frame gets the delay, and the third finds neither left. The drop_after_s rule stays
    // listed without affecting frames.
    EXPECT_TRUE(faults.forFrame("/live").duplicate);
    EXPECT_EQ(faults.forFrame("/live").delay, 40ms);
    const sim::FrameFault plain = faults.forFrame("/live");
    EXPECT_FALSE(plain.duplicate);
    EXPECT_EQ(plain.delay, 0ms);

    faults.clear();
    EXPECT_TRUE(faults.rules().empty());
    EXPECT_FALSE(faults.forRequest("GET", "/me"));
}

TEST(FaultSwitch, FractionsDrawFromTheSeedAndPassOnToLaterRules)
{
    // Sends 200 requests and writes one character for each: the first digit of the fault's status,
    // or a dot when no rule applied. A 503 gives 5 and a 404 gives 4, so two runs can be compared
    // as strings.
    const auto pattern = [](sim::FaultSwitch &faults) {
        QString out;
        for (int i = 0; i < 200; ++i) {
            const auto f = faults.forRequest("GET", "/me");
            out += f ? QString::number(f->status / 100) : QStringLiteral(".");
        }
        return out;
    };
    sim::FaultSwitch a(7), b(7), c(8);
    // All three get the same rules in the same order; a and b share a seed and c has another, so
    // any difference in the patterns comes from the seed.
    for (sim::FaultSwitch *s : {&a, &b, &c}) {
        s->add(rule("GET /me status=503 fraction=0.25"));
        s->add(rule("GET /me status=404 fraction=0.5"));
    }
    const QString first = pattern(a);
    EXPECT_EQ(pattern(b), first) << "the same seed faults the same requests";
    EXPECT_NE(pattern(c), first);
    // About a quarter; of the rest, about half fall to the second rule.
    EXPECT_NEAR(first.count(QLatin1Char('5')), 50, 20);
    EXPECT_NEAR(first.count(QLatin1Char('4')), 75, 25);
    // A hit is counted when a rule really applies, not when its pattern fits but the draw passes
    // it over.
    EXPECT_EQ(a.rules()[0].hits, first.count(QLatin1Char('5')));

    // A clear starts the draws again from the seed.
    a.clear();
    a.add(rule("GET /me status=503 fraction=0.25"));
    a.add(rule("GET /me status=404 fraction=0.5"));
    // Without the restart, a would go on from where its first 200 requests left the draws, instead
    // of repeating them.
    EXPECT_EQ(pattern(a), first);
}

TEST(FaultRoutes, LoopbackMeansTheMachineItself)
{
    for (const char *address : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(sim::isLoopbackPeer(QHostAddress(QString::fromLatin1(address)))) << address;
    // Private and link-local addresses are near but still belong to other machines, and a mapped
    // address is no loopback merely for being mapped.
    for (const char *address : {"10.0.0.1", "192.168.1.20", "::ffff:10.0.0.1", "fe80::1", "2001:db8::1", ""})
        EXPECT_FALSE(sim::isLoopbackPeer(QHostAddress(QString::fromLatin1(address)))) << address;
}

// A server with one counting route per kind, its faults on a fake clock.
class FaultyServer : public ::testing::Test {
protected:
    sim::HttpServer server;
    vo::test::FakeClock clock;
    QNetworkAccessManager nam;
    // Counts how often the POST route ran. This tells a request dropped before the route from one
    // whose answer was dropped after it.
    int writes = 0;
    // One line for each finished request, "METHOD path status". The status is 0 when no answer
    // reached the client.
    QStringList log;

    FaultyServer()
    {
        // Delays and timed cuts wait on the fake clock, so they end when a test calls
        // clock.advance and cost no real time.
        server.faults().setTimers(clock);
        // Echoes the last path segment, so a test can tell answers apart: /things/slow gives
        // {"thing":"slow"}.
        server.route("GET", QStringLiteral("/things/([^/]+)"), [](const sim::Call &c) {
            return sim::Reply::json(200, "{\"thing\":\"" + c.captures.value(0).toUtf8() + "\"}");
        });
        server.route("POST", QStringLiteral("/things"), [this](const sim::Call &) {
            ++writes;
            return sim::Reply::json(201, "{}");
        });
        server.onReply([this](const QByteArray &method, const QString &path, int status) {
            log << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(method), path).arg(status);
        });
        // The switch's own routes live on the same server as the routes it faults, which is why a
        // rule for every path has to spare them.
        sim::installFaultRoutes(server);
        server.listenLoopback();
    }

    // Starts a request and returns at once. The caller owns the reply and either passes it to
    // finish() or disposes of it, which lets a test hold several requests open together.
    QNetworkReply *send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        QNetworkRequest req(QUrl(server.baseUrl().toString() + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        return body.isEmpty() ? nam.sendCustomRequest(req, method) : nam.sendCustomRequest(req, method, body);
    }

    // What is left of a reply once it has finished. The status is 0 when the connection closed
    // before any HTTP status came, and error then says why.
    struct Answer {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
    };
    // Runs the event loop until the reply is done, copies out what the tests need and schedules
    // the reply's deletion. The pointer must not be used afterwards.
    static Answer finish(QNetworkReply *reply)
    {
        vo::test::processUntil([&] { return reply->isFinished(); });
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                 reply->readAll()};
        reply->deleteLater();
        return a;
    }
    Answer call(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        return finish(send(method, path, body));
    }

    // One request on a connection of its own, and what came back: the whole
    // answer, or every byte before the server closed the connection. (An HTTP
    // client would hide a dropped connection: Qt sends the request again, once.)
    QByteArray exchange(const QByteArray &method, const QByteArray &path, const QByteArray &body)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.baseUrl().port());
        // Qt buffers what is written while the connection is still being made, so there is no need
        // to wait for it. The content length is computed from the body, so the server knows where
        // the request ends.
        socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                     "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body);
        QByteArray answer;
        // The answer is whole once the body holds as many bytes as announced. The 4 is the blank
        // line's length and the 15 that of "content-length:". For a body {} with length 2, the
        // bytes after the head come to 2 and the wait ends. The search is in lower case because
        // header names may come in any case. Without a length it stays false, and the server's
        // close ends the wait.
        const auto complete = [&] {
            const qsizetype end = answer.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            const qsizetype at = answer.toLower().indexOf("content-length:");
            const qsizetype eol = answer.indexOf("\r\n", at);
            return at >= 0 &&
                   answer.size() - end - 4 >= answer.mid(at + 15, eol - at - 15).trimmed().toLongLong();
        };
        vo::test::processUntil([&] {
            // Read before looking at the state, so that bytes arriving together with the close are
            // kept.
            answer += socket.readAll();
            return complete() || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return answer;
    }
};

TEST_F(FaultyServer, StatusDropAndCommitThenDropOnTheWire)
{
    // All three rules fit the same request and each works once, so successive POSTs meet them in
    // this order and the fourth reaches the route undisturbed.
    server.faults().add(
        rule("POST /things status=503 count=1 body={\"code\":\"busy\",\"detail\":\"later\"}"));
    server.faults().add(rule("POST /things drop count=1"));
    server.faults().add(rule("POST /things commit_then_drop count=1"));

    const QByteArray busy = exchange("POST", "/things", "{}");
    EXPECT_TRUE(busy.startsWith("HTTP/1.1 503 ")) << busy.toStdString();
    EXPECT_TRUE(busy.endsWith(R"({"code":"busy","detail":"later"})")) << busy.toStdString();
    EXPECT_EQ(writes, 0) << "a status fault answers in place of the route";

    EXPECT_EQ(exchange("POST", "/things", "{}"), QByteArray()) << "dropped: closed without a byte";
    EXPECT_EQ(writes, 0) << "a dropped request never reaches the route";

    EXPECT_EQ(exchange("POST", "/things", "{}"), QByteArray());
    EXPECT_EQ(writes, 1) << "commit then drop: the write happened, its answer never came";

    // The fourth request finds the rules spent, and its 201 shows that the server still works
    // after closing two connections on its clients.
    EXPECT_TRUE(exchange("POST", "/things", "{}").startsWith("HTTP/1.1 201 "));
    EXPECT_EQ(writes, 2);
    // Both drops are logged as 0, although the route had produced a 201 for the second of them:
    // the log tells what the client got, not what the route decided.
    EXPECT_EQ(log, (QStringList{"POST /things 503", "POST /things 0", "POST /things 0", "POST /things 201"}));
    for (const auto &e : server.faults().rules())
        EXPECT_EQ(e.hits, 1) << e.rule.text().toStdString();
}

TEST_F(FaultyServer, AnEndlessAnswerComesAsFastAsItIsReadUntilTheClientLeaves)
{
    // One request for each form: no length at all, a length that is never reached, and a length of
    // 20 that is.
    server.faults().add(rule("GET /things/list endless count=1"));
    server.faults().add(rule("GET /things/list endless length=100000000000 count=1"));
    server.faults().add(rule("GET /things/list endless length=20 count=1"));

    // What comes on a connection of its own until more than `bytes` have come.
    const auto firstBytes = [&](qsizetype bytes) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.baseUrl().port());
        socket.write("GET /things/list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        EXPECT_TRUE(vo::test::processUntil([&] {
            answer += socket.readAll();
            return answer.size() > bytes;
        }));
        return answer;
    };
    // Chunked without a last chunk: the client stops it by closing.
    const QByteArray chunked = firstBytes(4 * 1024 * 1024);
    const QByteArray head = chunked.left(chunked.indexOf("\r\n\r\n"));
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 ")) << head.toStdString();
    EXPECT_TRUE(head.contains("Transfer-Encoding: chunked")) << head.toStdString();
    EXPECT_FALSE(head.contains("Content-Length")) << head.toStdString();
    // In chunked coding a size line comes before the data, so the JSON array starts right after a
    // line break rather than directly after the head.
    EXPECT_TRUE(chunked.mid(head.size() + 4).contains("\r\n[{\"labels\""));
    EXPECT_FALSE(chunked.contains("\r\n0\r\n\r\n")) << "no last chunk";
    // A length far beyond any honest answer, announced before the body.
    const QByteArray announced = firstBytes(1024 * 1024);
    EXPECT_TRUE(announced.contains("\r\nContent-Length: 100000000000\r\n\r\n[{"))
        << announced.left(200).toStdString();
    // A length it reaches: the answer ends there, as the prefix of a JSON array.
    const QByteArray cut = exchange("GET", "/things/list", {});
    EXPECT_TRUE(cut.endsWith("\r\n\r\n[{\"labels\":{\"alertna")) << cut.toStdString();

    // Answers that the client walked away from are logged with 200 too, because their head had
    // gone out.
    EXPECT_EQ(log, (QStringList{"GET /things/list 200", "GET /things/list 200", "GET /things/list 200"}));
    EXPECT_EQ(call("GET", "/things/list").body, QByteArray(R"({"thing":"list"})")) << "the rules are used up";
}

// A padded answer is the route's own, still valid JSON, grown to about the
// size asked with a last member of zeros; an answer that is no JSON object
// stays as it is. The route runs as it would without the rule.
TEST_F(FaultyServer, APaddedAnswerIsTheRoutesOwnGrownWithZeros)
{
    server.faults().add(rule("GET /things/list pad=100000 count=1"));
    const Answer padded = call("GET", "/things/list");
    EXPECT_EQ(padded.status, 200);
    // Zeros are added two bytes at a time, a digit and a comma, so the size comes close to the
    // target instead of meeting it exactly.
    EXPECT_NEAR(double(padded.body.size()), 100000.0, 16.0);
    const boost::json::value v = boost::json::parse(std::string_view(padded.body.constData(), padded.body.size()));
    EXPECT_EQ(v.at("thing"), "list");
    // The route's own body takes 16 bytes and ,"pad":[] adds 9. The n zeros with the commas
    // between them take 2n - 1, so the total is 24 + 2n. A body of exactly 100000 bytes would hold
    // 49988 zeros.
    EXPECT_EQ(v.at("pad").as_array().size(), std::size_t((padded.body.size() - 24) / 2));
    EXPECT_EQ(v.at("pad").as_array().back(), 0);
    EXPECT_EQ(call("GET", "/things/list").body, QByteArray(R"({"thing":"list"})"));

    const sim::Reply text = sim::paddedReply(sim::Reply::text(200, "plain"), 1000);
    EXPECT_EQ(text.body, QByteArray("plain"));
    // An empty object gets no leading comma. One zero makes 11 bytes and a second would make 13,
    // past the 12 asked for, so it stops at one.
    const sim::Reply empty = sim::paddedReply(sim::Reply::json(200, "{}"), 12);
    EXPECT_EQ(empty.body, QByteArray(R"({"pad":[0]})"));
}

// A head that never ends: the status line, then header lines without the
// blank line that closes them, as fast as they are read; the route never runs.
TEST_F(FaultyServer, AnEndlessHeadNeverEnds)
{
    server.faults().add(rule("POST /things endless_head count=1"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.baseUrl().port());
    // The request is complete, body included, so the server is not still waiting for input while
    // it sends the head.
    socket.write("POST /things HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}");
    QByteArray head;
    // 2 MiB of header lines shows that the head goes on as long as someone reads it.
    EXPECT_TRUE(vo::test::processUntil([&] {
        head += socket.readAll();
        return head.size() > 2 * 1024 * 1024;
    }));
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n")) << head.left(80).toStdString();
    // The first blank line would end the head, so there must be none anywhere in what was read.
    EXPECT_FALSE(head.contains("\r\n\r\n")) << "the head never closes";
    EXPECT_TRUE(head.contains("\r\nX-Padding: aaaa"));
    EXPECT_EQ(writes, 0);
}

TEST_F(FaultyServer, ADelayedAnswerComesAfterALaterOneWithoutRealWaiting)
{
    server.faults().add(rule("GET /things/slow delay_ms=30000"));
    QNetworkReply *slow = send("GET", "/things/slow");
    // Waits for either outcome: a log entry would mean the answer went out at once, a pending
    // timer that it is being held. Waiting for the timer alone would hide the first case behind a
    // timeout.
    ASSERT_TRUE(vo::test::processUntil([&] { return !log.isEmpty() || clock.pendingTimers() == 1; }));
    EXPECT_TRUE(log.isEmpty()) << "held back";

    QStringList finished;
    QObject::connect(slow, &QNetworkReply::finished, [&] { finished << "slow"; });
    // Sent while the slow answer is held, to show that a delay holds up its own request and not
    // the whole server.
    QNetworkReply *quick = send("GET", "/things/quick");
    QObject::connect(quick, &QNetworkReply::finished, [&] { finished << "quick"; });
    ASSERT_TRUE(vo::test::processUntil([&] { return quick->isFinished(); }));
    EXPECT_FALSE(slow->isFinished());

    // One millisecond short of the 30000 asked for. The events are drained before the check, so an
    // answer sent too early would have had the chance to arrive.
    clock.advance(29999ms);
    vo::test::drainEvents();
    EXPECT_FALSE(slow->isFinished());
    clock.advance(1ms);
    const Answer late = finish(slow);
    EXPECT_EQ(late.status, 200);
    EXPECT_EQ(late.body, QByteArray(R"({"thing":"slow"})"));
    // The order of arrival is the reverse of the order of sending.
    EXPECT_EQ(finished, (QStringList{"quick", "slow"}));
    // The slow reply was handed to finish(), which disposes of it; this one was not.
    quick->deleteLater();
}

TEST_F(FaultyServer, AHeldAnswerForAClientThatLeftIsDropped)
{
    server.faults().add(rule("GET /things/slow delay_ms=1000"));
    QNetworkReply *slow = send("GET", "/things/slow");
    // The timer shows that the server has taken the request and is holding its answer. Aborting
    // sooner could cancel the request before it was ever read.
    ASSERT_TRUE(vo::test::processUntil([&] { return clock.pendingTimers() == 1; }));
    slow->abort();
    slow->deleteLater();
    // A whole exchange later the server has seen the client go.
    EXPECT_EQ(call("GET", "/things/after").status, 200);
    vo::test::drainEvents();
    // The delay runs out after the client has gone, which is the moment when a held answer has
    // nowhere to go.
    clock.advance(1000ms);
    vo::test::drainEvents();
    // The abandoned request is logged when its delay ends, not when the client leaves, so it comes
    // second, with 0 for an answer not delivered.
    EXPECT_EQ(log, (QStringList{"GET /things/after 200", "GET /things/slow 0"}));
}

TEST_F(FaultyServer, TheSwitchIsControlledOverHttpAndNeverFaultsItself)
{
    // An array adds several rules in one request, in the order given. The drop for every path
    // comes first and so shadows the 503 behind it.
    const Answer added = call("POST", "/sim/faults",
                              R"([{"method":"*","path":"/**","drop":true},
                                  {"method":"GET","path":"/things/*","status":503,"count":1}])");
    ASSERT_EQ(added.status, 201) << added.body.toStdString();
    EXPECT_EQ(server.faults().rules().size(), 2u);

    EXPECT_EQ(call("GET", "/things/a").error, QNetworkReply::RemoteHostClosedError);
    const Answer listed = call("GET", "/sim/faults");
    ASSERT_EQ(listed.status, 200) << "the rule for every path leaves the switch alone";
    const auto rules = boost::json::parse(listed.body.toStdString()).at("rules").as_array();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].at("rule").as_string(), "* /** drop");
    // At least one rather than exactly one, because Qt may send a request again after its
    // connection is dropped, and each attempt counts.
    EXPECT_GE(rules[0].at("hits").as_int64(), 1);
    EXPECT_EQ(rules[1].at("status").as_int64(), 503);
    // The second rule fits /things/a as well, but the first one took the request before it was
    // asked.
    EXPECT_EQ(rules[1].at("hits").as_int64(), 0);

    // A bad rule adds nothing, not even the good ones beside it.
    const Answer bad = call("POST", "/sim/faults",
                            R"([{"method":"GET","path":"/a","drop":true},{"method":"GET","path":"/b"}])");
    EXPECT_EQ(bad.status, 400);
    EXPECT_TRUE(bad.body.contains("needs status")) << bad.body.toStdString();
    EXPECT_EQ(call("POST", "/sim/faults", "not json").status, 400);
    EXPECT_EQ(server.faults().rules().size(), 2u);

    // This too gets through while the drop for every path is in force; otherwise the switch could
    // not be turned off over HTTP.
    EXPECT_EQ(call("DELETE", "/sim/faults").status, 204);
    EXPECT_TRUE(server.faults().rules().empty());
    EXPECT_EQ(call("GET", "/things/a").status, 200);
}

TEST(FaultRoutesPeer, APeerOnAnotherAddressIsRefused)
{
    // The server's own non-loopback address makes the peer a non-loopback one.
    QHostAddress outside;
    // Link-local addresses are left out along with loopback ones. When several remain the last one
    // is used, since any of them will do.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
            outside = a;
    if (outside.isNull())
        GTEST_SKIP() << "no address other than loopback on this machine";
    sim::HttpServer server;
    sim::installFaultRoutes(server);
    // Port 0 lets the system pick a free port, and the URL returned carries the one it picked.
    const QUrl base = server.listenLoopback(0, outside);
    ASSERT_FALSE(base.isEmpty());
    QNetworkAccessManager nam;
    // Reading, adding and clearing are each refused, so a remote peer can neither see the rules
    // nor change them.
    for (const QByteArray method : {"GET", "POST", "DELETE"}) {
        QNetworkRequest req(QUrl(base.toString() + QStringLiteral("/sim/faults")));
        // The header claims a loopback client. It must not help, because the decision rests on the
        // address the connection really comes from.
        req.setRawHeader("X-Forwarded-For", "127.0.0.1");
        QNetworkReply *reply =
            nam.sendCustomRequest(req, method, QByteArray(R"({"method":"GET","path":"/","drop":true})"));
        ASSERT_TRUE(vo::test::processUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403)
            << method.constData();
        delete reply;
    }
    // The POST in the loop carried a valid rule, so an empty list shows that it was turned away
    // before it could take effect.
    EXPECT_TRUE(server.faults().rules().empty());
}

class FaultySockets : public FaultyServer {
protected:
    // Holds the server's ends of the connections. Destroying a QWebSocket closes it, so a test
    // that let go of one would see its client cut off for the wrong reason.
    std::vector<std::unique_ptr<QWebSocket>> accepted;

    FaultySockets()
    {
        server.onWebSocket([this](std::unique_ptr<QWebSocket> s) { accepted.push_back(std::move(s)); });
    }

    // The same host and port as the HTTP routes: upgrades arrive at the one server.
    QUrl wsUrl(const QString &path) const
    {
        QUrl u = server.baseUrl();
        u.setScheme(QStringLiteral("ws"));
        u.setPath(path);
        return u;
    }
};

TEST_F(FaultySockets, ARefusedUpgradeGetsAnHttpErrorAndTheNextOneOpens)
{
    server.faults().add(rule("WS /live refuse status=401 count=1"));
    QWebSocket refused;
    bool failed = false;
    // QWebSocket has a getter and a signal that share the name error, and QOverload picks the
    // signal by its argument.
    QObject::connect(&refused, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                     [&] { failed = true; });
    refused.open(wsUrl("/live"));
    ASSERT_TRUE(vo::test::processUntil([&] { return failed; }));
    EXPECT_TRUE(accepted.empty());
    // An upgrade starts as a GET request, so that is how its refusal is logged, although the rule
    // says WS.
    EXPECT_EQ(log, QStringList{"GET /live 401"});

    // Plain requests pass the screen while a refusal is listed, and so does the next upgrade.
    server.faults().add(rule("WS /other refuse"));
    EXPECT_EQ(call("GET", "/things/x").status, 200);
    QWebSocket opened;
    opened.open(wsUrl("/live"));
    ASSERT_TRUE(vo::test::processUntil([&] { return opened.state() == QAbstractSocket::ConnectedState; }));
    // The client's connected state and the server's handing over of its socket are separate events
    // that may come in either order, so each is waited for.
    ASSERT_TRUE(vo::test::processUntil([&] { return accepted.size() == 1; }));
    EXPECT_EQ(accepted[0]->requestUrl().path(), QStringLiteral("/live"));
}

TEST_F(FaultySockets, AConnectionIsCutWhenItsTimeIsUp)
{
    server.faults().add(rule("WS /live drop_after_s=5 count=1"));
    QWebSocket client;
    client.open(wsUrl("/live"));
    // Both ends must be up before the clock moves, so that the five seconds are counted from an
    // open connection.
    ASSERT_TRUE(vo::test::processUntil([&] { return accepted.size() == 1; }));
    ASSERT_TRUE(vo::test::processUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    // One millisecond short of the limit the connection must still stand; the next advance
    // completes the 5000.
    clock.advance(4999ms);
    vo::test::drainEvents();
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
    clock.advance(1ms);
    ASSERT_TRUE(vo::test::processUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));

    // The next connection stays: the rule is used up.
    QWebSocket again;
    again.open(wsUrl("/live"));
    ASSERT_TRUE(vo::test::processUntil([&] { return accepted.size() == 2; }));
    // No timer was started for the second connection, which shows that it is not going to be cut
    // later either.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(FrameGate, DelaysHoldLaterFramesBackAndDuplicatesGoTwice)
{
    vo::test::FakeClock clock;
    sim::FaultSwitch faults;
    faults.setTimers(clock);
    // The first two rules are spent by the first two frames. The third has no count and would
    // double every frame if the gate ignored its path.
    faults.add(rule("WS /live delay_ms=300 count=1"));
    faults.add(rule("WS /live duplicate count=1"));
    faults.add(rule("WS /other duplicate"));
    QStringList out;
    // The gate is given a plain callback instead of a socket, so the order of the frames can be
    // read directly from the list.
    sim::FrameGate gate(faults, QStringLiteral("/live"),
                        [&](const sim::FrameGate::Frame &f) { out << QString::fromUtf8(f.data); });

    gate.sendText(QStringLiteral("a")); // delayed
    gate.sendText(QStringLiteral("b")); // duplicated, but waits behind a
    gate.sendText(QStringLiteral("c"));
    EXPECT_TRUE(out.isEmpty());
    // Three frames wait, not four: b is held once and becomes two when it is sent.
    EXPECT_EQ(gate.waiting(), 3);
    clock.advance(299ms);
    EXPECT_TRUE(out.isEmpty());
    clock.advance(1ms);
    // Neither b nor c has a delay of its own, so both follow in the same moment that a is
    // released, in the order they were sent.
    EXPECT_EQ(out, (QStringList{"a", "b", "b", "c"}));
    gate.sendText(QStringLiteral("d"));
    // The line is empty again, so d goes out during the call itself, with no move of the clock.
    EXPECT_EQ(out.last(), QStringLiteral("d")) << "nothing waits: straight out";
    EXPECT_EQ(gate.waiting(), 0);
}

TEST(FrameGate, AGateGoneBeforeItsDelayEndsSendsNothing)
{
    vo::test::FakeClock clock;
    sim::FaultSwitch faults;
    faults.setTimers(clock);
    faults.add(rule("WS /live delay_ms=100"));
    int sent = 0;
    {
        sim::FrameGate gate(faults, QStringLiteral("/live"), [&](const sim::FrameGate::Frame &) { ++sent; });
        // The frame is now held on a timer that outlives the gate, because the clock belongs to
        // the outer scope.
        gate.sendText(QStringLiteral("a"));
    }
    // Well past the 100ms delay, so a timer still tied to the gate would have fired by now.
    clock.advance(1s);
    EXPECT_EQ(sent, 0);
}

TEST_F(FaultySockets, AGateWritesToItsSocket)
{
    server.faults().add(rule("WS /live duplicate count=1"));
    QWebSocket client;
    QStringList received;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &m) { received << m; });
    client.open(wsUrl("/live"));
    ASSERT_TRUE(vo::test::processUntil([&] { return accepted.size() == 1; }));
    // The rule for /live applies although no path is passed here: the gate takes it from the
    // socket it is given.
    auto gate = sim::FrameGate::forSocket(server.faults(), *accepted[0]);
    gate->sendText(QStringLiteral("hello"));
    gate->sendText(QStringLiteral("world"));
    // Two frames go in and three messages come out, as the rule doubles the first and is then used
    // up. The copies arrive side by side, before the second frame.
    ASSERT_TRUE(vo::test::processUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QStringList{"hello", "hello", "world"}));
}

} // namespace
