// The alert socket against in-process servers on fake timers: the sign-in
// header, frames, the back-off schedule, token failures, one drop per failed
// open, the keep-alive ping, wss only and one channel at a time.

#include "app/features/alerts/alert_socket.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::alerts {
namespace {

using test::processUntil;
using test::runTask;

// Accepts real WebSocket connections and keeps each one with the Authorization header it arrived
// with, at the same index. The sockets are also children of the server object, so peers is
// declared after it: they are deleted first and the server does not delete them again.
struct Server {
    QWebSocketServer server{QStringLiteral("alerts"), QWebSocketServer::NonSecureMode};
    std::vector<std::unique_ptr<QWebSocket>> peers;
    QList<QByteArray> authorizations;

    Server()
    {
        // No port is given, so the system picks a free one and url() reads it back; tests running
        // side by side do not collide.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            while (auto *s = server.nextPendingConnection()) {
                authorizations << s->request().rawHeader("Authorization");
                peers.emplace_back(s);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/alerts").arg(server.serverPort())); }
};

// Completes the WebSocket handshake and then never answers anything, pings included.
struct SilentServer {
    QTcpServer server;
    // Not owned here: the QTcpServer is the parent of these sockets and deletes them.
    std::vector<QTcpSocket *> peers;
    SilentServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *s = server.nextPendingConnection();
            peers.push_back(s);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                const QByteArray head = s->readAll();
                const int at = head.indexOf("Sec-WebSocket-Key:");
                if (at < 0)
                    return;
                // 18 is the length of "Sec-WebSocket-Key:", so the slice runs from just after the
                // colon to the end of that header line, and trimmed() removes the space in front
                // of the key.
                const QByteArray key = head.mid(at + 18, head.indexOf("\r\n", at) - at - 18).trimmed();
                // The handshake rule of the WebSocket protocol: the SHA-1 of the key followed by
                // this fixed GUID, in base64. A client refuses the connection if the value does
                // not match.
                const QByteArray accept =
                    QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                        .toBase64();
                s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
                // From here on nothing reads the socket, so pings arrive without a pong while the
                // TCP connection stays open. That is what sets this peer apart from one that
                // closes.
                QObject::disconnect(s, &QTcpSocket::readyRead, nullptr, nullptr);
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/alerts").arg(server.serverPort())); }
};

// A loopback address where nothing listens.
QUrl closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/alerts").arg(port));
}

QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token)
{
    co_return token;
}

// The co_return after the throw is not reached, but it makes the function a coroutine. The
// exception is therefore stored in the task and appears where it is awaited, as a failed refresh
// would, instead of leaving the call itself.
QCoro::Task<std::optional<QString>> failToken()
{
    throw std::runtime_error("refresh refused");
    co_return std::nullopt;
}

// Runs the real socket and real channels on one fake clock, so back-off and keep-alive move just
// when a test advances it, while the network traffic takes real time. The socket is declared last
// and so destroyed first, before the clock and the vectors its signals write to.
struct Rig {
    test::FakeClock clock;
    bool tokenFails = false;
    int opens = 0;
    std::vector<AlertSocketEvent> events;
    std::vector<bool> states;
    std::unique_ptr<OrbendAlertSocket> socket;

    explicit Rig(QUrl url)
    {
        socket = std::make_unique<OrbendAlertSocket>(
            std::move(url),
            [this] { return tokenFails ? failToken() : giveToken(QStringLiteral("tok-1")); },
            [this](const QUrl &u, const std::optional<QString> &t) {
                ++opens;
                return connectAlertChannel(u, t, &clock);
            },
            clock);
        QObject::connect(socket.get(), &AlertSocket::events,
                         [this](const AlertSocketEvent &e) { events.push_back(e); });
        QObject::connect(socket.get(), &AlertSocket::connectionState, [this](bool c) { states.push_back(c); });
    }
    // Waits until a failed open has been handed to the back-off.
    bool waitForRetry() { return processUntil([&] { return clock.pendingTimers() > 0 && !socket->isConnected(); }); }
};

TEST(AlertSocket, SendsTheTokenAndTurnsFramesIntoEvents)
{
    Server server;
    Rig rig(server.url());
    runTask(rig.socket->connect());
    ASSERT_TRUE(rig.socket->isConnected());
    ASSERT_TRUE(processUntil([&] { return server.peers.size() == 1; }));
    EXPECT_EQ(server.authorizations.value(0), "Bearer tok-1");
    server.peers[0]->sendTextMessage(R"({"type":"alert","clientId":"north","alertId":7,"summary":"Hot"})");
    server.peers[0]->sendTextMessage(R"({"type":"heartbeat"})");
    server.peers[0]->sendTextMessage(R"({"type":"alert_status","status":"closed","clientId":"north","alertId":7})");
    // Three frames are sent and two events expected: the heartbeat passes without one, so
    // events[1] is the closing frame.
    ASSERT_TRUE(processUntil([&] { return rig.events.size() == 2; }));
    EXPECT_EQ(rig.events[0].tag(), "north:7");
    EXPECT_EQ(rig.events[1].kind, AlertSocketKind::closed);
}

