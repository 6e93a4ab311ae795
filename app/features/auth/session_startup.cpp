/*
 * Builds the objects behind the session's providers and returns them as overrides for the reactive
 * container. The sign-in service gets its own HTTP client and the browser launcher before it is
 * handed over as a plain AuthService. The token store and the passkey preference share one secure
 * storage, and the passkey bridge and the browser share one channel registry.
 */
#include "app/features/auth/session_startup.h"

#include "app/features/auth/cognito_auth_service.h"
#include "app/features/auth/passkey_login_preference.h"
#include "app/features/auth/system_browser.h"

namespace vo {

std::vector<reactive::Override> sessionStartupOverrides(const AppConfig &config,
                                                        const platform::ChannelRegistry *registry,
                                                        std::shared_ptr<SecureStorage> secureStorage,
                                                        std::optional<QUrl> backend, DeviceIdReader deviceId)
{
    // These limits hold for the client created here, which goes to the sign-in service.
    http::ClientOptions options;
    options.connectTimeout = std::chrono::seconds(15);
    options.receiveTimeout = std::chrono::seconds(30);
    options.sendTimeout = std::chrono::seconds(15);
    auto service = std::make_shared<CognitoAuthService>(backend ? UserPoolSettings::forBackend(*backend)
                                                                : UserPoolSettings::production(),
                                                        http::Client::create(options));
    // Has to come before the move below, which leaves service null and hands it on as the base
    // type.
    service->setBrowser(systemBrowser(registry));
    std::shared_ptr<PasskeyBridge> bridge =
        std::make_shared<NativePasskeyBridge>(registry, config.webDomain());
    std::vector<reactive::Override> overrides;
    overrides.push_back(
        authServiceProvider.overrideWithValue(std::shared_ptr<AuthService>(std::move(service))));
    overrides.push_back(tokenStoreProvider.overrideWithValue(
        std::shared_ptr<TokenStore>(std::make_shared<SecureTokenStore>(secureStorage))));
    overrides.push_back(
        passkeyLoginPreferenceProvider.overrideWithValue(std::shared_ptr<PasskeyLoginPreference>(
            std::make_shared<SecurePasskeyLoginPreference>(secureStorage))));
    overrides.push_back(signInPasskeyBridgeProvider.overrideWithValue(std::move(bridge)));
    // An empty reader adds no override, so the provider keeps its default.
    if (deviceId)
        overrides.push_back(signInDeviceIdProvider.overrideWithValue(std::move(deviceId)));
    // The desktop holds its token set itself.
    overrides.push_back(sessionStrategyProvider.overrideWith([](reactive::Ref &) { return tokenSession(); }));
    return overrides;
}

} // namespace vo
