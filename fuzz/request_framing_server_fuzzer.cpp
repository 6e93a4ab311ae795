// The stand-in's request framing against the server's own parser, over a
// loopback connection (the framing alone, fed directly, is request_framing):
// the same
// bytes go to a RequestFraming and, over a loopback connection, to an
// HttpServer (QtHttpServer under the stand-in's bounds) whose routes record
// every request they are given. Input: a first byte that chooses how the
// bytes are cut into the reads the server gets (low three bits; at most 64
// reads) and whether the server screens WebSocket upgrades as the stand-in
// does (bit 3), then the bytes of one connection.
//
// The framing reads the same however the bytes are cut. The server routes
// only requests the framing found whole, in its order, with the same method,
// path and body length, and every one of them when the framing refused
// nothing; each is answered, and a refusal is the last answer before the
// connection closes. Nothing is held for ever: once the time-outs are up, an
// unfinished head or body has been answered 408 and the connection closed.
// After a WebSocket handshake nothing more is routed.

#include "fuzz/fuzz_async.h"
#include "sim/server/http_server.h"
#include "sim/server/request_framing.h"
#include "tests/support/fake_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vo::fuzz::require;
using Verdict = sim::RequestFraming::Verdict;

struct Routed {
    QByteArray method;
    QString path;
    qint64 bodyBytes = 0;
    bool operator==(const Routed &) const = default;
};

struct Servers {
    vo::test::FakeClock clock;
    sim::RequestLimits limits;
    std::vector<Routed> routed;
    sim::HttpServer plain, screened;

    Servers()
    {
        limits.headBytes = 2048;
        limits.bodyBytes = 2048;
        limits.timers = &clock;
        for (sim::HttpServer *server : {&plain, &screened}) {
            server->setRequestLimits(limits);
            for (const QByteArray method : {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"})
                server->route(method, QStringLiteral(".*"), [this](const sim::Call &call) {
                    routed.push_back({call.method(), call.path(), call.request.body().size()});
                    return sim::Reply::text(200, {}); // no body, so a HEAD's answer reads as any other
                });
            server->listenLoopback();
        }
        // As the stand-in: upgrades are looked at before protocols switch.
        screened.checkUpgrades([](const QString &, const sim::UpgradeHeaders &) { return std::nullopt; });
    }
};

Servers &servers()
{
    static Servers *s = [] {
        vo::fuzz::ensureApp();
        vo::fuzz::quietQt();
        return new Servers;
    }();
    return *s;
}

struct Framed {
    Verdict verdict = Verdict::more;
    std::vector<Routed> requests;
    bool unfinished = false; // a head or a body in progress at the end
};

Framed frame(const std::vector<QByteArray> &pieces, const sim::RequestLimits &limits)
{
    sim::RequestFraming framing({limits.headBytes, limits.bodyBytes, limits.headerFields});
    Framed out;
    framing.onRequest([&](const sim::RequestFraming::Request &r) {
        out.requests.push_back({r.method, QUrl::fromEncoded(r.target).path(), r.bodyBytes});
    });
    for (const QByteArray &piece : pieces)
        out.verdict = framing.feed(piece);
    out.unfinished = out.verdict == Verdict::more && (framing.headStarted() || framing.bodyStarted());
    return out;
}

// The statuses of the whole answers in what the server sent (1xx interim ones aside).
std::vector<int> statuses(const QByteArray &in)
{
    std::vector<int> out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = in.indexOf("\r\n\r\n", at);
        if (end < 0 || !in.mid(at, 9).startsWith("HTTP/1.1 "))
            break;
        const QByteArray head = in.mid(at, end - at).toLower();
        const int status = in.mid(at + 9, 3).toInt();
        qint64 length = 0;
        if (const qsizetype cl = head.indexOf("\r\ncontent-length:"); cl >= 0)
            length = head.mid(cl + 17, head.indexOf("\r\n", cl + 2) - cl - 17).trimmed().toLongLong();
        if (status >= 200 || status == 101)
            out.push_back(status);
        at = end + 4 + (status >= 200 ? length : 0);
        if (status == 101)
            break; // what follows is the WebSocket's
    }
    return out;
}

void runEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the loop until `done` holds, for as long as a server that agrees needs.
bool until(const std::function<bool()> &done)
{
    QElapsedTimer spent;
    spent.start();
    while (!done() && spent.elapsed() < 250)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    Servers &s = servers();
    static constexpr qsizetype kPieces[] = {0, 1, 2, 3, 5, 16, 64, 512};
    // At most 64 reads, so that a long input stays quick.
    const qsizetype pieceSize =
        kPieces[data[0] & 7] ? std::max(kPieces[data[0] & 7], qsizetype(size / 64) + 1) : 0;
    sim::HttpServer &server = (data[0] & 8) ? s.screened : s.plain;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    std::vector<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize ? pieceSize : bytes.size())
        pieces.push_back(bytes.mid(at, pieceSize ? pieceSize : bytes.size()));

