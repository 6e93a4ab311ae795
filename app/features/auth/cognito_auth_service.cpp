/*
 * Signs users in against an Amazon Cognito user pool: by password over SRP, by answering a forced
 * new-password challenge, by refresh token, or through an identity provider in a browser. The pool
 * requests are built as JSON and sent through call(), which turns an error answer into PoolError;
 * the public methods then map PoolError, time-outs and transport errors to the outcomes callers
 * act on. Replies that carry tokens go through fromSession, which rejects incomplete ones. The
 * browser path bypasses call() and uses an OIDC code-flow client, which exists only once
 * setBrowser has run.
 */
#include "app/features/auth/cognito_auth_service.h"

#include "app/core/error/app_exception.h"
#include "lib/async/timeout.h"
#include "lib/http/transport_error.h"
#include "lib/json/reader.h"
#include "lib/jwt/jwt.h"
#include "lib/srp/srp.h"
#include "lib/time/wire_instant.h"

#include <boost/json.hpp>

#include <cmath>

namespace vo {

namespace {

// Limits a whole operation, not one request: a password sign-in spends it on both SRP round trips.
// The time-out messages below spell out "30 seconds", so change them together with this value.
constexpr std::chrono::seconds kSignInTimeout{30};

// Null both for a missing key and for a value of another type, so callers need one check. The
// pointer points into o and is valid only while o lives and is not changed.
const boost::json::object *objectAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_object() ? &v->as_object() : nullptr;
}

AuthException unreachable(const QString &what)
{
    return AuthException(QStringLiteral("Could not reach the sign-in service (%1)").arg(what),
                         AuthFailureReason::unreachable);
}

// A failure that never reached the pool (or got no answer from it).
// The pool's challenge names the user's attributes in a JSON text; a user
// whose two logins were merged into this one carries "custom:merged_logins".
bool mergedLoginsOf(const boost::json::object &reply)
{
    const boost::json::object *params = objectAt(reply, "ChallengeParameters");
    if (!params)
        return false;
    // The parser gets a view of these bytes, so they are held in a local that outlives the parse.
    // Text that is not a JSON object counts as not merged and does not fail the sign-in.
    const QByteArray text = json::stringAt(*params, "userAttributes").toUtf8();
    boost::system::error_code ec;
    const boost::json::value attrs = boost::json::parse(std::string_view(text.constData(), size_t(text.size())), ec);
    return !ec && attrs.is_object() &&
           json::stringAt(attrs.get_object(), "custom:merged_logins") == QLatin1String("true");
}

// Other transport errors are not treated as an outage: the sign-in methods rethrow them unchanged,
// and confirmPasswordReset reports them as failed.
bool isUnreachable(const http::TransportError &e)
{
    using K = http::TransportError::Kind;
    return e.kind == K::Connection || e.kind == K::ConnectTimeout || e.kind == K::SendTimeout ||
           e.kind == K::ReceiveTimeout;
}

// Tokens from the pool's AuthenticationResult. The expiry is the access
// token's exp claim; a missing ID or refresh token is a malformed session.
AuthTokens fromSession(const boost::json::object &result, const QString &fallbackRefresh,
                       AuthFailureReason reason)
{
    AuthTokens t;
    t.idToken = json::stringAt(result, "IdToken");
    t.accessToken = json::stringAt(result, "AccessToken");
    t.refreshToken = json::stringAt(result, "RefreshToken");
    // The sign-in paths pass an empty fallback, so there a missing refresh token is an error.
    // refresh() passes the token it was given, because Cognito may leave it out of a refresh reply
    // and the old one then stays in use.
    if (t.refreshToken.isEmpty())
        t.refreshToken = fallbackRefresh;
    if (t.idToken.isEmpty() || t.refreshToken.isEmpty())
        throw AuthException(QStringLiteral("Malformed session"), reason);
    std::optional<QDateTime> expiry;
    try {
        // Without an access token the ID token's exp is used instead. A token that cannot be
        // decoded just leaves expiry unset, so it ends in the same "Malformed session" below as a
        // missing exp. An exp of 0.5 truncates to 0 and is refused too.
        const auto payload = jwt::decodeJwtPayload(t.accessToken.isEmpty() ? t.idToken : t.accessToken);
        if (const auto *v = payload.if_contains("exp"); v && v->is_number()) {
            // Whole seconds; a number no date can hold is as bad as none.
            const double exp = std::trunc(v->to_number<double>());
            if (exp > 0)
                expiry = wiretime::fromEpochSeconds(exp);
        }
    } catch (const jwt::FormatError &) {
    }
    if (!expiry)
        throw AuthException(QStringLiteral("Malformed session"), reason);
    t.expiry = *expiry;
    return t;
}

} // namespace

