/*
 * Turns acquire and release into "enable" and "disable" calls on the host's channel. Each call is
 * spawned as a task of its own, so the caller neither waits for nor sees the outcome.
 */
#include "app/core/platform/wake_lock.h"

#include "lib/async/spawn.h"
#include "lib/platform/channel_call.h"

namespace vo {

namespace {

// Started and not awaited: the answer changes nothing for the caller.
QCoro::Task<> callQuietly(const platform::ChannelRegistry *registry, QString method)
{
    try {
        // An exception stops here because no caller awaits this task and could receive it.
        co_await platform::call(registry, ChannelWakeLockService::kChannel, std::move(method));
    } catch (...) {
    }
}

} // namespace

const QString ChannelWakeLockService::kChannel = QStringLiteral("wake_lock");

void ChannelWakeLockService::acquire()
{
    async::spawn(callQuietly(m_registry, QStringLiteral("enable")), QStringLiteral("wake-lock"));
}

void ChannelWakeLockService::release()
{
    async::spawn(callQuietly(m_registry, QStringLiteral("disable")), QStringLiteral("wake-lock"));
}

std::shared_ptr<WakeLockService> wakeLockServiceFor(const platform::ChannelRegistry *registry)
{
    // A null registry also ends at the no-op service, so callers always get a usable pointer.
    if (registry && registry->channel(ChannelWakeLockService::kChannel))
        return std::make_shared<ChannelWakeLockService>(registry);
    return std::make_shared<NoopWakeLockService>();
}

} // namespace vo
