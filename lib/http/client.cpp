#include "lib/http/client.h"

#include "lib/http/origin.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

#include "lib/http/connection.h"
#include "lib/http/wire.h"

#include <QCoreApplication>
#include <QSslSocket>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <coroutine>

namespace http {

// The parts a request's frame holds while it waits. They are named, not
// file-local: a coroutine's frame is a type of its function, which the whole
// program may see, and a file-local type inside it breaks as soon as this
// file is compiled together with others.
namespace transport_parts {

enum class Cause { None, ConnectTimeout, SendTimeout, ReceiveTimeout, Deadline, TooLarge, HeadTooLarge, OverBudget, Cancelled };

// Redirects followed within the request's origin before the request fails.
constexpr int kMaxRedirects = 10;

// One request, over every exchange it takes (redirects, a stale kept-alive
// connection asked again): its time-outs, its deadline, the answer read so
// far and what that holds of the budget. Each exchange writes the request
// on a connection and reads the answer off it here, on the client's own
// thread, so that nothing of an answer is read unseen: a head that does not
// end is given up at its limit, an answer at its time, and the connection
// is closed then and there.
struct Watch {
    async::TimerSource *timers = nullptr;
    std::optional<std::chrono::milliseconds> connectTimeout, sendTimeout, receiveTimeout;
    enum class Phase { Connect, Send, Receive, Done } phase = Phase::Connect;
    std::shared_ptr<async::TimerHandle> timer;
    std::shared_ptr<async::TimerHandle> deadline;
    qint64 maxBodyBytes = 0;
    QByteArray body; // the answer's body as read so far
    memory::AnswerBudget::Share share; // what the body holds of the process's budget
    Cause cause = Cause::None;

    // The exchange in progress.
    std::unique_ptr<Connection> connection;
    std::unique_ptr<QObject> listening; // owns the exchange's connections to the socket
    QByteArray out;                     // the request, written once the connection is ready
    bool hasBody = false;
    QByteArray method;
    QByteArray in; // read off the socket, not yet taken
    std::optional<wire::HeadReader> headReader;
    std::optional<wire::ResponseHead> head;
    wire::BodyReader bodyReader;
    bool anyAnswer = false; // a byte of the answer came
    bool ended = false;
    bool complete = false; // the answer came whole
    bool stale = false;    // a kept-alive connection closed before it answered
    std::optional<TransportError::Kind> failure;
    QString failureText;

    // The request's frame, resumed on the next turn: never from within a
    // socket's own signal, since the frame may let go of the socket.
    std::coroutine_handle<> waiter;
    std::weak_ptr<Watch> me; // for the timers, which may outlive the request

    void stop(Cause why)
    {
        if (phase == Phase::Done || cause != Cause::None)
            return;
        cause = why;
        if (!connection)
            return;
        in = QByteArray();
        end();
    }
    void armDeadline(std::optional<std::chrono::milliseconds> span)
    {
        if (!span)
            return;
        std::weak_ptr<Watch> weak = me;
        deadline = timers->singleShot(*span, [weak] {
            if (auto w = weak.lock())
                w->stop(Cause::Deadline);
        });
    }
    void refuse(Cause why = Cause::TooLarge)
    {
        body = QByteArray(); // let go of what came at once, not when the request's frame ends
        in = QByteArray();
        share.release();
        stop(why);
    }
    // Takes a decoded piece of the body, and stops the answer as soon as it
    // grows past the limit, whatever it announced or did not.
    bool take(QByteArrayView piece)
    {
        if (maxBodyBytes > 0 && body.size() + piece.size() > maxBodyBytes) {
            refuse();
            return false;
        }
        if (!share.grow(piece.size())) {
            refuse(Cause::OverBudget);
            return false;
        }
        body.append(piece);
        return true;
    }

    void arm(std::optional<std::chrono::milliseconds> span, Cause onFire)
    {
        if (timer)
            timer->cancel();
        timer.reset();
        if (!span)
            return;
        std::weak_ptr<Watch> weak = me;
        timer = timers->singleShot(*span, [weak, onFire] {
            if (auto w = weak.lock())
                w->stop(onFire);
        });
    }

