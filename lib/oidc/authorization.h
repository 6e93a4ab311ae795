#pragma once

// The checks of an OAuth 2.0 / OpenID Connect authorisation-code sign-in with
// PKCE (S256): the values sent with the authorisation request and the checks
// of what comes back on the redirect and in the ID token.

#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>

namespace oidc {

// A failed or refused authorisation. The message never carries the code, the
// verifier or a token.
class AuthorizationError : public std::runtime_error {
public:
    enum class Kind { Cancelled, Refused, StateMismatch, NonceMismatch, Malformed };
    AuthorizationError(Kind kind, const std::string &message) : std::runtime_error(message), kind(kind) {}
    Kind kind;
};

// The per-attempt secrets: a fresh PKCE verifier, state and nonce.
struct AuthorizationAttempt {
    QString codeVerifier; // 43+ characters of base64url
    QString state;
    QString nonce;

    static AuthorizationAttempt create();
    // S256: base64url(SHA-256(verifier)) without padding.
    QString codeChallenge() const;
};

struct AuthorizationRequest {
    QUrl authorizationEndpoint;
    QString clientId;
    QString redirectUri;
    QStringList scopes;
    QString loginHint; // left out when empty
    QString prompt;    // left out when empty
    QList<QPair<QString, QString>> extra;
};

// The address the browser opens; every value goes through the query encoder.
QUrl authorizationUrl(const AuthorizationRequest &request, const AuthorizationAttempt &attempt);

// The code from the redirect back to us. Refuses a state that is not ours
// (the redirect did not come from this attempt), an error answer, and a
// redirect without a code.
QString codeFromRedirect(const QUrl &redirect, const AuthorizationAttempt &attempt);

// The ID token's nonce must be the attempt's.
void checkNonce(const QString &idToken, const AuthorizationAttempt &attempt);

// Constant-time comparison for the echoed secrets.
bool secretsEqual(const QString &a, const QString &b);

} // namespace oidc
