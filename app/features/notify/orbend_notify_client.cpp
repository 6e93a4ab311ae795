/*
 * Turns each personal routing call into one HTTP request, and the JSON answer into a document, a
 * method or a receipt. A call copies the client pointer, checks its path segments, builds the
 * request, awaits exchange() and reads the answer. exchange() is where a transport error becomes a
 * NotifyException, which notifyFailureIn and notifyRefusalIn later take back out of an exception
 * pointer. The segment checks must stay ahead of the URL helpers, which do not check anything
 * themselves.
 */
#include "app/features/notify/orbend_notify_client.h"

#include "app/core/network/network_providers.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

namespace vo {

namespace {

// A text value trimmed; none when it is no text or nothing is left.
std::optional<QString> clientText(const boost::json::value *v)
{
    // Null is accepted so that the result of a failed key lookup can be passed straight in.
    if (!v || !v->is_string())
        return std::nullopt;
    QString t = json::toQString(v->get_string()).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QDateTime> clientIsoUtc(const boost::json::value *v)
{
    const std::optional<QString> t = clientText(v);
    if (!t)
        return std::nullopt;
    // A time written without a zone is read as local time.
    return wiretime::parseIsoInstant(*t, wiretime::Zoneless::localTime);
}

// Null in gives null out, so lookups can be chained: an answer that is no object simply has no
// fields.
const boost::json::value *answerField(const boost::json::object *o, std::string_view key)
{
    return o ? o->if_contains(key) : nullptr;
}

// Only the object under "detail" is searched; a text "detail" is the message.
NotifyException notifyFailure(const http::TransportError &error)
{
    // Null when no response came at all, when its body was no JSON, or when the JSON is no object.
    // Every field below then comes out empty and the mapped cause alone tells what happened.
    const boost::json::object *body =
        error.response && error.response->json ? error.response->json->if_object() : nullptr;
    const boost::json::value *detail = answerField(body, "detail");
    const boost::json::object *fields = detail ? detail->if_object() : nullptr;
    std::optional<QString> message = clientText(answerField(fields, "message"));
    // For {"detail": "Not allowed"} the text becomes the message, and the code stays empty because
    // there is no object to hold one.
    if (!message && detail && detail->is_string())
        message = clientText(detail);
    return NotifyException(mapHttpException(error),
                           error.response ? std::optional(error.response->status) : std::nullopt,
                           clientText(answerField(fields, "code")), std::move(message),
                           json::Reader(answerField(fields, "attemptsRemaining"), {}).wholeNumber(),
                           json::Reader(answerField(fields, "retryAfter"), {}).wholeNumber(),
                           clientIsoUtc(answerField(fields, "cooldownEndsAt")));
}

// An id that names no single path segment never reaches the wire: encoding
// keeps the dots, and a server would resolve them to another path; an empty
// one would name the collection.
void requireSegment(const QString &segment, const char *what)
{
    // The exception carries no status, which tells it from an answer of the server. The callers
    // are coroutines, so it reaches their caller when the task is awaited.
    if (!http::namesOneSegment(segment))
        throw NotifyException(
            std::make_shared<ApiException>(QStringLiteral("Not a %1").arg(QLatin1String(what))), std::nullopt,
            std::nullopt, std::nullopt);
}

// "/me/notify/<site>" and the given segments, each encoded as one. Built
// outside the coroutines: GCC 12 rejects some braced lists of temporaries
// inside a coroutine.
QUrl notifyUrl(const QString &site, const QStringList &tail = {})
{
    // Site "north" with the tail "methods", "7", "verify" gives the segments me, notify, north,
    // methods, 7, verify. The site must have passed requireSegment by now.
    QStringList segments{QStringLiteral("me"), QStringLiteral("notify"), site};
    segments << tail;
    return http::relativeUrl(segments);
}

QUrl methodsUrl(const QString &site)
{
    return notifyUrl(site, {QStringLiteral("methods")});
}

QUrl pushUrl(const QString &site)
{
    return notifyUrl(site, {QStringLiteral("push")});
}

// Without a leaf the URL names the method itself, as PATCH and DELETE need; with one it names
// something under it, such as "verify" or "rules".
QUrl methodUrl(const QString &site, const QString &methodId, const char *leaf = nullptr)
{
    QStringList tail{QStringLiteral("methods"), methodId};
    if (leaf)
        tail << QString::fromLatin1(leaf);
    return notifyUrl(site, tail);
}

// A write is sent once: the transport never repeats it.
http::Request write(QByteArray method, QUrl url, const boost::json::value &body)
{
    http::Request request(std::move(method), std::move(url));
    // A JSON null stands for no body, and then no content type is set either. The callers that
    // pass nullptr (resend, delete and both push calls) rely on this.
    if (!body.is_null()) {
        request.body = json::serialize(body);
        request.headers.set("Content-Type", "application/json");
    }
    // Sending again after a lost answer could add a method twice or issue another code, so every
    // write must be built here to carry this mark.
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    return request;
}

http::Request rulesRequest(const QString &site, const QString &methodId, const std::vector<qint64> &minutes,
                           bool acknowledgeSilent)
{
    // The minutes go out as given, in their order and with repeats; an empty list is sent as an
    // empty array.
    boost::json::array after;
    for (qint64 m : minutes)
        after.push_back(m);
    const boost::json::value body = json::ObjectBuilder()
                                        .add("afterMinutes", std::move(after))
                                        .add("acknowledgeSilent", acknowledgeSilent)
                                        .value();
    return write("PUT", methodUrl(site, methodId, "rules"), body);
}

// The answer's body; one without a body, or with one that is no JSON, is the empty object.
QCoro::Task<boost::json::value> exchange(std::shared_ptr<http::Client> http, http::Request request)
{
    // Declared outside the try block so that the answer outlives it; optional because there is
    // none until send() returns.
    std::optional<http::Response> response;
    try {
        response = co_await http->send(std::move(request));
    } catch (const http::TransportError &e) {
        // Only transport errors are translated. Any other exception passes through with its own
        // type.
        throw notifyFailure(e);
    }
    if (response->json)
        co_return std::move(*response->json);
    // An empty object lets the callers read on: a receipt comes out with its empty values, while
    // methodFrom finds no "id" and throws.
    co_return boost::json::object();
}

// The pointer aims into `v`, so the answer must stay in a variable for as long as its fields are
// read.
const boost::json::object *objectOf(const boost::json::value &v)
{
    return v.if_object();
}

// The method a write answers with, the whole answer or under `envelope`.
NotifyMethod methodFrom(const boost::json::value &answer, const char *envelope = nullptr)
{
    // A missing envelope gives null and ends in the same exception as a method without an id.
    const boost::json::value *v = envelope ? answerField(objectOf(answer), envelope) : &answer;
    std::optional<NotifyMethod> method = v ? NotifyMethod::tryFromJson(*v) : std::nullopt;
    if (!method)
        throw NotifyException::readBackFailed();
    // By now the server has answered without an error, so the exception above says that the change
    // may have been saved rather than that it failed.
    return std::move(*method);
}

} // namespace

// A null cause is replaced, because text() dereferences it. m_what is built by toString(), which
// reads the cause, status, code and message, so it must stay declared after them in the class:
// members are initialised in the order of their declaration.
NotifyException::NotifyException(AppExceptionPtr cause, std::optional<int> status,
                                 std::optional<QString> code, std::optional<QString> message,
                                 std::optional<qint64> attemptsRemaining, std::optional<qint64> retryAfter,
                                 std::optional<QDateTime> cooldownEndsAt)
    : cause(cause ? std::move(cause)
                  : std::make_shared<NetworkException>(QStringLiteral("Unknown network error"))),
      status(status), code(std::move(code)), message(std::move(message)),
      attemptsRemaining(attemptsRemaining), retryAfter(retryAfter), cooldownEndsAt(std::move(cooldownEndsAt)),
      m_what(toString().toStdString())
{}

QString NotifyException::text() const
{
    // A message of blanks only counts as none and gives way to the cause's.
    const QString trimmed = message.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? cause->message() : trimmed;
}

bool NotifyException::isIdentityFailure() const
{
    // An empty code equals none of these, so a failure without a code is no identity failure.
    return code == QLatin1String("not_provisioned") || code == QLatin1String("identity_ambiguous") ||
           code == QLatin1String("identity_unresolved");
}

QString NotifyException::toString() const
{
    // A read-back failure, for example, starts "NotifyException(null, read_back_failed: ".
    return QStringLiteral("NotifyException(") + (status ? QString::number(*status) : QStringLiteral("null")) +
           QStringLiteral(", ") + code.value_or(QStringLiteral("-")) + QStringLiteral(": ") + text() +
           QLatin1Char(')');
}

NotifyException NotifyException::readBackFailed()
{
    // No status is given, since the request itself did not fail; the code is this client's own and
    // tells the case apart.
    return NotifyException(
        std::make_shared<ApiException>(QStringLiteral("Unreadable response")), std::nullopt,
        QStringLiteral("read_back_failed"),
        QStringLiteral("Your change may have been saved, but we could not read the result. "
                       "Reload this screen before trying again."));
}

std::optional<NotifyException> notifyFailureIn(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    // Rethrowing is the way to learn the type behind an exception pointer. The result is a copy,
    // so it stays valid after the handler ends.
    try {
        std::rethrow_exception(error);
    } catch (const NotifyException &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<QString> notifyRefusalIn(const std::exception_ptr &error)
{
    const std::optional<NotifyException> e = notifyFailureIn(error);
    // Without a code there is no refusal to quote: a failed segment check and an answer with a
    // plain text "detail" both end here.
    if (!e || !e->code)
        return std::nullopt;
    // Reads the message itself and not text(), which would fall back to the cause's wording.
    const QString message = e->message.value_or(QString()).trimmed();
    if (message.isEmpty())
        return std::nullopt;
    return message;
}

QCoro::Task<NotifySelf> OrbendNotifyClient::read(QString site)
{
    // A copy in the coroutine's own frame keeps the HTTP client alive even if this object goes
    // away during the wait. The parameters are taken by value for the same reason, and no member
    // is touched after the await. The other calls follow the same pattern.
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    // The read is the one call the transport may repeat.
    http::Request request = http::Request::get(notifyUrl(site));
    const boost::json::value answer = co_await exchange(http, std::move(request));
    // The site goes along so that an answer about another one is turned into the unknown document.
    co_return NotifySelf::fromJson(answer, site);
}

QCoro::Task<NotifyAddReceipt> OrbendNotifyClient::addMethod(QString site, QString channel, QString label,
                                                            QString value)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    const boost::json::value body =
        json::ObjectBuilder().add("channel", channel).add("label", label).add("value", value).value();
    http::Request request = write("POST", methodsUrl(site), body);
    const boost::json::value answer = co_await exchange(http, std::move(request));
    const boost::json::object *o = objectOf(answer);
    const boost::json::value *id = answerField(o, "id");
    NotifyAddReceipt receipt;
    // A missing id does not throw, unlike in the calls that return a method: the server accepted
    // the request, and the caller gets a receipt with an empty id.
    receipt.id = id && id->is_string() ? json::toQString(id->get_string()).trimmed() : QString();
    receipt.verificationSent = json::Reader(answerField(o, "verificationSent"), {}).exactlyTrue();
    receipt.cooldownEndsAt = clientIsoUtc(answerField(o, "cooldownEndsAt"));
    co_return receipt;
}

QCoro::Task<NotifyMethod> OrbendNotifyClient::verify(QString site, QString methodId, qint64 code)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    requireSegment(methodId, "contact method id");
    const boost::json::value body = json::ObjectBuilder().add("code", code).value();
    http::Request request = write("POST", methodUrl(site, methodId, "verify"), body);
    const boost::json::value answer = co_await exchange(http, std::move(request));
    // The answer itself is the method here, without an envelope; only the push calls have one.
    co_return methodFrom(answer);
}

QCoro::Task<NotifyResendReceipt> OrbendNotifyClient::resend(QString site, QString methodId)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    requireSegment(methodId, "contact method id");
    http::Request request = write("POST", methodUrl(site, methodId, "resend"), nullptr);
    const boost::json::value answer = co_await exchange(http, std::move(request));
    const boost::json::object *o = objectOf(answer);
    // An answer without these fields leaves the receipt at false and no cool-down, which is not
    // treated as an error.
    NotifyResendReceipt receipt;
    receipt.sameCode = json::Reader(answerField(o, "sameCode"), {}).exactlyTrue();
    receipt.cooldownEndsAt = clientIsoUtc(answerField(o, "cooldownEndsAt"));
    co_return receipt;
}

QCoro::Task<NotifyMethod> OrbendNotifyClient::setRules(QString site, QString methodId,
                                                       std::vector<qint64> minutes, bool acknowledgeSilent)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    requireSegment(methodId, "contact method id");
    // The request is complete before the first wait, so `minutes` is not needed afterwards.
    http::Request request = rulesRequest(site, methodId, minutes, acknowledgeSilent);
    const boost::json::value answer = co_await exchange(http, std::move(request));
    co_return methodFrom(answer);
}