    // One exchange of the request on a connection (pooled or new).
    void begin(std::unique_ptr<Connection> c, QByteArray request, QByteArray verb, bool withBody)
    {
        connection = std::move(c);
        out = std::move(request);
        method = std::move(verb);
        hasBody = withBody;
        body = QByteArray();
        share.release();
        in = QByteArray();
        headReader.emplace();
        head.reset();
        anyAnswer = ended = complete = stale = false;
        failure.reset();
        failureText.clear();
        phase = Phase::Connect;
        if (cause != Cause::None) { // the deadline or a cancellation came between exchanges
            end();
            return;
        }
        listening = std::make_unique<QObject>();
        QAbstractSocket *socket = connection->socket();
        Watch *w = this; // the connections go with `listening`, before the watch
        QObject::connect(socket, &QAbstractSocket::connected, listening.get(), [w] {
            if (!w->connection->isTls())
                w->ready();
        });
        if (connection->isTls())
            QObject::connect(static_cast<QSslSocket *>(socket), &QSslSocket::encrypted, listening.get(),
                             [w] { w->ready(); });
        QObject::connect(socket, &QIODevice::bytesWritten, listening.get(), [w, socket](qint64) {
            if (socket->bytesToWrite() == 0)
                w->sent();
        });
        QObject::connect(socket, &QIODevice::readyRead, listening.get(), [w] { w->readable(); });
        QObject::connect(socket, &QAbstractSocket::disconnected, listening.get(), [w] { w->closed(); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, listening.get(), [w](QAbstractSocket::SocketError) {
            w->closed();
        });
        if (connection->isReady())
            ready();
        else
            arm(connectTimeout, Cause::ConnectTimeout);
    }
    void ready()
    {
        if (phase != Phase::Connect || ended)
            return;
        if (hasBody) {
            phase = Phase::Send;
            arm(sendTimeout, Cause::SendTimeout);
        } else {
            phase = Phase::Receive;
            arm(receiveTimeout, Cause::ReceiveTimeout);
        }
        connection->socket()->write(out);
        out = QByteArray();
    }
    void sent()
    {
        if (phase == Phase::Send) {
            phase = Phase::Receive;
            arm(receiveTimeout, Cause::ReceiveTimeout);
        }
    }
    void readable()
    {
        if (ended)
            return;
        QAbstractSocket *socket = connection->socket();
        const QByteArray bytes = socket->readAll();
        if (bytes.isEmpty())
            return;
        anyAnswer = true;
        if (phase == Phase::Send) // an answer before the whole request went: it is the answer
            phase = Phase::Receive;
        if (phase == Phase::Receive)
            arm(receiveTimeout, Cause::ReceiveTimeout); // the time-out counts from the last data
        in.append(bytes);
        advance();
    }
    // Reads what came: the head, then the body as the head frames it.
    void advance()
    {
        while (!ended && !head) {
            switch (headReader->read(in)) {
            case wire::Progress::More:
                return;
            case wire::Progress::Bad:
                if (headReader->tooLong()) {
                    refuse(Cause::HeadTooLarge);
                    return;
                }
                fail(TransportError::Kind::Unknown, headReader->error());
                return;
            case wire::Progress::Done:
                break;
            }
            // An interim answer (100 Continue and the like) is followed by the real one.
            if (headReader->head().status < 200) {
                headReader.emplace();
                continue;
            }
            head = headReader->head();
            if (bodyReader.frame(*head, method) == wire::Progress::Bad) {
                fail(TransportError::Kind::Unknown, bodyReader.error());
                return;
            }
            // An answer that announces more than the limit stops before its body comes.
            if (maxBodyBytes > 0 && bodyReader.length() > maxBodyBytes) {
                refuse();
                return;
            }
        }
        if (ended)
            return;
        switch (bodyReader.read(in, [this](QByteArrayView piece) { return take(piece); })) {
        case wire::Progress::More:
            return;
        case wire::Progress::Bad:
            fail(TransportError::Kind::Unknown, bodyReader.error());
            return;
        case wire::Progress::Done:
            complete = true;
            end();
            return;
        }
    }
    void closed()
    {
        if (ended)
            return;
        QAbstractSocket *socket = connection->socket();
        // What came with the close.
        if (socket->bytesAvailable() > 0) {
            in.append(socket->readAll());
            anyAnswer = true;
            advance();
            if (ended)
                return;
        }
        if (head) {
            if (bodyReader.closed() == wire::Progress::Done) {
                complete = true;
                end();
            } else {
                fail(TransportError::Kind::Connection,
                     QStringLiteral("The connection closed before the whole answer came"));
            }
            return;
        }
        const QAbstractSocket::SocketError error = socket->error();
        if (connection->reused && !anyAnswer && phase != Phase::Connect)
            stale = true;
        if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::UnknownSocketError)
            fail(TransportError::Kind::Connection, QStringLiteral("The server closed the connection before "
                                                                  "answering"));
        else
            fail(kindFor(error), socket->errorString());
    }
    static TransportError::Kind kindFor(QAbstractSocket::SocketError error)
    {
        switch (error) {
        case QAbstractSocket::SocketTimeoutError:
            return TransportError::Kind::ConnectTimeout;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return TransportError::Kind::BadCertificate;
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::RemoteHostClosedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::TemporaryError:
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
            return TransportError::Kind::Connection;
        default:
            return TransportError::Kind::Unknown;
        }
    }
    void fail(TransportError::Kind kind, QString text)
    {
        failure = kind;
        failureText = std::move(text);
        body = QByteArray();
        share.release();
        end();
    }
    // The exchange is over: its socket is heard no more, a connection that
    // did not end cleanly is closed now, and the frame goes on.
    void end()
    {
        if (ended)
            return;
        ended = true;
        if (timer)
            timer->cancel();
        timer.reset();
        listening.reset();
        if (!complete)
            connection.reset();
        if (waiter)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak = me] {
                    const std::shared_ptr<Watch> w = weak.lock();
                    if (!w)
                        return; // the request's frame went meanwhile
                    if (auto h = std::exchange(w->waiter, {}))
                        h.resume();
                },
                Qt::QueuedConnection);
    }
    // Whether the connection may carry the next request.
    bool reusable() const
    {
        return complete && head && wire::keepsAlive(*head) &&
               bodyReader.framing() != wire::BodyReader::Framing::UntilClose && in.isEmpty();
    }

