// The data socket against a loopback WebSocket server, on fake timers: the
// address, the sign-in header, frames, back-off and stopping.

#include "app/features/live_updates/data_socket.h"
#include "sim/server/http_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <QWebSocket>

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace {

// A WebSocket server on 127.0.0.1 that records each upgrade's path and
// headers and can refuse upgrades with an HTTP status.
class LoopbackServer {
public:
    // Held through unique_ptr in peers, so a Peer keeps its address while the vector grows; the
    // message handler below relies on that.
    struct Peer {
        QString path;
        std::unique_ptr<QWebSocket> socket;
        QStringList received;
    };

    LoopbackServer()
    {
        // Each upgrade is recorded before the accept or refuse decision, so a refused handshake is
        // in upgrades too but never gets an entry in peers. Returning nullopt lets the upgrade go
        // ahead.
        m_server.checkUpgrades([this](const QString &path, const sim::UpgradeHeaders &headers) {
            upgrades.push_back({path, headers});
            return refuseWith ? std::optional<sim::Reply>(sim::Reply::json(*refuseWith, "{}")) : std::nullopt;
        });
        m_server.onWebSocket([this](std::unique_ptr<QWebSocket> socket) {
            auto peer = std::make_unique<Peer>();
            // Kept fully encoded so a test can tell %20 from a decoded space.
            peer->path = socket->requestUrl().path(QUrl::FullyEncoded);
            // The handler needs a plain pointer because peer is moved into peers below; moving the
            // unique_ptr does not move the Peer itself.
            Peer *p = peer.get();
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                             [p](const QString &t) { p->received << t; });
            // Comes after the connect call, since socket is null once it has been moved from.
            peer->socket = std::move(socket);
            peers.push_back(std::move(peer));
        });
        m_base = m_server.listenLoopback();
    }

    QUrl url(const QString &encodedPath) const
    {
        // The path must already be percent-encoded. It is substituted last, so an escape such as
        // %20 in it is not taken for a placeholder by a later arg().
        return QUrl::fromEncoded(
            QStringLiteral("ws://127.0.0.1:%1%2").arg(m_base.port()).arg(encodedPath).toUtf8());
    }
    // Names are compared exactly, so callers pass them in lower case. A missing header and an
    // empty one both give an empty result, while an upgrade index that was never recorded throws
    // from at().
    QByteArray header(size_t upgrade, const QByteArray &name) const
    {
        for (const auto &h : upgrades.at(upgrade).second)
            if (h.first == name)
                return h.second;
        return {};
    }

    std::vector<std::pair<QString, sim::UpgradeHeaders>> upgrades;
    std::vector<std::unique_ptr<Peer>> peers;
    // Read anew at each upgrade, so a test can switch between refusing and accepting during a run.
    std::optional<int> refuseWith;

private:
    sim::HttpServer m_server;
    QUrl m_base;
};

// Takes the token by value so that the coroutine owns its copy and does not depend on the caller's
// variable.
QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token)
{
    co_return token;
}

QCoro::Task<std::optional<QString>> failToken()
{
    throw std::runtime_error("refresh refused");
    // Never reached, but it makes the function a coroutine: the exception is then held in the task
    // and surfaces when that is awaited, not at the call.
    co_return std::nullopt;
}

struct SocketRig {
    LoopbackServer server;
    FakeClock clock;
    std::optional<QString> token = QStringLiteral("id-token-1");
    bool tokenFails = false;
    int opens = 0;
    // Depends on server being declared earlier: its constructor must already be listening for the
    // port to be known. socket is declared last, so it is destroyed before the clock and the
    // vectors its callbacks use.
    QUrl target = server.url(QStringLiteral("/ws/data/north-works"));
    std::vector<bool> states;
    std::vector<DataSocketEvent> events;
    std::unique_ptr<OrbendDataSocket> socket;

