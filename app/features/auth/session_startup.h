#pragma once

#include "app/core/config/app_config.h"
#include "app/core/platform/secure_storage.h"
#include "app/features/auth/auth_notifier.h"
#include "lib/platform/channels.h"

#include <optional>
#include <vector>

namespace vo {

// What start-up hands the session: the user-pool sign-in service (its staff
// sign-in opens the system browser through the host), the token store and
// the passkey preference in secure storage, the host's passkey facility and
// this installation's device id. backend is the --backend override, if any.
std::vector<reactive::Override> sessionStartupOverrides(const AppConfig &config,
                                                        const platform::ChannelRegistry *registry,
                                                        std::shared_ptr<SecureStorage> secureStorage,
                                                        std::optional<QUrl> backend, DeviceIdReader deviceId);

} // namespace vo
