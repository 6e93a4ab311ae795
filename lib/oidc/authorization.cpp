/*
 * Builds the address that starts a sign-in and checks what comes back against the same
 * AuthorizationAttempt. The attempt's state and nonce travel in the address, while of the verifier
 * only its hash is sent. codeFromRedirect() later compares the echoed state and checkNonce() the
 * nonce inside the ID token, so one attempt has to be kept from the request to the last check.
 * Failures surface as AuthorizationError with a Kind.
 */
#include "lib/oidc/authorization.h"

#include "lib/jwt/jwt.h"
#include "lib/srp/srp.h"

#include <QCryptographicHash>

namespace oidc {

namespace {

QString randomText(int bytes)
{
    return QString::fromLatin1(
        srp::randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

AuthorizationAttempt AuthorizationAttempt::create()
{
    // Base64url turns 3 bytes into 4 characters, so 48 bytes give a 64-character verifier, within
    // PKCE's 43 to 128, and 24 bytes give 32 characters.
    return {randomText(48), randomText(24), randomText(24)};
}

QString AuthorizationAttempt::codeChallenge() const
{
    const QByteArray digest = QCryptographicHash::hash(codeVerifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl authorizationUrl(const AuthorizationRequest &request, const AuthorizationAttempt &attempt)
{
    // Starting from the endpoint's own query keeps parameters the provider already put there.
    QUrlQuery query(request.authorizationEndpoint);
    auto add = [&query](const QString &key, const QString &value) {
        // Encoded beforehand because QUrlQuery leaves a plus sign as it is, and form decoding
        // reads that as a space: a+b has to go out as a%2Bb.
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    add(QStringLiteral("client_id"), request.clientId);
    add(QStringLiteral("redirect_uri"), request.redirectUri);
    add(QStringLiteral("scope"), request.scopes.join(QLatin1Char(' ')));
    add(QStringLiteral("state"), attempt.state);
    add(QStringLiteral("nonce"), attempt.nonce);
    add(QStringLiteral("code_challenge"), attempt.codeChallenge());
    add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    if (!request.loginHint.isEmpty())
        add(QStringLiteral("login_hint"), request.loginHint);
    if (!request.prompt.isEmpty())
        add(QStringLiteral("prompt"), request.prompt);
    for (const auto &[key, value] : request.extra)
        add(key, value);
    QUrl url = request.authorizationEndpoint;
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

bool secretsEqual(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    // Differences are gathered over the full length, so the time taken does not tell where the
    // first mismatch lies. Only a differing length ends the comparison early.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

QString codeFromRedirect(const QUrl &redirect, const AuthorizationAttempt &attempt)
{
    using K = AuthorizationError::Kind;
    const QUrlQuery query(redirect);
    // A missing state reads as an empty string. It is refused by itself below, since it would
    // equal the state of an attempt that was never filled in.
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Checked first: an answer for another attempt is not ours, whatever it says.
    if (state.isEmpty() || !secretsEqual(state, attempt.state))
        throw AuthorizationError(K::StateMismatch, "The sign-in answer does not belong to this sign-in");
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (error == QLatin1String("access_denied"))
        throw AuthorizationError(K::Cancelled, "Sign-in cancelled");
    // The error text comes from the redirect, so at most 64 characters of it enter the message.
    if (!error.isEmpty())
        throw AuthorizationError(K::Refused, "The identity provider refused the sign-in (" +
                                                 error.left(64).toStdString() + ")");
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        throw AuthorizationError(K::Malformed, "The sign-in answer carries no code");
    return code;
}

void checkNonce(const QString &idToken, const AuthorizationAttempt &attempt)
{
    using K = AuthorizationError::Kind;
    boost::json::object payload;
    try {
        payload = jwt::decodeJwtPayload(idToken);
    } catch (const jwt::FormatError &) {
        // Translated so that callers of the sign-in checks meet one exception type for an
        // unreadable token.
        throw AuthorizationError(K::Malformed, "The ID token cannot be read");
    }
    // A missing nonce or one that is not a string counts as a mismatch, just like a wrong value.
    const auto *nonce = payload.if_contains("nonce");
    if (!nonce || !nonce->is_string() ||
        !secretsEqual(QString::fromStdString(std::string(nonce->as_string())), attempt.nonce))
        throw AuthorizationError(K::NonceMismatch, "The ID token was not issued for this sign-in");
}

} // namespace oidc
