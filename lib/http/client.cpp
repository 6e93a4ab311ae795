#include "lib/http/client.h"

#include "lib/http/origin.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

#include <QCoreApplication>
#include <QThread>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoroNetworkReply>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <cstring>

namespace http {

// The parts a request's frame holds while it waits. They are named, not
// file-local: a coroutine's frame is a type of its function, which the whole
// program may see, and a file-local type inside it breaks as soon as this
// file is compiled together with others.
namespace transport_parts {

// A reply goes with the request's frame. A frame destroyed while it still
// waits (its owner let it go) leaves a reply that would resume it when it
// finishes: that reply is cut off from its listeners and aborted first.
struct DeleteLater {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply)
            return;
        if (!reply->isFinished()) {
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->abort();
        }
        reply->deleteLater();
    }
};

// Holds a client for KeptUntilNextTurn, as a child of the application.
class ClientHolder final : public QObject {
public:
    ClientHolder(std::shared_ptr<Client> client, QObject *parent) : QObject(parent), m_client(std::move(client)) {}

private:
    std::shared_ptr<Client> m_client;
};

// Holds a client and lets go of it on the event loop's next turn. The client
// waits in a holder on the application rather than in the queued call itself:
// were the application to quit first, Qt would destroy the undelivered call,
// and so the client and its manager, while holding the lock of the queue that
// the manager's own destruction takes (the process hung on quitting). The
// holder goes on the next turn, or with the application's children.
class KeptUntilNextTurn {
public:
    explicit KeptUntilNextTurn(std::shared_ptr<Client> client) : m_client(std::move(client)) {}
    KeptUntilNextTurn(const KeptUntilNextTurn &) = delete;
    KeptUntilNextTurn &operator=(const KeptUntilNextTurn &) = delete;
    ~KeptUntilNextTurn()
    {
        auto *app = QCoreApplication::instance();
        if (!app || app->thread() != QThread::currentThread())
            return;
        auto *holder = new ClientHolder(std::move(m_client), app);
        QMetaObject::invokeMethod(
            holder, [holder] { delete holder; }, Qt::QueuedConnection);
    }

private:
    std::shared_ptr<Client> m_client;
};

enum class Cause { None, ConnectTimeout, SendTimeout, ReceiveTimeout, Deadline, TooLarge, OverBudget, Cancelled };

// Redirects followed within the request's origin before the request fails.
constexpr int kMaxRedirects = 10;

// The most a reply holds before its bytes move into the request's own buffer.
// While it is full, Qt's network thread stops reading the socket, so the
// server waits for us: an answer is held once, in one buffer that stops
// growing at the request's limit, however fast and long the server sends.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// Tracks the phases of one reply and aborts it when a phase takes too long.
struct Watch {
    QPointer<QNetworkReply> reply;
    async::TimerSource *timers = nullptr;
    std::optional<std::chrono::milliseconds> connectTimeout, sendTimeout, receiveTimeout;
    bool hasBody = false;
    enum class Phase { Connect, Send, Receive, Done } phase = Phase::Connect;
    std::shared_ptr<async::TimerHandle> timer;
    std::shared_ptr<async::TimerHandle> deadline;
    qint64 maxBodyBytes = 0;
    QByteArray body; // the answer's body as read so far
    memory::AnswerBudget::Share share; // what the body holds of the process's budget
    bool headIn = false;               // the answer's status line and headers have come
    Cause cause = Cause::None;

    void stop(Cause why)
    {
        if (phase == Phase::Done || cause != Cause::None)
            return;
        cause = why;
        if (reply)
            reply->abort();
    }
    void armDeadline(std::optional<std::chrono::milliseconds> span, const std::shared_ptr<Watch> &self)
    {
        if (!span)
            return;
        std::weak_ptr<Watch> weak = self;
        deadline = timers->singleShot(*span, [weak] {
            if (auto w = weak.lock())
                w->stop(Cause::Deadline);
        });
    }
    // Stops an answer that announces more than the limit before its body comes.
    void checkAnnounced()
    {
        if (!reply || maxBodyBytes <= 0)
            return;
        bool announced = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (announced && length > maxBodyBytes)
            refuse();
    }
    // Moves what the reply holds into the body, and stops the answer as soon as
    // it grows past the limit, whatever it announced or did not.
    void drain()
    {
        if (!reply || cause != Cause::None)
            return;
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        if (maxBodyBytes > 0 && body.size() + available > maxBodyBytes) {
            refuse();
            return;
        }
        if (!share.grow(available)) {
            refuse(Cause::OverBudget);
            return;
        }
        const qsizetype at = body.size();
        body.resize(at + qsizetype(available)); // grows geometrically, in place where it can
        const qint64 read = reply->read(body.data() + at, available);
        body.truncate(at + qsizetype(std::max<qint64>(read, 0)));
    }
    void refuse(Cause why = Cause::TooLarge)
    {
        body = QByteArray(); // let go of what came at once, not when the request's frame ends
        share.release();
        stop(why);
    }

