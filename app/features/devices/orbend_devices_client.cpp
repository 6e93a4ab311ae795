/*
 * Sends the three device requests, listing, removing and test push, and turns their answers or
 * failures into the app's own types. Ids are checked before a URL is built from them, and
 * transport errors are mapped before they reach the caller. List and removal throw the mapped app
 * exception, while the test push wraps its failure in TestPushException, which also carries the
 * status, code, message and waiting time found in the error body. The JSON helpers at the top
 * treat missing or mistyped members as absent, so a malformed test answer still yields a result
 * with a text.
 */
#include "app/features/devices/orbend_devices_client.h"

#include "app/core/error/send_mapped.h"
#include "app/core/network/network_providers.h"
#include "app/core/network/request_options.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

// The value must already be known to be a string, since as_string() throws otherwise; callers test
// is_string() first.
QString textOf(const boost::json::value &v)
{
    return QString::fromUtf8(v.as_string().data(), qsizetype(v.as_string().size()));
}

// A blank string becomes none as well, so callers can move on to their next source of text with
// one test.
std::optional<QString> trimmedText(const boost::json::value *v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    const QString text = textOf(*v).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<int> wholeNumber(const boost::json::value *v)
{
    if (!v)
        return std::nullopt;
    // Limited before the cast, so the result fits an int: -5 gives 0 and 90000 gives 86400.
    if (v->is_int64())
        return int(std::clamp<std::int64_t>(v->as_int64(), 0, 86'400));
    // Boost.JSON's parser uses this kind for whole numbers too large for int64; being unsigned,
    // they need only the upper limit.
    if (v->is_uint64())
        return int(std::min<std::uint64_t>(v->as_uint64(), 86'400));
    // Rounded up so that a wait is not cut short: 1.2 becomes 2. Infinities and NaN are turned
    // away before the cast, which could not represent them.
    if (v->is_double() && std::isfinite(v->as_double()))
        return int(std::clamp(std::ceil(v->as_double()), 0.0, 86'400.0));
    return std::nullopt;
}

// An id that names no single path segment never reaches the wire.
bool sendableId(const QString &deviceId)
{
    return http::namesOneSegment(deviceId);
}

ApiException notADeviceId()
{
    return ApiException(QStringLiteral("That is not a device this app can name."));
}

// "/me/devices/<id>" and an optional last segment. Built outside the
// coroutines: GCC 12 rejects some braced lists of temporaries inside one.
QUrl devicesUrl()
{
    return http::relativeUrl({QStringLiteral("me"), QStringLiteral("devices")});
}

// A null tail gives me/devices/<id>; "test" gives me/devices/<id>/test. The id is expected to have
// passed sendableId first.
QUrl deviceUrl(const QString &deviceId, const char *tail = nullptr)
{
    QStringList segments{QStringLiteral("me"), QStringLiteral("devices"), deviceId};
    if (tail)
        segments << QString::fromLatin1(tail);
    return http::relativeUrl(segments);
}

} // namespace

TestPushOutcome testPushOutcomeFromWire(const QString &text)
{
    if (text == QLatin1String("accepted"))
        return TestPushOutcome::accepted;
    if (text == QLatin1String("unregistered"))
        return TestPushOutcome::unregistered;
    if (text == QLatin1String("failed"))
        return TestPushOutcome::failed;
    if (text == QLatin1String("notifications_off"))
        return TestPushOutcome::notificationsOff;
    return TestPushOutcome::unknown;
}

TestPushResult testPushResultFromJson(const boost::json::value *body)
{
    TestPushResult result;
    // No body, or one that is not an object, leaves the outcome unknown and goes straight to the
    // fixed text.
    const boost::json::object *o = body && body->is_object() ? &body->as_object() : nullptr;
    if (o) {
        if (const auto *outcome = o->if_contains("outcome"); outcome && outcome->is_string())
            result.outcome = testPushOutcomeFromWire(textOf(*outcome));
        if (auto message = trimmedText(o->if_contains("message")))
            result.message = *message;
    }
    // Keeps the promise that the message is not empty. Even a recognised outcome such as "failed"
    // gets the second text when no message came with it.
    if (result.message.isEmpty())
        result.message = result.outcome == TestPushOutcome::accepted
                             ? QStringLiteral("Sent.")
                             : QStringLiteral("The server didn't say what happened to the test.");
    return result;
}

TestPushException::TestPushException(AppExceptionPtr cause, std::optional<int> status,
                                     std::optional<QString> code, std::optional<QString> message,
                                     std::optional<int> retryAfterSeconds)
    : cause(std::move(cause)), status(status), code(std::move(code)), message(std::move(message)),
      retryAfterSeconds(retryAfterSeconds)
{
    // Done in the body, once the members are filled, because text() reads them. The text is stored
    // so what() can return a pointer that lives as long as the exception; changing a public field
    // later does not update it.
    m_what = text().toStdString();
}

TestPushException TestPushException::fromTransport(const http::TransportError &error)
{
    AppExceptionPtr cause = mapHttpException(error);
    std::optional<QString> code = orbendErrorCode(error.response);
    std::optional<QString> message;
    std::optional<int> retryAfter;
    if (error.response && error.response->json && error.response->json->is_object()) {
        const boost::json::object &body = error.response->json->as_object();
        const boost::json::value *detail = body.if_contains("detail");
        // The error body's "detail" may be an object holding the message and the waiting time, or
        // the message itself as a string. Any other type, or no "detail", leaves both unset.
        if (detail && detail->is_object()) {
            const boost::json::object &d = detail->as_object();
            message = trimmedText(d.if_contains("message"));
            if (!message)
                message = trimmedText(d.if_contains("detail"));
            retryAfter = wholeNumber(d.if_contains("retryAfterSeconds"));
        } else {
            message = trimmedText(detail);
        }
    }
    return TestPushException(std::move(cause), error.status(), std::move(code), std::move(message),
                             retryAfter);
}

QString TestPushException::text() const
{
    // The server's own words win over the texts built here, even for "too_soon"; the mapped cause
    // is the last resort.
    if (message && !message->trimmed().isEmpty())
        return message->trimmed();
    if (code == QLatin1String("too_soon")) {
        // With 30 this ends in "Try again in 30 s."; without a number no made-up wait is shown.
        if (retryAfterSeconds)
            return QStringLiteral("A test was just sent to this device. Try again in ") +
                   QString::number(*retryAfterSeconds) + QStringLiteral(" s.");
        return QStringLiteral("A test was just sent to this device. Try again in a moment.");
    }
    return cause ? cause->message() : QString();
}

QCoro::Task<QList<DeviceSummary>> OrbendDevicesClient::list()
{
    // The coroutine keeps its own reference, so the HTTP client outlives the await even if this
    // object is destroyed meanwhile.
    std::shared_ptr<http::Client> client = m_http;
    std::optional<http::Response> response;
    try {
        response = co_await client->send(http::Request::get(devicesUrl()));
    } catch (const http::TransportError &e) {
        mapHttpException(e)->raise();
    }
    // The devices are read from an answer that lists them, never from none.
    const boost::json::value &body = jsonAnswer(*response);
    // Stricter than deviceListFromJson, which takes a null body or missing "devices" as an empty
    // list. DevicesList::remove concludes from a device's absence that it is gone, so a malformed
    // answer must fail and not look like an empty account.
    if (!body.is_object())
        throw json::JsonError("$", "expected an object");
    if (const auto *devices = body.get_object().if_contains("devices"); !devices || !devices->is_array())
        throw json::JsonError("$.devices", "expected a list");
    co_return deviceListFromJson(&body);
}

QCoro::Task<void> OrbendDevicesClient::remove(QString deviceId)
{
    std::shared_ptr<http::Client> client = m_http;
    // As this is a coroutine, the exception reaches the caller when the task is awaited, not at
    // the call itself.
    if (!sendableId(deviceId))
        throw notADeviceId();
    try {
        co_await client->send(http::Request::del(deviceUrl(deviceId)));
    } catch (const http::TransportError &e) {
        mapHttpException(e)->raise();
    }
}

QCoro::Task<TestPushResult> OrbendDevicesClient::testPush(QString deviceId)
{
    std::shared_ptr<http::Client> client = m_http;
    // The same refusal as in remove(), wrapped so that callers handle one exception type. The
    // status stays none because no request was made.
    if (!sendableId(deviceId))
        throw TestPushException(std::make_shared<ApiException>(notADeviceId()), std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt);
    http::Request request = http::Request::post(deviceUrl(deviceId, "test"));
    request.extra.insert(actorOnlyOptions());
    // Each send is a push to the user's device: never repeat one behind their back.
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    std::optional<http::Response> response;
    try {
        response = co_await client->send(std::move(request));
    } catch (const http::TransportError &e) {
        throw TestPushException::fromTransport(e);
    }
    // Null when the answer had no JSON; testPushResultFromJson then reports an unknown outcome, so
    // a successful request without a body is not an error.
    const boost::json::value *body = response->json ? &*response->json : nullptr;
    co_return testPushResultFromJson(body);
}

const reactive::Provider<std::shared_ptr<OrbendDevicesClient>> orbendDevicesClientProvider =
    reactive::Provider<std::shared_ptr<OrbendDevicesClient>>(
        QStringLiteral("orbendDevicesClientProvider"), [](reactive::Ref &ref) {
            // A changed HTTP client yields a new devices client, and through DevicesList::build,
            // which watches this provider, a fresh list.
            return std::make_shared<OrbendDevicesClient>(ref.watch(orbendHttpProvider));
        });

} // namespace vo
