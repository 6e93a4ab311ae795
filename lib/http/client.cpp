#include "lib/http/client.h"

#include "lib/http/url.h"
#include "lib/json/reader.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoroNetworkReply>

namespace http {

namespace {

struct DeleteLater {
    void operator()(QObject *o) const
    {
        if (o)
            o->deleteLater();
    }
};

enum class Cause { None, ConnectTimeout, SendTimeout, ReceiveTimeout, Cancelled };

// Tracks the phases of one reply and aborts it when a phase takes too long.
struct Watch {
    QPointer<QNetworkReply> reply;
    async::TimerSource *timers = nullptr;
    std::optional<std::chrono::milliseconds> connectTimeout, sendTimeout, receiveTimeout;
    bool hasBody = false;
    enum class Phase { Connect, Send, Receive, Done } phase = Phase::Connect;
    std::shared_ptr<async::TimerHandle> timer;
    Cause cause = Cause::None;

    void arm(std::optional<std::chrono::milliseconds> span, Cause onFire, const std::shared_ptr<Watch> &self)
    {
        if (timer)
            timer->cancel();
        timer.reset();
        if (!span)
            return;
        std::weak_ptr<Watch> weak = self;
        timer = timers->singleShot(*span, [weak, onFire] {
            auto w = weak.lock();
            if (!w || w->phase == Phase::Done || w->cause != Cause::None)
                return;
            w->cause = onFire;
            if (w->reply)
                w->reply->abort();
        });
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
        if (timer)
            timer->cancel();
        timer.reset();
    }
};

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
    case QNetworkReply::TimeoutError: return TransportError::Kind::ConnectTimeout;
    case QNetworkReply::SslHandshakeFailedError: return TransportError::Kind::BadCertificate;
    case QNetworkReply::OperationCanceledError: return TransportError::Kind::Cancelled;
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
    case QNetworkReply::ProxyTimeoutError: return TransportError::Kind::Connection;
    default: return TransportError::Kind::Unknown;
    }
}

} // namespace

std::shared_ptr<Client> Client::create(ClientOptions options)
{
    return std::shared_ptr<Client>(new Client(std::move(options)));
}

Client::Client(ClientOptions options)
    : m_options(std::move(options)), m_nam(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are followed only when they do not lower the security of the connection.
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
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

QUrl Client::resolve(const QUrl &url) const { return joinUrl(m_options.baseUrl, url); }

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
    auto self = shared_from_this();
    const QUrl url = resolve(request.url);
    if (request.isCancelled())
        throw TransportError(TransportError::Kind::Cancelled, request, QStringLiteral("The request was cancelled"));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw TransportError(TransportError::Kind::Unknown, request, QStringLiteral("Invalid request URL"));
    if (hasDotSegment(url))
        throw TransportError(TransportError::Kind::Unknown, request,
                             QStringLiteral("Refused a request URL with a \".\" or \"..\" segment"));

    QNetworkRequest nr(url);
    for (const auto &[name, value] : request.headers.fields())
        nr.setRawHeader(name, value);
    if (m_options.idleKeepAlive)
        nr.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                        static_cast<int>(m_options.idleKeepAlive->count()));

    // Without a body, no upload device: Qt then reports "request sent" reliably.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        request.body.isEmpty() ? m_nam->sendCustomRequest(nr, request.method)
                               : m_nam->sendCustomRequest(nr, request.method, request.body));

    auto watch = std::make_shared<Watch>();
    watch->reply = reply.get();
    watch->timers = &timers();
    watch->connectTimeout = request.connectTimeout ? request.connectTimeout : m_options.connectTimeout;
    watch->sendTimeout = request.sendTimeout ? request.sendTimeout : m_options.sendTimeout;
    watch->receiveTimeout = request.receiveTimeout ? request.receiveTimeout : m_options.receiveTimeout;
    watch->hasBody = !request.body.isEmpty();
    watch->arm(watch->connectTimeout, Cause::ConnectTimeout, watch);

    QNetworkReply *r = reply.get();
    QObject::connect(r, &QNetworkReply::encrypted, r, [watch] { watch->connected(watch); });
    QObject::connect(r, &QNetworkReply::uploadProgress, r, [watch](qint64 sent, qint64) {
        if (sent > 0)
            watch->connected(watch);
    });
    QObject::connect(r, &QNetworkReply::requestSent, r, [watch] { watch->sent(watch); });
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [watch] { watch->received(watch); });
    QObject::connect(r, &QNetworkReply::readyRead, r, [watch] { watch->received(watch); });

    auto cancelRegistration = request.cancelToken.onCancel([watch] {
            if (watch->phase == Watch::Phase::Done || watch->cause != Cause::None)
                return;
            watch->cause = Cause::Cancelled;
            if (watch->reply)
                watch->reply->abort();
        });

    co_await r;
    watch->done();
    cancelRegistration.unregister();

    switch (watch->cause) {
    case Cause::ConnectTimeout:
        throw TransportError(TransportError::Kind::ConnectTimeout, request,
                             QStringLiteral("The connection took longer than %1 ms")
                                 .arg(watch->connectTimeout->count()));
    case Cause::SendTimeout:
        throw TransportError(TransportError::Kind::SendTimeout, request,
                             QStringLiteral("Sending took longer than %1 ms").arg(watch->sendTimeout->count()));
    case Cause::ReceiveTimeout:
        throw TransportError(TransportError::Kind::ReceiveTimeout, request,
                             QStringLiteral("No answer within %1 ms").arg(watch->receiveTimeout->count()));
    case Cause::Cancelled:
        throw TransportError(TransportError::Kind::Cancelled, request, QStringLiteral("The request was cancelled"));
    case Cause::None: break;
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
    response.body = r->readAll();
    response.url = r->url();

    const bool ok = response.status >= 200 && response.status < 300;
    if (request.responseType == ResponseType::Json && !response.body.trimmed().isEmpty()
        && isJsonContentType(response.headers.value("Content-Type"))) {
        // The exact reader: Boost.JSON alone reads some reals off, and "0e400" as NaN.
        std::string reason;
        auto value = json::tryParse(
            std::string_view(response.body.constData(), static_cast<size_t>(response.body.size())), &reason);
        if (value) {
            response.json = std::move(*value);
        } else if (ok) {
            TransportError error(TransportError::Kind::Unknown, request,
                                 QStringLiteral("The answer is not valid JSON"));
            error.inner = std::make_exception_ptr(FormatError(reason));
            error.response = std::move(response);
            throw error;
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
