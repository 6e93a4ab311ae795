/*
 * Produces two kinds of misbehaving answer. For the first, an object owned by the socket queues
 * header lines and refills the queue whenever the socket reports bytes sent. The second needs no
 * socket: it rewrites the body of a finished reply, adding a filler member before the closing
 * brace.
 */
#include "sim/faults/fault_answers.h"

#include <QObject>

#include <algorithm>

namespace sim {

namespace {

class EndlessHead final : public QObject {
public:
    explicit EndlessHead(QTcpSocket *socket) : QObject(socket), m_socket(socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
        connect(socket, &QIODevice::bytesWritten, this, &EndlessHead::topUp);
        topUp();
    }

private:
    static constexpr qint64 kQueued = 256 * 1024;

    static const QByteArray &lines()
    {
        static const QByteArray block = [] {
            const QByteArray line = "X-Padding: " + QByteArray(100, 'a') + "\r\n";
            QByteArray b;
            while (b.size() + line.size() <= 64 * 1024)
                b += line;
            return b;
        }();
        return block;
    }

    void topUp()
    {
        // The check comes before the write, so the queue can pass kQueued by almost a block: four
        // blocks of 65427 bytes stay below 262144, so a fifth is added.
        while (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < kQueued)
            m_socket->write(lines());
    }

    QTcpSocket *m_socket;
};

} // namespace

void startEndlessHead(QTcpSocket *socket)
{
    new EndlessHead(socket);
}

Reply paddedReply(Reply reply, qint64 bytes)
{
    QByteArray &body = reply.body;
    const QByteArray trimmed = body.trimmed();
    if (!trimmed.startsWith('{') || !trimmed.endsWith('}'))
        return reply;
    const bool empty = trimmed.mid(1, trimmed.size() - 2).trimmed().isEmpty();
    QByteArray out = trimmed.left(trimmed.size() - 1);
    out += empty ? "\"pad\":[" : ",\"pad\":[";
    // n zeros with their commas take 2n - 1 bytes, and the closing brackets two. Padding {"a":1}
    // to 100 gives 14 bytes up to the bracket, (100 - 14 - 2) / 2 = 42 zeros and 99 bytes in all.
    // One zero is written even when the body is already larger.
    const qint64 zeros = std::max<qint64>(1, (bytes - out.size() - 2) / 2);
    out.reserve(qsizetype(out.size() + 2 * zeros + 2));
    for (qint64 i = 0; i < zeros; ++i)
        out += i ? ",0" : "0";
    out += "]}";
    body = std::move(out);
    return reply;
}

} // namespace sim
