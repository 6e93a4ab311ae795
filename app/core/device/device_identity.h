#pragma once

#include "app/core/config/preferences.h"
#include "app/core/platform/secure_storage.h"
#include "lib/async/clock.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vo {

inline const PrefKey<QString> kDeviceIdPref{"solvane_device_id", {}};
inline constexpr auto kDeviceIdSecureKey = "solvane_device_id";

// 32 lower-case hexadecimal digits from 16 cryptographically random bytes.
QString newDeviceId();

// This installation's stable id: kept in the preferences, mirrored in secure
// storage so that it survives a reinstall.
class DeviceIdentity {
public:
    DeviceIdentity(std::shared_ptr<Preferences> prefs, std::shared_ptr<SecureStorage> secure,
                   async::TimerSource &timers = async::systemTimers(),
                   std::chrono::milliseconds keychainTimeout = std::chrono::seconds(3));

    // The id, created and stored on first use.
    QString stableDeviceId();
    // Aligns preferences and secure storage; the preferences win. Never throws.
    QCoro::Task<> reconcileDeviceIdWithKeychain();

private:
    std::shared_ptr<Preferences> m_prefs;
    std::shared_ptr<SecureStorage> m_secure;
    async::TimerSource &m_timers;
    std::chrono::milliseconds m_timeout;
    std::optional<QString> m_id;
};

struct DeviceDescriptor {
    std::optional<QString> label;
    std::optional<QString> osVersion;

    QString toString() const;
    bool operator==(const DeviceDescriptor &) const = default;
};

// What the platform says about this machine.
struct PlatformDeviceInfo {
    enum class Kind { macOS, linuxDesktop, other } kind = Kind::other;
    QString computerName;
    QString hostName;
    int osMajor = 0, osMinor = 0, osPatch = 0;
    QString osPrettyName; // Linux: the distribution's pretty name
};

using DeviceInfoLoader = std::function<QCoro::Task<PlatformDeviceInfo>()>;

// The information of this machine from Qt's system information.
QCoro::Task<PlatformDeviceInfo> loadPlatformDeviceInfo();

// Control characters dropped, white space collapsed, at most 64 characters; none when empty.
std::optional<QString> normalizeDescriptor(const QString &text);

// The descriptor sent with a registration; empty on failure or after the time-out. Never throws.
QCoro::Task<DeviceDescriptor> describeThisDevice(DeviceInfoLoader loader = loadPlatformDeviceInfo,
                                                 async::TimerSource &timers = async::systemTimers(),
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace vo
