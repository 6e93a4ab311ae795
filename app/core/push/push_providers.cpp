/*
 * Wires the push service, the backend client, the logger and the device identity into the
 * registrar and the foreground notifier. Their results flow back as state: the registrar's outcome
 * goes to pushRegistrationProvider and a test receipt to pushTestReceiptProvider. Both callbacks
 * reach the container through a plain pointer, so each checks a flag that is cleared when its
 * build is disposed.
 */
#include "app/core/push/push_providers.h"

#include "app/core/device/device_providers.h"
#include "app/core/network/network_providers.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/push/push_state.h"

namespace vo {

namespace {

// A coroutine keeps its parameters in its own frame, so taking the pointer by value holds the
// identity until the task ends. The captures of a lambda that was itself a coroutine would last
// only as long as the lambda.
QCoro::Task<QString> readDeviceId(std::shared_ptr<DeviceIdentity> identity)
{
    co_return identity->stableDeviceId();
}

// False once this build is gone: work still in flight then (a registration
// answered after the container closed) must not reach into the container.
std::shared_ptr<bool> aliveFlag(reactive::Ref &ref)
{
    // Lives on the heap and is shared by the dispose hook and the callback, so the callback can
    // still read it after the build has ended.
    auto alive = std::make_shared<bool>(true);
    ref.onDispose([alive] { *alive = false; });
    return alive;
}

} // namespace

const reactive::Provider<std::shared_ptr<DeviceRegistrar>> deviceRegistrarProvider =
    reactive::Provider<std::shared_ptr<DeviceRegistrar>>(
        QStringLiteral("deviceRegistrarProvider"),
        [](reactive::Ref &ref) {
            reactive::Container *container = &ref.container();
            DeviceRegistrar::Deps deps;
            // Watched, so a replaced push service yields a new registrar. That one starts with no
            // last permission, and its next syncIfPermissionChanged registers again.
            deps.push = ref.watch(pushServiceProvider);
            deps.http = ref.watch(orbendHttpProvider);
            deps.logger = ref.watch(loggerProvider);
            deps.publish = [container, alive = aliveFlag(ref)](PushRegistration r) {
                // The flag is tested before the container is touched, because the pointer may
                // dangle once the build is disposed.
                if (*alive)
                    container->notifier(pushRegistrationProvider).publish(r);
            };
            // Read, not watched: a change of this provider alone does not rebuild the registrar
            // and so does not discard its last permission.
            std::shared_ptr<DeviceIdentity> identity = ref.read(deviceIdentityProvider);
            deps.deviceId = [identity] { return readDeviceId(identity); };
            deps.descriptor = []() { return describeThisDevice(); };
            deps.appVersion = ref.read(appVersionReaderProvider);
            return std::make_shared<DeviceRegistrar>(std::move(deps));
        })
        .keepAlive();

const reactive::Provider<std::shared_ptr<ForegroundNotifier>> foregroundNotifierProvider =
    reactive::Provider<std::shared_ptr<ForegroundNotifier>>(
        QStringLiteral("foregroundNotifierProvider"),
        [](reactive::Ref &ref) {
            reactive::Container *container = &ref.container();
            auto record = [container, alive = aliveFlag(ref)](const QString &deviceId) {
                if (*alive)
                    container->notifier(pushTestReceiptProvider).record(deviceId);
            };
            // The messaging client presents foreground notifications itself, so no local copy is shown.
            return std::make_shared<ForegroundNotifier>(
                ref.watch(pushServiceProvider), ref.watch(localNotifierProvider), std::move(record), true);
        })
        .keepAlive();

const reactive::Provider<bool> pushSupportedProvider =
    reactive::Provider<bool>(QStringLiteral("pushSupportedProvider"), [](reactive::Ref &ref) {
        // Watching makes the answer follow the service that start-up puts in place of the no-op
        // one.
        return ref.watch(pushServiceProvider)->isSupported();
    });

const reactive::FutureProvider<PushPermission> notificationPermissionProvider =
    reactive::FutureProvider<PushPermission>(QStringLiteral("notificationPermissionProvider"),
                                             [](reactive::Ref &ref) -> QCoro::Task<PushPermission> {
                                                 // The local pointer keeps the service alive while
                                                 // its answer is awaited, even if the provider is
                                                 // replaced meanwhile.
                                                 std::shared_ptr<PushService> push =
                                                     ref.watch(pushServiceProvider);
                                                 co_return co_await push->permissionStatus();
                                             });

// Kept alive so that the outcome of an attempt made while no screen is watching is still there
// when one opens.
const reactive::NotifierProvider<PushRegistrationState> pushRegistrationProvider =
    reactive::NotifierProvider<PushRegistrationState>(QStringLiteral("pushRegistrationProvider")).keepAlive();

const reactive::Provider<std::function<QCoro::Task<std::optional<QString>>()>> appVersionReaderProvider =
    reactive::Provider<std::function<QCoro::Task<std::optional<QString>>()>>(
        QStringLiteral("appVersionReaderProvider"), [](reactive::Ref &) {
            // Hands out the function, not its result, so the registrar asks for the version at
            // each registration and can limit the wait.
            return std::function<QCoro::Task<std::optional<QString>>()>(&applicationVersionText);
        });

} // namespace vo