TEST(AlertSocket, FailedOpensBackOffOneTwoFiveFifteenThirtyThenThirty)
{
    Rig rig(closedPort());
    // Unlike a token failure, a refused open does not throw to the caller; it shows in
    // failedAttempts() and the pending timer.
    runTask(rig.socket->connect());
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(rig.waitForRetry()) << i;
        // A refused open is one drop: one step, one pending reconnect.
        EXPECT_EQ(rig.clock.pendingTimers(), 1);
        EXPECT_EQ(rig.socket->failedAttempts(), i + 1);
        waits.push_back(*rig.clock.untilNextDue());
        rig.clock.advance(waits.back());
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 5s, 15s, 30s, 30s, 30s}));
    // The first open plus the seven retries fired by the advances in the loop.
    EXPECT_EQ(rig.opens, 8);
}

TEST(AlertSocket, AnOpenResetsTheScheduleAndADropWaitsOneSecond)
{
    Server server;
    Rig rig(server.url());
    rig.tokenFails = true;
    // A token failure is a drop: reported to the first caller, and retried.
    EXPECT_THROW(runTask(rig.socket->connect()), std::runtime_error);
    ASSERT_TRUE(rig.waitForRetry());
    EXPECT_EQ(*rig.clock.untilNextDue(), 1s);
    rig.clock.advance(1s);
    ASSERT_TRUE(rig.waitForRetry());
    EXPECT_EQ(*rig.clock.untilNextDue(), 2s);
    rig.tokenFails = false;
    rig.clock.advance(2s);
    ASSERT_TRUE(processUntil([&] { return rig.socket->isConnected(); }));
    ASSERT_TRUE(processUntil([&] { return server.peers.size() == 1; }));
    server.peers[0]->close();
    ASSERT_TRUE(rig.waitForRetry());
    // Two failures had brought the wait to 2s, so without the reset this drop would wait 5s. The
    // states show that the failed opens before it were not announced as disconnections.
    EXPECT_EQ(*rig.clock.untilNextDue(), 1s);
    EXPECT_EQ(rig.states, (std::vector<bool>{true, false}));
}

TEST(AlertSocket, ASilentPeerIsADropAfterTenSecondsWithoutPong)
{
    SilentServer silent;
    Rig rig(silent.url());
    runTask(rig.socket->connect());
    ASSERT_TRUE(rig.socket->isConnected());
    rig.clock.advance(30s); // the ping goes out
    rig.clock.advance(9s);
    test::drainEvents();
    // 39 seconds in, 9 after the ping, the peer still counts as present; the next second completes
    // the ten and drops it.
    EXPECT_TRUE(rig.socket->isConnected());
    rig.clock.advance(1s);
    ASSERT_TRUE(rig.waitForRetry());
    EXPECT_EQ(*rig.clock.untilNextDue(), 1s);
}

TEST(AlertSocket, AnsweredPingsKeepTheConnection)
{
    Server server;
    Rig rig(server.url());
    runTask(rig.socket->connect());
    for (int i = 0; i < 3; ++i) {
        rig.clock.advance(30s);                  // a ping goes out
        // The condition is never true, so this simply runs the event loop for its whole limit. The
        // pong crosses a real socket, which advancing the fake clock cannot hurry.
        processUntil([] { return false; }, 300); // its pong comes back over the loopback
    }
    // Passes the ten-second limit of the third ping as well, which the loop leaves open.
    rig.clock.advance(10s);
    EXPECT_TRUE(rig.socket->isConnected());
    // Being connected could also be the result of a drop and a quick reconnect; a single open
    // rules that out.
    EXPECT_EQ(rig.opens, 1);
}

TEST(AlertSocket, NeverSendsTheTokenOverPlainWsToAnotherHost)
{
    Rig rig(QUrl(QStringLiteral("ws://alerts.example.invalid/ws/alerts")));
    runTask(rig.socket->connect());
    EXPECT_FALSE(rig.socket->isConnected());
    EXPECT_EQ(rig.socket->failedAttempts(), 1);
}

TEST(AlertSocket, OneChannelAtATimeAndNoneAfterADisconnect)
{
    Server server;
    Rig rig(server.url());
    auto first = rig.socket->connect();
    // Called before the event loop has run for the first, so it finds an open in progress and has
    // to join it; both tasks complete from one channel.
    auto second = rig.socket->connect();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(rig.opens, 1);
    runTask(rig.socket->disconnect());
    EXPECT_TRUE(rig.socket->isStopped());
    // Longer than the longest back-off step of 30s, so a reconnect still scheduled after the
    // disconnect would have fired by now.
    rig.clock.advance(60s);
    EXPECT_EQ(rig.opens, 1);
    // Resumed: exactly one new channel.
    auto again = rig.socket->connect();
    auto twice = rig.socket->connect();
    runTask(std::move(again));
    runTask(std::move(twice));
    EXPECT_EQ(rig.opens, 2);
    // The first connection's socket stays in the vector after the disconnect, so two peers in
    // total means one new channel, not two.
    ASSERT_TRUE(processUntil([&] { return server.peers.size() == 2; }));
    EXPECT_TRUE(rig.socket->isConnected());
}

} // namespace
} // namespace vo::alerts
