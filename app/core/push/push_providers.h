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

extern const reactive::Provider<bool> pushSupportedProvider;

// Invalidated by whoever changes the permission.
extern const reactive::FutureProvider<PushPermission> notificationPermissionProvider;

class PushRegistrationState final : public reactive::Notifier<PushRegistration> {
public:
    PushRegistration build() override { return PushRegistration::unknown; }
    void publish(PushRegistration r) { setState(r); }
};
extern const reactive::NotifierProvider<PushRegistrationState> pushRegistrationProvider;

// The application version sent with a registration; none when unknown.
extern const reactive::Provider<std::function<QCoro::Task<std::optional<QString>>()>>
    appVersionReaderProvider;

// Rebuilt when the push service, the backend client or the logger changes.
extern const reactive::Provider<std::shared_ptr<DeviceRegistrar>> deviceRegistrarProvider;

// Watches push messages that arrive while the application is in front.
extern const reactive::Provider<std::shared_ptr<ForegroundNotifier>> foregroundNotifierProvider;

} // namespace vo
