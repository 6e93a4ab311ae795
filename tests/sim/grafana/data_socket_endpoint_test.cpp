// The stand-in's data socket: who may open it, and what it pushes for the
// keys a client watches.

#include "sim/grafana/data_socket_endpoint.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"

#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace {

class SimDataSocket : public ::testing::Test {
protected:
    FakeClock clock;
    SimHarness sim{7, &clock};
    QByteArray token =
        sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1")).idToken;
    QWebSocket socket;
    QStringList frames;

    // The cache key /ds/batch hands out for one level query of a site.
    std::string keyFor(const char *site)
    {
        const qint64 to = sim.now.toMSecsSinceEpoch();
        const boost::json::object query{
            {"datasource", {{"uid", std::string(site) + "-tsdb"}, {"type", "grafana-postgresql-datasource"}}},
            {"refId", "A"},
            {"rawSql", "SELECT time, value FROM readings WHERE tag = 'tank1_level'"},
            {"format", "table"},
            {"maxDataPoints", 1000},
            {"intervalMs", 60000}};
        const boost::json::object request{{"from", std::to_string(to - 3600000)},
                                          {"to", std::to_string(to)},
                                          {"queries", boost::json::array{query}}};
        const SimResponse r =
            sim.postJson(QStringLiteral("/grafana/%1/ds/batch").arg(QString::fromUtf8(site)),
                         {{"requests", boost::json::array{request}}}, token);
        EXPECT_EQ(r.status, 200);
        return str(r.json().at("results").at(0).at("cacheKey"));
    }
    bool open(const QString &path, const QByteArray &bearer)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &t) { frames << t; });
        QNetworkRequest request(
            QUrl(sim.url(path).toString().replace(QLatin1String("http:"), QLatin1String("ws:"))));
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        socket.open(request);
        processUntil([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    // Sends a watch or unwatch frame and lets the server take it.
    void send(const boost::json::object &frame, int watchedAfter)
    {
        socket.sendTextMessage(QString::fromStdString(boost::json::serialize(frame)));
        EXPECT_TRUE(processUntil([&] { return sim.backend().dataSocket().watchedKeys() == watchedAfter; }));
    }
    std::vector<boost::json::object> framesOf(const char *type) const
    {
        std::vector<boost::json::object> out;
        for (const QString &f : frames) {
            auto v = boost::json::parse(f.toStdString());
            if (str(v.at("type")) == type)
                out.push_back(v.as_object());
        }
        return out;
    }
    // The status line's code of an upgrade request on a fresh connection, as
    // the handshake answers it (101 when it switches protocols).
    int upgradeStatus(const QString &path, const QByteArray &bearer)
    {
        QTcpSocket tcp;
        tcp.connectToHost(sim.url(QString()).host(), quint16(sim.url(QString()).port()));
        if (!tcp.waitForConnected(5000))
            return 0;
        QByteArray head = "GET " + path.toUtf8() +
                          " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        if (!bearer.isEmpty())
            head += "Authorization: Bearer " + bearer + "\r\n";
        tcp.write(head + "\r\n");
        processUntil([&] { return tcp.canReadLine(); });
        const QList<QByteArray> statusLine = tcp.readLine().split(' ');
        return statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    }
};

TEST_F(SimDataSocket, TheUpgradeNeedsAValidTokenForASiteTheUserSees)
{
    EXPECT_EQ(upgradeStatus(QStringLiteral("/ws/data/north-works"), {}), 401);
    EXPECT_EQ(upgradeStatus(QStringLiteral("/ws/data/north-works"), "not-a-token"), 401);
    EXPECT_EQ(upgradeStatus(QStringLiteral("/ws/data/nowhere"), token), 404);
    EXPECT_EQ(upgradeStatus(QStringLiteral("/ws/data/demo"), token), 403); // not one of the operator's sites
    EXPECT_FALSE(open(QStringLiteral("/ws/data/north-works"), {}));
}

TEST_F(SimDataSocket, PushesEachWatchedKeyEveryFiveSecondsWithItsOwnSeq)
{
    const std::string key = keyFor("north-works");
    const std::string foreign = keyFor("river-plant");
    ASSERT_TRUE(open(QStringLiteral("/ws/data/north-works"), token));
    send({{"type", "watch"}, {"keys", {key, foreign, "unknown-key"}}}, 3);

    clock.advance(5s);
    ASSERT_TRUE(processUntil([&] { return framesOf("data").size() == 1; }));
    sim.now = sim.now.addSecs(5);
    clock.advance(5s);
    ASSERT_TRUE(processUntil([&] { return framesOf("data").size() == 2; }));
    const auto data = framesOf("data");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(str(data[i].at("key")), key); // another site's key and unknown keys get nothing
        EXPECT_EQ(data[i].at("seq").as_int64(), i + 1);
        EXPECT_TRUE(data[i].at("response").at("results").at("A").as_object().contains("frames"));
    }

    send({{"type", "unwatch"}, {"keys", {key}}}, 2);
    clock.advance(15s); // with the 25 s ping
    ASSERT_TRUE(processUntil([&] { return !framesOf("ping").empty(); }));
    EXPECT_EQ(framesOf("data").size(), 2u);
}