    SocketRig()
    {
        // The token callback looks at tokenFails and token on every call, so changing them affects
        // the next attempt of the same socket.
        socket = std::make_unique<OrbendDataSocket>(
            target, [this] { return tokenFails ? failToken() : giveToken(token); },
            [this](const QUrl &url, const std::optional<QString> &t) {
                ++opens;
                return connectDataChannel(url, t);
            },
            clock);
        QObject::connect(socket.get(), &DataSocket::connectionState, [this](bool c) { states.push_back(c); });
        QObject::connect(socket.get(), &DataSocket::events,
                         [this](const DataSocketEvent &e) { events.push_back(e); });
    }

    void connectAndWaitOpen()
    {
        runTask(socket->connect());
        // Waits for both ends, because the client may report open before the server has stored its
        // peer, and peer() needs a non-empty list.
        ASSERT_TRUE(processUntil([&] { return socket->isConnected() && !server.peers.empty(); }));
    }
    LoopbackServer::Peer &peer() { return *server.peers.back(); }
    void serverSends(const char *json) { peer().socket->sendTextMessage(QString::fromUtf8(json)); }
    // Lets a refused or dropped open reach the socket, then fires due timers.
    void settle()
    {
        // Waits until the socket is down and a retry is pending. The fake clock does not move
        // here; tests move it with clock.advance().
        processUntil([&] { return !socket->isConnected() && clock.pendingTimers() > 0; }, 3000);
    }
};

