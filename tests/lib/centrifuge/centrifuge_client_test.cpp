// The Centrifuge protocol client against a loopback server speaking the JSON
// protocol, on fake timers: connect and subscribe commands, the header,
// publications, pings, several replies per frame, reconnects and terminal
// close codes.

#include "lib/centrifuge/centrifuge_client.h"
#include "lib/json/reader.h"
#include "sim/server/http_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace {

const QString kChannel = QStringLiteral("1/plugin/vorantis-app/dashboard-changes");

// A server that answers connect (ping 25 s, pongs wanted) and subscribe
// commands, and records what each connection sent and presented.
class CentrifugeServer {
public:
    struct Peer {
        std::unique_ptr<QWebSocket> socket;
        QByteArray token;
        QStringList received;
    };

    CentrifugeServer()
    {
        m_server.onWebSocket([this](std::unique_ptr<QWebSocket> socket) {
            auto peer = std::make_unique<Peer>();
            peer->token = socket->request().rawHeader("X-JWT-Assertion");
            Peer *p = peer.get();
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this, p](const QString &t) {
                p->received << t;
                if (t.contains(QLatin1String("\"connect\""))) {
                    if (closeOnConnect)
                        p->socket->close(QWebSocketProtocol::CloseCode(*closeOnConnect),
                                         QStringLiteral("invalid token"));
                    else
                        p->socket->sendTextMessage(connectReply);
                } else if (t.contains(QLatin1String("\"subscribe\""))) {
                    const QString id = t.section(QLatin1Char(':'), 1, 1).section(QLatin1Char(','), 0, 0);
                    // The reply and a publication in one frame.
                    p->socket->sendTextMessage(QStringLiteral(R"({"id":%1,"subscribe":{}})").arg(id) +
                                               QLatin1Char('\n') + push(QStringLiteral(R"({"n":0})")));
                }
            });
            peer->socket = std::move(socket);
            peers.push_back(std::move(peer));
        });
        m_base = m_server.listenLoopback();
    }

    static QString push(const QString &data)
    {
        return QStringLiteral(R"({"push":{"channel":"%1","pub":{"data":%2}}})").arg(kChannel, data);
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live/ws").arg(m_base.port())); }
    Peer &peer() { return *peers.back(); }

    std::vector<std::unique_ptr<Peer>> peers;
    std::optional<int> closeOnConnect;
    QString connectReply =
        QStringLiteral(R"({"id":1,"connect":{"client":"c1","version":"0.0.0","ping":25,"pong":true}})");

private:
    sim::HttpServer m_server;
    QUrl m_base;
};

struct ClientRig {
    CentrifugeServer server;
    FakeClock clock;
    std::unique_ptr<centrifuge::Client> client;
    std::shared_ptr<centrifuge::Subscription> sub;
    QStringList publications;
    std::vector<int> disconnects;

    ClientRig()
    {
        centrifuge::ClientOptions options;
        options.headers = {{"X-JWT-Assertion", "token-1"}};
        options.timers = &clock;
        client = std::make_unique<centrifuge::Client>(server.url(), options);
        sub = client->newSubscription(kChannel);
        QObject::connect(sub.get(), &centrifuge::Subscription::publication,
                         [this](const QByteArray &d) { publications << QString::fromUtf8(d); });
        QObject::connect(client.get(), &centrifuge::Client::disconnected,
                         [this](int code, const QString &) { disconnects.push_back(code); });
    }
    void connectAndSubscribe()
    {
        runTask(client->connect());
        runTask(sub->subscribe());
        ASSERT_TRUE(processUntil([&] { return !publications.isEmpty(); }));
    }
};