UserPoolSettings UserPoolSettings::production()
{
    return {QUrl(QStringLiteral("https://cognito-idp.eu-central-1.amazonaws.com/")),
            QStringLiteral("eu-central-1_VorantisProd"), QStringLiteral("vorantisprodappclient00001"),
            QUrl(QStringLiteral("https://cognito-idp.eu-central-1.amazonaws.com/eu-central-1_VorantisProd"))};
}

// Points the endpoint and the issuer at paths under one backend address. A base path of "/api/"
// loses its slash first, giving "/api/cognito/" and "/api/idp" with no doubled slash.
UserPoolSettings UserPoolSettings::forBackend(const QUrl &backend)
{
    QString base = backend.toString(QUrl::StripTrailingSlash);
    return {QUrl(base + QStringLiteral("/cognito/")), QStringLiteral("eu-central-1_VorantisSim"),
            QStringLiteral("vorantissimlocalclient0001"), QUrl(base + QStringLiteral("/idp"))};
}

CognitoAuthService::CognitoAuthService(UserPoolSettings settings, std::shared_ptr<http::Client> http,
                                       async::Clock &clock, async::TimerSource &timers)
    : m_settings(std::move(settings)), m_http(std::move(http)), m_clock(clock), m_timers(timers)
{}

// Adds the client id to the body, so callers pass only what is specific to the operation. Returns
// the reply object for a 2xx status, throws PoolError for any other status, and lets a
// TransportError out when there was no answer.
QCoro::Task<boost::json::object> CognitoAuthService::call(QString operation, boost::json::object body)
{
    body["ClientId"] = json::fromQString(m_settings.clientId);
    http::Request request =
        http::Request::post(m_settings.endpoint, QByteArray::fromStdString(boost::json::serialize(body)),
                            "application/x-amz-json-1.1");
    // Every operation posts to the same endpoint; this header alone tells the pool which one is
    // meant.
    request.headers.set("X-Amz-Target", "AWSCognitoIdentityProviderService." + operation.toLatin1());
    request.responseType = http::ResponseType::Bytes;
    http::Response response;
    try {
        response = co_await m_http->send(std::move(request));
    } catch (const http::TransportError &e) {
        // An error that carries a response is still an answer from the service, so it is read
        // below like any other and its code and message reach the caller. Only an error without
        // one is rethrown.
        if (!e.response)
            throw;
        response = *e.response;
    }
    boost::system::error_code ec;
    auto parsed =
        boost::json::parse(std::string_view(response.body.constData(), size_t(response.body.size())), ec);
    const boost::json::object empty;
    const auto &object = !ec && parsed.is_object() ? parsed.as_object() : empty;
    // A 2xx body that is not a JSON object comes back as an empty object, not as an error. Callers
    // that need a field must check for it, as they do with AuthenticationResult.
    if (response.status >= 200 && response.status < 300)
        co_return object;
    // "__type" may carry a namespace before '#'.
    QString code = json::stringAt(object, "__type").section(QLatin1Char('#'), -1);
    // The code is what follows the last '#': "ns#CodeMismatchException" gives
    // "CodeMismatchException", and a value without '#' is kept whole. The message is looked up
    // under both spellings before a text with the status is made up.
    QString message = json::stringAt(object, "message");
    if (message.isEmpty())
        message = json::stringAt(object, "Message");
    if (message.isEmpty())
        message = QStringLiteral("The sign-in service answered with status %1").arg(response.status);
    throw PoolError(code, message, response.status);
}

