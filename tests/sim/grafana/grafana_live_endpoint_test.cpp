// The stand-in's dashboard saves and deletes in Grafana's format, and its
// Grafana Live socket: who may connect, the channel it accepts, the pushes a
// save or delete sends and its pings.

#include "sim/grafana/grafana_live_endpoint.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"

#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace {

class SimGrafanaLive : public ::testing::Test {
protected:
    // Declared before the harness, which keeps its address: members are destroyed in reverse
    // order, so the clock outlives its user.
    FakeClock clock;
    SimHarness sim{7, &clock};
    // Initialised by a sign-in through sim, so it has to stay below it.
    QByteArray token =
        sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1")).idToken;
    QWebSocket socket;
    QStringList frames;
    // Zero until a disconnect is seen; WebSocket close codes start at 1000, so zero cannot be
    // taken for one.
    int closeCode = 0;

    // With overwrite on, the default, a caller need not hold the current version; pass false to
    // have a stale version refused.
    SimResponse save(const boost::json::object &dashboard, bool overwrite = true)
    {
        return sim.postJson(QStringLiteral("/grafana/north-works/api/dashboards/db"),
                            boost::json::object{{"dashboard", dashboard}, {"overwrite", overwrite}}, token);
    }
    // Reads the site's own dashboard list rather than the Grafana route, so a test can check that
    // saves and deletes reach both.
    QStringList listed()
    {
        const SimResponse r = sim.get(QStringLiteral("/dashboards/north-works"), token);
        QStringList uids;
        for (const auto &d : r.json().at("dashboards").as_array())
            uids << QString::fromStdString(str(d.at("uid")));
        return uids;
    }
    // Returns true once the handshake succeeds. A refused handshake puts the socket back to
    // unconnected, which ends the wait early with false.
    bool open(const QString &site, const QByteArray &jwt)
    {
        // Each call adds another pair of handlers. A test that opens again first calls
        // socket.disconnect(), the QObject call that drops signal connections, or every frame
        // would be listed twice.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &t) { frames << t; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closeCode = int(socket.closeCode()); });
        QNetworkRequest request(QUrl(sim.url(QStringLiteral("/grafana/%1/api/live/ws").arg(site))
                                         .toString()
                                         .replace(QLatin1String("http:"), QLatin1String("ws:"))));
        // An empty token sends no header at all, which keeps a missing token distinct from a wrong
        // one.
        if (!jwt.isEmpty())
            request.setRawHeader("X-JWT-Assertion", jwt);
        socket.open(request);
        processUntil([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    // Sends one command and returns the first answer to come, or a null value if the socket closes
    // or three seconds pass. It does not match ids, so use it while no push or ping is due.
    boost::json::value command(const QString &text)
    {
        const int before = int(frames.size());
        socket.sendTextMessage(text);
        // The wait also ends when the connection goes away; the second size check tells that case
        // from a real reply.
        if (!processUntil(
                [&] { return frames.size() > before || socket.state() != QAbstractSocket::ConnectedState; },
                3000) ||
            frames.size() == before)
            return {};
        return boost::json::parse(frames.last().toStdString());
    }
    void subscribe()
    {
        ASSERT_TRUE(open(QStringLiteral("north-works"), token));
        command(QStringLiteral(R"({"id":1,"connect":{}})"));
        command(
            QStringLiteral(R"({"id":2,"subscribe":{"channel":"1/plugin/vorantis-app/dashboard-changes"}})"));
        frames.clear();
    }
    // Takes the oldest frame off the list, so repeated calls walk the pushes in order; a timeout
    // gives an empty object. A ping has no "push" key and would make at() throw, so pings must be
    // taken off separately.
    boost::json::object nextPush()
    {
        processUntil([&] { return !frames.isEmpty(); }, 3000);
        if (frames.isEmpty())
            return {};
        const auto v = boost::json::parse(frames.takeFirst().toStdString());
        return v.at("push").at("pub").at("data").as_object();
    }
};

TEST_F(SimGrafanaLive, SavesAndDeletesDashboardsInGrafanasFormat)
{
    // A copy, which the test edits and sends back more than once.
    auto tanks = sim.get(QStringLiteral("/grafana/north-works/api/dashboards/uid/north-works-tanks"), token)
                     .json()
                     .at("dashboard")
                     .as_object();
    const qint64 version = tanks.at("version").as_int64();
    tanks["title"] = "Tanks (edited)";
    const SimResponse saved = save(tanks);
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(str(saved.json().at("status")), "success");
    EXPECT_EQ(str(saved.json().at("uid")), "north-works-tanks");
    EXPECT_EQ(saved.json().at("version").as_int64(), version + 1);
    EXPECT_TRUE(saved.json().as_object().contains("id"));
    EXPECT_EQ(str(saved.json().at("url")), "/d/north-works-tanks");
    const auto reread =
        sim.get(QStringLiteral("/grafana/north-works/api/dashboards/uid/north-works-tanks"), token);
    EXPECT_EQ(reread.json().at("dashboard").at("version").as_int64(), version + 1);
    EXPECT_EQ(str(reread.json().at("dashboard").at("title")), "Tanks (edited)");

    // The save above moved the stored version to version + 1, so sending the first version again
    // without overwrite is a conflict.
    tanks["version"] = version; // stale, and no overwrite
    EXPECT_EQ(save(tanks, false).status, 412);

    const SimResponse added =
        save(boost::json::object{{"title", "Night shift"}, {"panels", boost::json::array{}}});
    ASSERT_EQ(added.status, 200);
    const QString uid = QString::fromStdString(str(added.json().at("uid")));
    EXPECT_EQ(added.json().at("version").as_int64(), 1);
    EXPECT_TRUE(listed().contains(uid));

    EXPECT_EQ(sim.send("DELETE", QStringLiteral("/grafana/north-works/api/dashboards/uid/") + uid, {},
                       {{"Authorization", "Bearer " + token}})
                  .status,
              200);
    EXPECT_FALSE(listed().contains(uid));
    EXPECT_EQ(sim.get(QStringLiteral("/grafana/north-works/api/dashboards/uid/") + uid, token).status, 404);
    // A second delete finds nothing and says so, instead of repeating the success.
    EXPECT_EQ(sim.send("DELETE", QStringLiteral("/grafana/north-works/api/dashboards/uid/") + uid, {},
                       {{"Authorization", "Bearer " + token}})
                  .status,
              404);
    EXPECT_EQ(sim.postJson(QStringLiteral("/grafana/north-works/api/dashboards/db"),
                           boost::json::object{{"dashboard", tanks}})
                  .status,
              401);
    // The token is valid, but this operator has no access to the demo site: 403, against 401 for
    // no token above.
    EXPECT_EQ(sim.postJson(QStringLiteral("/grafana/demo/api/dashboards/db"),
                           boost::json::object{{"dashboard", tanks}, {"overwrite", true}}, token)
                  .status,
              403);
}

TEST_F(SimGrafanaLive, AcceptsTheChangeChannelAndPushesSavesAndDeletes)
{
    ASSERT_TRUE(open(QStringLiteral("north-works"), token));
    const auto connected = command(QStringLiteral(R"({"id":1,"connect":{}})"));
    EXPECT_EQ(connected.at("id").as_int64(), 1);
    // The interval announced here, in seconds, is the one the clock is advanced by further down.
    EXPECT_EQ(connected.at("connect").at("ping").as_int64(), 25);
    EXPECT_TRUE(connected.at("connect").at("pong").as_bool());
    // An unknown channel is refused in the reply and the connection stays open, as the next
    // subscribe shows.
    const auto refused = command(QStringLiteral(R"({"id":2,"subscribe":{"channel":"1/other"}})"));
    EXPECT_EQ(refused.at("error").at("code").as_int64(), 103);
    const auto ok = command(
        QStringLiteral(R"({"id":3,"subscribe":{"channel":"1/plugin/vorantis-app/dashboard-changes"}})"));
    EXPECT_EQ(ok, boost::json::parse(R"({"id":3,"subscribe":{}})"));
    EXPECT_EQ(sim.backend().grafanaLive().subscribers(QStringLiteral("north-works")), 1);
    // Drops the three replies, so that nextPush() finds pushes only.
    frames.clear();

    ASSERT_EQ(
        sim.send("POST", QStringLiteral("/sim/grafana/north-works/dashboards/north-works-pumps/save")).status,
        200);
    auto data = nextPush();
    EXPECT_EQ(str(data["action"]), "updated");
    EXPECT_EQ(str(data["dashboardUid"]), "north-works-pumps");
    EXPECT_EQ(str(data["title"]), "Pumps");
    EXPECT_TRUE(data["version"].is_int64());
    EXPECT_TRUE(data["timestamp"].is_int64());

    // No uid again, so the same save route reports "added" where an existing dashboard gives
    // "updated".
    const SimResponse added = save(boost::json::object{{"title", "Night shift"}});
    data = nextPush();
    EXPECT_EQ(str(data["action"]), "added");
    EXPECT_EQ(str(data["dashboardUid"]), str(added.json().at("uid")));
    sim.send("DELETE", QStringLiteral("/grafana/north-works/api/dashboards/uid/north-works-pumps"), {},
             {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(str(nextPush()["action"]), "removed");

    clock.advance(25s); // the server's ping
    ASSERT_TRUE(processUntil([&] { return !frames.isEmpty(); }, 3000));
    EXPECT_EQ(frames.takeFirst(), QStringLiteral("{}"));
    clock.advance(10min); // the stand-in saves a watched site's dashboard again
    // Ten minutes also span many ping intervals, so the save's push has no fixed place; two frames
    // are awaited and the whole list is searched.
    processUntil([&] { return frames.size() >= 2; }, 3000);
    bool resaved = false;
    for (const QString &f : frames)
        resaved = resaved || f.contains(QLatin1String("\"updated\""));
    EXPECT_TRUE(resaved);
}

TEST_F(SimGrafanaLive, ClosesAConnectionWithoutAValidTokenWith3500)
{
    for (const QByteArray &jwt : {QByteArray(), QByteArray("not-a-token")}) {
        frames.clear();
        closeCode = 0;
        // The handshake succeeds even with a bad token; the refusal comes afterwards, as a close
        // code.
        ASSERT_TRUE(open(QStringLiteral("north-works"), jwt));
        command(QStringLiteral(R"({"id":1,"connect":{}})"));
        // command() can return while the socket is still closing, so the code is read after the
        // close has finished.
        ASSERT_TRUE(processUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(closeCode, 3500) << jwt.constData();
        EXPECT_TRUE(frames.isEmpty());
        // Removes this round's handlers before open() installs them again.
        socket.disconnect();
    }
    // Signed in, but not at this site.
    ASSERT_TRUE(open(QStringLiteral("demo"), token));
    command(QStringLiteral(R"({"id":1,"connect":{}})"));
    ASSERT_TRUE(processUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(closeCode, 3500);
}

TEST_F(SimGrafanaLive, TheSocketFaultsApply)
{
    sim.server().faults().add(*sim::parseFaultRule(QStringLiteral("ws-refuse")).rule);
    EXPECT_FALSE(open(QStringLiteral("north-works"), token));
    sim.server().faults().clear();
    socket.disconnect();

    // Puts the fault's delay on the fake clock, so the twenty seconds pass through advance() and
    // not in real time.
    sim.server().faults().setTimers(clock);
    sim.server().faults().add(*sim::parseFaultRule(QStringLiteral("ws-drop=20")).rule);
    ASSERT_TRUE(open(QStringLiteral("north-works"), token));
    // One second short of the limit the socket must still be up; the next second makes 19 + 1 = 20
    // and drops it.
    clock.advance(19s);
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    clock.advance(1s);
    // The close itself travels over a real connection, so it needs the event loop and not just the
    // clock.
    EXPECT_TRUE(processUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
} // namespace vo::test
