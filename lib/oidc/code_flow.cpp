/*
 * Runs a sign-in from discovery to checked tokens as one coroutine. authorizeAndExchange() fetches
 * the provider's endpoints, starts a loopback listener, sends the browser to the authorisation
 * address and waits for the redirect. The code from that redirect is then traded for tokens, whose
 * nonce is checked before they are returned. One AuthorizationAttempt and one redirect URI run
 * through all these steps and must stay the same. m_running holds the cancellation source of the
 * latest sign-in, which is how cancel() and a newer sign-in reach a waiting one.
 */
#include "lib/oidc/code_flow.h"

#include "lib/async/timeout.h"
#include "lib/http/transport_error.h"
#include "lib/json/reader.h"
#include "lib/http/url.h"
#include "lib/oidc/loopback_redirect.h"

#include <boost/json.hpp>

#include <cmath>

namespace oidc {

namespace {

using Kind = AuthorizationError::Kind;

// Gives nothing both for text that does not parse and for valid JSON that is not an object, such
// as an array, so each caller can throw its own message.
std::optional<boost::json::object> objectOf(const QByteArray &json)
{
    boost::system::error_code ec;
    auto v = boost::json::parse(std::string_view(json.constData(), size_t(json.size())), ec);
    if (ec || !v.is_object())
        return std::nullopt;
    return std::move(v.as_object());
}

// An endpoint must be an absolute https address, or http towards this machine.
bool usableEndpoint(const QUrl &url)
{
    // User information is refused because in a form like name@host the part that looks like the
    // host may only be a user name.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QLatin1String("http") &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
            host == QLatin1String("::1"));
}

} // namespace

ProviderMetadata parseDiscovery(const QByteArray &json, const QString &expectedIssuer)
{
    const auto o = objectOf(json);
    if (!o)
        throw AuthorizationError(Kind::Malformed,
                                 "The identity provider's discovery document cannot be read");
    // Strict parsing leaves a malformed address invalid instead of repairing it, and
    // usableEndpoint() then rejects it below.
    ProviderMetadata m{json::stringAt(*o, "issuer"), QUrl(json::stringAt(*o, "authorization_endpoint"), QUrl::StrictMode),
                       QUrl(json::stringAt(*o, "token_endpoint"), QUrl::StrictMode)};
    // The comparison is exact: a trailing slash on one side only makes it another issuer.
    if (!expectedIssuer.isEmpty() && m.issuer != expectedIssuer)
        throw AuthorizationError(Kind::Malformed, "The discovery document names another issuer");
    if (!usableEndpoint(m.authorizationEndpoint) || !usableEndpoint(m.tokenEndpoint))
        throw AuthorizationError(Kind::Malformed, "The discovery document lacks a usable endpoint");
    return m;
}

TokenResponse parseTokenResponse(const QByteArray &json, const QDateTime &now)
{
    const auto o = objectOf(json);
    if (!o)
        throw AuthorizationError(Kind::Malformed, "The token answer cannot be read");
    TokenResponse t{json::stringAt(*o, "id_token"), json::stringAt(*o, "access_token"), json::stringAt(*o, "refresh_token"),
                    std::nullopt};
    // An expiry that is missing, not a number or out of range leaves the field empty without
    // failing the sign-in. A value of 3600 read at 12:00 UTC gives 13:00 UTC.
    if (const auto *v = o->if_contains("expires_in"); v && v->is_number()) {
        const double seconds = v->to_number<double>();
        // The range is checked before the cast, since converting a double that does not fit qint64
        // is undefined. Fractions are cut off, so 59.9 counts as 59 seconds.
        if (std::isfinite(seconds) && seconds >= 0 && seconds < 1e9)
            t.accessTokenExpiration = now.toUTC().addSecs(qint64(seconds));
    }
    return t;
}

CodeFlowClient::CodeFlowClient(std::shared_ptr<http::Client> http, OpenBrowser openBrowser,
                               async::Clock &clock, async::TimerSource &timers,
                               std::chrono::milliseconds waitLimit)
    : m_http(std::move(http)), m_openBrowser(std::move(openBrowser)), m_clock(clock), m_timers(timers),
      m_waitLimit(waitLimit)
{}

void CodeFlowClient::cancel()
{
    if (m_running)
        m_running->cancel();
}

QCoro::Task<ProviderMetadata> CodeFlowClient::discover(const CodeFlowRequest &request)
{
    http::Request get = http::Request::get(request.discoveryUrl);
    get.responseType = http::ResponseType::Bytes;
    const http::Response r = co_await m_http->send(std::move(get));
    co_return parseDiscovery(r.body, request.issuer);
}