// Proves knowledge of the password without sending it: the client's public value A goes out, the
// pool answers with B, a salt and a secret block, and a signature made with the derived key goes
// back. Errors from call() are left to loginWithPassword.
QCoro::Task<PasswordLoginResult> CognitoAuthService::srpSignIn(QString email, QString password)
{
    const QString poolName = srp::poolNameFromPoolId(m_settings.poolId);
    srp::Client client(poolName);
    boost::json::object init{
        {"AuthFlow", "USER_SRP_AUTH"},
        {"AuthParameters", boost::json::object{{"USERNAME", json::fromQString(email)}, {"SRP_A", json::fromQString(client.largeAHex())}}}};
    const boost::json::object challenge = co_await call(QStringLiteral("InitiateAuth"), std::move(init));
    if (json::stringAt(challenge, "ChallengeName") != QLatin1String("PASSWORD_VERIFIER"))
        throw AuthException(QStringLiteral("Sign-in failed"), AuthFailureReason::unauthorized);
    const auto *params = objectAt(challenge, "ChallengeParameters");
    if (!params)
        throw AuthException(QStringLiteral("Sign-in failed"), AuthFailureReason::unauthorized);
    const QString userId = json::stringAt(*params, "USER_ID_FOR_SRP");
    const QString secretBlock = json::stringAt(*params, "SECRET_BLOCK");
    const auto key =
        client.passwordAuthenticationKey(userId, password, json::stringAt(*params, "SRP_B"), json::stringAt(*params, "SALT"));
    if (!key)
        throw AuthException(QStringLiteral("Sign-in failed"), AuthFailureReason::unauthorized);
    // The signature covers this exact text and the answer repeats it as TIMESTAMP, so it is made
    // once. Reading the clock again for the answer could give another second and a signature that
    // does not match.
    const QString timestamp = srp::timestamp(m_clock.now());
    const QByteArray signature = srp::signature(*key, poolName, userId, secretBlock.toLatin1(), timestamp);
    // The key and signature use USER_ID_FOR_SRP, while the answer names the user by the
    // challenge's USERNAME when there is one. Do not swap the two.
    const QString userName = json::stringAt(*params, "USERNAME").isEmpty() ? userId : json::stringAt(*params, "USERNAME");
    boost::json::object answer{
        {"ChallengeName", "PASSWORD_VERIFIER"},
        {"ChallengeResponses",
         boost::json::object{{"USERNAME", json::fromQString(userName)},
                             {"PASSWORD_CLAIM_SECRET_BLOCK", json::fromQString(secretBlock)},
                             {"TIMESTAMP", json::fromQString(timestamp)},
                             {"PASSWORD_CLAIM_SIGNATURE", json::fromQString(QString::fromLatin1(signature))}}}};
    const boost::json::object reply =
        co_await call(QStringLiteral("RespondToAuthChallenge"), std::move(answer));
    // A result, not an error: the password was right but must be replaced. The user name and
    // Session are handed over because answerNewPassword has to send them back to the pool.
    if (json::stringAt(reply, "ChallengeName") == QLatin1String("NEW_PASSWORD_REQUIRED"))
        co_return PasswordLoginNewPasswordRequired{
            {email, userName, json::stringAt(reply, "Session"), mergedLoginsOf(reply)}};
    // Any other follow-up challenge, such as an MFA one, has no AuthenticationResult and so ends
    // as a failed sign-in.
    const auto *result = objectAt(reply, "AuthenticationResult");
    if (!result)
        throw AuthException(QStringLiteral("Sign-in failed"), AuthFailureReason::unauthorized);
    co_return PasswordLoginSuccess{fromSession(*result, {}, AuthFailureReason::unauthorized)};
}

QCoro::Task<PasswordLoginResult> CognitoAuthService::loginWithPassword(QString email, QString password)
{
    try {
        co_return co_await async::withTimeout(srpSignIn(email, password), kSignInTimeout, m_timers);
    } catch (const PoolError &e) {
        // The pool's code is kept in the exception. A required password reset gets its own reason,
        // so callers can lead the user to the reset instead of reporting wrong credentials.
        throw AuthException(e.message,
                            e.code == QLatin1String("PasswordResetRequiredException")
                                ? AuthFailureReason::passwordResetRequired
                                : AuthFailureReason::unauthorized,
                            e.code);
    } catch (const async::TimeoutError &) {
        throw unreachable(QStringLiteral("timed out after 30 seconds"));
    } catch (const http::TransportError &e) {
        if (isUnreachable(e))
            throw unreachable(e.message);
        throw;
    }
}

