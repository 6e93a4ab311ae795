#pragma once

// Registers this device's push token with the backend, one registration at a
// time, and publishes the outcome for the screens that explain missing push.

#include "app/core/device/device_identity.h"
#include "app/core/push/push_service.h"
#include "lib/async/async_lock.h"
#include "lib/async/clock.h"
#include "lib/http/client.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vo {

class AppLogger;

inline constexpr auto kDevicePlatform = "linux";

// The version of this build; none when unset.
QCoro::Task<std::optional<QString>> applicationVersionText();

class DeviceRegistrar : public std::enable_shared_from_this<DeviceRegistrar> {
public:
    struct Deps {
        std::shared_ptr<PushService> push;
        std::shared_ptr<http::Client> http; // the backend client
        std::shared_ptr<AppLogger> logger;
        std::function<void(PushRegistration)> publish;
        std::function<QCoro::Task<QString>()> deviceId;
        std::function<QCoro::Task<DeviceDescriptor>()> descriptor;
        std::function<QCoro::Task<std::optional<QString>>()> appVersion;
        async::TimerSource *timers = nullptr; // the process's timers when null
        // How long the descriptor and the version are waited for.
        std::chrono::milliseconds extrasTimeout = std::chrono::seconds(3);
    };

    explicit DeviceRegistrar(Deps deps);

    // Registers with the current permission.
    QCoro::Task<> sync();
    // Registers only when the permission differs from the one last registered.
    QCoro::Task<> syncIfPermissionChanged();
    // Asks the user, registers with the answer and gives it.
    QCoro::Task<PushPermission> enableAndRegister();
    // Registers every refreshed token while `context` lives; refreshes reach
    // the backend only while listened to.
    QMetaObject::Connection listenTokenRefreshes(QObject *context);
    // Sends the device-wide mute end, none clearing it; not serialised with registrations.
    QCoro::Task<> setMutedUntil(std::optional<QDateTime> until);

    std::optional<PushPermission> lastRegisteredPermission() const { return m_lastPermission; }

private:
    QCoro::Task<> registerWith(PushPermission permission);
    QCoro::Task<bool> postRegistration(QString token, PushPermission permission);
    QCoro::Task<> registerRefreshedToken(QString token);
    void publish(PushRegistration r) const;
    void warn(const QString &message) const;
    async::TimerSource &timers() const;

    Deps m_deps;
    std::optional<PushPermission> m_lastPermission;
    async::AsyncLock m_chain;
};

} // namespace vo
