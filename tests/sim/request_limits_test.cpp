// The stand-in's limits on what it takes of a request, as a web server holds
// them: where a request's head and body end on a connection, and what the
// server answers on the wire to a head or a body past its limit, to a
// request whose length cannot be told and to a head that does not come.

#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "sim/server/request_framing.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Verdict = sim::RequestFraming::Verdict;

TEST(RequestFraming, FollowsHeadsAndBodiesAndStopsAtTheLimits)
{
    // At most 192 bytes of head, 100 bytes of body and 6 header lines. The table goes just past
    // them: 17 + 3 + 180 = 200 bytes of head, a Content-Length of 101, and seven header lines from
    // Host to F.
    const sim::RequestFraming::Limits limits{192, 100, 6};
    const QByteArray get = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char *what;
        // What one read from a connection would give. The split may fall anywhere, even between a
        // CR and its LF, so the framing has to carry its state from one piece to the next.
        QList<QByteArray> pieces; // fed one after another
        Verdict verdict;
        // Expected after the last piece. It stays false for refusals: a head that was refused no
        // longer counts as one being waited for.
        bool headStarted = false;
        qint64 requests = 0; // come whole
    };
    // Several refused heads stop before their blank line on purpose: the verdict must come as soon
    // as the offending line is read, without waiting for the rest of the head.
    const Case cases[] = {
        {"one GET", {get}, Verdict::more, false, 1},
        {"a GET a byte at a time",
         [&] {
             // Cuts the 28 bytes of the plain GET into 28 pieces, so each line end is met in two
             // separate reads.
             QList<QByteArray> bytes;
             for (char c : get)
                 bytes << QByteArray(1, c);
             return bytes;
         }(),
         Verdict::more, false, 1},
        {"half a head", {"GET /a HTTP/1.1\r\nHo"}, Verdict::more, true},
        {"a CR LF split between reads",
         {"GET /a HTTP/1.1\r", "\nHost: x\r\n\r", "\n"},
         Verdict::more,
         false,
         1},
        {"blank lines before the request line", {"\r\n" + get}, Verdict::more, false, 1},
        {"only blank lines, as between requests", {"\r\n\r\n"}, Verdict::more},
        {"a body, then the next request",
         {"POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + QByteArray(100, 'b') + get},
         Verdict::more,
         false,
         2},
        {"the next request's head begun",
         {"POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabcGET /b"},
         Verdict::more,
         true,
         1},
        {"HTTP/1.0 without a Host", {"GET /a HTTP/1.0\r\n\r\n"}, Verdict::more, false, 1},
        {"an upgrade to another protocol, which the server passes over",
         {"GET /a HTTP/1.1\r\nHost: x\r\nConnection: keep-alive, Upgrade\r\nUpgrade: h2c\r\n\r\n"},
         Verdict::more,
         false,
         1},
        {"a head past its limit", {"GET /a HTTP/1.1\r\nX: " + QByteArray(180, 'h')}, Verdict::headTooLarge},
        {"more header lines than the server reads",
         {"GET /a HTTP/1.1\r\nHost: x\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nF: 6\r\n"},
         Verdict::headTooLarge},
        {"a Content-Length past the limit, before any of it",
         {"POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 101\r\n\r\n"},
         Verdict::bodyTooLarge},
        {"a Content-Length beyond any number",
         {"POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n"},
         Verdict::bodyTooLarge},
        {"lines ending in a bare LF", {"GET /a HTTP/1.1\nHost: x\n\n"}, Verdict::malformed},
        {"a bare CR", {"GET /a HTTP/1.1\rHost: x\r\n\r\n"}, Verdict::malformed},
        // The server's parser reads a folded line into the header before it:
        // this one would be chunked to the limits and take 300 MB to the server.
        {"a folded header line",
         {"POST /a HTTP/1.1\r\nHost: x\r\nX-A: b\r\n Transfer-Encoding: chunked\r\nContent-Length: "
          "314572800\r\n"},
         Verdict::malformed},
        {"whitespace before a colon", {"GET /a HTTP/1.1\r\nHost : x\r\n"}, Verdict::malformed},
        {"a header line without a colon", {"GET /a HTTP/1.1\r\nHost x\r\n"}, Verdict::malformed},
        {"a control character in a value", {"GET /a HTTP/1.1\r\nX: a\x01b\r\n"}, Verdict::malformed},
        {"two spaces in the request line", {"GET  /a HTTP/1.1\r\n"}, Verdict::malformed},
        {"a target that a URL reads as a host", {"GET //elsewhere/a HTTP/1.1\r\n"}, Verdict::malformed},
        {"an unknown version", {"GET /a HTTP/2.0\r\n"}, Verdict::malformed},
        {"no Host", {"GET /a HTTP/1.1\r\n\r\n"}, Verdict::malformed},
        {"two Hosts", {"GET /a HTTP/1.1\r\nHost: x\r\nHost: y\r\n"}, Verdict::malformed},
        {"a Host that is no host", {"GET /a HTTP/1.1\r\nHost: a b\r\n"}, Verdict::malformed},
        {"a Content-Length that is no number",
         {"POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 1e3\r\n\r\n"},
         Verdict::malformed},
        {"two Content-Lengths, even alike",
         {"POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 1\r\n"},
         Verdict::malformed},
        {"a Transfer-Encoding beside a Content-Length",
         {"POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n"},
         Verdict::malformed},
        {"a chunked body",
         {"POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"},
         Verdict::lengthRequired},
        {"another coding",
         {"POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n"},
         Verdict::notImplemented},
        {"a method the server does not implement", {"BREW /a HTTP/1.1\r\n"}, Verdict::notImplemented},
        {"a whole WebSocket handshake",
         {"GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"},
         Verdict::upgrade},
        {"Upgrade: websocket without Connection: Upgrade",
         {"GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n\r\n"},
         Verdict::malformed},
        {"\"upgrade\" inside another word of Connection",
         {"GET /ws HTTP/1.1\r\nHost: x\r\nConnection: noupgrade\r\n\r\n"},
         Verdict::malformed},
        {"a WebSocket handshake by POST",
         {"POST /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"},
         Verdict::malformed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, because a refusal is final and would carry over into the
        // next one.
        sim::RequestFraming framing(limits);
        qint64 seen = 0;
        // Counts the requests reported through the callback, to be held against the framing's own
        // count below.
        framing.onRequest([&](const sim::RequestFraming::Request &) { ++seen; });
        Verdict v = Verdict::more;
        // Taken by value, so the version line can be added without touching the constant table.
        for (QByteArray piece : c.pieces) {
            // The handshake's version line, kept out of the table for its width.
            if (c.verdict == Verdict::upgrade)
                piece += "Sec-WebSocket-Version: 13\r\n\r\n";
            // The verdict after the last piece is the one compared.
            v = framing.feed(piece);
        }
        // The verdicts are compared as integers so that a failure prints readable numbers.
        EXPECT_EQ(int(v), int(c.verdict)) << framing.problem();
        EXPECT_EQ(framing.headStarted(), c.headStarted);
        EXPECT_EQ(framing.requestsEnded(), c.requests);
        EXPECT_EQ(seen, c.requests);
        // A problem text goes with refusals alone; waiting for more and handing over to a
        // WebSocket leave it empty.
        EXPECT_EQ(v == Verdict::more || v == Verdict::upgrade, QByteArray(framing.problem()).isEmpty());
    }

    // A verdict stands; what comes after it is not looked at.
    sim::RequestFraming refused(limits);
    EXPECT_EQ(refused.feed("POST /r HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n"),
              Verdict::bodyTooLarge);
    // A well-formed request does not lift the refusal, since a refused connection has no known
    // place where the next request would begin.
    EXPECT_EQ(refused.feed(get), Verdict::bodyTooLarge);
    // Method and target remain those of the refused request, so an answer or a log line can still
    // name it.
    EXPECT_EQ(refused.method(), QByteArray("POST"));
    EXPECT_EQ(refused.target(), QByteArray("/r"));

    // A body is held from the end of its head until it has come whole.
    sim::RequestFraming body(limits);
    // All 60 announced bytes count as held although 20 have come. Counting by the announcement
    // lets a server turn away a body it has no room for before it arrives.
    body.feed("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 60\r\n\r\n" + QByteArray(20, 'b'));
    EXPECT_TRUE(body.bodyStarted());
    EXPECT_EQ(body.bodyHeld(), 60);
    // 20 + 40 = 60 completes the body, and the whole amount is given back at once.
    body.feed(QByteArray(40, 'b'));
    EXPECT_FALSE(body.bodyStarted());
    EXPECT_EQ(body.bodyHeld(), 0);
}

// A server with small limits, its time-outs on a fake clock.
class LimitedServer : public ::testing::Test {
protected:
    // Declared before the server, so it is destroyed after it: the limits hand the server a
    // pointer to this clock for its timers.
    vo::test::FakeClock clock;
    sim::HttpServer server;
    // Counts calls that reached a plain route's handler. A refused request must leave it
    // unchanged.
    int routed = 0;
    // One "METHOD path status" line for each answer, including those the server gives itself
    // without calling a route.
    QStringList log;

    // Small enough for a test to reach with little data. Fields not set here keep their defaults,
    // and the tests that advance the clock by 20 s or 75 s depend on those default times.
    static sim::RequestLimits smallLimits(vo::test::FakeClock &clock)
    {
        sim::RequestLimits limits;
        limits.headBytes = 16 * 1024;
        limits.bodyBytes = 64 * 1024;
        limits.bodiesBytes = 100 * 1024;
        limits.connections = 4;
        limits.timers = &clock;
        return limits;
    }

    LimitedServer()
    {
        // The limits are in place before the server listens, so the first connection is already
        // held to them.
        server.setRequestLimits(smallLimits(clock));
        // GET and POST share one handler that reports the size of the body it was given, which
        // shows whether a body arrived whole and without bytes of its neighbour.
        for (const QByteArray method : {"GET", "POST"})
            server.route(method, QStringLiteral("/things"), [this](const sim::Call &call) {
                ++routed;
                return sim::Reply::json(200,
                                        "{\"got\":" + QByteArray::number(call.request.body().size()) + "}");
            });
        // Answers 400 by its own choice to a request that was framed correctly, to show that such
        // an answer ends the connection as well.
        server.route("POST", QStringLiteral("/picky"), [this](const sim::Call &) {
            ++routed;
            return sim::Reply::json(400, R"({"code":"invalid_request","detail":"not this"})");
        });
        server.routeWebSocket(QStringLiteral("/ws"), [this](std::unique_ptr<QWebSocket> socket) {
            // Qualified with QObject because the fixture has a `connect` of its own, which would
            // hide it. Message lengths are recorded, not the texts.
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                             [this](const QString &m) { messages << m.size(); });
            // The handler owns the socket it is given; without being stored it would be destroyed
            // on return and the connection would end.
            sockets.push_back(std::move(socket));
        });
        server.onReply([this](const QByteArray &method, const QString &path, int status) {
            log << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(method), path).arg(status);
        });
        // Listening comes last, when routes and callbacks are set. The port is then read from
        // `baseUrl()`.
        server.listenLoopback();
    }
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    QList<qsizetype> messages;

    // Opens a WebSocket to the server's /ws.
    void open(QWebSocket &client)
    {
        QUrl url = server.baseUrl();
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/ws"));
        client.open(url);
        // A failing ASSERT leaves this helper but not the test that called it, so callers wrap the
        // call in `ASSERT_NO_FATAL_FAILURE`.
        ASSERT_TRUE(vo::test::processUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    }

    void connect(QTcpSocket &socket)
    {
        socket.connectToHost(QHostAddress::LocalHost, quint16(server.baseUrl().port()));
        // The wait runs the event loop, which the client needs to finish connecting.
        ASSERT_TRUE(
            vo::test::processUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }

    // Reads answers until `count` whole ones (by their Content-Length) have
    // come or the server closed the connection.
    static QList<QByteArray> answers(QTcpSocket &socket, int count = 1)
    {
        QByteArray in;
        QList<QByteArray> out;
        // The result of the wait is not used: if time runs out, the answers that came are
        // returned, and callers check how many there are.
        vo::test::processUntil([&] {
            in += socket.readAll();
            // One read can bring several answers, so whole ones are taken off the front until what
            // is left is incomplete.
            for (;;) {
                const qsizetype end = in.indexOf("\r\n\r\n");
                // Header names may come in any case. Lower-casing keeps the length, so the
                // position found also holds for the original bytes.
                const qsizetype at = in.toLower().indexOf("content-length:");
                if (end < 0 || at < 0)
                    break;
                // The name with its colon is 15 characters long; the text from there to the end of
                // the line is trimmed and read as the number.
                const qint64 length =
                    in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                // A whole answer is the head up to `end`, the 4 bytes of the blank line and the
                // body. A head ending at 80 with a length of 9 needs 93 bytes.
                if (in.size() < end + 4 + length)
                    break;
                out << in.left(end + 4 + length);
                in.remove(0, end + 4 + qsizetype(length));
            }
            // A closed connection ends the wait too, so a test that expects an answer too many
            // does not hang on it.
            return out.size() >= count || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return out;
    }

    static bool closedByServer(QTcpSocket &socket)
    {
        // What still arrives is read and dropped while waiting, so this has to come after any
        // answer the test wants to look at.
        return vo::test::processUntil([&] {
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
    }

    // Lets the server read what the client has written.
    static void delivered(QTcpSocket &socket)
    {
        // An empty write buffer means that the bytes have left the client, not that the server has
        // read them; the drain after it lets the server's side run. Tests need this before they
        // advance the clock or open another connection, or the server might not yet know that a
        // head had begun.
        ASSERT_TRUE(vo::test::processUntil([&] { return socket.bytesToWrite() == 0; }));
        vo::test::drainEvents();
    }
};

TEST_F(LimitedServer, RequestsPastTheLimitsOrNotInPlainFormAreRefusedAndTheConnectionClosed)
{
    struct Case {
        const char *what;
        QByteArray request;
        const char *status;
        const char *logged;
    };
    // The refusals that carry a second request or a megabyte of data behind them also show that
    // nothing after the refused head is parsed or answered.
    const Case cases[] = {
        {"a header of 1 MB", "GET /things HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(1024 * 1024, 'h'),
         "HTTP/1.1 431 ", "GET /things 431"},
        {"a Content-Length of 200 MB, before the body",
         "POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n", "HTTP/1.1 413 ",
         "POST /things 413"},
        {"a length that cannot be told", "POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n",
         "HTTP/1.1 400 ", "POST /things 400"},
        // The server's parser would read the folded line into X-A and then
        // 300 MB of body by the Content-Length.
        {"a folded header line",
         "POST /things HTTP/1.1\r\nHost: x\r\nX-A: b\r\n Transfer-Encoding: chunked\r\nContent-Length: "
         "314572800\r\n\r\n0\r\n\r\n" +
             QByteArray(1024 * 1024, '\n'),
         "HTTP/1.1 400 ", "POST /things 400"},
        {"a head whose lines end in bare line feeds", "GET /things HTTP/1.1\nHost: x\n\n", "HTTP/1.1 400 ",
         "GET /things 400"},
        {"an upgrade to a WebSocket that is no handshake",
         "GET /things HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n\r\nGET /things HTTP/1.1\r\nHost: "
         "x\r\nX-Big: " +
             QByteArray(1024 * 1024, 'h'),
         "HTTP/1.1 400 ", "GET /things 400"},
        {"a chunked body",
         "POST /things HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 411 ", "POST /things 411"},
        {"a method the server does not implement", "BREW /things HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 501 ", "BREW /things 501"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The server is shared by the cases, so the log starts empty for each and must then hold
        // exactly one line.
        log.clear();
        QTcpSocket socket;
        connect(socket);
        socket.write(c.request);
        const QList<QByteArray> got = answers(socket);
        // Has to be an ASSERT because the lines below index the first answer.
        ASSERT_EQ(got.size(), 1);
        EXPECT_TRUE(got[0].startsWith(c.status)) << got[0].left(200).toStdString();
        EXPECT_TRUE(got[0].contains("Connection: close"));
        EXPECT_TRUE(got[0].contains("\"detail\":")) << got[0].toStdString();
        // Method and path are logged although the request was refused, even for a head with bare
        // line feeds.
        EXPECT_EQ(log, QStringList{QString::fromLatin1(c.logged)});
        // The answer is the end of what it sends; the connection goes, at the
        // latest once what the client still sends has been dropped for a while.
        clock.advance(2s);
        // The fake clock was moved on by 2 s to end the time in which the server drops leftover
        // input.
        EXPECT_TRUE(closedByServer(socket));
    }
    EXPECT_EQ(routed, 0) << "no route saw a refused request";
}

TEST_F(LimitedServer, RequestsWithinTheLimitsFollowOneAnotherOnOneConnection)
{
    QTcpSocket socket;
    connect(socket);
    // 60 KB is just under the body limit of 64 KB.
    const QByteArray body(60 * 1024, 'b');
    socket.write("POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    // Written without waiting for the first answer, so the server has to find where the large body
    // ends and the next request begins.
    socket.write("GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(answers(socket, 2).size(), 2);
    // A kept-alive connection may rest between requests for a while.
    clock.advance(60s);
    // 60 s of rest is short of the 75 s after which an idle connection is closed.
    socket.write("GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
    const QList<QByteArray> last = answers(socket);
    ASSERT_EQ(last.size(), 1);
    // A length of 0 shows that nothing of the earlier body was taken into this request.
    EXPECT_TRUE(last[0].endsWith("{\"got\":0}")) << last[0].toStdString();
    EXPECT_FALSE(last[0].contains("Connection: close"));
    EXPECT_EQ(log, (QStringList{"POST /things 200", "GET /things 200", "GET /things 200"}));
    EXPECT_EQ(routed, 3);
}

// After a bad request the server no longer trusts where the next one begins.
TEST_F(LimitedServer, AnAnswer400ClosesTheConnectionAndWhatWasPipelinedAfterIsNotServed)
{
    QTcpSocket socket;
    connect(socket);
    // Both requests go out in one write, and the body "{}" is exactly the two bytes announced. The
    // second request is well formed, so the 400 alone keeps it from being served.
    socket.write("POST /picky HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}"
                 "GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
    // Two answers are asked for so that a second one would be noticed; one is expected.
    const QList<QByteArray> got = answers(socket, 2);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith("HTTP/1.1 400 ")) << got[0].toStdString();
    EXPECT_TRUE(got[0].contains("Connection: close"));
    clock.advance(2s);
    EXPECT_TRUE(closedByServer(socket));
    EXPECT_EQ(log, QStringList{"POST /picky 400"});
    EXPECT_EQ(routed, 1);
}

TEST_F(LimitedServer, HeadsAndBodiesThatDoNotComeInTimeAreAnswered408AndRestingConnectionsClosed)
{
    QTcpSocket slowHead, slowBody, silent, resting, quick;
    for (QTcpSocket *s : {&slowHead, &slowBody, &silent, &resting})
        connect(*s);
    slowHead.write("GET /things HTTP/1.1\r\nHo");
    // One byte short of the announced 100, so the request can never be complete.
    slowBody.write("POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + QByteArray(99, 'b'));
    resting.write("GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(answers(resting).size(), 1);
    // The server must have seen the unfinished head and body before the clock moves, or their time
    // would start late.
    for (QTcpSocket *s : {&slowHead, &slowBody})
        delivered(*s);
    // One second before the limit of 20 s: the slow ones must still be connected, and `quick`
    // joins now so that its own times run 19 s behind.
    clock.advance(19s);
    connect(quick);
    quick.write("GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(answers(quick).size(), 1);
    EXPECT_EQ(slowHead.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(slowBody.state(), QAbstractSocket::ConnectedState);

    // The 20 s are reached. A connection with something begun is told so with 408; the one that
    // sent nothing is closed.
    clock.advance(1s);
    for (QTcpSocket *s : {&slowHead, &slowBody}) {
        const QList<QByteArray> late = answers(*s);
        ASSERT_EQ(late.size(), 1);
        EXPECT_TRUE(late[0].startsWith("HTTP/1.1 408 ")) << late[0].toStdString();
    }
    EXPECT_TRUE(closedByServer(silent));
    EXPECT_TRUE(silent.readAll().isEmpty()) << "closed without a word";
    // After the 408 the server still drops input for a while before it closes, as with other
    // refusals. The clock now stands at 22 s.
    clock.advance(2s);
    EXPECT_TRUE(closedByServer(slowHead));
    EXPECT_TRUE(closedByServer(slowBody));

    // A kept-alive connection rests up to 75 s after its last answer, then goes without a word.
    EXPECT_EQ(resting.state(), QAbstractSocket::ConnectedState);
    // 22 + 53 = 75 s since the last answer to `resting`. `quick` was answered at 19 s and has
    // rested for 56 s, so it stays.
    clock.advance(53s);
    EXPECT_TRUE(closedByServer(resting));
    EXPECT_EQ(quick.state(), QAbstractSocket::ConnectedState) << "it answered later";
    EXPECT_EQ(log,
              (QStringList{"GET /things 200", "GET /things 200", "GET /things 408", "POST /things 408"}));
    // The two 408 answers came from the server itself, without a route.
    EXPECT_EQ(routed, 2);
}

TEST_F(LimitedServer, ANewConnectionTakesTheRoomOfTheOneRestingLongestAndIsRefusedWhenNoneRests)
{
    // Four connections, the limit: two rest after an answer, two are busy with a head.
    QTcpSocket first, second, busy1, busy2;
    // Their answers come one after the other, which fixes the order in which they rest: `first`
    // has rested longer.
    for (QTcpSocket *s : {&first, &second}) {
        connect(*s);
        s->write("GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_EQ(answers(*s).size(), 1);
    }
    // A head that has begun makes a connection busy, and a busy one is not given up for a
    // newcomer. Four open heads from one address are within the default share here, unlike in the
    // test that lowers `headsPerPeer`.
    for (QTcpSocket *s : {&busy1, &busy2}) {
        connect(*s);
        s->write("GET /things HTTP/1.1\r\nHo");
        delivered(*s);
    }
    QTcpSocket third, fourth, refused;
    connect(third);
    EXPECT_TRUE(closedByServer(first)) << "the first came to rest first";
    EXPECT_EQ(second.state(), QAbstractSocket::ConnectedState);
    // Beginning a head makes `third` busy, so `second` is the one left resting when `fourth`
    // arrives.
    third.write("GET /things HTTP/1.1\r\nHo");
    delivered(third);
    connect(fourth);
    EXPECT_TRUE(closedByServer(second));
    fourth.write("GET /things HTTP/1.1\r\nHo");
    delivered(fourth);

    // Four busy connections leave no room. The newcomer is answered 503 before it has sent
    // anything.
    connect(refused);
    const QList<QByteArray> got = answers(refused);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith("HTTP/1.1 503 ")) << got[0].toStdString();
    EXPECT_TRUE(got[0].contains("Retry-After: 1"));
    // Turning the newcomer away costs none of the busy connections its place.
    for (QTcpSocket *s : {&busy1, &busy2, &third, &fourth})
        EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
}

// Once protocols have switched, the HTTP time limits are done with: a live
// socket stays open past the time a head or a handshake has to come.
TEST_F(LimitedServer, AWebSocketOutlivesTheTimeLimitsOfHttp)
{
    QWebSocket client;
    ASSERT_NO_FATAL_FAILURE(open(client));
    // The client can be connected before the server's handler has stored its socket, so that is
    // waited for separately.
    ASSERT_TRUE(vo::test::processUntil([&] { return sockets.size() == 1; }));
    // The times are read from the server, so the test still holds if the defaults change.
    const sim::RequestLimits limits = server.requestLimits();
    // The sum of the three times and one second more is past each of them, whichever might still
    // be running.
    clock.advance(limits.headTimeout + limits.bodyTimeout + limits.idleTimeout + std::chrono::seconds(1));
    vo::test::drainEvents();
    client.sendTextMessage(QStringLiteral("still here"));
    // A closed socket ends the wait too, so a failure shows at once and not after a time-out.
    ASSERT_TRUE(vo::test::processUntil([&] {
        return !messages.isEmpty() || client.state() != QAbstractSocket::ConnectedState;
    }));
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
    // "still here" has 10 characters.
    EXPECT_EQ(messages, QList<qsizetype>{10});
}

// Heads left open by one peer, again and again, never fill the server: past
// the peer's share its head waiting longest is answered 408, and a new
// connection is taken in and served, every time.
TEST_F(LimitedServer, HeadsLeftOpenByOnePeerNeverKeepANewConnectionOut)
{
    sim::RequestLimits limits = smallLimits(clock);
    // Two unfinished heads for one peer against four connections in all, so the peer cannot take
    // up the whole server.
    limits.headsPerPeer = 2;
    server.setRequestLimits(limits);
    // Kept to the end of the test: destroying a socket would close it and free its place, and the
    // server would have nothing to decide.
    std::vector<std::unique_ptr<QTcpSocket>> open;
    const auto leaveAHeadOpen = [&] {
        open.push_back(std::make_unique<QTcpSocket>());
        connect(*open.back());
        open.back()->write("GET /things HTTP/1.1\r\nHo");
        delivered(*open.back());
    };
    // Opens four heads a round, twice the share, and then tries an ordinary request. Repeating it
    // shows that places really are freed and not used up over time.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 4; ++i)
            leaveAHeadOpen();
        QTcpSocket fresh;
        connect(fresh);
        fresh.write("GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
        const QList<QByteArray> got = answers(fresh);
        ASSERT_EQ(got.size(), 1);
        EXPECT_TRUE(got[0].startsWith("HTTP/1.1 200 ")) << got[0].toStdString();
    }
    int stalled = 0;
    for (const QString &line : std::as_const(log))
        stalled += line.endsWith(QLatin1String(" 408"));
    // 3 rounds of 4 make 12 heads. At most two may still be waiting, so at least 10 have been
    // answered 408.
    EXPECT_GE(stalled, 10);
}

// A WebSocket handshake is checked as a real server checks its token
// whether it opens a connection or follows other requests on a kept-alive
// one: refused, it is answered 401, never switched and then closed.
TEST_F(LimitedServer, AHandshakeOnAKeptAliveConnectionIsCheckedLikeTheFirst)
{
    // Returning nothing lets the handshake go on; returning a reply refuses it with that reply.
    // Names are compared in lower case although the requests send "Authorization", so the server
    // hands them over lower-cased.
    server.checkUpgrades(
        [](const QString &, const sim::UpgradeHeaders &headers) -> std::optional<sim::Reply> {
            for (const auto &[name, value] : headers)
                if (name == "authorization" && value == "Bearer good")
                    return std::nullopt;
            return sim::Reply::json(401, R"({"code":"unauthorized","detail":"No token"})");
        });
    // Left without its closing blank line, so that a case can add a token header before the end.
    const QByteArray handshake =
        "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    struct Case {
        const char *name;
        QByteArray before; // requests answered on the connection first
        QByteArray token;
        QByteArray status;
    };
    const Case cases[] = {
        {"first on its connection, no token", {}, {}, "HTTP/1.1 401 "},
        {"after a request, no token", "GET /things HTTP/1.1\r\nHost: x\r\n\r\n", {}, "HTTP/1.1 401 "},
        {"after two requests, a wrong token",
         "GET /things HTTP/1.1\r\nHost: x\r\n\r\nPOST /things HTTP/1.1\r\nHost: x\r\nContent-Length: "
         "2\r\n\r\nab",
         "Authorization: Bearer bad\r\n", "HTTP/1.1 401 "},
        {"after a request, the right token", "GET /things HTTP/1.1\r\nHost: x\r\n\r\n",
         "Authorization: Bearer good\r\n", "HTTP/1.1 101 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        connect(socket);
        // Each earlier request has one request line ending in the version, so counting those gives
        // the number of answers to expect.
        const int earlier = int(c.before.count("HTTP/1.1\r\n"));
        if (earlier > 0) {
            socket.write(c.before);
            // The earlier answers have to be read first, or the text checked below would start
            // with one of them and not with the handshake's.
            ASSERT_EQ(answers(socket, earlier).size(), earlier);
        }
        socket.write(handshake + c.token + "\r\n");
        QByteArray in;
        // Read up to the end of the head by hand: a 101 has no Content-Length, so `answers()`
        // would never see it as whole.
        ASSERT_TRUE(vo::test::processUntil([&] {
            in += socket.readAll();
            return in.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        }));
        EXPECT_TRUE(in.startsWith(c.status)) << in.toStdString();
    }
}

// Once protocols have switched, a message is held to a body's limit.
TEST_F(LimitedServer, AWebSocketMessagePastTheBodyLimitClosesItsSocket)
{
    QWebSocket client;
    ASSERT_NO_FATAL_FAILURE(open(client));
    // 10 KB is within the 64 KB limit and has to arrive, which shows that the socket worked before
    // the large message.
    client.sendTextMessage(QString(10 * 1024, QLatin1Char('m')));
    ASSERT_TRUE(vo::test::processUntil([&] { return !messages.isEmpty(); }));
    // 65 KB is 1 KB past the limit.
    client.sendTextMessage(QString(65 * 1024, QLatin1Char('m')));
    ASSERT_TRUE(vo::test::processUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    // The large message closed the socket without being handed to the handler.
    EXPECT_EQ(messages, QList<qsizetype>{10 * 1024});
}

TEST_F(LimitedServer, UnfinishedBodiesHoldNoMoreThanTheirLimitBetweenThem)
{
    QTcpSocket a, b, c;
    for (QTcpSocket *s : {&a, &b, &c})
        connect(*s);
    // 60 KB and 30 KB are held; another 20 KB would pass the 100 KB the bodies may hold.
    a.write("POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: 61440\r\n\r\n" + QByteArray(1000, 'b'));
    // Waiting here and after the next write makes sure that the server counts the bodies in this
    // order, so `c` is the one without room.
    delivered(a);
    // None of this body is sent; its announced 30 KB is held all the same.
    b.write("POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: 30720\r\n\r\n");
    delivered(b);
    c.write("POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: 20480\r\n\r\n");
    // 60 + 30 + 20 = 110 KB is past 100 KB, although the server has received just 1000 bytes of
    // body. The 503 with Retry-After tells that the request itself was acceptable.
    const QList<QByteArray> busy = answers(c);
    ASSERT_EQ(busy.size(), 1);
    EXPECT_TRUE(busy[0].startsWith("HTTP/1.1 503 ")) << busy[0].toStdString();
    EXPECT_TRUE(busy[0].contains("Retry-After: 1"));

    // Once a body has come whole it holds nothing more: the next one fits.
    a.write(QByteArray(61440 - 1000, 'b'));
    // The answer shows that the first body is complete and its 60 KB given back. `b` still holds
    // 30 KB, and 20 more make 50.
    ASSERT_EQ(answers(a).size(), 1);
    QTcpSocket d;
    connect(d);
    d.write("POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: 20480\r\n\r\n" + QByteArray(20480, 'b'));
    const QList<QByteArray> taken = answers(d);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_TRUE(taken[0].endsWith("{\"got\":20480}")) << taken[0].toStdString();
}

TEST(StandInLimits, TheStandInRefusesWhatItsParserWouldReadOtherwise)
{
    // No limits are set, so this covers the defaults together with the real routes of the backend,
    // not the small limits of the fixture.
    sim::HttpServer server;
    server.listenLoopback();
    sim::Backend backend(server, sim::Backend::Options{});
    QStringList log;
    server.onReply([&](const QByteArray &method, const QString &path, int status) {
        log << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(method), path).arg(status);
    });
    // Sends one request on a connection of its own and returns the status line of the answer. The
    // write may come before the connection is up, since the socket buffers it until then.
    const auto exchange = [&](const QByteArray &request) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(server.baseUrl().port()));
        socket.write(request);
        QByteArray in;
        vo::test::processUntil([&] {
            in += socket.readAll();
            return in.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return in.left(in.indexOf("\r\n"));
    };
    // Past 100 KB of a header line, or 100 header lines, QtHttpServer's
    // parser drops every header and would serve this body as a request.
    const QByteArray smuggled = "GET /linux/production/appcast.xml HTTP/1.1\r\nHost: x\r\n\r\n";
    // The Content-Length covers the inner request exactly, so it is a body by any correct reading.
    // The blank line is left off so that further headers can be added.
    const QByteArray post =
        "POST /me HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(smuggled.size()) + "\r\n";
    // 101 KB in one header line is just past the 100 KB at which the parser gives up.
    EXPECT_EQ(exchange(post + "X-Big: " + QByteArray(101 * 1024, 'h') + "\r\n\r\n" + smuggled),
              QByteArray("HTTP/1.1 431 Request Header Fields Too Large"));
    QByteArray lines;
    // 99 lines with Host and Content-Length make 101, one past the 100 lines.
    for (int i = 0; i < 99; ++i)
        lines += "X-" + QByteArray::number(i) + ": v\r\n";
    EXPECT_EQ(exchange(post + lines + "\r\n" + smuggled),
              QByteArray("HTTP/1.1 431 Request Header Fields Too Large"));
    // 209715200 bytes are 200 MB; the announcement is refused and none of the body is sent.
    EXPECT_EQ(exchange("POST /me/reports HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n"),
              QByteArray("HTTP/1.1 413 Content Too Large"));
    // A header of a few kilobytes, as tokens make them, passes.
    EXPECT_EQ(exchange("GET /me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + QByteArray(8 * 1024, 't') +
                       "\r\n\r\n"),
              QByteArray("HTTP/1.1 401 Unauthorized"));
    // One line for each exchange, and none for the appcast path: the inner request was never
    // served. The last line is a 401 from the backend, so the long token header got through the
    // framing.
    EXPECT_EQ(log, (QStringList{"POST /me 431", "POST /me 431", "POST /me/reports 413", "GET /me 401"}));
}

} // namespace
