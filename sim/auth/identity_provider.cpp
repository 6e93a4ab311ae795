/*
 * Acts as an OpenID provider using the authorization code flow with PKCE. The authorize page
 * checks the request and shows a form whose hidden fields carry the parameters into the submit
 * step, which checks them again, verifies the password and redirects with a code. The token
 * endpoint exchanges that code and its verifier, or a refresh token, for tokens from Accounts.
 * Only the pending codes are kept here; users, refresh tokens and signing keys belong to the
 * shared Accounts, so the backend routes accept the ID tokens issued here.
 */
#include "sim/auth/identity_provider.h"

#include "sim/server/json_io.h"

#include <QCryptographicHash>
#include <QUrlQuery>

namespace sim {

namespace {

constexpr int kCodeLifetimeSeconds = 300;

Reply oauthError(int status, const char *error, const QString &description)
{
    return jsonReply(status,
                     boost::json::object{{"error", error}, {"error_description", toJson(description)}});
}

// Redirects go back to the app only: plain http to a loopback address (the
// desktop's redirect listener) or the app's own URL scheme (and its beta twin).
bool acceptableRedirect(const QUrl &uri)
{
    // A relative text such as "/callback" parses as a URL but has no scheme, so it is refused
    // here.
    if (!uri.isValid() || uri.scheme().isEmpty())
        return false;
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        // QHostAddress reads only literal addresses and does no name lookup, so localhost has to
        // be compared as text and other host names are null. The port is not looked at, so the
        // desktop listener may use whichever is free.
        const QHostAddress host(uri.host());
        return uri.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
    }
    // Everything else is refused, https included.
    return scheme == QLatin1String("vorantis") || scheme == QLatin1String("vorantis.beta");
}

// Request values go into attributes and text of the page, so quotes must be escaped along with
// angle brackets: a"b becomes a&quot;b and cannot end the value attribute early.
QString html(QString s)
{
    return s.toHtmlEscaped();
}

struct AuthorizeRequest {
    QString clientId, redirectUri, state, challenge, method, scope, nonce, loginHint, provider;
    // Returns an empty text when the request is acceptable, otherwise the first problem found.
    // State, scope, nonce, login hint and provider are not checked.
    QString check() const
    {
        if (clientId != QLatin1String(kAppClientId))
            return QStringLiteral("Unknown client_id.");
        if (!acceptableRedirect(QUrl(redirectUri)))
            return QStringLiteral("redirect_uri is not allowed.");
        if (challenge.isEmpty() || method != QLatin1String("S256"))
            return QStringLiteral("PKCE with code_challenge_method S256 is required.");
        return {};
    }
};

// The getter hides where the values come from, so the query of the page and the posted form share
// one list of parameter names.
template <typename Get> AuthorizeRequest readAuthorize(Get get)
{
    // The values are assigned by position, so this order must stay the same as the members of
    // AuthorizeRequest.
    return {get(QStringLiteral("client_id")),
            get(QStringLiteral("redirect_uri")),
            get(QStringLiteral("state")),
            get(QStringLiteral("code_challenge")),
            get(QStringLiteral("code_challenge_method")),
            get(QStringLiteral("scope")),
            get(QStringLiteral("nonce")),
            get(QStringLiteral("login_hint")),
            get(QStringLiteral("identity_provider"))};
}

Reply loginPage(const AuthorizeRequest &r, const QString &error, int status)
{
    QString hidden;
    // The posted form must bring back what check and the later grant need. The login hint is left
    // out because it only prefills the e-mail field.
    const QList<QPair<QString, QString>> fields{{QStringLiteral("client_id"), r.clientId},
                                                {QStringLiteral("redirect_uri"), r.redirectUri},
                                                {QStringLiteral("state"), r.state},
                                                {QStringLiteral("code_challenge"), r.challenge},
                                                {QStringLiteral("code_challenge_method"), r.method},
                                                {QStringLiteral("scope"), r.scope},
                                                {QStringLiteral("nonce"), r.nonce},
                                                {QStringLiteral("identity_provider"), r.provider}};
    for (const auto &f : fields)
        hidden +=
            QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">\n").arg(f.first, html(f.second));
    // The one arg call with four texts fills the placeholders in a single pass. Chained calls
    // would take a "%4" inside a state value for a placeholder and replace it.
    const QString page =
        QStringLiteral(
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vorantis staff sign-in</title>"
            "<style>body{font-family:sans-serif;max-width:22em;margin:4em "
            "auto}input{display:block;width:100%;"
            "margin:.4em 0 1em;padding:.4em}.err{color:#b00}</style></head><body>"
            "<h1>Staff sign-in</h1><p>Local stand-in identity provider%1.</p>%2"
            "<form method=\"post\" action=\"authorize\">%3"
            "<label>E-mail<input name=\"email\" type=\"email\" value=\"%4\" autofocus></label>"
            "<label>Password<input name=\"password\" type=\"password\"></label>"
            "<button type=\"submit\">Sign in</button></form></body></html>")
            .arg(r.provider.isEmpty() ? QString()
                                      : QStringLiteral(" (") + html(r.provider) + QLatin1Char(')'),
                 error.isEmpty() ? QString()
                                 : QStringLiteral("<p class=\"err\">") + html(error) + QStringLiteral("</p>"),
                 hidden, html(r.loginHint));
    Reply reply{status, page.toUtf8(), "text/html; charset=utf-8", {}};
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return reply;
}

} // namespace

