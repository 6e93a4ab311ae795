#pragma once

#include "app/core/config/config_providers.h"
#include "app/core/device/device_identity.h"
#include "app/core/platform/secure_storage.h"
#include "lib/reactive/reactive.h"

#include <memory>

namespace vo {

// Where secrets live: the desktop keyring (tests override it with memory).
extern const reactive::Provider<std::shared_ptr<SecureStorage>> secureStorageProvider;

// Whether secrets are kept in memory for this run only: no keyring answers on
// this computer, so the sign-in does not outlast the application.
extern const reactive::Provider<bool> secretsKeptForThisRunOnlyProvider;

extern const reactive::Provider<std::shared_ptr<DeviceIdentity>> deviceIdentityProvider;

// The identity's id as a task, for callers that read it asynchronously.
QCoro::Task<QString> stableDeviceIdOf(std::shared_ptr<DeviceIdentity> identity);

// This installation's id, created on first use.
extern const reactive::FutureProvider<QString> thisDeviceIdProvider;

extern const reactive::FutureProvider<DeviceDescriptor> deviceDescriptorProvider;

} // namespace vo
