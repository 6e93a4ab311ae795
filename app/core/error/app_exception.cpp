/*
 * Turns transport failures into the application's own exceptions and answers what callers ask of
 * them afterwards. mapHttpException() sorts by the kind of failure; a bad response goes on to
 * mapBadResponse(), which sorts by status and reads code and text from the JSON body. From the
 * resulting exception, callers learn whether a write may have happened or was refused as
 * read-only.
 */
#include "app/core/error/app_exception.h"

#include "app/domain/entities/inert_text.h"

namespace vo {

namespace {

// A key whose value is not a string counts as missing: {"code": 5} gives none.
std::optional<QString> stringField(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    const auto &s = v->get_string();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Looks inside an object under "detail" before the top level. For the key "detail", both
// {"detail": {"detail": "Busy"}} and {"detail": "Busy"} give "Busy".
std::optional<QString> errorField(const boost::json::value *body, std::string_view key)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const auto &o = body->get_object();
    if (const auto *inner = o.if_contains("detail"); inner && inner->is_object())
        if (auto v = stringField(inner->get_object(), key))
            return v;
    return stringField(o, key);
}

// The pointer leads into the response, so it is valid only while that response lives.
const boost::json::value *bodyOf(const std::optional<http::Response> &response)
{
    return response && response->json ? &*response->json : nullptr;
}

AppExceptionPtr mapBadResponse(const http::TransportError &error)
{
    const auto status = error.status();
    const auto *body = bodyOf(error.response);
    if (status == 401)
        return std::make_shared<AuthException>(QStringLiteral("Unauthorized"), AuthFailureReason::expired);
    if (status == 403) {
        // Only this code lets the server's own text through; another 403 gets the fixed
        // "Forbidden".
        if (orbendErrorCode(body) == QStringLiteral("impersonating_read_only"))
            return std::make_shared<AuthException>(
                orbendErrorDetail(body).value_or(QStringLiteral("Forbidden")),
                AuthFailureReason::actingReadOnly);
        return std::make_shared<AuthException>(QStringLiteral("Forbidden"), AuthFailureReason::unauthorized);
    }
    if (status == 409)
        return std::make_shared<ConflictException>(
            orbendErrorDetail(body).value_or(QStringLiteral("That has already changed.")));
    // Status 500 reads "API error: 500"; a failure without a status reads "API error: null".
    const QString statusText = status ? QString::number(*status) : QStringLiteral("null");
    return std::make_shared<ApiException>(QStringLiteral("API error: ") + statusText,
                                          error.request.url.path(), status);
}

} // namespace

std::optional<QString> orbendErrorCode(const boost::json::value *body)
{
    return errorField(body, "code");
}
// What the backend says of a refusal is shown: inert, as every server text.
std::optional<QString> orbendErrorDetail(const boost::json::value *body)
{
    return withInertDirections(errorField(body, "detail"));
}
std::optional<QString> orbendErrorCode(const std::optional<http::Response> &r)
{
    return orbendErrorCode(bodyOf(r));
}
std::optional<QString> orbendErrorDetail(const std::optional<http::Response> &r)
{
    return orbendErrorDetail(bodyOf(r));
}

AppExceptionPtr appExceptionOf(const std::exception_ptr &error)
{
    // std::rethrow_exception() must not be given a null pointer.
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        // The copy has to keep its concrete type, since writeOutcomeUnknown() tells failures apart
        // by dynamic_cast.
        return e.clone();
    } catch (...) {
        return nullptr;
    }
}

AppExceptionPtr mapHttpException(const http::TransportError &error)
{
    using Kind = http::TransportError::Kind;
    switch (error.kind) {
    case Kind::ConnectTimeout:
    case Kind::SendTimeout:
    case Kind::ReceiveTimeout:
        return std::make_shared<NetworkException>(QStringLiteral("Connection timed out"), error.status());
    case Kind::BadResponse:
        return mapBadResponse(error);
    default:
        break;
    }
    // An answer came but could not be read, or was more than the client
    // takes: the server's fault, not the connection's, whatever kind the
    // transport gave it.
    if (error.isFormatError())
        return std::make_shared<ApiException>(QStringLiteral("Unexpected response"), error.request.url.path(),
                                              error.status());
    if (error.isBodyTooLarge())
        return std::make_shared<ApiException>(error.message, error.request.url.path(), error.status());
    // A failure that carries an application exception (the session's own, when a
    // request is refused for lack of a session) surfaces as that exception.
    if (auto inner = appExceptionOf(error.inner))
        return inner;
    // Tested after the inner exception, or a request refused for lack of a session could read as a
    // missing connection.
    if (error.kind == Kind::Connection)
        return std::make_shared<NetworkException>(QStringLiteral("No network connection"));
    return std::make_shared<NetworkException>(
        error.message.isEmpty() ? QStringLiteral("Unknown network error") : error.message);
}

// Tells whether a failed write may still have taken effect, so that its result has to be read back
// before it is repeated. A network failure leaves that open, as do 502 and 504, where a gateway
// got no usable answer from the server behind it. An ApiException with status 500, or with no
// status, gives false.
bool writeOutcomeUnknown(const AppException &failure)
{
    if (dynamic_cast<const NetworkException *>(&failure))
        return true;
    // A 2xx whose body did not read was taken: what it did must be read back.
    if (const auto *api = dynamic_cast<const ApiException *>(&failure))
        return api->status &&
               (*api->status == 502 || *api->status == 504 || (*api->status >= 200 && *api->status <= 299));
    return false;
}

// A null pointer or an exception that is not an AppException gives false.
bool writeOutcomeUnknown(const std::exception_ptr &failure)
{
    const AppExceptionPtr app = appExceptionOf(failure);
    return app && writeOutcomeUnknown(*app);
}

// The refusal comes in two shapes: an ActingReadOnlyException, or the AuthException that
// mapBadResponse() makes from a 403 with the read-only code. A null pointer throws nothing and
// ends in none, like other failures.
std::optional<QString> actingReadOnlyText(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ActingReadOnlyException &e) {
        return e.message();
    } catch (const AuthException &e) {
        if (e.reason == AuthFailureReason::actingReadOnly)
            return e.message();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace vo
