#pragma once

// The push state that screens and the application root read: support, the
// notification permission, the registrar and the outcome of its last attempt,
// and the foreground notifier.

#include "app/core/push/device_registrar.h"
#include "app/core/push/foreground_notifier.h"
#include "app/core/push/local_notifier.h"
#include "app/core/push/push_service.h"
#include "lib/reactive/reactive.h"

#include <memory>

namespace vo {

inline const auto pushSupportedProvider = reactive::Provider<bool>(
    QStringLiteral("pushSupportedProvider"), [](reactive::Ref &ref) { return ref.watch(pushServiceProvider)->isSupported(); });

// Invalidated by whoever changes the permission.
inline const auto notificationPermissionProvider = reactive::FutureProvider<PushPermission>(
    QStringLiteral("notificationPermissionProvider"), [](reactive::Ref &ref) -> QCoro::Task<PushPermission> {
        std::shared_ptr<PushService> push = ref.watch(pushServiceProvider);
        co_return co_await push->permissionStatus();
    });

class PushRegistrationState final : public reactive::Notifier<PushRegistration> {
public:
    PushRegistration build() override { return PushRegistration::unknown; }
    void publish(PushRegistration r) { setState(r); }
};
inline const auto pushRegistrationProvider =
    reactive::NotifierProvider<PushRegistrationState>(QStringLiteral("pushRegistrationProvider")).keepAlive();

// The application version sent with a registration; none when unknown.
inline const auto appVersionReaderProvider = reactive::Provider<std::function<QCoro::Task<std::optional<QString>>()>>(
    QStringLiteral("appVersionReaderProvider"), [](reactive::Ref &) {
        return std::function<QCoro::Task<std::optional<QString>>()>(&applicationVersionText);
    });

// Rebuilt when the push service, the backend client or the logger changes.
extern const reactive::Provider<std::shared_ptr<DeviceRegistrar>> deviceRegistrarProvider;

// Watches push messages that arrive while the application is in front.
extern const reactive::Provider<std::shared_ptr<ForegroundNotifier>> foregroundNotifierProvider;

} // namespace vo
