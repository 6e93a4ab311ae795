#pragma once

#include "app/core/platform/secure_storage.h"
#include "lib/reactive/providers.h"

#include <QCoroTask>
#include <memory>

namespace vo {

// Whether the user chose to sign in with a passkey at start-up. Read only by
// the start-up passkey sign-in; written by the account-security settings.
class PasskeyLoginPreference {
public:
    virtual ~PasskeyLoginPreference() = default;
    // True only for the stored text "true"; a missing key or a keyring error reads false.
    virtual QCoro::Task<bool> read() = 0;
    virtual QCoro::Task<> write(bool value) = 0;
};

class SecurePasskeyLoginPreference final : public PasskeyLoginPreference {
public:
    static constexpr auto kKey = "passkey_login_preferred";
    explicit SecurePasskeyLoginPreference(std::shared_ptr<SecureStorage> storage)
        : m_storage(std::move(storage))
    {}
    QCoro::Task<bool> read() override;
    QCoro::Task<> write(bool value) override;

private:
    std::shared_ptr<SecureStorage> m_storage;
};

// Start-up overrides it with the preference in the same secure storage as the tokens.
extern const reactive::Provider<std::shared_ptr<PasskeyLoginPreference>> passkeyLoginPreferenceProvider;

} // namespace vo