QCoro::Task<TokenResponse> CodeFlowClient::exchange(const ProviderMetadata &provider,
                                                    const CodeFlowRequest &request,
                                                    const QString &redirectUri, const QString &code,
                                                    const AuthorizationAttempt &attempt)
{
    // The redirect URI must repeat the one in the authorisation request, and the verifier must be
    // the one whose hash went there as the challenge; the provider compares both.
    const http::QueryItems form{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                {QStringLiteral("code"), code},
                                {QStringLiteral("redirect_uri"), redirectUri},
                                {QStringLiteral("client_id"), request.clientId},
                                {QStringLiteral("code_verifier"), attempt.codeVerifier}};
    http::Request post = http::Request::post(provider.tokenEndpoint, http::encodeQuery(form).toLatin1(),
                                             "application/x-www-form-urlencoded");
    post.headers.set("Accept", "application/json");
    post.responseType = http::ResponseType::Bytes;
    post.extra.insert(QStringLiteral("ro_disable_retry"), true); // a code is good for one exchange
    http::Response r;
    try {
        r = co_await m_http->send(std::move(post));
    } catch (const http::TransportError &e) {
        // Only a 4xx answer is the provider's verdict on the code. A failure without a response,
        // or a 503, is rethrown unchanged as a transport failure.
        if (!e.response || e.response->status < 400 || e.response->status >= 500)
            throw;
        const auto o = objectOf(e.response->body);
        // OAuth error answers name their reason in a JSON body. A 400 carrying invalid_grant is
        // reported with that word, and a body that is not an object as no reason.
        const QString error = o ? json::stringAt(*o, "error").left(64) : QString();
        throw AuthorizationError(
            Kind::Refused, "The identity provider refused the code (" +
                               (error.isEmpty() ? std::string("no reason") : error.toStdString()) + ")");
    }
    co_return parseTokenResponse(r.body, m_clock.now());
}

// The request is taken by value so that it lives in the coroutine frame: discover() and exchange()
// hold references to it while they are suspended.
QCoro::Task<TokenResponse> CodeFlowClient::authorizeAndExchange(CodeFlowRequest request)
{
    // A new sign-in replaces one still waiting for its browser.
    cancel();
    async::CancellationSource source;
    m_running = source;
    // Kept as a local because a later sign-in overwrites m_running while this one is suspended;
    // this call must go on watching its own token.
    const async::CancellationToken token = source.token();

    const ProviderMetadata provider = co_await discover(request);
    // Checked here so that a sign-in cancelled or replaced during discovery does not still open a
    // browser.
    if (token.isCancelled())
        throw AuthorizationError(Kind::Cancelled, "Sign-in cancelled");

    auto redirect = std::make_unique<LoopbackRedirect>();
    // Listening comes before redirectUri(), because the port in that address is known only once
    // the listener has one.
    if (!redirect->listen())
        throw AuthorizationError(Kind::Refused, "No local port is free for the sign-in answer");
    const AuthorizationAttempt attempt = AuthorizationAttempt::create();
    // Set before the browser opens: while the expected state is empty, the listener accepts a
    // callback with any state.
    redirect->expectState(attempt.state);
    const QString redirectUri = redirect->redirectUri();
    AuthorizationRequest authorization{provider.authorizationEndpoint,
                                       request.clientId,
                                       redirectUri,
                                       request.scopes,
                                       request.loginHint,
                                       request.prompt,
                                       request.extra};
    const QUrl address = authorizationUrl(authorization, attempt);
    const bool opened = co_await m_openBrowser(address);
    if (!opened)
        throw AuthorizationError(Kind::Refused, "The browser could not be opened");

    QUrl answer;
    try {
        // Cancellation and timeout both end as Kind::Cancelled, so only the message tells them
        // apart.
        answer = co_await async::withTimeout(redirect->waitForRedirect(token), m_waitLimit, m_timers);
    } catch (const async::Cancelled &) {
        throw AuthorizationError(Kind::Cancelled, "Sign-in cancelled");
    } catch (const async::TimeoutError &) {
        throw AuthorizationError(Kind::Cancelled, "Sign-in timed out");
    }
    redirect->close();
    // The state is compared here as well as in the listener, and this step also sorts a declined
    // sign-in from a refused one.
    const QString code = codeFromRedirect(answer, attempt);
    TokenResponse tokens = co_await exchange(provider, request, redirectUri, code, attempt);
    // Throws before the tokens are handed over, so the caller does not receive tokens issued for
    // another sign-in.
    checkNonce(tokens.idToken, attempt);
    co_return tokens;
}

} // namespace oidc