TEST_F(SimDataSocket, TheSocketFaultsApply)
{
    sim.server().faults().add(*sim::parseFaultRule(QStringLiteral("ws-refuse")).rule);
    EXPECT_FALSE(open(QStringLiteral("/ws/data/north-works"), token));
    EXPECT_EQ(upgradeStatus(QStringLiteral("/ws/data/north-works"), token), 503);
    sim.server().faults().clear();

    sim.server().faults().setTimers(clock);
    sim.server().faults().add(*sim::parseFaultRule(QStringLiteral("ws-drop=20")).rule);
    ASSERT_TRUE(open(QStringLiteral("/ws/data/north-works"), token));
    clock.advance(19s);
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    clock.advance(1s);
    EXPECT_TRUE(processUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
}

// A backend that answers its query batches with a server error, or drops them,
// for as long as the rule stands cannot run the request behind a key either:
// it pushes nothing until it answers again. A passing fault (a count, a
// fraction) or a client error leaves the pushes alone.
TEST_F(SimDataSocket, AStandingServerErrorOnTheBatchesWithholdsThePushes)
{
    const std::string key = keyFor("north-works");
    ASSERT_TRUE(open(QStringLiteral("/ws/data/north-works"), token));
    send({{"type", "watch"}, {"keys", {key}}}, 1);
    struct Case {
        const char *rule;
        bool pushes;
    };
    const Case cases[] = {
        {"* /** status=503", false},
        {"POST /grafana/*/ds/batch drop", false},
        {"POST /grafana/north-works/** status=500", false},
        {"POST /grafana/river-plant/ds/batch status=503", true},
        {"GET /** status=503", true},
        {"POST /grafana/*/ds/batch status=503 count=5", true},
        {"POST /grafana/*/ds/batch status=503 fraction=1", true},
        {"POST /grafana/*/ds/batch status=429", true},
        {"POST /grafana/*/ds/batch delay_ms=10", true},
    };
    // Frames arrive in the order they were sent: each push that is waited for
    // also shows whether a withheld one went out before it.
    size_t expected = 0;
    const auto step = [&](const char *rule, bool pushes) {
        sim.server().faults().clear();
        if (rule)
            sim.server().faults().add(*sim::parseFaultRule(QString::fromUtf8(rule)).rule);
        clock.advance(5s);
        if (!pushes)
            return;
        ++expected;
        ASSERT_TRUE(processUntil([&] { return framesOf("data").size() >= expected; })) << rule;
        EXPECT_EQ(framesOf("data").size(), expected) << "a push went out before this one: " << rule;
    };
    for (const Case &c : cases)
        step(c.rule, c.pushes);
    // Answered again: the pushes go on, numbered on from the last one sent.
    step(nullptr, true);
    const auto data = framesOf("data");
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(data[i].at("seq").as_int64(), int64_t(i + 1));
}

// Nor does such a backend learn that the data behind a key changed: over a
// long outage it sends no invalidation, which the client would take for news
// to read (and count as data arriving); once it answers, they come again.
TEST_F(SimDataSocket, AStandingServerErrorOnTheBatchesWithholdsTheInvalidations)
{
    const std::string key = keyFor("north-works");
    ASSERT_TRUE(open(QStringLiteral("/ws/data/north-works"), token));
    send({{"type", "watch"}, {"keys", {key}}}, 1);
    struct Case {
        const char *rule;
        bool invalidates;
    };
    const Case cases[] = {
        {"* /** status=503", false},
        {"POST /grafana/*/ds/batch drop", false},
        {nullptr, true},
        {"POST /grafana/*/ds/batch status=503 count=1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule ? c.rule : "no fault");
        sim.server().faults().clear();
        if (c.rule)
            sim.server().faults().add(*sim::parseFaultRule(QString::fromUtf8(c.rule)).rule);
        frames.clear();
        // About a third of the turns invalidate a key.
        clock.advance(std::chrono::seconds(sim::DataSocketEndpoint::kInvalidateEvery) * 12);
        if (c.invalidates) {
            ASSERT_TRUE(processUntil([&] { return !framesOf("invalidate").empty(); }));
            EXPECT_EQ(str(framesOf("invalidate").front().at("keys").at(0)), key);
        } else {
            processUntil([&] { return !framesOf("ping").empty(); });
            EXPECT_TRUE(framesOf("invalidate").empty());
        }
    }
}

} // namespace
} // namespace vo::test
