/*
 * Receives the browser's return from a sign-in with a small HTTP listener on the loopback
 * interface. Each connection's bytes are gathered until RedirectHead::read() can judge them, and
 * onReadable() turns that verdict into a reply. The first callback that passes completes the
 * shared Pending, which is what waitForRedirect() awaits. The order for a caller is listen(), then
 * redirectUri() and expectState(), then the browser, then the wait. Cancellation and destruction
 * end the wait by failing the same Pending.
 */
#include "lib/oidc/loopback_redirect.h"

#include "lib/async/shared_task.h"
#include "lib/oidc/authorization.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace oidc {

namespace {

// Used both to build the redirect URI and to recognise the callback, so the two cannot drift
// apart.
constexpr auto kCallbackPath = "/callback";

// What the browser shows once it has come back; the app takes over from here.
const QByteArray kDonePage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vorantis</title>"
    "<style>body{font-family:sans-serif;max-width:26em;margin:4em auto}</style></head>"
    "<body><h1>You can close this tab</h1><p>Return to Vorantis to continue.</p></body></html>";

// An answer that is not for the sign-in in progress: someone else called the
// listener, or the browser brought back an older attempt.
const QByteArray kForeignPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vorantis</title>"
    "<style>body{font-family:sans-serif;max-width:26em;margin:4em auto}</style></head>"
    "<body><h1>This answer is not for the sign-in in progress</h1>"
    "<p>Return to Vorantis: the sign-in there is still waiting.</p></body></html>";

void answer(QTcpSocket *socket, const char *status, const QByteArray &body)
{
    QByteArray reply = QByteArray("HTTP/1.1 ") + status + "\r\n";
    reply += "Content-Type: text/html; charset=utf-8\r\n";
    reply += "Cache-Control: no-store\r\n";
    reply += "Referrer-Policy: no-referrer\r\n"; // the code must not leak onwards
    reply += "Connection: close\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    reply += body;
    socket->write(reply);
    // Closes only after the bytes queued by write() have gone out, so the page is not cut short.
    socket->disconnectFromHost();
}

} // namespace

// Held by shared pointer so that a suspended waitForRedirect() can still finish on it after the
// listener object is gone.
struct LoopbackRedirect::Pending {
    async::Completer<QUrl> done;
};

LoopbackRedirect::LoopbackRedirect(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_pending(std::make_shared<Pending>())
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackRedirect::onConnection);
}

LoopbackRedirect::~LoopbackRedirect()
{
    close();
    // Wakes a caller that is still waiting, which would otherwise stay suspended with nobody left
    // to complete it.
    m_pending->done.fail(std::make_exception_ptr(async::Cancelled()));
}

bool LoopbackRedirect::listen()
{
    // Loopback only: nothing on the network can reach the redirect.
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, 0);
}

QString LoopbackRedirect::redirectUri() const
{
    // Written as the number because the listener is bound to IPv4, while the name localhost may
    // resolve to ::1.
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(m_server->serverPort())
        .arg(QLatin1String(kCallbackPath));
}

void LoopbackRedirect::expectState(QString state)
{
    m_state = std::move(state);
}

void LoopbackRedirect::close()
{
    if (m_server->isListening())
        m_server->close();
}

void LoopbackRedirect::onConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied
    // each time.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    }
}

RedirectHead RedirectHead::read(const QByteArray &bytes, quint16 port, const QString &state)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    // The limit includes the blank line: with 16384 bytes allowed, an end found at 16380 just fits
    // and one at 16381 is too large. Without an end, 16384 bytes still wait for more and 16385 are
    // refused.
    if (end < 0 || end + 4 > kMaxBytes)
        return {bytes.size() > kMaxBytes || end >= 0 ? Verdict::tooLarge : Verdict::incomplete, {}};
    const QList<QByteArray> requestLine = bytes.left(bytes.indexOf("\r\n")).split(' ');
    // A request line has exactly three parts: method, target and version. The leading slash
    // matters because the target is appended right after the port below, where text starting with
    // an at sign would change the host.
    if (requestLine.size() != 3 || requestLine[0] != "GET" || !requestLine[1].startsWith('/'))
        return {Verdict::bad, {}};
    const QUrl target(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(requestLine[1]),
                      QUrl::StrictMode);
    if (!target.isValid() || target.hasFragment())
        return {Verdict::bad, {}}; // a browser never sends a fragment
    if (target.path() != QLatin1String(kCallbackPath))
        return {Verdict::notFound, {}};
    if (!state.isEmpty()) {
        // A callback without a state reads as an empty string, which differs from the expected one
        // and so counts as foreign.
        const QString given = QUrlQuery(target).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        if (!secretsEqual(given, state))
            return {Verdict::foreign, {}};
    }
    return {Verdict::redirect, target};
}

void LoopbackRedirect::onReadable(QTcpSocket *socket)
{
    // A head may arrive in pieces, so the earlier bytes are kept on the socket: 120 bytes and then
    // 80 are judged the second time as one head of 200.
    const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const RedirectHead read = RedirectHead::read(head, m_server->serverPort(), m_state);
    switch (read.verdict) {
    case RedirectHead::Verdict::incomplete:
        socket->setProperty("head", head);
        return;
    case RedirectHead::Verdict::tooLarge:
        answer(socket, "431 Request Header Fields Too Large", {});
        break;
    case RedirectHead::Verdict::bad:
        answer(socket, "400 Bad Request", {});
        break;
    case RedirectHead::Verdict::notFound:
        answer(socket, "404 Not Found", {});
        break;
    case RedirectHead::Verdict::foreign:
    case RedirectHead::Verdict::redirect:
        // Once the redirect has come, the callback is gone.
        if (m_pending->done.isCompleted()) {
            answer(socket, "404 Not Found", {});
            break;
        }
        if (read.verdict == RedirectHead::Verdict::foreign) {
            answer(socket, "400 Bad Request", kForeignPage);
            break;
        }
        answer(socket, "200 OK", kDonePage);
        // Stops new connections only; the socket already accepted goes on sending its page.
        close();
        m_pending->done.complete(read.url);
        break;
    }
    // Reached once a reply has been sent. Dropping the bytes and the readyRead connection keeps
    // later data on this socket from being answered a second time.
    socket->setProperty("head", QVariant());
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
}

QCoro::Task<QUrl> LoopbackRedirect::waitForRedirect(async::CancellationToken cancel)
{
    // The coroutine and the cancel callback hold Pending itself and not this object, so either may
    // run after the listener is destroyed.
    auto pending = m_pending;
    auto registration =
        cancel.onCancel([pending] { pending->done.fail(std::make_exception_ptr(async::Cancelled())); });
    co_return co_await pending->done.task();
}

} // namespace oidc