    void arm(std::optional<std::chrono::milliseconds> span, Cause onFire, const std::shared_ptr<Watch> &self)
    {
        if (timer)
            timer->cancel();
        timer.reset();
        if (!span)
            return;
        std::weak_ptr<Watch> weak = self;
        timer = timers->singleShot(*span, [weak, onFire] {
            if (auto w = weak.lock())
                w->stop(onFire);
        });
    }
    // One exchange of the request (the first, or one after a redirect).
    void begin(QNetworkReply *r, bool withBody, const std::shared_ptr<Watch> &self)
    {
        reply = r;
        hasBody = withBody;
        body = QByteArray();
        share.release();
        headIn = false;
        phase = Phase::Connect;
        arm(connectTimeout, Cause::ConnectTimeout, self);
    }
    void connected(const std::shared_ptr<Watch> &self)
    {
        if (phase != Phase::Connect)
            return;
        if (hasBody) {
            phase = Phase::Send;
            arm(sendTimeout, Cause::SendTimeout, self);
        } else {
            phase = Phase::Receive;
            arm(receiveTimeout, Cause::ReceiveTimeout, self);
        }
    }
    void sent(const std::shared_ptr<Watch> &self)
    {
        connected(self);
        if (phase == Phase::Send) {
            phase = Phase::Receive;
            arm(receiveTimeout, Cause::ReceiveTimeout, self);
        }
    }
    void received(const std::shared_ptr<Watch> &self)
    {
        sent(self);
        if (phase == Phase::Receive)
            arm(receiveTimeout, Cause::ReceiveTimeout, self); // the time-out counts from the last data
    }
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

// A request body that can be read once. Qt's HTTP/1 transport sends a request
// again, once, when its connection closes before the answer comes, as long as
// it can read the body again. A write (any method but the safe ones) must not
// reach the server twice behind its caller's back, so its body cannot be
// rewound, and such a close fails the request instead.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min(max, m_data.size() - m_read);
        std::memcpy(out, m_data.constData() + m_read, static_cast<size_t>(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

} // namespace transport_parts

// A network manager of a client, and the requests in flight on it.
//
// Qt reads an answer's head whole in the manager's network thread, unseen and
// uncapped, and while a head without end keeps coming that thread reads it
// and nothing else: the abort of a request given up meanwhile never reaches
// it, so the head would go on growing, at a core's pace, for as long as the
// server sends, and the client's other requests would wait behind it. A
// manager that may be so caught is retired: the client's next requests go to
// another, and once nothing is in flight on the retired one its connections
// are dropped (which ends the reading) and it is kept aside, clean, as the
// next one the client turns to. Managers go only with their client: Qt
// does not take a manager deleted while its replies still wind down.
struct ManagerUse : std::enable_shared_from_this<ManagerUse> {
    std::unique_ptr<QNetworkAccessManager> manager;
    async::TimerSource *timers = nullptr;
    std::weak_ptr<Client> owner; // set when it is retired
    int inFlight = 0;
    bool retired = false;
    // Run once a retired manager's memory has been let go: the freed pages go back.
    std::vector<std::function<void()>> afterRelease;
    std::shared_ptr<async::TimerHandle> releaseTimer;

    explicit ManagerUse(async::TimerSource &timerSource)
        : manager(std::make_unique<QNetworkAccessManager>()), timers(&timerSource)
    {
        // Redirects are followed by transport() itself, within the request's
        // origin only: Qt would carry the request's headers, the bearer token
        // among them, to wherever a server points (and in 6.4 it merges the
        // redirect's headers into the final answer's).
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    ManagerUse(const ManagerUse &) = delete;
    ManagerUse &operator=(const ManagerUse &) = delete;
    // A client that goes has nothing left to give back.
    ~ManagerUse()
    {
        if (releaseTimer && releaseTimer->isActive())
            releaseTimer->cancel();
    }

    void endIfIdle()
    {
        if (inFlight > 0 || !retired)
            return;
        manager->clearConnectionCache();
        retired = false;
        if (const std::shared_ptr<Client> client = owner.lock())
            client->m_spares.push_back(shared_from_this());
        // Qt's network thread lets go of what it read as it ends, just after.
        auto release = std::exchange(afterRelease, {});
        if (!release.empty())
            releaseTimer = timers->singleShot(std::chrono::seconds(1), [release] {
                for (const auto &f : release)
                    f();
            });
    }
};

namespace transport_parts {

// One request in flight on a manager, from its start to its end.
class InFlight {
public:
    explicit InFlight(std::shared_ptr<ManagerUse> use) : m_use(std::move(use)) { ++m_use->inFlight; }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
    ~InFlight()
    {
        --m_use->inFlight;
        m_use->endIfIdle();
    }
    const std::shared_ptr<ManagerUse> &use() const { return m_use; }

private:
    std::shared_ptr<ManagerUse> m_use;
};

// What an answer given up for its size or its time held goes back to the
// system now, not at the next growth.
void letGo(const ClientOptions &options)
{
    if (options.onAnswerRefused)
        options.onAnswerRefused();
}

} // namespace transport_parts

namespace {

using transport_parts::Cause;
using transport_parts::DeleteLater;
using transport_parts::InFlight;
using transport_parts::KeptUntilNextTurn;
using transport_parts::letGo;
using transport_parts::kMaxRedirects;
using transport_parts::kReadBufferBytes;
using transport_parts::OneShotBody;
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

TransportError::Kind kindForNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
        return TransportError::Kind::ConnectTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return TransportError::Kind::BadCertificate;
    case QNetworkReply::OperationCanceledError:
        return TransportError::Kind::Cancelled;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ContentReSendError:
        return TransportError::Kind::Connection;
    default:
        return TransportError::Kind::Unknown;
    }
}

} // namespace

std::shared_ptr<Client> Client::create(ClientOptions options)
{
    return std::shared_ptr<Client>(new Client(std::move(options)));
}

Client::Client(ClientOptions options) : m_options(std::move(options))
{
    m_use = std::make_shared<ManagerUse>(timers());
}

void Client::retire(const std::shared_ptr<ManagerUse> &use)
{
    if (!use->retired && m_options.onAnswerRefused)
        use->afterRelease.push_back(m_options.onAnswerRefused);
    use->retired = true;
    use->owner = weak_from_this();
    if (use != m_use)
        return;
    if (m_spares.empty()) {
        m_use = std::make_shared<ManagerUse>(timers());
    } else {
        m_use = std::move(m_spares.back());
        m_spares.pop_back();
    }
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
    // The frame often ends inside its reply's finished signal (an abort on a
    // time-out emits it from within). Were this the client's last reference,
    // the client would delete its manager, and with it that reply, under the
    // reply's own emission: the reference goes on the next turn instead.
    const KeptUntilNextTurn self(shared_from_this());
    const InFlight inFlight(m_use);
    QNetworkAccessManager &manager = *inFlight.use()->manager;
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
    watch->timers = &timers();
    watch->connectTimeout = request.connectTimeout ? request.connectTimeout : m_options.connectTimeout;
    watch->sendTimeout = request.sendTimeout ? request.sendTimeout : m_options.sendTimeout;
    watch->receiveTimeout = request.receiveTimeout ? request.receiveTimeout : m_options.receiveTimeout;
    watch->maxBodyBytes = request.maxBodyBytes.value_or(m_options.maxBodyBytes);
    watch->share = (m_options.budget ? *m_options.budget : memory::AnswerBudget::process()).share();
    const auto totalTimeout = request.totalTimeout ? request.totalTimeout : m_options.totalTimeout;
    watch->armDeadline(totalTimeout, watch); // over every exchange, redirects included
    auto cancelRegistration = request.cancelToken.onCancel([watch] { watch->stop(Cause::Cancelled); });

    QUrl target = url;
    QByteArray method = request.method;
    QByteArray body = request.body;
    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest nr(target);
        for (const auto &[name, value] : request.headers.fields())
            nr.setRawHeader(name, value);
        if (m_options.idleKeepAlive)
            nr.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                            static_cast<int>(m_options.idleKeepAlive->count()));

