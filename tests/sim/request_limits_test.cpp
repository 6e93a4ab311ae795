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

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Verdict = sim::RequestFraming::Verdict;

TEST(RequestFraming, FollowsHeadsAndBodiesAndStopsAtTheLimits)
{
    const sim::RequestFraming::Limits limits{64, 100};
    const QByteArray get = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char *what;
        QList<QByteArray> pieces; // fed one after another
        Verdict verdict;
        bool headStarted = false;
    };
    const Case cases[] = {
        {"one GET", {get}, Verdict::more},
        {"a GET a byte at a time",
         [&] {
             QList<QByteArray> bytes;
             for (char c : get)
                 bytes << QByteArray(1, c);
             return bytes;
         }(),
         Verdict::more},
        {"half a head", {"GET /a HTTP/1.1\r\nHo"}, Verdict::more, true},
        {"bare line feeds", {"GET /a HTTP/1.1\nHost: x\n\n"}, Verdict::more},
        {"blank lines before the request line", {"\r\n" + get}, Verdict::more},
        {"only blank lines, as between requests", {"\r\n\r\n"}, Verdict::more},
        {"a body, then the next request",
         {"POST /a HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + QByteArray(100, 'b') + get},
         Verdict::more},
        {"the next request's head begun",
         {"POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /b"},
         Verdict::more,
         true},
        {"chunks, a trailer, the next request",
         {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "32;x=y\r\n" + QByteArray(50, 'c'),
          "\r\n32\r\n" + QByteArray(50, 'c') + "\r\n0\r\nX-T: 1\r\n\r\n" + get},
         Verdict::more},
        {"a head past its limit", {"GET /a HTTP/1.1\r\nX: " + QByteArray(60, 'h')}, Verdict::headTooLarge},
        {"a Content-Length past the limit, before any of it",
         {"POST /a HTTP/1.1\r\nContent-Length: 101\r\n\r\n"},
         Verdict::bodyTooLarge},
        {"a Content-Length beyond any number",
         {"POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n"},
         Verdict::bodyTooLarge},
        {"chunks past the limit",
         {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'c') +
          "\r\n40\r\n"},
         Verdict::bodyTooLarge},
        {"a chunk size beyond any number",
         {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n"},
         Verdict::bodyTooLarge},
        {"a Content-Length that is no number",
         {"POST /a HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n"},
         Verdict::malformed},
        {"two Content-Lengths that differ",
         {"POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n"},
         Verdict::malformed},
        {"a coding after chunked",
         {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n"},
         Verdict::malformed},
        {"a chunk size that is no number",
         {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
         Verdict::malformed},
        {"a chunk without its line end",
         {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab"},
         Verdict::malformed},
        {"a WebSocket upgrade",
         {"GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"},
         Verdict::upgrade},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::RequestFraming framing(limits);
        Verdict v = Verdict::more;
        for (const QByteArray &piece : c.pieces)
            v = framing.feed(piece);
        EXPECT_EQ(int(v), int(c.verdict));
        EXPECT_EQ(framing.headStarted(), c.headStarted);
    }

    // A verdict stands; what comes after it is not looked at.
    sim::RequestFraming refused(limits);
    EXPECT_EQ(refused.feed("POST /r HTTP/1.1\r\nContent-Length: 500\r\n\r\n"), Verdict::bodyTooLarge);
    EXPECT_EQ(refused.feed(get), Verdict::bodyTooLarge);
    EXPECT_EQ(refused.method(), QByteArray("POST"));
    EXPECT_EQ(refused.target(), QByteArray("/r"));
}

// A server with small limits, its time-outs on a fake clock.
class LimitedServer : public ::testing::Test {
protected:
    vo::test::FakeClock clock;
    sim::HttpServer server;
    int routed = 0;
    QStringList log;

    LimitedServer()
    {
        sim::RequestLimits limits;
        limits.headBytes = 16 * 1024;
        limits.bodyBytes = 64 * 1024;
        limits.timers = &clock;
        server.setRequestLimits(limits);
        for (const QByteArray method : {"GET", "POST"})
            server.route(method, QStringLiteral("/things"), [this](const sim::Call &call) {
                ++routed;
                return sim::Reply::json(200,
                                        "{\"got\":" + QByteArray::number(call.request.body().size()) + "}");
            });
        server.onReply([this](const QByteArray &method, const QString &path, int status) {
            log << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(method), path).arg(status);
        });
        server.listenLoopback();
    }

    void connect(QTcpSocket &socket)
    {
        socket.connectToHost(QHostAddress::LocalHost, quint16(server.baseUrl().port()));
        ASSERT_TRUE(
            vo::test::processUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }

    // Reads answers until `count` whole ones (by their Content-Length) have
    // come or the server closed the connection.
    static QList<QByteArray> answers(QTcpSocket &socket, int count = 1)
    {
        QByteArray in;
        QList<QByteArray> out;
        vo::test::processUntil([&] {
            in += socket.readAll();
            for (;;) {
                const qsizetype end = in.indexOf("\r\n\r\n");
                const qsizetype at = in.toLower().indexOf("content-length:");
                if (end < 0 || at < 0)
                    break;
                const qint64 length =
                    in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                if (in.size() < end + 4 + length)
                    break;
                out << in.left(end + 4 + length);
                in.remove(0, end + 4 + qsizetype(length));
            }
            return out.size() >= count || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return out;
    }

    static bool closedByServer(QTcpSocket &socket)
    {
        return vo::test::processUntil([&] {
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
    }
};

TEST_F(LimitedServer, HeadsAndBodiesPastTheLimitsAreRefusedAndTheConnectionClosed)
{
    struct Case {
        const char *what;
        QByteArray request;
        const char *status;
        const char *logged;
    };
    const Case cases[] = {
        {"a header of 1 MB", "GET /things HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(1024 * 1024, 'h'),
         "HTTP/1.1 431 ", "GET /things 431"},
        {"a Content-Length of 200 MB, before the body",
         "POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n", "HTTP/1.1 413 ",
         "POST /things 413"},
        {"a chunked body of 1 MB",
         "POST /things HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" +
             QByteArray(1024 * 1024, 'b') + "\r\n0\r\n\r\n",
         "HTTP/1.1 413 ", "POST /things 413"},
        {"a length that cannot be told", "POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n",
         "HTTP/1.1 400 ", "POST /things 400"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        QTcpSocket socket;
        connect(socket);
        socket.write(c.request);
        const QList<QByteArray> got = answers(socket);
        ASSERT_EQ(got.size(), 1);
        EXPECT_TRUE(got[0].startsWith(c.status)) << got[0].left(200).toStdString();
        EXPECT_TRUE(got[0].contains("Connection: close"));
        EXPECT_TRUE(got[0].contains("\"detail\":")) << got[0].toStdString();
        EXPECT_EQ(log, QStringList{QString::fromLatin1(c.logged)});
        // The answer is the end of what it sends; the connection goes, at the
        // latest once what the client still sends has been dropped for a while.
        clock.advance(2s);
        EXPECT_TRUE(closedByServer(socket));
    }
    EXPECT_EQ(routed, 0) << "no route saw a refused request";
}

TEST_F(LimitedServer, RequestsWithinTheLimitsFollowOneAnotherOnOneConnection)
{
    QTcpSocket socket;
    connect(socket);
    const QByteArray body(60 * 1024, 'b');
    socket.write("POST /things HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    socket.write("POST /things HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    ASSERT_EQ(answers(socket).size(), 1);
    socket.write("5000\r\n" + QByteArray(0x5000, 'c') + "\r\n0\r\n\r\n");
    ASSERT_EQ(answers(socket).size(), 1);
    // A kept-alive connection that rests between requests stays: the time-out is the head's.
    clock.advance(60s);
    socket.write("GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
    const QList<QByteArray> last = answers(socket);
    ASSERT_EQ(last.size(), 1);
    EXPECT_TRUE(last[0].endsWith("{\"got\":0}")) << last[0].toStdString();
    EXPECT_EQ(log, (QStringList{"POST /things 200", "POST /things 200", "GET /things 200"}));
    EXPECT_EQ(routed, 3);
}

TEST_F(LimitedServer, AHeadThatDoesNotComeWholeInTimeIsAnswered408AndASilentConnectionClosed)
{
    QTcpSocket slow, silent, quick;
    connect(slow);
    connect(silent);
    connect(quick);
    slow.write("GET /things HTTP/1.1\r\nHo");
    ASSERT_TRUE(vo::test::processUntil([&] { return slow.bytesToWrite() == 0; }));
    vo::test::drainEvents();
    clock.advance(19s);
    quick.write("GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(answers(quick).size(), 1);
    EXPECT_EQ(slow.state(), QAbstractSocket::ConnectedState);

    clock.advance(1s);
    const QList<QByteArray> late = answers(slow);
    ASSERT_EQ(late.size(), 1);
    EXPECT_TRUE(late[0].startsWith("HTTP/1.1 408 ")) << late[0].toStdString();
    EXPECT_TRUE(closedByServer(silent));
    EXPECT_TRUE(silent.readAll().isEmpty()) << "closed without a word";
    clock.advance(2s);
    EXPECT_TRUE(closedByServer(slow));
    EXPECT_EQ(quick.state(), QAbstractSocket::ConnectedState) << "its head came in time";
    EXPECT_EQ(log, (QStringList{"GET /things 200", "GET /things 408"}));
}

TEST(StandInLimits, TheStandInAnswers431And413PastAFewMegabytes)
{
    sim::HttpServer server;
    server.listenLoopback();
    sim::Backend backend(server, sim::Backend::Options{});
    QStringList log;
    server.onReply([&](const QByteArray &method, const QString &path, int status) {
        log << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(method), path).arg(status);
    });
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
    EXPECT_EQ(exchange("GET /me HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(3 * 1024 * 1024, 'h')),
              QByteArray("HTTP/1.1 431 Request Header Fields Too Large"));
    EXPECT_EQ(exchange("POST /me/reports HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n"),
              QByteArray("HTTP/1.1 413 Content Too Large"));
    // A header of a few kilobytes, as tokens make them, passes.
    EXPECT_EQ(exchange("GET /me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + QByteArray(8 * 1024, 't') +
                       "\r\n\r\n"),
              QByteArray("HTTP/1.1 401 Unauthorized"));
    EXPECT_EQ(log, (QStringList{"GET /me 431", "POST /me/reports 413", "GET /me 401"}));
}

} // namespace
