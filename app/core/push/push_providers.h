#pragma once

#include "app/core/push/push_service.h"
#include "lib/reactive/reactive.h"

#include <memory>

namespace vo {

// Overridden at start-up when a platform push implementation could be set up.
inline const auto pushServiceProvider = reactive::Provider<std::shared_ptr<PushService>>(
    QStringLiteral("pushServiceProvider"),
    [](reactive::Ref &) -> std::shared_ptr<PushService> { return std::make_shared<NoopPushService>(); });

inline const auto pushSupportedProvider = reactive::Provider<bool>(
    QStringLiteral("pushSupportedProvider"),
    [](reactive::Ref &ref) { return ref.watch(pushServiceProvider)->isSupported(); });

// Invalidated by whoever changes the permission.
inline const auto notificationPermissionProvider = reactive::FutureProvider<PushPermission>(
    QStringLiteral("notificationPermissionProvider"), [](reactive::Ref &ref) -> QCoro::Task<PushPermission> {
        std::shared_ptr<PushService> push = ref.watch(pushServiceProvider);
        co_return co_await push->permissionStatus();
    });

} // namespace vo