    struct Ended {
        Watch &watch;
        bool await_ready() const noexcept { return watch.ended; }
        void await_suspend(std::coroutine_handle<> h) noexcept { watch.waiter = h; }
        void await_resume() const noexcept {}
    };
    Ended untilEnded() { return Ended{*this}; }

    void done()
    {
        phase = Phase::Done;
        share.release(); // the body is the caller's from here
        for (auto *t : {&timer, &deadline}) {
            if (*t)
                (*t)->cancel();
            t->reset();
        }
    }
};

// What an answer given up for its size or for its time held goes back to the
// system now, not at the next growth.
void letGo(const ClientOptions &options)
{
    if (options.onAnswerRefused)
        options.onAnswerRefused();
}

} // namespace transport_parts

namespace {

using transport_parts::Cause;
using transport_parts::letGo;
using transport_parts::kMaxRedirects;
using transport_parts::Watch;

// A size as people read it: "8 MB", "32 KB", "1000 bytes".
QString sizeText(qint64 bytes)
{
    constexpr qint64 kKb = 1024, kMb = 1024 * 1024;
    if (bytes >= kMb && bytes % kMb == 0)
        return QStringLiteral("%1 MB").arg(bytes / kMb);
    if (bytes >= kKb && bytes % kKb == 0)
        return QStringLiteral("%1 KB").arg(bytes / kKb);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// The methods that change nothing on the server.
bool isSafe(const QByteArray &method)
{
    static const QByteArray methods[] = {"GET", "HEAD", "OPTIONS"};
    return std::find(std::begin(methods), std::end(methods), method.toUpper()) != std::end(methods);
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isJsonContentType(const std::optional<QByteArray> &value)
{
    if (!value)
        return false;
    const QByteArray type = value->split(';').first().trimmed().toLower();
    return type == "application/json" || type.endsWith("+json") || type == "text/json";
}

// The error an exchange that was stopped ends in, thrown; nothing for one
// that ran to its end.
void throwIfStopped(const Watch &watch, const Request &request, const ClientOptions &options,
                    const std::optional<std::chrono::milliseconds> &totalTimeout)
{
    switch (watch.cause) {
    case Cause::ConnectTimeout:
        throw TransportError(
            TransportError::Kind::ConnectTimeout, request,
            QStringLiteral("The connection took longer than %1 ms").arg(watch.connectTimeout->count()));
    case Cause::SendTimeout:
        throw TransportError(
            TransportError::Kind::SendTimeout, request,
            QStringLiteral("Sending took longer than %1 ms").arg(watch.sendTimeout->count()));
    case Cause::ReceiveTimeout:
        letGo(options);
        throw TransportError(TransportError::Kind::ReceiveTimeout, request,
                             QStringLiteral("No answer within %1 ms").arg(watch.receiveTimeout->count()));
    case Cause::Deadline:
        letGo(options);
        throw TransportError(
            TransportError::Kind::ReceiveTimeout, request,
            QStringLiteral("The request did not finish within %1 ms").arg(totalTimeout->count()));
    case Cause::HeadTooLarge: {
        letGo(options);
        TransportError error(TransportError::Kind::Unknown, request,
                             QStringLiteral("The answer's head is larger than the %1 this client accepts")
                                 .arg(sizeText(wire::kMaxHeadBytes)));
        error.inner = std::make_exception_ptr(BodyTooLarge(error.message.toStdString()));
        throw error;
    }
    case Cause::TooLarge:
    case Cause::OverBudget: {
        letGo(options);
        const memory::AnswerBudget &budget =
            options.budget ? *options.budget : memory::AnswerBudget::process();
        TransportError error(
            TransportError::Kind::Unknown, request,
            watch.cause == Cause::TooLarge
                ? QStringLiteral("The answer is larger than the %1 this client accepts")
                      .arg(sizeText(watch.maxBodyBytes))
                : QStringLiteral("The answers in flight would hold more than the %1 this application allows")
                      .arg(sizeText(budget.total())));
        error.inner = std::make_exception_ptr(BodyTooLarge(error.message.toStdString()));
        throw error;
    }
    case Cause::Cancelled:
        throw TransportError(TransportError::Kind::Cancelled, request,
                             QStringLiteral("The request was cancelled"));
    case Cause::None:
        break;
    }
}

// The answer as the caller gets it: read as JSON where it says it is JSON,
// and thrown as an error for a status outside 2xx.
Response answerOf(Watch &watch, const Request &request, const ClientOptions &options, const QUrl &target)
{
    Response response;
    response.status = watch.head->status;
    response.reasonPhrase = watch.head->reason;
    for (const auto &[name, value] : watch.head->headers)
        response.headers.add(name, value);
    response.body = std::move(watch.body);
    response.url = target;

    const bool ok = response.status >= 200 && response.status < 300;
    if (request.responseType == ResponseType::Json && !response.body.trimmed().isEmpty() &&
        isJsonContentType(response.headers.value("Content-Type"))) {
        // The exact reader: Boost.JSON alone reads some reals off, and "0e400" as NaN.
        const std::string_view text(response.body.constData(), static_cast<size_t>(response.body.size()));
        try {
            response.json = json::parse(text, options.maxParsedBytes);
        } catch (const json::ParseTooLarge &e) {
            // A short text can make a great many values: the answer is let go
            // unread, whatever its status.
            letGo(options);
            TransportError error(TransportError::Kind::Unknown, request,
                                 QStringLiteral("The answer would take more than the %1 this client "
                                                "accepts once read")
                                     .arg(sizeText(qint64(e.limit()))));
            error.inner = std::make_exception_ptr(BodyTooLarge(error.message.toStdString()));
            throw error;
        } catch (const json::JsonError &e) {
            if (ok) {
                TransportError error(TransportError::Kind::Unknown, request,
                                     QStringLiteral("The answer is not valid JSON"));
                error.inner = std::make_exception_ptr(FormatError(e.reason()));
                error.response = std::move(response);
                throw error;
            }
        }
    }
    if (!ok) {
        const int status = response.status;
        TransportError error(TransportError::Kind::BadResponse, request,
                             QStringLiteral("The server answered with status %1").arg(status));
        error.response = std::move(response);
        throw error;
    }
    return response;
}

} // namespace

std::shared_ptr<Client> Client::create(ClientOptions options)
{
    return std::shared_ptr<Client>(new Client(std::move(options)));
}

Client::Client(ClientOptions options)
    : m_options(std::move(options)), m_pool(std::make_unique<ConnectionPool>(m_options.idleKeepAlive))
{
}

Client::~Client() = default;

void Client::addInterceptor(std::shared_ptr<Interceptor> interceptor)
{
    m_interceptors.push_back(std::move(interceptor));
}

async::TimerSource &Client::timers() const
{
    return m_options.timers ? *m_options.timers : async::systemTimers();
}

QUrl Client::resolve(const QUrl &url) const
{
    return joinUrl(m_options.baseUrl, url);
}

QCoro::Task<Response> Client::send(Request request)
{
    auto self = shared_from_this();
    try {
        co_return co_await self->callAt(static_cast<std::ptrdiff_t>(m_interceptors.size()) - 1,
                                        std::move(request));
    } catch (TransportError &e) {
        e.settled = true;
        throw;
    }
}

QCoro::Task<Response> Client::sendBare(Request request)
{
    auto self = shared_from_this();
    try {
        co_return co_await self->transport(std::move(request));
    } catch (TransportError &e) {
        e.settled = true;
        throw;
    }
}

QCoro::Task<Response> Client::callAt(std::ptrdiff_t index, Request request)
{
    if (index < 0)
        return transport(std::move(request));
    auto self = shared_from_this();
    Next next([self, index](Request r) { return self->callAt(index - 1, std::move(r)); }, self);
    return m_interceptors[static_cast<size_t>(index)]->intercept(std::move(request), std::move(next));
}

QCoro::Task<Response> Client::transport(Request request)
{
    // The pool goes with the client: the frame holds the client until it ends.
    const auto self = shared_from_this();
    const QUrl url = resolve(request.url);
    if (request.isCancelled())
        throw TransportError(TransportError::Kind::Cancelled, request,
                             QStringLiteral("The request was cancelled"));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw TransportError(TransportError::Kind::Unknown, request, QStringLiteral("Invalid request URL"));
    if (hasDotSegment(url))
        throw TransportError(TransportError::Kind::Unknown, request,
                             QStringLiteral("Refused a request URL with a \".\" or \"..\" segment"));

    auto watch = std::make_shared<Watch>();
    watch->me = watch;
    watch->timers = &timers();
    watch->connectTimeout = request.connectTimeout ? request.connectTimeout : m_options.connectTimeout;
    watch->sendTimeout = request.sendTimeout ? request.sendTimeout : m_options.sendTimeout;
    watch->receiveTimeout = request.receiveTimeout ? request.receiveTimeout : m_options.receiveTimeout;
    watch->maxBodyBytes = request.maxBodyBytes.value_or(m_options.maxBodyBytes);
    watch->share = (m_options.budget ? *m_options.budget : memory::AnswerBudget::process()).share();
    const auto totalTimeout = request.totalTimeout ? request.totalTimeout : m_options.totalTimeout;
    watch->armDeadline(totalTimeout); // over every exchange, redirects included
    auto cancelRegistration = request.cancelToken.onCancel([watch] { watch->stop(Cause::Cancelled); });

    QUrl target = url;
    QByteArray method = request.method;
    QByteArray body = request.body;
    for (int redirects = 0;; ++redirects) {
        QByteArray out = wire::requestHead(method, target, request.headers.fields(), body.size(), !isSafe(method));
        if (out.isEmpty()) {
            watch->done();
            throw TransportError(TransportError::Kind::Unknown, request,
                                 QStringLiteral("Refused a request whose method or header holds a line break "
                                                "or is not a name"));
        }
        out += body;
        // A kept-alive connection the server closed just as it was taken is
        // asked again on a fresh one, once, for a read. A write is never sent
        // again behind its caller's back: it may have been done already.
        const bool sendOnce = !isSafe(method) || request.extraFlag(QString::fromLatin1(kSendOnceKey));
        for (bool fresh = false;; fresh = true) {
            watch->begin(fresh ? std::make_unique<Connection>(target) : m_pool->take(target), out, method,
                         !body.isEmpty());
            co_await watch->untilEnded();
            if (!watch->stale || sendOnce || fresh || watch->cause != Cause::None)
                break;
        }
        if (watch->cause != Cause::None || watch->failure)
            break;
        if (watch->reusable())
            m_pool->give(std::move(watch->connection));
        watch->connection.reset();
        const int status = watch->head->status;
        const QByteArray location = wire::fieldValue(watch->head->headers, "Location").value_or(QByteArray());
        if (!m_options.followRedirects || !isRedirectStatus(status) || location.isEmpty())
            break;
        const QUrl next = target.resolved(QUrl::fromEncoded(location.trimmed()));
        if (!sameOrigin(next, url)) {
            watch->done();
            TransportError error(TransportError::Kind::Unknown, request,
                                 QStringLiteral("Refused a redirect from %1 to another origin, %2")
                                     .arg(originText(url), originText(next)));
            error.inner = std::make_exception_ptr(RedirectRefused(error.message.toStdString()));
            throw error;
        }
        if (redirects >= kMaxRedirects || hasDotSegment(next)) {
            watch->done();
            throw TransportError(TransportError::Kind::Unknown, request,
                                 redirects >= kMaxRedirects
                                     ? QStringLiteral("More than %1 redirects").arg(kMaxRedirects)
                                     : QStringLiteral("Refused a redirect to a \".\" or \"..\" segment"));
        }
        // As browsers do: 303 asks for the answer by GET, and so do 301 and 302 after a POST.
        if (status == 303 ? method != "HEAD"
                          : (status == 301 || status == 302) && method.toUpper() == "POST") {
            method = "GET";
            body.clear();
        }
        target = next;
    }
    watch->done();
    watch->connection.reset();
    cancelRegistration.unregister();

    throwIfStopped(*watch, request, m_options, totalTimeout);
    if (watch->failure)
        throw TransportError(*watch->failure, request, watch->failureText);

    co_return answerOf(*watch, request, m_options, target);
}

} // namespace http