    const Framed framed = frame(pieces, s.limits);
    const Framed whole = frame({bytes}, s.limits);
    require(whole.verdict == framed.verdict && whole.requests == framed.requests &&
                whole.unfinished == framed.unfinished,
            "the framing reads the same however the bytes are cut");

    s.routed.clear();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(server.baseUrl().port()));
    require(client.waitForConnected(1000), "the server takes the connection");
    QByteArray in;
    const auto read = [&] { in += client.readAll(); };
    for (const QByteArray &piece : pieces) {
        client.write(piece);
        // The server reads each piece on its own before the next is sent.
        until([&] {
            client.flush();
            read();
            return client.bytesToWrite() == 0 || client.state() != QAbstractSocket::ConnectedState;
        });
        runEvents();
        runEvents();
        read();
    }

    const bool upgrade = framed.verdict == Verdict::upgrade;
    const bool refused = framed.verdict != Verdict::more && !upgrade;
    const auto closed = [&] {
        read();
        return client.state() == QAbstractSocket::UnconnectedState;
    };
    until([&] {
        read();
        const std::vector<int> got = statuses(in);
        if (refused || (upgrade && s.routed.size() == framed.requests.size()))
            return closed() || (!got.empty() && got.back() == 101);
        return got.size() >= framed.requests.size();
    });
    const std::vector<Routed> routedBeforeTime = s.routed;
    require(routedBeforeTime.size() <= framed.requests.size() &&
                std::equal(routedBeforeTime.begin(), routedBeforeTime.end(), framed.requests.begin()),
            "the server routes only what the framing found whole, as it found it",
            QString::fromLatin1(bytes.left(300).toPercentEncoding(" /:;=,")));
    if (framed.verdict == Verdict::more || upgrade)
        require(routedBeforeTime.size() == framed.requests.size(),
                "every request the framing let through is routed",
                QString::fromLatin1(bytes.left(300).toPercentEncoding(" /:;=,")));
    std::vector<int> got = statuses(in);
    const std::size_t served = routedBeforeTime.size();
    if (refused) {
        require(got.size() == served + 1 && got.back() == sim::RequestFraming::statusOf(framed.verdict),
                "a refusal is the last answer, with its status",
                QString::number(got.empty() ? 0 : got.back()));
    } else {
        require(got.size() >= served, "every routed request is answered");
        if (upgrade && got.size() > served)
            require(got.size() == served + 1 && got.back() == 101,
                    "a handshake is answered by switching protocols");
    }

    // Nothing is held for ever: once every time-out is up the connection is gone.
    s.clock.advance(s.limits.idleTimeout + s.limits.linger + 1s);
    require(until(closed), "the server lets every connection go in time",
            QString::fromLatin1(bytes.left(300).toPercentEncoding(" /:;=,")));
    got = statuses(in);
    require(s.routed.size() == served, "nothing is routed after the framing's verdict or a time-out");
    if (framed.unfinished)
        require(!got.empty() && got.back() == 408 && got.size() == served + 1,
                "an unfinished head or body is answered 408");
    else if (!refused && !upgrade)
        require(got.size() == served, "a connection at rest goes without a word");
    client.abort();
    runEvents();
    return 0;
}
