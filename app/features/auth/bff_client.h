#pragma once

#include "app/core/config/config_providers.h"
#include "app/domain/entities/vo_claims.h"
#include "app/features/auth/auth_service.h"
#include "app/core/session/beta_access_denial.h"
#include "app/core/session/beta_access_providers.h"
#include "lib/async/clock.h"
#include "lib/http/client.h"

#include <boost/json/object.hpp>

#include <functional>
#include <optional>
#include <variant>

namespace vo {

struct DemoCredential {
    QString email;
    QString password;
};

// The backend's assertion options for a passkey sign-in.
struct PasskeyOptionsOk {
    QString challengeId;
    boost::json::object options;
};
struct PasskeyOptionsFailed {
    bool tooMany = false;
};
using PasskeyOptionsResult = std::variant<PasskeyOptionsOk, PasskeyOptionsFailed>;

struct PasskeyLoginTokens {
    AuthTokens tokens;
};
struct PasskeyLoginWebOk {};
struct PasskeyLoginTotpRequired {
    QString session;
};
struct PasskeyLoginFailed {
    std::optional<QString> code;
    bool tooMany = false;
};
using PasskeyLoginResult =
    std::variant<PasskeyLoginTokens, PasskeyLoginWebOk, PasskeyLoginTotpRequired, PasskeyLoginFailed>;

// Cookie session only.
struct WebPasswordOk {};
struct WebPasswordNewPasswordRequired {
    QString challenge;
};
struct WebPasswordResetRequired {};
struct WebPasswordFailed {};
using WebPasswordResult =
    std::variant<WebPasswordOk, WebPasswordNewPasswordRequired, WebPasswordResetRequired, WebPasswordFailed>;

// Who the backend says is signed in.
struct VoMe {
    QString username;
    QString email;
    std::optional<QString> name; // trimmed, none when absent or blank
    VoClaims claims;
    std::optional<bool> demo;
    static VoMe fromJson(const boost::json::object &answer);
};

// The client kind the passkey endpoints are told: "native" here, "web" in a cookie session.
inline const QString kNativeClient = QStringLiteral("native");
inline const QString kWebClient = QStringLiteral("web");

// The backend's sign-in endpoints under /auth/ and the demo flag on /me. Its
// own client: no bearer token, no retries; its one interceptor reports
// beta-access refusals. No operation but fetchMe raises: every failure is its
// negative result.
class BffClient {
public:
    using OnDenied = std::function<void(const BetaAccessDenial &)>;

    explicit BffClient(std::shared_ptr<http::Client> http, async::Clock &clock = async::systemClock())
        : m_http(std::move(http)), m_clock(clock)
    {}
    // The client for the backend at baseUrl; onDenied hears every beta-access refusal.
    static std::shared_ptr<BffClient> forBase(const QString &baseUrl, OnDenied onDenied = {},
                                              std::shared_ptr<const AppConfig> config = nullptr,
                                              async::Clock &clock = async::systemClock());

    QCoro::Task<std::optional<DemoCredential>> fetchDemoCredential();
    QCoro::Task<std::optional<bool>> fetchMeDemo(QString idToken);
    QCoro::Task<bool> forgotPassword(QString email);
    QCoro::Task<InviteResult> completeInvite(QString email, QString token, QString newPassword);

    QCoro::Task<PasskeyOptionsResult> passkeyOptions();
    QCoro::Task<PasskeyLoginResult> passkeyLogin(QString challengeId, QString client,
                                                 boost::json::object credential,
                                                 std::optional<QString> deviceId);
    QCoro::Task<PasskeyLoginResult> passkeyTotp(QString client, QString code, QString session);

    // Cookie session only.
    QCoro::Task<WebPasswordResult> loginWithPassword(QString email, QString password);
    QCoro::Task<bool> completeNewPassword(QString email, QString newPassword, QString challenge);
    QCoro::Task<PasswordResetResult> resetPassword(QString email, QString code, QString newPassword);
    // None for 401 or an answer that is not an object; throws
    // BetaAccessRequiredException for a beta-access refusal, else the transport error.
    QCoro::Task<std::optional<VoMe>> fetchMe();
    QCoro::Task<> logout();
    QUrl buildLoginUrl(const QString &provider, const QString &loginHint, const QString &returnTo) const;
    // Leaves the page for the backend's login; not available on the desktop.
    void redirectToLogin(const QString &provider, const QString &loginHint, const QString &returnTo) const;

private:
    // Any status is an answer; none on a transport failure.
    // The answer, an error answer included; none without one. `lost` (when
    // given) tells a write whose answer went missing (a dropped connection, a
    // time-out, a gateway's 502 or 504) from one that was answered or refused.
    QCoro::Task<std::optional<http::Response>> exchange(http::Request request, bool *lost = nullptr);
    QCoro::Task<PasskeyLoginResult> passkeyExchange(http::Request request, QString client);

    std::shared_ptr<http::Client> m_http;
    async::Clock &m_clock;
    std::shared_ptr<const AppConfig> m_config;
};

// Where the sign-in client's beta-access refusals go; the beta-access gate
// overrides it with its notifier's deny.
extern const reactive::Provider<BffClient::OnDenied> bffBetaAccessDeniedProvider;

extern const reactive::Provider<std::shared_ptr<BffClient>> bffClientProvider;

} // namespace vo
