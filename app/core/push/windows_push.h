#pragma once

// Push through the Windows push notification service, over the host's
// "solvane/wns" channels: what the host's probe reports, what it means for
// push, and the push service itself. A Windows build's start-up chooses it as
// its push service (startWindowsPush); this build never does.

#include "app/core/push/push_service.h"
#include "lib/async/clock.h"
#include "lib/platform/channels.h"

#include <QPointer>
#include <QString>

#include <memory>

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
std::optional<QString> windowsRefreshedChannel(const std::optional<QString> &lastHandedOut,
                                               const QString &fresh);

// What the host probed at start-up: the capabilities of the chosen push
// service when that is the Windows one, else none.
extern const reactive::Provider<std::optional<WindowsPushCapabilities>> windowsPushDiagnosticsProvider;

class WindowsPushService final : public PushService {
    Q_OBJECT
public:
    WindowsPushService(const platform::ChannelRegistry *registry, WindowsPushCapabilities capabilities,
                       async::TimerSource &timers = async::systemTimers());
    ~WindowsPushService() override;

    // Emits the target of the toast that started the application, then follows
    // toasts clicked while it runs, and starts the daily channel refresh.
    QCoro::Task<> start();

    bool isSupported() const override { return !windowsPushUnavailable(m_capabilities); }
    std::optional<PushUnsupportedReason> unsupportedReason() const override
    {
        return windowsUnsupportedReason(m_capabilities);
    }
    bool deniedIsFinal() const override { return false; }
    // Windows has no permission prompt: asking reads the setting.
    QCoro::Task<PushPermission> permissionStatus() override;
    QCoro::Task<PushPermission> requestPermission() override;
    QCoro::Task<std::optional<QString>> token() override;
    QCoro::Task<bool> openSystemSettings() override;

    const WindowsPushCapabilities &capabilities() const { return m_capabilities; }

private:
    void onEvent(const QString &event, const QVariant &payload);
    QCoro::Task<> refreshChannel();

    const platform::ChannelRegistry *m_registry;
    WindowsPushCapabilities m_capabilities;
    async::TimerSource &m_timers;
    std::shared_ptr<async::TimerHandle> m_refresh;
    std::optional<QString> m_lastChannel;
};

// The push step of a Windows build's start-up: the service over the host's
// bridge, started on the next turn, once the application listens to it.
QCoro::Task<std::shared_ptr<PushService>>
startWindowsPush(const platform::ChannelRegistry *registry, WindowsPushCapabilities capabilities,
                 async::TimerSource &timers = async::systemTimers());

} // namespace vo
