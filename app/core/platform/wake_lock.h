#pragma once

// The wake lock through the host's "wake_lock" channel.

#include "app/core/platform/platform_switches.h"
#include "lib/platform/channels.h"

#include <memory>

namespace vo {

// Asks the host to hold off the screensaver. A refusal or a failure leaves
// the display to its own settings: nothing the user can act on.
class ChannelWakeLockService final : public WakeLockService {
public:
    explicit ChannelWakeLockService(const platform::ChannelRegistry *registry) : m_registry(registry) {}
    void acquire() override;
    void release() override;

    static const QString kChannel;

private:
    const platform::ChannelRegistry *m_registry;
};

// The channel's service when the host registered the channel, else the no-op one.
std::shared_ptr<WakeLockService> wakeLockServiceFor(const platform::ChannelRegistry *registry);

} // namespace vo