QCoro::Task<AuthTokens> CognitoAuthService::answerNewPassword(CognitoNewPasswordChallenge challenge,
                                                              QString newPassword)
{
    boost::json::object answer{
        {"ChallengeName", "NEW_PASSWORD_REQUIRED"},
        {"Session", json::fromQString(challenge.session)},
        {"ChallengeResponses",
         boost::json::object{{"USERNAME", json::fromQString(challenge.userId)}, {"NEW_PASSWORD", json::fromQString(newPassword)}}}};
    const boost::json::object reply =
        co_await call(QStringLiteral("RespondToAuthChallenge"), std::move(answer));
    const auto *result = objectAt(reply, "AuthenticationResult");
    if (!result)
        throw AuthException(QStringLiteral("Sign-in failed"), AuthFailureReason::unauthorized);
    co_return fromSession(*result, {}, AuthFailureReason::unauthorized);
}

QCoro::Task<AuthTokens> CognitoAuthService::completeNewPassword(CognitoNewPasswordChallenge challenge,
                                                                QString newPassword)
{
    try {
        co_return co_await async::withTimeout(answerNewPassword(std::move(challenge), std::move(newPassword)),
                                              kSignInTimeout, m_timers);
    } catch (const PoolError &e) {
        // A gateway's 502 or 504 cannot say what the pool did with the answer.
        if (e.status == 502 || e.status == 504)
            throw unreachable(e.message);
        // A refusal by the pool, such as a 400 for a password that breaks the policy, lands here
        // with its code. The gateway statuses must be tested first, or an unknown outcome would be
        // reported as a refusal.
        throw AuthException(e.message, AuthFailureReason::unauthorized, e.code);
    } catch (const async::TimeoutError &) {
        throw unreachable(QStringLiteral("timed out after 30 seconds"));
    } catch (const http::TransportError &e) {
        if (isUnreachable(e))
            throw unreachable(e.message);
        throw;
    }
}

