// The identity provider's answers: its discovery document and its token
// answer (the input, as either), with the ID token it carries. A document is
// refused with a reason or names endpoints the sign-in may use; the browser is
// then sent to that endpoint's host and nowhere else.

#include "fuzz/fuzz_input.h"
#include "lib/oidc/authorization.h"
#include "lib/oidc/code_flow.h"

#include <QUrlQuery>

namespace {

using vo::fuzz::require;

// The issuer demanded in the second discovery pass. A document passes there only if it states
// exactly this string.
const QString kIssuer = QStringLiteral("https://idp.example/pool");

bool usable(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // QUrl gives an IPv6 host without its brackets, hence "::1" and not "[::1]".
    return url.scheme() == QStringLiteral("https") ||
           (url.scheme() == QStringLiteral("http") &&
            (url.host() == QStringLiteral("127.0.0.1") || url.host() == QStringLiteral("localhost") ||
             url.host() == QStringLiteral("::1")));
}

void checkProvider(const oidc::ProviderMetadata &provider)
{
    // This comes first because the authorization endpoint is the yardstick for the address built
    // below.
    require(usable(provider.authorizationEndpoint) && usable(provider.tokenEndpoint), "usable endpoints",
            provider.authorizationEndpoint.toString() + QLatin1Char(' ') + provider.tokenEndpoint.toString());
    oidc::AuthorizationAttempt attempt{QStringLiteral("v").repeated(43), QStringLiteral("state-1"),
                                       QStringLiteral("nonce-1")};
    const oidc::AuthorizationRequest request{provider.authorizationEndpoint,
                                             QStringLiteral("client"),
                                             QStringLiteral("http://127.0.0.1:4711/callback"),
                                             {QStringLiteral("openid")},
                                             {},
                                             {},
                                             {}};
    const QUrl address = oidc::authorizationUrl(request, attempt);
    // An absent port reads as -1, so a port named by the endpoint has to survive and none may be
    // added. The endpoint's path is not compared.
    require(address.scheme() == provider.authorizationEndpoint.scheme() &&
                address.host() == provider.authorizationEndpoint.host() &&
                address.port() == provider.authorizationEndpoint.port(),
            "the browser goes to the provider", address.toString());
    // The value is looked up by name because the endpoint may bring a query of its own.
    // queryItemValue gives the first match, so a "state" already in the endpoint must not come
    // ahead of the attempt's.
    require(QUrlQuery(address).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == attempt.state,
            "the attempt's state travels", address.toString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const QByteArray json(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    // The same bytes are read twice: an empty expectation accepts whatever issuer is stated, the
    // second insists on kIssuer. The try sits inside the loop, so a refusal in the first pass does
    // not skip the second.
    for (const QString &expected : {QString(), kIssuer}) {
        try {
            const oidc::ProviderMetadata provider = oidc::parseDiscovery(json, expected);
            require(expected.isEmpty() || provider.issuer == expected, "the expected issuer");
            // Still inside the try, so an AuthorizationError from building the address must be of
            // kind Malformed too.
            checkProvider(provider);
        } catch (const oidc::AuthorizationError &e) {
            require(e.kind == oidc::AuthorizationError::Kind::Malformed, "a bad document is malformed");
        }
    }

    // A fixed arrival time keeps runs repeatable, since the expiry is worked out from it and not
    // from the clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    try {
        const oidc::TokenResponse tokens = oidc::parseTokenResponse(json, now);
        // The expiry is optional. One equal to the arrival time passes, while a lifetime that is
        // negative or wraps into the past does not.
        if (tokens.accessTokenExpiration)
            require(tokens.accessTokenExpiration->isValid() && *tokens.accessTokenExpiration >= now,
                    "a token expires after it arrived");
        const oidc::AuthorizationAttempt attempt{QStringLiteral("v").repeated(43), QStringLiteral("state-1"),
                                                 QStringLiteral("nonce-1")};
        // The ID token is arbitrary here, so refusing it with an AuthorizationError of whatever
        // kind is fine. The inner try keeps that refusal from the Malformed check below, and other
        // exception types still escape and end the run.
        try {
            oidc::checkNonce(tokens.idToken, attempt);
        } catch (const oidc::AuthorizationError &) {
        }
    } catch (const oidc::AuthorizationError &e) {
        require(e.kind == oidc::AuthorizationError::Kind::Malformed, "a bad answer is malformed");
    }
    return 0;
}