// The handlers keep this pointer, so the provider must outlive the server's use of them. The paths
// are patterns, which is why their literal dots are escaped.
void IdentityProvider::install(HttpServer &server)
{
    server.route("GET", QStringLiteral("/idp/\\.well-known/openid-configuration"),
                 [this](const Call &c) { return discovery(c); });
    server.route("GET", QStringLiteral("/idp/\\.well-known/jwks\\.json"),
                 [this](const Call &) { return jsonReply(200, m_accounts.jwks()); });
    server.route("GET", QStringLiteral("/idp/oauth2/authorize"),
                 [this](const Call &c) { return authorizePage(c); });
    server.route("POST", QStringLiteral("/idp/oauth2/authorize"),
                 [this](const Call &c) { return authorizeSubmit(c); });
    server.route("POST", QStringLiteral("/idp/oauth2/token"), [this](const Call &c) { return token(c); });
}

QString IdentityProvider::issuer(const Call &) const
{
    // Clients compare the discovery issuer with the iss claim, so both come from the same value in
    // Accounts. It is read per request because it is set only once the server listens.
    return m_accounts.issuer();
}

Reply IdentityProvider::discovery(const Call &call) const
{
    // The endpoints are the issuer with a path appended, so the issuer must end in /idp, without a
    // slash after it, to meet the routes registered in install.
    const std::string iss = issuer(call).toStdString();
    return jsonReply(200,
                     boost::json::object{
                         {"issuer", iss},
                         {"authorization_endpoint", iss + "/oauth2/authorize"},
                         {"token_endpoint", iss + "/oauth2/token"},
                         {"jwks_uri", iss + "/.well-known/jwks.json"},
                         {"response_types_supported", boost::json::array{"code"}},
                         {"grant_types_supported", boost::json::array{"authorization_code", "refresh_token"}},
                         {"subject_types_supported", boost::json::array{"public"}},
                         {"id_token_signing_alg_values_supported", boost::json::array{"RS256"}},
                         {"scopes_supported", boost::json::array{"openid", "email", "profile"}},
                         {"code_challenge_methods_supported", boost::json::array{"S256"}},
                         {"token_endpoint_auth_methods_supported", boost::json::array{"none"}},
                     });
}

Reply IdentityProvider::authorizePage(const Call &call) const
{
    const QUrlQuery q(call.request.url());
    const auto r = readAuthorize([&](const QString &k) { return q.queryItemValue(k, QUrl::FullyDecoded); });
    if (q.queryItemValue(QStringLiteral("response_type")) != QLatin1String("code"))
        return oauthError(400, "unsupported_response_type",
                          QStringLiteral("Only response_type=code is supported."));
    // The problem is answered directly instead of being sent to the redirect_uri, because that
    // address may be the very thing that failed.
    if (const QString problem = r.check(); !problem.isEmpty())
        return oauthError(400, "invalid_request", problem);
    return loginPage(r, {}, 200);
}