// Runs without kSignInTimeout, and transport errors leave it unchanged. Callers must tell
// refreshFailed, which ends the session, from the other errors, which do not: a 400 gives
// refreshFailed, a 503 gives NetworkException.
QCoro::Task<AuthTokens> CognitoAuthService::refresh(QString refreshToken)
{
    boost::json::object body{{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                             {"AuthParameters", boost::json::object{{"REFRESH_TOKEN", json::fromQString(refreshToken)}}}};
    boost::json::object reply;
    try {
        reply = co_await call(QStringLiteral("InitiateAuth"), std::move(body));
    } catch (const PoolError &e) {
        // Only the pool's refusal ends the session; its own outage (5xx) is
        // a failure to reach it, like a dropped connection.
        if (e.status >= 500)
            throw NetworkException(QStringLiteral("The sign-in service is unavailable"), e.status);
        throw AuthException(e.message, AuthFailureReason::refreshFailed, e.code);
    }
    const auto *result = objectAt(reply, "AuthenticationResult");
    if (!result)
        throw AuthException(QStringLiteral("Token refresh failed"), AuthFailureReason::refreshFailed);
    co_return fromSession(*result, refreshToken, AuthFailureReason::refreshFailed);
}

QCoro::Task<PasswordResetResult> CognitoAuthService::confirmPasswordReset(QString email, QString code,
                                                                          QString newPassword)
{
    // The code is trimmed, so " 123456 " pasted from a mail works; the password is sent exactly as
    // typed, since spaces may belong to it.
    boost::json::object body{
        {"Username", json::fromQString(email)}, {"ConfirmationCode", json::fromQString(code.trimmed())}, {"Password", json::fromQString(newPassword)}};
    try {
        // The reply is not looked at: call() returning without an exception already means a 2xx
        // status.
        co_await async::withTimeout(call(QStringLiteral("ConfirmForgotPassword"), std::move(body)),
                                    kSignInTimeout, m_timers);
        co_return PasswordResetResult::ok;
    } catch (const PoolError &e) {
        if (e.code == QLatin1String("InvalidPasswordException"))
            co_return PasswordResetResult::passwordPolicy;
        // An unknown user gives the same result as a wrong or expired code, so the answer does not
        // reveal whether the account exists.
        if (e.code == QLatin1String("CodeMismatchException") ||
            e.code == QLatin1String("ExpiredCodeException") ||
            e.code == QLatin1String("UserNotFoundException"))
            co_return PasswordResetResult::codeInvalid;
        // The named codes are checked before the status. After them, a 504 leaves the outcome
        // open, while a 400 or 500 with another code is a plain failure.
        if (e.status == 502 || e.status == 504)
            co_return PasswordResetResult::unconfirmed;
        co_return PasswordResetResult::failed;
    } catch (const async::TimeoutError &) {
        co_return PasswordResetResult::unconfirmed;
    } catch (const http::TransportError &e) {
        // No answer: the pool may have set the password all the same.
        if (isUnreachable(e))
            co_return PasswordResetResult::unconfirmed;
        co_return PasswordResetResult::failed;
    } catch (...) {
        // Keeps the method to its result values: whatever else is thrown inside the try also
        // becomes failed.
        co_return PasswordResetResult::failed;
    }
}

// Has to run before loginWithIdp, which otherwise refuses. A second call replaces the flow client
// and destroys the earlier one, so do not call it while a browser sign-in is running.
void CognitoAuthService::setBrowser(oidc::OpenBrowser openBrowser)
{
    m_codeFlow = std::make_unique<oidc::CodeFlowClient>(m_http, std::move(openBrowser), m_clock, m_timers);
}

// Does nothing before setBrowser. A flow that ends with the Cancelled kind reaches the caller of
// loginWithIdp as an AuthException with reason cancelled.
void CognitoAuthService::cancelIdpSignIn()
{
    if (m_codeFlow)
        m_codeFlow->cancel();
}

QCoro::Task<AuthTokens> CognitoAuthService::loginWithIdp(QString provider, QString loginHint)
{
    if (!m_codeFlow)
        throw AuthException(QStringLiteral("Sign-in with an identity provider is not available"),
                            AuthFailureReason::unauthorized);
    // The trailing slash is dropped so that the discovery address has a single slash and the
    // issuer has one fixed form.
    const QString issuer = m_settings.issuer.toString(QUrl::StripTrailingSlash);
    oidc::CodeFlowRequest request;
    request.discoveryUrl = QUrl(issuer + QStringLiteral("/.well-known/openid-configuration"));
    request.issuer = issuer;
    request.clientId = m_settings.clientId;
    request.scopes = {QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile")};
    request.loginHint = loginHint;
    // Asks for a fresh login even when the browser still has a session, so the user can pick
    // another account. The identity_provider parameter makes Cognito go straight to the named
    // provider instead of showing its own sign-in page.
    request.prompt = QStringLiteral("login");
    request.extra = {{QStringLiteral("identity_provider"), provider}};
    oidc::TokenResponse response;
    try {
        response = co_await m_codeFlow->authorizeAndExchange(std::move(request));
    } catch (const oidc::AuthorizationError &e) {
        // Only a cancellation is translated; other authorization errors go to the caller as they
        // are.
        if (e.kind == oidc::AuthorizationError::Kind::Cancelled)
            throw AuthException(QStringLiteral("Sign-in cancelled"), AuthFailureReason::cancelled);
        throw;
    }
    // The expiry comes from the token response here, not from a token's exp claim as in
    // fromSession. A missing access token is not refused.
    if (response.idToken.isEmpty() || response.refreshToken.isEmpty() || !response.accessTokenExpiration)
        throw AuthException(QStringLiteral("Malformed token response"), AuthFailureReason::unauthorized);
    co_return AuthTokens{response.idToken, response.accessToken, response.refreshToken,
                         *response.accessTokenExpiration};
}

} // namespace vo
