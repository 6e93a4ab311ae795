#pragma once

// The platform-neutral half of the Windows push bridge: what the host's probe
// reports, what it means for push, and how the channel answers map. Not
// chosen on this build (no Windows host side); kept for the Windows build.

#include "app/core/push/push_service.h"

#include <QString>

#include <chrono>
#include <optional>

namespace vo {

struct WindowsPushCapabilities {
    std::optional<QString> runtimeError; // why the push runtime could not be loaded
    bool noPackageIdentity = false;
    bool runsUnelevated = true;
    std::optional<qint64> lastChannelError; // the host's last channel request
    bool unsupported = false;
    bool operator==(const WindowsPushCapabilities &) const = default;
};

enum class WindowsPushUnavailable { runtimeMissing, noIdentity, elevated, unsupported };

// What Windows answers an elevated caller asking for a channel.
inline constexpr qint64 kWrongServerIdentity = 0x80004015;
inline constexpr auto kWnsChannel = "solvane/wns";
inline constexpr auto kWnsEventChannel = "solvane/wns/events";
inline constexpr std::chrono::seconds kWnsRefreshInterval{86400};

// First match wins, in the order the host tests them.
std::optional<WindowsPushUnavailable> windowsPushUnavailable(const WindowsPushCapabilities &caps);
std::optional<PushUnsupportedReason> windowsUnsupportedReason(const WindowsPushCapabilities &caps);
// The "notificationSetting" answer; a missing answer reads as "unsupported".
PushPermission windowsPermissionFromSetting(const std::optional<QString> &setting);
// A periodic channel request: the URI to hand out, none when unchanged.
std::optional<QString> windowsRefreshedChannel(const std::optional<QString> &lastHandedOut, const QString &fresh);

} // namespace vo
