#pragma once

#include "app/core/platform/secure_storage.h"
#include "app/features/auth/auth_tokens.h"
#include "lib/reactive/providers.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace vo {

// Where the session's token set survives a restart.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    // None unless ID token, refresh token and a readable expiry are all there.
    virtual QCoro::Task<std::optional<AuthTokens>> read() = 0;
    virtual QCoro::Task<> save(AuthTokens tokens) = 0;
    virtual QCoro::Task<> clear() = 0;
};

// The token set in secure storage (the keyring, or memory when no keyring
// answers); never in a plain file.
class SecureTokenStore final : public TokenStore {
public:
    explicit SecureTokenStore(std::shared_ptr<SecureStorage> storage) : m_storage(std::move(storage)) {}
    QCoro::Task<std::optional<AuthTokens>> read() override;
    QCoro::Task<> save(AuthTokens tokens) override;
    QCoro::Task<> clear() override;

    // The set as one item: written at once, so it is never half old, half new.
    static constexpr auto kSession = "solvane_session";
    // The earlier layout, one item per token: still read once, then moved.
    static constexpr auto kIdToken = "solvane_id_token";
    static constexpr auto kAccessToken = "solvane_access_token";
    static constexpr auto kRefreshToken = "solvane_refresh_token";
    static constexpr auto kExpiry = "solvane_token_expiry";

private:
    std::shared_ptr<SecureStorage> m_storage;
};

// Start-up overrides it with a SecureTokenStore over the keyring, or over
// memory when no keyring answers.
extern const reactive::Provider<std::shared_ptr<TokenStore>> tokenStoreProvider;

} // namespace vo