TEST(DataWsUrl, MakesTheSocketAddressFromTheBackendBase)
{
    struct Case {
        const char *base;
        const char *slug;
        const char *url;
    };
    // Covers https becoming wss and http becoming ws, any number of trailing slashes, and a base
    // path such as /v1 being kept. In the last row the slug's /, ? and # are escaped, so it stays
    // a single path segment and cannot start a query or fragment.
    const Case cases[] = {
        {"https://api.vorantis.io", "north-works", "wss://api.vorantis.io/ws/data/north-works"},
        {"https://api.vorantis.io///", "north-works", "wss://api.vorantis.io/ws/data/north-works"},
        {"http://127.0.0.1:8080/", "north-works", "ws://127.0.0.1:8080/ws/data/north-works"},
        {"https://api.vorantis.io/v1/", "north works", "wss://api.vorantis.io/v1/ws/data/north%20works"},
        {"https://api.vorantis.io", "a/../b?c#d", "wss://api.vorantis.io/ws/data/a%2F..%2Fb%3Fc%23d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            dataWsUrl(QString::fromUtf8(c.base), QString::fromUtf8(c.slug)).toString(QUrl::FullyEncoded),
            QString::fromUtf8(c.url))
            << c.base << " " << c.slug;
}

TEST(DataSocketEventParse, ReadsDataInvalidateAndPingAndDropsTheRest)
{
    using E = std::optional<DataSocketEvent>;
    const auto data = [](const char *key, qint64 seq) {
        return E(
            DataEvent{QString::fromUtf8(key), seq, boost::json::object{{"frames", boost::json::array{}}}});
    };
    // A fractional seq is cut to a whole number (7.9 gives 7), but a seq sent as text drops the
    // frame. A numeric key becomes text, so 42 gives "42", and an empty or missing key drops the
    // data frame. For invalidate, missing or null keys give an empty list, empty entries are
    // skipped (["a","",3] gives a and 3), and a plain string instead of an array is refused.
    const std::pair<const char *, E> cases[] = {
        {R"({"type":"data","key":"k1","seq":5,"response":{"frames":[]}})", data("k1", 5)},
        {R"({"type":"data","key":"k1","seq":7.9,"response":{"frames":[]}})", data("k1", 7)},
        {R"({"type":"data","key":42,"seq":1,"response":{"frames":[]}})", data("42", 1)},
        {R"({"type":"data","key":"k1","seq":"5","response":{"frames":[]}})", std::nullopt},
        {R"({"type":"data","key":"","seq":5,"response":{}})", std::nullopt},
        {R"({"type":"data","seq":5,"response":{}})", std::nullopt},
        {R"({"type":"data","key":"k","seq":5,"response":[]})", std::nullopt},
        {R"({"type":"invalidate","keys":["a","",3]})", E(InvalidateEvent{{"a", "3"}})},
        {R"({"type":"invalidate"})", E(InvalidateEvent{})},
        {R"({"type":"invalidate","keys":null})", E(InvalidateEvent{})},
        {R"({"type":"invalidate","keys":"a"})", std::nullopt},
        {R"({"type":"ping"})", E(PingEvent{})},
        {R"({"type":"pong"})", std::nullopt},
        {R"({"keys":[]})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"(not json)", std::nullopt},
    };
    for (const auto &[frame, expected] : cases)
        EXPECT_EQ(tryParseDataSocketEvent(QString::fromUtf8(frame)), expected) << frame;
    EXPECT_EQ(debugText(*data("k1", 5)), QStringLiteral("DataEvent(k1, seq=5)"));
}

TEST(OrbendDataSocket, OpensWithTheBearerHeaderOnlyWhenThereIsAToken)
{
    SocketRig rig;
    rig.connectAndWaitOpen();
    EXPECT_EQ(rig.server.header(0, "authorization"), QByteArray("Bearer id-token-1"));
    EXPECT_EQ(rig.server.upgrades.at(0).first, QStringLiteral("/ws/data/north-works"));
    EXPECT_EQ(rig.states, std::vector<bool>{true});

    // An absent token and a present but empty one must both leave the header out.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        SocketRig bare;
        bare.token = none;
        bare.connectAndWaitOpen();
        EXPECT_TRUE(bare.server.header(0, "authorization").isEmpty());
    }
}

TEST(OrbendDataSocket, SendsASpaceInTheSlugAsPercent20)
{
    LoopbackServer server;
    FakeClock clock;
    const QUrl url = dataWsUrl(server.url(QString()).toString(), QStringLiteral("north works"));
    OrbendDataSocket socket(
        url, [] { return giveToken(QStringLiteral("t")); }, connectDataChannel, clock);
    runTask(socket.connect());
    ASSERT_TRUE(processUntil([&] { return !server.peers.empty(); }));
    EXPECT_EQ(server.peers[0]->path, QStringLiteral("/ws/data/north%20works"));
}

TEST(OrbendDataSocket, RefusesToSendATokenOverPlainWsToAnotherHost)
{
    FakeClock clock;
    OrbendDataSocket socket(
        QUrl(QStringLiteral("ws://plant.example.com/ws/data/north-works")),
        [] { return giveToken(QStringLiteral("secret")); }, connectDataChannel, clock);
    std::vector<bool> states;
    QObject::connect(&socket, &DataSocket::connectionState, [&](bool c) { states.push_back(c); });
    runTask(socket.connect());
    // Checked straight after connect() with no event processing: the refusal has already been
    // reported as a closed state.
    EXPECT_FALSE(socket.isConnected());
    EXPECT_EQ(states, std::vector<bool>{false});
    EXPECT_EQ(clock.pendingTimers(), 1); // a failed open, waiting its turn
}

TEST(OrbendDataSocket, TurnsFramesIntoEventsAndSendsWatchFramesOnlyWhileOpen)
{
    SocketRig rig;
    rig.socket->sendWatch({QStringLiteral("early")}); // not open yet: dropped, not queued
    rig.connectAndWaitOpen();
    rig.socket->sendWatch({});
    rig.socket->sendWatch({QStringLiteral("a"), QStringLiteral("b")});
    rig.socket->sendUnwatch({QStringLiteral("c")});
    // Messages on one connection arrive in order, so a frame from the early call or the empty list
    // would show up among these two.
    ASSERT_TRUE(processUntil([&] { return rig.peer().received.size() == 2; }));
    EXPECT_EQ(rig.peer().received,
              (QStringList{R"({"type":"watch","keys":["a","b"]})", R"({"type":"unwatch","keys":["c"]})"}));

    rig.serverSends(R"({"type":"data","key":"a","seq":3,"response":{"frames":[]}})");
    // Sent between two valid frames: once the ping has arrived this one has been handled as well,
    // and it must have produced no event.
    rig.serverSends(R"({"type":"bogus"})");
    rig.serverSends(R"({"type":"ping"})");
    ASSERT_TRUE(processUntil([&] { return rig.events.size() == 2; }));
    EXPECT_EQ(debugText(rig.events[0]), QStringLiteral("DataEvent(a, seq=3)"));
    EXPECT_EQ(debugText(rig.events[1]), QStringLiteral("PingEvent()"));
}

TEST(OrbendDataSocket, BacksOffOneTwoFiveFifteenThenEveryThirtySecondsAndStartsAgainAfterAnOpen)
{
    SocketRig rig;
    rig.server.refuseWith = 401; // a refused handshake fails the open
    runTask(rig.socket->connect());
    rig.settle();
    ASSERT_EQ(rig.opens, 1);
    ASSERT_EQ(rig.states, std::vector<bool>{false});

    // Each wait is checked from both sides: for 1s, nothing opens at 999 ms and one open follows
    // at 1000 ms. The repeated 30s shows that the delay stops growing.
    for (const auto wait : {1s, 2s, 5s, 15s, 30s, 30s}) {
        const int before = rig.opens;
        rig.clock.advance(wait - 1ms);
        EXPECT_EQ(rig.opens, before) << wait.count();
        rig.clock.advance(1ms);
        EXPECT_EQ(rig.opens, before + 1) << wait.count();
        // The refusal has to come back and arm the next timer before the clock moves again, or the
        // next advance would find nothing to fire.
        rig.settle();
    }

    rig.server.refuseWith.reset();
    // Fires the 30s retry left pending by the last round of the loop, which the server now
    // accepts.
    rig.clock.advance(30s);
    ASSERT_TRUE(processUntil([&] { return rig.socket->isConnected(); }));
    rig.peer().socket->close();
    rig.settle();
    const int before = rig.opens;
    // One second is enough here only because the successful open put the back-off back to its
    // first step; otherwise the wait would still be 30s.
    rig.clock.advance(1s);
    EXPECT_EQ(rig.opens, before + 1);
}

TEST(OrbendDataSocket, ATokenFailureOnARetryBacksOffInsteadOfLeavingTheSocketDown)
{
    SocketRig rig;
    rig.tokenFails = true;
    // The first connect reports the failure to its caller and still backs off.
    EXPECT_THROW(runTask(rig.socket->connect()), std::runtime_error);
    // The token is fetched before the channel is opened, so a token failure never reaches the
    // opener.
    EXPECT_EQ(rig.opens, 0);
    EXPECT_EQ(rig.clock.pendingTimers(), 1);

    rig.clock.advance(1s); // the retry's token fails too
    EXPECT_EQ(rig.clock.pendingTimers(), 1);
    rig.tokenFails = false;
    // The failed retry counted as a step, so the next wait is the second one, 2s.
    rig.clock.advance(2s);
    ASSERT_TRUE(processUntil([&] { return rig.socket->isConnected(); }));
    EXPECT_EQ(rig.opens, 1);
}

TEST(OrbendDataSocket, DisconnectStopsOnceAndConnectDuringAWaitOpensAtOnce)
{
    SocketRig rig;
    rig.server.refuseWith = 503;
    runTask(rig.socket->connect());
    rig.settle();
    ASSERT_EQ(rig.clock.pendingTimers(), 1);

    rig.server.refuseWith.reset();
    runTask(rig.socket->connect()); // opens now, the pending retry is cancelled
    ASSERT_TRUE(processUntil([&] { return rig.socket->isConnected(); }));
    // Were the old 1s retry still pending, it could open a second channel beside this one.
    EXPECT_EQ(rig.clock.pendingTimers(), 0);
    EXPECT_EQ(rig.opens, 2);

    runTask(rig.socket->disconnect());
    runTask(rig.socket->disconnect());
    // false from the refused open, true from the second connect, false from the first disconnect;
    // the repeated disconnect adds nothing.
    EXPECT_EQ(rig.states, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(rig.socket->isConnected());
    // Twice the longest back-off delay, so any retry still armed would have fired.
    rig.clock.advance(60s);
    EXPECT_EQ(rig.opens, 2); // a stopped socket never reconnects by itself
}

} // namespace
} // namespace vo::test