        // Qt sends a request again by itself when its connection closes before the
        // answer, if it can read the body again: for a write that may have been
        // done already, that is a second write. Every method but the safe ones is
        // sent once, with a body that cannot be read again (empty, if need be).
        const bool sendOnce = !isSafe(method) || request.extraFlag(QString::fromLatin1(kSendOnceKey));
        // Without a body, no upload device: Qt then reports "request sent" reliably.
        if (!sendOnce) {
            if (body.isEmpty())
                reply.reset(manager.sendCustomRequest(nr, method));
            else
                reply.reset(manager.sendCustomRequest(nr, method, body));
        } else {
            nr.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
            nr.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            auto *upload = new OneShotBody(body);
            reply.reset(manager.sendCustomRequest(nr, method, upload));
            upload->setParent(reply.get());
        }

        QNetworkReply *r = reply.get();
        // A request without a body starts at once and takes the size as it
        // changes; one with a body starts on the next turn and reads its size
        // only from a change made after it started (Qt 6.4): both are told.
        r->setReadBufferSize(kReadBufferBytes);
        QMetaObject::invokeMethod(
            r, [r] { r->setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
        watch->begin(r, !body.isEmpty(), watch);
        QObject::connect(r, &QNetworkReply::encrypted, r, [watch] { watch->connected(watch); });
        QObject::connect(r, &QNetworkReply::uploadProgress, r, [watch](qint64 sent, qint64) {
            if (sent > 0)
                watch->connected(watch);
        });
        QObject::connect(r, &QNetworkReply::requestSent, r, [watch] { watch->sent(watch); });
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [watch] {
            watch->headIn = true;
            watch->received(watch);
            watch->checkAnnounced();
        });
        QObject::connect(r, &QNetworkReply::readyRead, r, [watch] {
            watch->received(watch);
            watch->drain();
        });
        if (watch->cause != Cause::None)
            r->abort(); // the deadline or a cancellation came while the last answer was read

        co_await r;
        watch->drain(); // what came with the end
        if (watch->cause != Cause::None)
            break;
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = r->rawHeader("Location");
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
    QNetworkReply *r = reply.get();
    // Given up while its head had not come: the network thread may be caught
    // reading a head that does not end. What it holds goes when it is let go.
    const bool caught = watch->cause != Cause::None && watch->phase == Watch::Phase::Receive && !watch->headIn;
    if (caught)
        retire(inFlight.use());
    watch->done();
    cancelRegistration.unregister();

    switch (watch->cause) {
    case Cause::ConnectTimeout:
        throw TransportError(
            TransportError::Kind::ConnectTimeout, request,
            QStringLiteral("The connection took longer than %1 ms").arg(watch->connectTimeout->count()));
    case Cause::SendTimeout:
        throw TransportError(
            TransportError::Kind::SendTimeout, request,
            QStringLiteral("Sending took longer than %1 ms").arg(watch->sendTimeout->count()));
    case Cause::ReceiveTimeout:
        if (!caught)
            letGo(m_options);
        throw TransportError(TransportError::Kind::ReceiveTimeout, request,
                             QStringLiteral("No answer within %1 ms").arg(watch->receiveTimeout->count()));
    case Cause::Deadline:
        if (!caught)
            letGo(m_options);
        throw TransportError(
            TransportError::Kind::ReceiveTimeout, request,
            QStringLiteral("The request did not finish within %1 ms").arg(totalTimeout->count()));
    case Cause::TooLarge:
    case Cause::OverBudget: {
        letGo(m_options);
        const memory::AnswerBudget &budget =
            m_options.budget ? *m_options.budget : memory::AnswerBudget::process();
        TransportError error(
            TransportError::Kind::Unknown, request,
            watch->cause == Cause::TooLarge
                ? QStringLiteral("The answer is larger than the %1 this client accepts")
                      .arg(sizeText(watch->maxBodyBytes))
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

    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttr.isValid()) {
        TransportError error(kindForNetworkError(r->error()), request, r->errorString());
        throw error;
    }

    Response response;
    response.status = statusAttr.toInt();
    response.reasonPhrase = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    for (const auto &pair : r->rawHeaderPairs())
        response.headers.add(pair.first, pair.second);
    response.body = std::move(watch->body);
    response.url = r->url();

    const bool ok = response.status >= 200 && response.status < 300;
    if (request.responseType == ResponseType::Json && !response.body.trimmed().isEmpty() &&
        isJsonContentType(response.headers.value("Content-Type"))) {
        // The exact reader: Boost.JSON alone reads some reals off, and "0e400" as NaN.
        const std::string_view text(response.body.constData(), static_cast<size_t>(response.body.size()));
        try {
            response.json = json::parse(text, m_options.maxParsedBytes);
        } catch (const json::ParseTooLarge &e) {
            // A short text can make a great many values: the answer is let go
            // unread, whatever its status.
            letGo(m_options);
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
    co_return response;
}

} // namespace http
