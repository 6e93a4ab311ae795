// The stand-in's reading of the bodies its write routes take: field reports,
// team invitations and changes, on-call edits and personal mutes, sent as the
// demo manager of North Works over one kept-alive connection. Input: the
// method and the path on the first line (under "/me/reports",
// "/me/alert-mutes", "/clients/north-works/team", "/clients/north-works/oncall"
// or "/partners/"), then the body.
//
// Every request is answered in time, never with a server error, and with a
// JSON body unless it is a 204; the connection stays open after any answer
// but a 400 (which closes it, as the stand-in's routes do).

#include "fuzz/fuzz_async.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <boost/json.hpp>

#include <memory>

namespace {

using vo::fuzz::require;

const char *const kPrefixes[] = {"/me/reports", "/me/alert-mutes", "/clients/north-works/team",
                                 "/clients/north-works/oncall", "/partners/"};
// The stand-in is made anew now and then, so that what the writes keep does not grow for ever.
constexpr int kRequestsPerStandIn = 4000;

struct StandIn {
    std::unique_ptr<sim::HttpServer> server;
    std::unique_ptr<sim::Backend> backend;
    QByteArray token;
    std::unique_ptr<QTcpSocket> socket;
    int requests = 0;

    StandIn() { renew(); }
    // A new stand-in on a new server: the backend's routes are the server's for good.
    void renew()
    {
        socket.reset();
        backend.reset();
        server.reset();
        server = std::make_unique<sim::HttpServer>();
        server->listenLoopback();
        backend = std::make_unique<sim::Backend>(*server, sim::Backend::Options{.seed = 1});
        const sim::User *manager =
            backend->accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"));
        require(manager, "the demo manager exists");
        token = backend->accounts().issueTokens(*manager).idToken;
        requests = 0;
    }
    QTcpSocket &connection()
    {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, quint16(server->baseUrl().port()));
            require(socket->waitForConnected(1000), "the stand-in takes the connection");
        }
        return *socket;
    }
};

StandIn &standIn()
{
    static StandIn *s = [] {
        vo::fuzz::ensureApp();
        vo::fuzz::quietQt();
        return new StandIn;
    }();
    return *s;
}

struct Answer {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// The whole answer, once its head and Content-Length of body have come.
std::optional<Answer> answerIn(const QByteArray &in)
{
    const qsizetype end = in.indexOf("\r\n\r\n");
    if (end < 0 || !in.startsWith("HTTP/1.1 "))
        return std::nullopt;
    Answer a;
    a.status = in.mid(9, 3).toInt();
    a.head = in.left(end).toLower();
    qint64 length = 0;
    if (const qsizetype cl = a.head.indexOf("\r\ncontent-length:"); cl >= 0)
        length = a.head.mid(cl + 17, a.head.indexOf("\r\n", cl + 2) - cl - 17).trimmed().toLongLong();
    if (in.size() < end + 4 + length)
        return std::nullopt;
    a.body = in.mid(end + 4, qsizetype(length));
    return a;
}

} // namespace

// Under libFuzzer the daemon and the stand-in start before the first input,
// whose time they would otherwise take; the corpus replay starts them lazily.
#if !defined(LLVMFuzzerTestOneInput)
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    standIn();
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const std::string_view first = lines.next();
    const QList<QByteArray> requestLine =
        QByteArray(first.data(), qsizetype(first.size())).trimmed().split(' ');
    if (requestLine.size() != 2)
        return 0;
    const QByteArray method = requestLine[0];
    const QByteArray path = requestLine[1];
    if (method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE")
        return 0;
    if (std::none_of(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](const char *prefix) { return path.startsWith(prefix); }))
        return 0;
    // A path the request line can carry: no blanks, no controls.
    if (std::any_of(path.begin(), path.end(), [](char c) { return uchar(c) <= 0x20 || uchar(c) >= 0x7f; }))
        return 0;
    const QByteArray body(lines.rest().data(), qsizetype(lines.rest().size()));

    StandIn &s = standIn();
    if (++s.requests > kRequestsPerStandIn)
        s.renew();
    QTcpSocket &socket = s.connection();
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + s.token +
                 "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    QByteArray in;
    std::optional<Answer> answer;
    QElapsedTimer spent;
    spent.start();
    while (!answer && spent.elapsed() < 800 && socket.state() == QAbstractSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        in += socket.readAll();
        answer = answerIn(in);
    }
    in += socket.readAll();
    answer = answerIn(in);
    const QString what = QString::fromLatin1(method + ' ' + path);
    require(answer.has_value(), "every request is answered in time", what);
    require(answer->status < 500, "no body makes the stand-in fail",
            what + u' ' + QString::number(answer->status));
    if (answer->status != 204) {
        boost::system::error_code ec;
        boost::json::parse(std::string_view(answer->body.constData(), size_t(answer->body.size())), ec);
        require(!ec, "the answer is JSON", what + u' ' + QString::fromUtf8(answer->body.left(200)));
    }
    if (answer->status == 400 || answer->head.contains("\r\nconnection: close"))
        s.socket.reset();
    return 0;
}