TEST(CentrifugeClient, ConnectsWithTheHeaderSubscribesAndDeliversPublications)
{
    ClientRig rig;
    rig.connectAndSubscribe();
    EXPECT_EQ(rig.client->state(), centrifuge::Client::State::connected);
    EXPECT_EQ(rig.server.peer().token, QByteArray("token-1"));
    EXPECT_EQ(rig.server.peer().received,
              (QStringList{QStringLiteral(R"({"id":1,"connect":{}})"),
                           QStringLiteral(R"({"id":2,"subscribe":{"channel":"%1"}})").arg(kChannel)}));
    // The publication that shared a frame with the subscribe reply.
    EXPECT_EQ(rig.publications, QStringList{QStringLiteral(R"({"n":0})")});

    // Several pushes in one frame, a malformed line and another channel among them.
    rig.server.peer().socket->sendTextMessage(CentrifugeServer::push(QStringLiteral(R"({"n":1})")) +
                                              "\nnot json\n" +
                                              R"({"push":{"channel":"other","pub":{"data":{"n":9}}}})" +
                                              "\n" + CentrifugeServer::push(QStringLiteral(R"("two")")));
    ASSERT_TRUE(processUntil([&] { return rig.publications.size() == 3; }));
    EXPECT_EQ(rig.publications.mid(1),
              (QStringList{QStringLiteral(R"({"n":1})"), QStringLiteral(R"("two")")}));
    EXPECT_EQ(rig.client->state(), centrifuge::Client::State::connected);
}

// Numbers beyond a double (and a zero with a huge exponent) still arrive as
// JSON that reads back as the numbers sent.
TEST(CentrifugeClient, PublicationsArriveAsJsonWhateverTheirNumbers)
{
    ClientRig rig;
    rig.connectAndSubscribe();
    const QByteArray data = R"({"big":1e400,"zero":0e400,"small":-1e400,"n":[1.5,-0.0]})";
    rig.server.peer().socket->sendTextMessage(CentrifugeServer::push(QString::fromUtf8(data)));
    ASSERT_TRUE(processUntil([&] { return rig.publications.size() == 2; }));
    const QByteArray heard = rig.publications.last().toUtf8();
    const auto read = json::tryParse(std::string_view(heard.constData(), size_t(heard.size())));
    ASSERT_TRUE(read) << heard.toStdString();
    EXPECT_EQ(*read, *json::tryParse(std::string_view(data.constData(), size_t(data.size()))));
}

TEST(CentrifugeClient, AnswersThePingAndDropsASilentConnection)
{
    ClientRig rig;
    rig.connectAndSubscribe();
    rig.server.peer().socket->sendTextMessage(QStringLiteral("{}"));
    ASSERT_TRUE(processUntil([&] { return rig.server.peer().received.size() == 3; }));
    EXPECT_EQ(rig.server.peer().received.last(), QStringLiteral("{}"));

    // 25 s announced plus 10 s of grace without a frame: the connection is dead.
    rig.clock.advance(34s);
    EXPECT_TRUE(rig.disconnects.empty());
    rig.clock.advance(1500ms);
    ASSERT_EQ(rig.disconnects, std::vector<int>{0});
    EXPECT_EQ(rig.client->state(), centrifuge::Client::State::disconnected);
    rig.clock.advance(1s); // the first back-off step
    ASSERT_TRUE(
        processUntil([&] { return rig.server.peers.size() == 2 && rig.server.peer().received.size() == 2; }));
    EXPECT_EQ(rig.client->state(), centrifuge::Client::State::connected);
}

TEST(CentrifugeClient, ReconnectsAfterADropWithTheNewHeadersAndSubscribesAgain)
{
    ClientRig rig;
    rig.connectAndSubscribe();
    rig.client->setHeaders({{"X-JWT-Assertion", "token-2"}});
    rig.server.peer().socket->abort();
    ASSERT_TRUE(processUntil([&] { return !rig.disconnects.empty(); }));
    EXPECT_EQ(rig.server.peers.size(), 1u); // waits for its back-off
    rig.clock.advance(1s);
    ASSERT_TRUE(processUntil([&] { return rig.server.peers.size() == 2 && rig.publications.size() == 2; }));
    EXPECT_EQ(rig.server.peer().token, QByteArray("token-2"));
    EXPECT_TRUE(rig.server.peer().received.last().contains(kChannel));

    // A fresh connection starts the back-off schedule again.
    rig.server.peer().socket->abort();
    ASSERT_TRUE(processUntil([&] { return rig.disconnects.size() == 2; }));
    rig.clock.advance(1s);
    ASSERT_TRUE(processUntil([&] { return rig.server.peers.size() == 3; }));
}