Reply IdentityProvider::authorizeSubmit(const Call &call)
{
    const auto form = formFields(call.request.body());
    const auto r = readAuthorize([&](const QString &k) { return formValue(form, k); });
    // The hidden fields come back from the browser and may differ from what the page was given, so
    // they are checked again before the redirect uses them.
    if (const QString problem = r.check(); !problem.isEmpty())
        return oauthError(400, "invalid_request", problem);
    User *user = m_accounts.findByEmail(formValue(form, QStringLiteral("email")));
    // An unknown address and a wrong password give the same page, so the answer does not tell
    // which addresses exist.
    if (!user || !m_accounts.checkPassword(*user, formValue(form, QStringLiteral("password"))))
        return loginPage(r, QStringLiteral("Incorrect e-mail or password."), 401);
    // Comes after the password check, so only someone who knows the password learns that the
    // account is turned off.
    if (user->disabled)
        return loginPage(r, QStringLiteral("This account is turned off."), 403);
    const QString code = randomToken(24);
    // Keeps what the exchange must match later: the client, redirect and challenge are compared
    // there, and the nonce goes into the ID token.
    m_codes.insert(code, {user->userId, r.clientId, r.redirectUri, r.challenge, r.nonce, m_accounts.now()});
    QUrl target(r.redirectUri);
    // A query already in the redirect_uri is kept, so one with "a=1" ends up as
    // "a=1&code=...&state=...".
    QByteArray query = target.query(QUrl::FullyEncoded).toLatin1();
    if (!query.isEmpty())
        query += '&';
    query += "code=" + QUrl::toPercentEncoding(code);
    // The state is returned unchanged for the client to match with its request. Encoding keeps an
    // & or = inside it from being read as a separator.
    if (!r.state.isEmpty())
        query += "&state=" + QUrl::toPercentEncoding(r.state);
    target.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    Reply reply{302, {}, "text/plain; charset=utf-8", {}};
    reply.headers.append(qMakePair(QByteArray("Location"), QByteArray(target.toEncoded())));
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return reply;
}

Reply IdentityProvider::token(const Call &call)
{
    const auto form = formFields(call.request.body());
    const QString grant = formValue(form, QStringLiteral("grant_type"));
    if (formValue(form, QStringLiteral("client_id")) != QLatin1String(kAppClientId))
        return oauthError(400, "invalid_client", QStringLiteral("Unknown client_id."));
    const User *user = nullptr;
    // Stays true for a code, which counts as a sign-in. The refresh branch turns it off, so that
    // the client keeps its present refresh token and the last sign-in time does not move.
    bool withRefresh = true;
    QString nonce;
    if (grant == QLatin1String("authorization_code")) {
        const auto it = m_codes.constFind(formValue(form, QStringLiteral("code")));
        if (it == m_codes.constEnd())
            return oauthError(400, "invalid_grant", QStringLiteral("Unknown or used code."));
        // Copied because erasing the entry would leave a reference dangling, while the checks
        // below still need its fields.
        const Grant g = *it;
        m_codes.erase(it); // a code is good for one exchange, right or wrong
        const QByteArray verifier = formValue(form, QStringLiteral("code_verifier")).toLatin1();
        // S256 means the base64url text of the SHA-256 of the verifier; 32 hash bytes give 43
        // characters without padding, and the client sent the same text as its challenge.
        const QByteArray computed = base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
        // A code exactly 300 seconds old still works; at 301 it is refused.
        if (g.issuedAt.secsTo(m_accounts.now()) > kCodeLifetimeSeconds)
            return oauthError(400, "invalid_grant", QStringLiteral("The code has expired."));
        // The exchange must repeat the redirect_uri exactly as text, so even a trailing slash
        // makes a difference.
        if (g.clientId != formValue(form, QStringLiteral("client_id")) ||
            g.redirectUri != formValue(form, QStringLiteral("redirect_uri")))
            return oauthError(400, "invalid_grant", QStringLiteral("redirect_uri does not match."));
        // PKCE sets 43 characters as the shortest verifier, so a shorter one is refused even when
        // its hash matches.
        if (verifier.size() < 43 || !srp::signaturesEqual(computed, g.challenge.toLatin1()))
            return oauthError(400, "invalid_grant", QStringLiteral("PKCE verification failed."));
        user = m_accounts.findById(g.userId);
        nonce = g.nonce;
    } else if (grant == QLatin1String("refresh_token")) {
        user = m_accounts.userForRefreshToken(formValue(form, QStringLiteral("refresh_token")).toLatin1());
        withRefresh = false;
    } else {
        return oauthError(400, "unsupported_grant_type", QStringLiteral("Unsupported grant_type."));
    }
    // Covers an unknown refresh token and also a user who was turned off between receiving the
    // code and exchanging it.
    if (!user || user->disabled)
        return oauthError(400, "invalid_grant", QStringLiteral("Unknown user or token."));
    // After a refresh the nonce is still empty, and issueTokens then leaves the claim out.
    const auto t = m_accounts.issueTokens(*user, withRefresh, nonce);
    boost::json::object body{{"id_token", t.idToken.toStdString()},
                             {"access_token", t.accessToken.toStdString()},
                             {"token_type", "Bearer"},
                             {"expires_in", t.expiresIn}};
    // The field is absent after a refresh, not sent as an empty text.
    if (withRefresh)
        body["refresh_token"] = t.refreshToken.toStdString();
    Reply reply = jsonReply(200, body);
    // The body carries tokens, so caches on the way must not keep it.
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return reply;
}

} // namespace sim
