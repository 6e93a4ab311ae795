#pragma once

#include "app/core/config/config_providers.h"
#include "app/core/device/device_identity.h"
#include "app/core/platform/secure_storage.h"
#include "lib/reactive/reactive.h"

#include <memory>

namespace vo {

// Where secrets live: the desktop keyring (tests override it with memory).
inline const auto secureStorageProvider = reactive::Provider<std::shared_ptr<SecureStorage>>(
    QStringLiteral("secureStorageProvider"),
    [](reactive::Ref &) -> std::shared_ptr<SecureStorage> { return std::make_shared<KeychainSecureStorage>(); })
    .keepAlive();

inline const auto deviceIdentityProvider = reactive::Provider<std::shared_ptr<DeviceIdentity>>(
    QStringLiteral("deviceIdentityProvider"), [](reactive::Ref &ref) {
        return std::make_shared<DeviceIdentity>(ref.watch(sharedPreferencesProvider), ref.watch(secureStorageProvider));
    }).keepAlive();

// The identity's id as a task, for callers that read it asynchronously.
QCoro::Task<QString> stableDeviceIdOf(std::shared_ptr<DeviceIdentity> identity);

// This installation's id, created on first use.
inline const auto thisDeviceIdProvider = reactive::FutureProvider<QString>(
    QStringLiteral("thisDeviceIdProvider"), [](reactive::Ref &ref) -> QCoro::Task<QString> {
        co_return ref.watch(deviceIdentityProvider)->stableDeviceId();
    }).keepAlive();

inline const auto deviceDescriptorProvider = reactive::FutureProvider<DeviceDescriptor>(
    QStringLiteral("deviceDescriptorProvider"),
    [](reactive::Ref &) -> QCoro::Task<DeviceDescriptor> { co_return co_await describeThisDevice(); })
    .keepAlive();

} // namespace vo
