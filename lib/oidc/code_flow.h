#pragma once

// The OAuth 2.0 / OpenID Connect authorisation-code sign-in of a native app:
// discovery, the authorisation in the system browser with PKCE (S256), the
// loopback redirect, the code exchange and the state and nonce checks, in
// one call.

#include "lib/async/cancellation.h"
#include "lib/async/clock.h"
#include "lib/http/client.h"
#include "lib/oidc/authorization.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <optional>

namespace oidc {

// What the discovery document says of the provider.
struct ProviderMetadata {
    QString issuer;
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
};

// Reads a discovery document. Throws AuthorizationError(Malformed) when it is
// not an object, names another issuer than expectedIssuer (when given) or
// lacks either endpoint.
ProviderMetadata parseDiscovery(const QByteArray &json, const QString &expectedIssuer = {});

struct TokenResponse {
    QString idToken;
    QString accessToken;
    QString refreshToken;
    std::optional<QDateTime> accessTokenExpiration; // none when the answer gave no expires_in
};

// Reads the token endpoint's answer; the expiry counts from now.
TokenResponse parseTokenResponse(const QByteArray &json, const QDateTime &now);

struct CodeFlowRequest {
    QUrl discoveryUrl;
    QString issuer; // the discovery document must name it; empty: not checked
    QString clientId;
    QStringList scopes;
    QString loginHint; // left out when empty
    QString prompt;    // left out when empty
    QList<QPair<QString, QString>> extra;
};

// Opens the authorisation address in the user's browser; false when nothing opened it.
using OpenBrowser = std::function<QCoro::Task<bool>(QUrl)>;

class CodeFlowClient {
public:
    CodeFlowClient(std::shared_ptr<http::Client> http, OpenBrowser openBrowser,
                   async::Clock &clock = async::systemClock(),
                   async::TimerSource &timers = async::systemTimers(),
                   std::chrono::milliseconds waitLimit = std::chrono::minutes(10));

    // Runs the whole sign-in. Throws AuthorizationError: Cancelled when the
    // user declined, cancel() was called or the browser did not come back
    // within the wait limit; Refused, StateMismatch, NonceMismatch or
    // Malformed for a bad answer. Transport failures pass through.
    QCoro::Task<TokenResponse> authorizeAndExchange(CodeFlowRequest request);

    // Ends a sign-in that waits for the browser as cancelled by the user.
    void cancel();

private:
    QCoro::Task<ProviderMetadata> discover(const CodeFlowRequest &request);
    QCoro::Task<TokenResponse> exchange(const ProviderMetadata &provider, const CodeFlowRequest &request,
                                        const QString &redirectUri, const QString &code,
                                        const AuthorizationAttempt &attempt);

    std::shared_ptr<http::Client> m_http;
    OpenBrowser m_openBrowser;
    async::Clock &m_clock;
    async::TimerSource &m_timers;
    std::chrono::milliseconds m_waitLimit;
    std::optional<async::CancellationSource> m_running;
};

} // namespace oidc
