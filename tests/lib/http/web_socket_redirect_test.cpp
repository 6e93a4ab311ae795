/*
 * Opens a WebSocket against local TCP servers whose only answer is a 302, and checks that the
 * channel ends there, with the bearer header sent to the first server and no request made anywhere
 * else. Qt's event loop drives both ends: the servers collect bytes in their socket slots while
 * processUntil runs the loop, and the test reads their public counters after the channel has
 * ended.
 */
#include "lib/websocket/web_socket_channel.h"
#include "tests/support/event_loop.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// A bare TCP server that answers every request head with the given answer and
// remembers what it was sent.
class RawServer {
public:
    explicit RawServer(QByteArray answer = {}) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // The queue is drained until it gives null, so connections counts sockets, not
            // signals.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    received += s->readAll();
                    // A head may arrive in pieces, so the search covers all bytes received so far;
                    // with an empty answer nothing is ever written back.
                    if (received.contains("\r\n\r\n") && !m_answer.isEmpty())
                        s->write(m_answer);
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    int connections = 0;
    QByteArray received;

private:
    QByteArray m_answer;
    QTcpServer m_server;
};

TEST(WebSocketUpgrade, ARedirectIsNotFollowedAndTheTokenStaysHome)
{
    RawServer elsewhere;
    // The absolute location leads to the second server, the bare path back to the first, so each
    // case needs its own connection counter.
    for (const QByteArray &location :
         {QByteArray("ws://127.0.0.1:") + QByteArray::number(elsewhere.port()) + "/ws/alerts",
          QByteArray("/ws/other")}) {
        SCOPED_TRACE(location.toStdString());
        RawServer backend("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
        ws::ChannelOptions options;
        options.carriesSecret = true;
        options.headers.append({QByteArray("Authorization"), QByteArray("Bearer secret-token")});
        auto channel = ws::WebSocketChannel::open(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/alerts").arg(backend.port())), options);
        ASSERT_TRUE(vo::test::processUntil([&] { return channel->hasEnded(); }));
        EXPECT_FALSE(channel->isOpen());
        EXPECT_TRUE(backend.received.contains("Bearer secret-token")) << "the backend itself was asked";
        EXPECT_EQ(backend.connections, 1) << "nor asked again at the redirect's path";
    }
    EXPECT_EQ(elsewhere.connections, 0);
}

} // namespace
