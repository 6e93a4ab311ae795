#pragma once

#include "app/core/config/config_providers.h"
#include "app/features/auth/auth_service.h"
#include "lib/http/client.h"

#include <optional>

namespace vo {

struct DemoCredential {
    QString email;
    QString password;
};

// The backend's sign-in helpers under /auth/ and the demo flag on /me. Its own
// client: no bearer token, no retries. No operation raises: every failure is
// its negative result.
class BffClient {
public:
    explicit BffClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    static std::shared_ptr<BffClient> forBase(const QString &baseUrl);

    QCoro::Task<std::optional<DemoCredential>> fetchDemoCredential();
    QCoro::Task<std::optional<bool>> fetchMeDemo(QString idToken);
    QCoro::Task<bool> forgotPassword(QString email);
    QCoro::Task<InviteResult> completeInvite(QString email, QString token, QString newPassword);

private:
    // Any status is an answer; none on a transport failure.
    QCoro::Task<std::optional<http::Response>> exchange(http::Request request);
    std::shared_ptr<http::Client> m_http;
};

inline const auto bffClientProvider = reactive::Provider<std::shared_ptr<BffClient>>(
    QStringLiteral("bffClientProvider"),
    [](reactive::Ref &ref) { return BffClient::forBase(ref.watch(appConfigProvider)->apiBaseUrl()); });

} // namespace vo
