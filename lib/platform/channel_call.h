#pragma once

// Awaiting a platform channel from application code.

#include "lib/platform/channels.h"

#include <QCoroFuture>
#include <QCoroTask>

namespace platform {

// Calls method on the named channel. A channel that is not registered answers
// "not implemented", like a platform without the facility.
inline QCoro::Task<ChannelReply> call(const ChannelRegistry *registry, QString channel, QString method,
                                      QVariantList args = {})
{
    std::shared_ptr<Channel> ch = registry ? registry->channel(channel) : nullptr;
    if (!ch)
        co_return ChannelReply::notImplemented(channel + QLatin1Char('.') + method);
    QFuture<ChannelReply> f = ch->invoke(method, args);
    co_return co_await f;
}

} // namespace platform
