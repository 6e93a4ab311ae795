/*
 * Makes secure storage, the device identity and the device description available as reactive
 * providers. The identity is built from the preferences and secure storage providers, and the id
 * provider asks that shared identity, so readers get the same cached id.
 */
#include "app/core/device/device_providers.h"

namespace vo {

// The identity is taken by value, so the coroutine frame holds a share of it until the task is
// done.
QCoro::Task<QString> stableDeviceIdOf(std::shared_ptr<DeviceIdentity> identity)
{
    co_return identity->stableDeviceId();
}

const reactive::Provider<std::shared_ptr<SecureStorage>> secureStorageProvider =
    reactive::Provider<std::shared_ptr<SecureStorage>>(QStringLiteral("secureStorageProvider"),
                                                       [](reactive::Ref &) -> std::shared_ptr<SecureStorage> {
                                                           return std::make_shared<KeychainSecureStorage>();
                                                       })
        .keepAlive();

const reactive::Provider<bool> secretsKeptForThisRunOnlyProvider(
    QStringLiteral("secretsKeptForThisRunOnlyProvider"), [](reactive::Ref &ref) {
        const std::shared_ptr<SecureStorage> storage = ref.watch(secureStorageProvider);
        // Only a KeyringOrMemoryStorage can report a switch to memory; for another storage the
        // answer is false.
        auto *switching = dynamic_cast<KeyringOrMemoryStorage *>(storage.get());
        if (!switching)
            return false;
        // Until the switch happens, a callback is registered that invalidates this provider, so
        // that it is computed again and the answer can turn from false to true. Once memory is in
        // use there is nothing left to wait for.
        if (!switching->usingMemory())
            switching->whenUsingMemory(
                reactive::whileMounted(ref, [](reactive::Ref &r) { r.invalidateSelf(); }));
        return switching->usingMemory();
    });

const reactive::Provider<std::shared_ptr<DeviceIdentity>> deviceIdentityProvider =
    reactive::Provider<std::shared_ptr<DeviceIdentity>>(QStringLiteral("deviceIdentityProvider"),
                                                        [](reactive::Ref &ref) {
                                                            return std::make_shared<DeviceIdentity>(
                                                                ref.watch(sharedPreferencesProvider),
                                                                ref.watch(secureStorageProvider));
                                                        })
        .keepAlive();

const reactive::FutureProvider<QString> thisDeviceIdProvider =
    reactive::FutureProvider<QString>(QStringLiteral("thisDeviceIdProvider"),
                                      [](reactive::Ref &ref) -> QCoro::Task<QString> {
                                          co_return ref.watch(deviceIdentityProvider)->stableDeviceId();
                                      })
        .keepAlive();

// A failure or time-out inside describeThisDevice() arrives here as an empty descriptor, not as an
// error.
const reactive::FutureProvider<DeviceDescriptor> deviceDescriptorProvider =
    reactive::FutureProvider<DeviceDescriptor>(
        QStringLiteral("deviceDescriptorProvider"),
        [](reactive::Ref &) -> QCoro::Task<DeviceDescriptor> { co_return co_await describeThisDevice(); })
        .keepAlive();

} // namespace vo