TEST(CentrifugeClient, ATerminalCloseCodeEndsTheClientsWork)
{
    ClientRig rig;
    rig.connectAndSubscribe();
    rig.server.peer().socket->close(QWebSocketProtocol::CloseCode(3500), QStringLiteral("invalid token"));
    ASSERT_TRUE(processUntil([&] { return !rig.disconnects.empty(); }));
    EXPECT_EQ(rig.disconnects, std::vector<int>{3500});
    EXPECT_FALSE(rig.client->wantsConnection());
    EXPECT_EQ(rig.clock.pendingTimers(), 0);

    // Refused at the first connect: the connect fails and nothing retries.
    ClientRig refused;
    refused.server.closeOnConnect = 4501;
    EXPECT_THROW(runTask(refused.client->connect()), centrifuge::CentrifugeError);
    EXPECT_EQ(refused.disconnects, std::vector<int>{4501});
    EXPECT_EQ(refused.clock.pendingTimers(), 0);
    EXPECT_FALSE(centrifuge::isTerminalCloseCode(3000));
    EXPECT_FALSE(centrifuge::isTerminalCloseCode(4499));
}

// A number beyond what the client keeps it in (an int) makes its reply
// unreadable: skipped like a malformed line, never cast. Each case is followed
// in its frame by a publication, which must still arrive.
TEST(CentrifugeClient, ANumberOutOfRangeSkipsOnlyItsReply)
{
    const QString cases[] = {
        QStringLiteral(R"({"push":{"disconnect":{"code":7.0e30,"reason":"bye"}}})"),
        QStringLiteral(R"({"push":{"disconnect":{"code":-7.0e30}}})"),
        QStringLiteral(R"({"push":{"disconnect":{"code":4294970796}}})"), // 3500, a terminal code, once cut
        QStringLiteral(R"({"push":{"disconnect":{"code":18446744073709551615}}})"),
        QStringLiteral(R"({"push":{"disconnect":{"code":2147483648}}})"),
        QStringLiteral(R"({"id":7.0e30,"subscribe":{}})"),
        QStringLiteral(R"({"id":4294967298,"error":{"code":1}})"),
        QStringLiteral(R"({"id":5,"error":{"code":1.0e300,"message":"x"}})"),
    };
    ClientRig rig;
    rig.connectAndSubscribe();
    for (const QString &line : cases) {
        SCOPED_TRACE(line.toStdString());
        const qsizetype before = rig.publications.size();
        rig.server.peer().socket->sendTextMessage(line + QLatin1Char('\n') +
                                                  CentrifugeServer::push(QStringLiteral(R"({"n":1})")));
        ASSERT_TRUE(processUntil([&] { return rig.publications.size() == before + 1; }));
        EXPECT_TRUE(rig.disconnects.empty());
        EXPECT_EQ(rig.client->state(), centrifuge::Client::State::connected);
        EXPECT_TRUE(rig.client->wantsConnection());
    }

    // A connect reply with a ping interval out of range is no connect reply:
    // the readable one after it sets the client up, pongs included.
    ClientRig pinged;
    pinged.server.connectReply = QStringLiteral(R"({"id":1,"connect":{"ping":7.0e30}})"
                                                "\n"
                                                R"({"id":1,"connect":{"ping":25,"pong":true}})");
    pinged.connectAndSubscribe();
    pinged.server.peer().socket->sendTextMessage(QStringLiteral("{}"));
    ASSERT_TRUE(processUntil([&] { return pinged.server.peer().received.size() == 3; }));
    EXPECT_EQ(pinged.server.peer().received.last(), QStringLiteral("{}"));
}

TEST(CentrifugeClient, NeverSendsItsHeadersOverPlainWsToAnotherHost)
{
    FakeClock clock;
    centrifuge::ClientOptions options;
    options.headers = {{"X-JWT-Assertion", "secret"}};
    options.timers = &clock;
    centrifuge::Client client(QUrl(QStringLiteral("ws://grafana.example.com/api/live/ws")), options);
    EXPECT_THROW(runTask(client.connect()), centrifuge::CentrifugeError);
    EXPECT_EQ(client.state(), centrifuge::Client::State::disconnected);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace vo::test
