/*
 * Turns the backend's sign-in, password, invitation, passkey and profile calls into typed results.
 * Most calls go through exchange, which swallows failures and hands back a response or nothing;
 * objectOf then reads the body, and the method maps status and fields to its result. fetchMe sends
 * for itself instead, so that a refused session stays distinct from a failed call. forBase builds
 * the client with its timeouts and, given a configuration, the beta-access interceptor; the same
 * configuration lets fetchMe recognise a beta-access denial.
 */
#include "app/features/auth/bff_client.h"

#include "app/core/error/app_exception.h"
#include "app/core/platform/platform_switches.h"
#include "app/domain/entities/person_name.h"
#include "app/features/beta_access/beta_access_interceptor.h"
#include "lib/http/transport_error.h"
#include "lib/json/reader.h"
#include "lib/http/url.h"

#include <boost/json.hpp>

#include <cmath>

namespace vo {

namespace {

// Gives the answer's top-level JSON object, or null when the body does not parse or holds another
// kind of value, such as an array. The pointer refers into holder, so holder has to stay alive and
// unchanged while the object is read.
const boost::json::object *objectOf(const http::Response &r, boost::json::value &holder)
{
    if (r.json) {
        holder = *r.json;
    } else {
        // This overload reports a parse failure through ec instead of throwing, so a gateway's
        // HTML error page simply ends as null.
        boost::system::error_code ec;
        holder = boost::json::parse(std::string_view(r.body.constData(), size_t(r.body.size())), ec);
        if (ec)
            return nullptr;
    }
    return holder.is_object() ? &holder.as_object() : nullptr;
}

QByteArray jsonBody(const boost::json::object &o)
{
    return QByteArray::fromStdString(boost::json::serialize(o));
}

http::Request postJson(const char *path, const boost::json::object &body)
{
    return http::Request::post(QUrl(QString::fromLatin1(path)), jsonBody(body));
}

// The backend's error code: detail.code when detail is an object, else the top-level code.
std::optional<QString> passkeyCode(const boost::json::object *o)
{
    if (!o)
        return std::nullopt;
    // An answer {"detail": {"code": "a"}, "code": "b"} gives a; when detail is a plain string, or
    // its code is not a string, the top-level b is used.
    if (const auto *detail = o->if_contains("detail"); detail && detail->is_object()) {
        if (const auto *code = detail->as_object().if_contains("code"); code && code->is_string())
            return QString::fromStdString(std::string(code->as_string()));
    }
    if (const auto *code = o->if_contains("code"); code && code->is_string())
        return QString::fromStdString(std::string(code->as_string()));
    return std::nullopt;
}

// Invitation and reset answers share one reading; only the 400 words differ.
template <typename Result>
Result setPasswordResult(const std::optional<http::Response> &r, const QString &invalidWord, Result invalid)
{
    // A missing answer and an unreadable body both end as failed. The caller has to sort out a
    // lost answer beforehand, since nothing here yields unconfirmed.
    boost::json::value holder;
    const auto *o = r ? objectOf(*r, holder) : nullptr;
    if (!o)
        return Result::failed;
    // A 200 alone is not success: a status word other than these two counts as failed.
    if (r->status == 200) {
        const QString status = json::stringAt(*o, "status");
        return status == QLatin1String("ok")             ? Result::ok
               : status == QLatin1String("password_set") ? Result::passwordSet
                                                         : Result::failed;
    }
    if (r->status == 400) {
        const QString detail = json::stringAt(*o, "detail");
        return detail == invalidWord                        ? invalid
               : detail == QLatin1String("password_policy") ? Result::passwordPolicy
                                                            : Result::failed;
    }
    return Result::failed;
}

} // namespace

VoMe VoMe::fromJson(const boost::json::object &answer)
{
    VoMe me;
    me.username = json::stringAt(answer, "username");
    // The subject stands in for a missing username: an empty username with the subject "u1" gives
    // "u1".
    if (me.username.isEmpty())
        me.username = json::stringAt(answer, "subject");
    me.email = json::stringAt(answer, "email");
    // Only a string reaches personName; for null or another type the field keeps its default, as
    // demo does below unless it is a boolean.
    if (const auto *name = answer.if_contains("name"); name && name->is_string())
        me.name = personName(json::stringAt(answer, "name"));
    me.claims = parseVoClaims(answer);
    if (const auto *demo = answer.if_contains("demo"); demo && demo->is_bool())
        me.demo = demo->as_bool();
    return me;
}

std::shared_ptr<BffClient> BffClient::forBase(const QString &baseUrl, OnDenied onDenied,
                                              std::shared_ptr<const AppConfig> config, async::Clock &clock)
{
    http::ClientOptions options;
    options.baseUrl = QUrl(baseUrl);
    options.connectTimeout = std::chrono::seconds(15);
    options.receiveTimeout = std::chrono::seconds(30);
    options.sendTimeout = std::chrono::seconds(15);
    auto http = http::Client::create(options);
    // The interceptor gets its share of config here, before config is moved into the client below.
    // Without a configuration no interceptor is added and onDenied goes unused.
    if (config)
        http->addInterceptor(std::make_shared<BetaAccessInterceptor>(config, std::move(onDenied)));
    auto client = std::make_shared<BffClient>(std::move(http), clock);
    client->m_config = std::move(config);
    return client;
}

// Sends the request and turns every failure into a value, so callers need no try block. A refusal
// that carries a response, such as a 400 or 409, comes back as that response; a time-out or an
// unexpected exception gives nullopt. When lost is given, it tells whether a write may have taken
// effect. It is written only on a transport error, so the caller must set it to false first.
QCoro::Task<std::optional<http::Response>> BffClient::exchange(http::Request request, bool *lost)
{
    try {
        co_return co_await m_http->send(std::move(request));
    } catch (const http::TransportError &e) {
        // An answer that came but could not be read is no lost answer.
        if (lost)
            *lost = e.response ? (e.status() == 502 || e.status() == 504)
                               : writeOutcomeUnknown(*mapHttpException(e));
        // A 502 or 504 can both set lost and return its response here, which is why callers that
        // pass lost look at it before the response.
        if (e.response && e.kind == http::TransportError::Kind::BadResponse)
            co_return *e.response;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<DemoCredential>> BffClient::fetchDemoCredential()
{
    const auto r = co_await exchange(http::Request::get(QUrl(QStringLiteral("/auth/demo-credential"))));
    boost::json::value holder;
    const auto *o = r && r->status == 200 ? objectOf(*r, holder) : nullptr;
    // Half a credential cannot sign in, so an empty email or password counts as no credential at
    // all.
    if (!o || json::stringAt(*o, "email").isEmpty() || json::stringAt(*o, "password").isEmpty())
        co_return std::nullopt;
    co_return DemoCredential{json::stringAt(*o, "email"), json::stringAt(*o, "password")};
}

// nullopt means the backend did not say, which differs from a plain false: a failed call, a status
// other than 200 and a demo field that is no boolean all give it.
QCoro::Task<std::optional<bool>> BffClient::fetchMeDemo(QString idToken)
{
    http::Request request = http::Request::get(QUrl(QStringLiteral("/me")));
    request.headers.set("Authorization", "Bearer " + idToken.toLatin1());
    const auto r = co_await exchange(std::move(request));
    boost::json::value holder;
    const auto *o = r && r->status == 200 ? objectOf(*r, holder) : nullptr;
    const auto *demo = o ? o->if_contains("demo") : nullptr;
    if (!demo || !demo->is_bool())
        co_return std::nullopt;
    co_return demo->as_bool();
}

QCoro::Task<bool> BffClient::forgotPassword(QString email)
{
    const boost::json::object body{{"email", json::fromQString(email)}};
    const auto r = co_await exchange(postJson("/auth/password/forgot", body));
    // Only a 204 counts as sent; false covers a refusal and an unreachable backend alike.
    co_return r && r->status == 204;
}

QCoro::Task<InviteResult> BffClient::completeInvite(QString email, QString token, QString newPassword)
{
    const boost::json::object body{
        {"email", json::fromQString(email)}, {"token", json::fromQString(token)}, {"new_password", json::fromQString(newPassword)}};
    bool lost = false;
    const auto r = co_await exchange(postJson("/auth/invite", body), &lost);
    // This check has to come first: a 504 sets lost and may also bring a response, which
    // setPasswordResult would report as failed although the password may have been set.
    if (lost)
        co_return InviteResult::unconfirmed;
    co_return setPasswordResult(r, QStringLiteral("invite_invalid"), InviteResult::inviteInvalid);
}

QCoro::Task<PasswordResetResult> BffClient::resetPassword(QString email, QString code, QString newPassword)
{
    const boost::json::object body{
        {"email", json::fromQString(email)}, {"code", json::fromQString(code)}, {"new_password", json::fromQString(newPassword)}};
    bool lost = false;
    const auto r = co_await exchange(postJson("/auth/password/reset", body), &lost);
    // As with an invitation, a lost answer outranks the response that may have come with it.
    if (lost)
        co_return PasswordResetResult::unconfirmed;
    co_return setPasswordResult(r, QStringLiteral("code_invalid"), PasswordResetResult::codeInvalid);
}

QCoro::Task<PasskeyOptionsResult> BffClient::passkeyOptions()
{
    const boost::json::object empty;
    const auto r = co_await exchange(postJson("/auth/passkey/options", empty));
    // The flag is true for the rate limit only, so the caller can tell it from every other
    // failure.
    if (r && r->status == 429)
        co_return PasskeyOptionsFailed{true};
    boost::json::value holder;
    const auto *o = r && r->status == 200 ? objectOf(*r, holder) : nullptr;
    const auto *options = o ? o->if_contains("options") : nullptr;
    if (!o || json::stringAt(*o, "challenge_id").isEmpty() || !options || !options->is_object())
        co_return PasskeyOptionsFailed{false};
    co_return PasskeyOptionsOk{json::stringAt(*o, "challenge_id"), options->as_object()};
}

QCoro::Task<PasskeyLoginResult> BffClient::passkeyLogin(QString challengeId, QString client,
                                                        boost::json::object credential,
                                                        std::optional<QString> deviceId)
{
    const boost::json::object body{
        {"challenge_id", json::fromQString(challengeId)}, {"credential", credential}, {"client", json::fromQString(client)}};
    http::Request request = postJson("/auth/passkey/login", body);
    // An unknown or empty device id leaves the header out instead of sending it blank.
    if (deviceId && !deviceId->isEmpty())
        request.headers.set("X-Device-Id", deviceId->toLatin1());
    co_return co_await passkeyExchange(std::move(request), client);
}

QCoro::Task<PasskeyLoginResult> BffClient::passkeyTotp(QString client, QString code, QString session)
{
    const boost::json::object body{{"session", json::fromQString(session)}, {"code", json::fromQString(code)}, {"client", json::fromQString(client)}};
    co_return co_await passkeyExchange(postJson("/auth/passkey/totp", body), client);
}

// Reads the answer that the passkey sign-in and its one-time-code step share. The order of the
// tests matters: the 409 that asks for a code and the 429 rate limit are picked out before the
// general check for 200, and the form of a success then depends on client.
QCoro::Task<PasskeyLoginResult> BffClient::passkeyExchange(http::Request request, QString client)
{
    const auto r = co_await exchange(std::move(request));
    if (!r)
        co_return PasskeyLoginFailed{};
    boost::json::value holder;
    const auto *o = objectOf(*r, holder);
    const std::optional<QString> code = passkeyCode(o);
    if (r->status == 409 && code == QLatin1String("totp_required")) {
        const QString session = o ? json::stringAt(*o, "session") : QString();
        // passkeyTotp has to send this session back with the code, so the second step cannot go on
        // without it. A 409 with another code skips this block and fails below, keeping its code.
        if (session.isEmpty())
            co_return PasskeyLoginFailed{code, false};
        co_return PasskeyLoginTotpRequired{session};
    }
    // The fallback word gives a rate-limited failure a code even when the body is empty or
    // unreadable.
    if (r->status == 429)
        co_return PasskeyLoginFailed{code.value_or(QStringLiteral("too_many_attempts")), true};
    if (r->status != 200 || !o)
        co_return PasskeyLoginFailed{code, false};
    // The web client's answer is read for a flag, not for tokens, and the flag must be the boolean
    // true: the string "true" fails.
    if (client == kWebClient) {
        const auto *ok = o->if_contains("ok");
        if (ok && ok->is_bool() && ok->as_bool())
            co_return PasskeyLoginWebOk{};
        co_return PasskeyLoginFailed{code, false};
    }
    const auto *expiresIn = o->if_contains("expires_in");
    AuthTokens tokens{json::stringAt(*o, "id_token"), json::stringAt(*o, "access_token"), json::stringAt(*o, "refresh_token"), {}};
    // The access token may be empty, but the ID token, the refresh token and a numeric lifetime
    // are all required.
    if (tokens.idToken.isEmpty() || tokens.refreshToken.isEmpty() || !expiresIn || !expiresIn->is_number())
        co_return PasskeyLoginFailed{code, false};
    // Fractions are cut off, so 3599.9 becomes 3599 and the expiry never falls later than the
    // answer allows.
    const double seconds = std::trunc(expiresIn->to_number<double>());
    // An expiry outside the range of instants is an unreadable answer.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e11)
        co_return PasskeyLoginFailed{};
    // The range check above must precede the cast, since converting an infinite or oversized
    // double to qint64 is undefined. With the clock at 10:00 and expires_in 3600, the expiry is
    // 11:00 local time.
    tokens.expiry = m_clock.now().toLocalTime().addSecs(qint64(seconds));
    if (!tokens.expiry.isValid())
        co_return PasskeyLoginFailed{};
    co_return PasskeyLoginTokens{tokens};
}

QCoro::Task<WebPasswordResult> BffClient::loginWithPassword(QString email, QString password)
{
    const boost::json::object body{{"email", json::fromQString(email)}, {"password", json::fromQString(password)}};
    const auto r = co_await exchange(postJson("/auth/password", body));
    boost::json::value holder;
    const auto *o = r && r->status == 200 ? objectOf(*r, holder) : nullptr;
    // An empty status stands for a missing, refused or unreadable answer; it matches none of the
    // words below and ends as WebPasswordFailed.
    const QString status = o ? json::stringAt(*o, "status") : QString();
    if (status == QLatin1String("ok"))
        co_return WebPasswordOk{};
    if (status == QLatin1String("new_password_required"))
        co_return WebPasswordNewPasswordRequired{json::stringAt(*o, "challenge")};
    if (status == QLatin1String("reset_required"))
        co_return WebPasswordResetRequired{};
    co_return WebPasswordFailed{};
}

// Answers a new-password challenge such as loginWithPassword returns. True takes both a 200 and
// the status ok, so false does not prove that the password was left unset: a lost answer gives it
// too.
QCoro::Task<bool> BffClient::completeNewPassword(QString email, QString newPassword, QString challenge)
{
    const boost::json::object body{
        {"email", json::fromQString(email)}, {"new_password", json::fromQString(newPassword)}, {"challenge", json::fromQString(challenge)}};
    const auto r = co_await exchange(postJson("/auth/password/new", body));
    boost::json::value holder;
    const auto *o = r && r->status == 200 ? objectOf(*r, holder) : nullptr;
    co_return o &&json::stringAt(*o, "status") == QLatin1String("ok");
}

// nullopt means there is no usable session: a 401, or an answer without a readable object. Other
// failures throw, so a network fault is not mistaken for a signed-out user.
QCoro::Task<std::optional<VoMe>> BffClient::fetchMe()
{
    http::Request request = http::Request::get(QUrl(QStringLiteral("/auth/me")));
    try {
        const http::Response r = co_await m_http->send(std::move(request));
        boost::json::value holder;
        const auto *o = r.status == 200 ? objectOf(r, holder) : nullptr;
        if (!o)
            co_return std::nullopt;
        co_return VoMe::fromJson(*o);
    } catch (const http::TransportError &e) {
        // Without a response nothing is known about the session, so the transport error goes on to
        // the caller.
        if (!e.response)
            throw;
        if (e.response->status == 401)
            co_return std::nullopt;
        if (m_config) {
            boost::json::value holder;
            const auto *o = objectOf(*e.response, holder);
            // An unreadable body is passed on as JSON null, so the denial check still runs with
            // the status.
            const boost::json::value body = o ? boost::json::value(*o) : boost::json::value();
            if (auto denial = parseBetaAccessDenial(e.response->status, &body, *m_config))
                throw BetaAccessRequiredException(*denial);
        }
        throw;
    }
}

QCoro::Task<> BffClient::logout()
{
    // The result is dropped on purpose: exchange turns failures into values, so signing out does
    // not throw when the backend cannot be reached.
    co_await exchange(http::Request::post(QUrl(QStringLiteral("/auth/logout"))));
}

QUrl BffClient::buildLoginUrl(const QString &provider, const QString &loginHint,
                              const QString &returnTo) const
{
    QString base = m_http->options().baseUrl.toString();
    // One trailing slash is removed because the path below brings its own: a base ending in
    // "/api/" leads to "/api/auth/login", not "/api//auth/login".
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    http::QueryItems query{{QStringLiteral("return_to"), returnTo}};
    if (!provider.isEmpty())
        query.append({QStringLiteral("identity_provider"), provider});
    if (!loginHint.isEmpty())
        query.append({QStringLiteral("login_hint"), loginHint});
    // In strict mode a malformed base gives an invalid QUrl instead of being silently repaired.
    return QUrl(base + QStringLiteral("/auth/login?") + http::encodeQuery(query), QUrl::StrictMode);
}

void BffClient::redirectToLogin(const QString &provider, const QString &loginHint,
                                const QString &returnTo) const
{
    redirectTo(buildLoginUrl(provider, loginHint, returnTo));
}

// The denial callback has a provider of its own, so it can be overridden without replacing the
// whole client.
const reactive::Provider<BffClient::OnDenied> bffBetaAccessDeniedProvider =
    reactive::Provider<BffClient::OnDenied>(
        QStringLiteral("bffBetaAccessDeniedProvider"),
        [](reactive::Ref &ref) { return BffClient::OnDenied(betaAccessDenialCallbackFor(ref)); });

const reactive::Provider<std::shared_ptr<BffClient>> bffClientProvider =
    reactive::Provider<std::shared_ptr<BffClient>>(
        QStringLiteral("bffClientProvider"), [](reactive::Ref &ref) {
            // The configuration is dereferenced for the base URL, so it must not be null; a client
            // built here therefore has the beta-access interceptor.
            auto config = ref.watch(appConfigProvider);
            return BffClient::forBase(config->apiBaseUrl(), ref.watch(bffBetaAccessDeniedProvider), config);
        });

} // namespace vo