QCoro::Task<NotifyMethod> OrbendNotifyClient::rename(QString site, QString methodId, QString label)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    requireSegment(methodId, "contact method id");
    const boost::json::value body = json::ObjectBuilder().add("label", label).value();
    // Same verb and address as setStatusUpdates; only the key in the body tells the two apart.
    http::Request request = write("PATCH", methodUrl(site, methodId), body);
    const boost::json::value answer = co_await exchange(http, std::move(request));
    co_return methodFrom(answer);
}

QCoro::Task<NotifyMethod> OrbendNotifyClient::setStatusUpdates(QString site, QString methodId, bool on)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    requireSegment(methodId, "contact method id");
    const boost::json::value body = json::ObjectBuilder().add("statusUpdates", on).value();
    http::Request request = write("PATCH", methodUrl(site, methodId), body);
    const boost::json::value answer = co_await exchange(http, std::move(request));
    co_return methodFrom(answer);
}

QCoro::Task<NotifyDeleteReceipt> OrbendNotifyClient::deleteMethod(QString site, QString methodId)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    requireSegment(methodId, "contact method id");
    http::Request request = write("DELETE", methodUrl(site, methodId), nullptr);
    const boost::json::value answer = co_await exchange(http, std::move(request));
    const boost::json::value *warning = answerField(objectOf(answer), "warning");
    NotifyDeleteReceipt receipt;
    // Trimmed so that leftUnreachable() can compare the whole text. Unlike clientText, a blank
    // text is kept as an empty warning and not dropped.
    if (warning && warning->is_string())
        receipt.warning = json::toQString(warning->get_string()).trimmed();
    co_return receipt;
}

QCoro::Task<NotifyMethod> OrbendNotifyClient::enablePush(QString site)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    // Switching push on and off use the same address: POST here, DELETE in disablePush.
    http::Request request = write("POST", pushUrl(site), nullptr);
    const boost::json::value answer = co_await exchange(http, std::move(request));
    // Without a readable object under "method" this throws the read-back failure, even though push
    // may be on by then.
    co_return methodFrom(answer, "method");
}

QCoro::Task<NotifyMethod> OrbendNotifyClient::disablePush(QString site)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSegment(site, "site");
    http::Request request = write("DELETE", pushUrl(site), nullptr);
    const boost::json::value answer = co_await exchange(http, std::move(request));
    co_return methodFrom(answer, "method");
}

const reactive::Provider<std::shared_ptr<OrbendNotifyClient>> orbendNotifyClientProvider =
    reactive::Provider<std::shared_ptr<OrbendNotifyClient>>(
        QStringLiteral("orbendNotifyClientProvider"), [](reactive::Ref &ref) {
            // Watching, not just reading, makes a new client when the HTTP client changes. A call
            // already under way keeps the HTTP client it copied at its start.
            return std::make_shared<OrbendNotifyClient>(ref.watch(orbendHttpProvider));
        });

} // namespace vo
