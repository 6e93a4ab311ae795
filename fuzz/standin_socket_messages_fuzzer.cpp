// The stand-in's reading of what clients send on its WebSockets: the data
// socket's watch and unwatch messages, and the Centrifuge commands of the
// Grafana Live socket, sent as the demo manager of North Works on sockets
// kept open between inputs. Input: a byte choosing the socket (even: data,
// odd: Grafana Live), then one text message.
//
// No message closes the data socket. On the Live socket, already connected,
// every command (one JSON object a line, the empty one being a pong) is
// answered with its id, a reply or an error, in a JSON object, and the
// socket stays open.

#include "fuzz/fuzz_async.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QWebSocket>

#include <boost/json.hpp>

#include <algorithm>
#include <memory>

namespace {

using vo::fuzz::require;

struct Sockets {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QByteArray token;
    std::unique_ptr<QWebSocket> data, live;
    QStringList liveFrames;
    int pongs = 0;

    Sockets()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{.seed = 1});
        const sim::User *manager =
            backend->accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"));
        require(manager, "the demo manager exists");
        token = backend->accounts().issueTokens(*manager).idToken;
    }

    bool wait(const std::function<bool()> &done)
    {
        QElapsedTimer spent;
        spent.start();
        while (!done() && spent.elapsed() < 800)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        return done();
    }
    std::unique_ptr<QWebSocket> open(const QString &path, const QByteArray &header, const QByteArray &value)
    {
        auto socket = std::make_unique<QWebSocket>();
        QObject::connect(socket.get(), &QWebSocket::pong, [this] { ++pongs; });
        QUrl url = server.baseUrl();
        url.setScheme(QStringLiteral("ws"));
        url.setPath(path);
        QNetworkRequest request(url);
        request.setRawHeader(header, value);
        socket->open(request);
        QWebSocket *raw = socket.get();
        require(wait([raw] { return raw->state() == QAbstractSocket::ConnectedState; }), "the socket opens",
                path);
        return socket;
    }
    QWebSocket &dataSocket()
    {
        if (!data || data->state() != QAbstractSocket::ConnectedState)
            data = open(QStringLiteral("/ws/data/north-works"), "Authorization", "Bearer " + token);
        return *data;
    }
    QWebSocket &liveSocket()
    {
        if (!live || live->state() != QAbstractSocket::ConnectedState) {
            live = open(QStringLiteral("/grafana/north-works/api/live/ws"), "X-JWT-Assertion", token);
            QObject::connect(live.get(), &QWebSocket::textMessageReceived, [this](const QString &frame) {
                if (frame != QLatin1String("{}"))
                    liveFrames << frame;
                else if (live) // the stand-in's ping, answered as a client does
                    live->sendTextMessage(QStringLiteral("{}"));
            });
            live->sendTextMessage(QStringLiteral(R"({"id":1,"connect":{}})"));
            require(wait([this] { return !liveFrames.isEmpty(); }), "the Live socket connects");
            liveFrames.clear();
        }
        return *live;
    }
    // Until the stand-in has read what was sent before: its answer to a ping comes after.
    bool sync(QWebSocket &socket)
    {
        const int before = pongs;
        socket.ping();
        return wait([&] { return pongs > before || socket.state() != QAbstractSocket::ConnectedState; }) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }
};

Sockets &sockets()
{
    static Sockets *s = [] {
        vo::fuzz::ensureApp();
        vo::fuzz::quietQt();
        return new Sockets;
    }();
    return *s;
}

// The ids of the commands a message holds, as the Live socket reads them: a JSON object a line.
std::vector<std::int64_t> commandIds(const QString &message)
{
    std::vector<std::int64_t> ids;
    for (const QString &line : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QByteArray utf8 = line.toUtf8();
        boost::system::error_code ec;
        const boost::json::value v =
            boost::json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), ec);
        if (ec || !v.is_object() || v.as_object().empty())
            continue;
        const auto *id = v.as_object().if_contains("id");
        ids.push_back(id && id->is_int64() ? id->as_int64() : 0);
    }
    return ids;
}

} // namespace

// Under libFuzzer the daemon and the stand-in start before the first input,
// whose time they would otherwise take; the corpus replay starts them lazily.
#if !defined(LLVMFuzzerTestOneInput)
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    sockets();
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    Sockets &s = sockets();
    const QString message = vo::fuzz::utf8(vo::fuzz::bytes(data + 1, size - 1));
    if (!(data[0] & 1)) {
        QWebSocket &socket = s.dataSocket();
        socket.sendTextMessage(message);
        require(s.sync(socket), "no message closes the data socket");
        return 0;
    }
    QWebSocket &socket = s.liveSocket();
    s.liveFrames.clear();
    socket.sendTextMessage(message);
    const std::vector<std::int64_t> ids = commandIds(message);
    // The answers go out as the stand-in writes them, not before the pong:
    // waited for, within a bound. A frame of an earlier input come late is
    // no answer of this one, so each command's is looked for among them.
    s.wait([&] { return s.liveFrames.size() >= qsizetype(ids.size()); });
    require(s.sync(socket), "the Live socket stays open to a connected client",
            QString::number(int(socket.closeCode())));
    std::vector<std::int64_t> answered;
    for (const QString &frame : std::as_const(s.liveFrames)) {
        const QByteArray utf8 = frame.toUtf8();
        boost::system::error_code ec;
        const boost::json::value answer =
            boost::json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), ec);
        require(!ec && answer.is_object(), "an answer is a JSON object", frame.left(200));
        if (const auto *id = answer.as_object().if_contains("id"); id && id->is_int64())
            answered.push_back(id->as_int64());
    }
    for (const std::int64_t id : ids) {
        const auto at = std::find(answered.begin(), answered.end(), id);
        require(at != answered.end(), "every command is answered with its id", QString::number(id));
        answered.erase(at);
    }
    return 0;
}
