#pragma once

// A plug-in's reply once the event loop has delivered it.

#include "lib/platform/channels.h"

#include <QFuture>

namespace vo::test {

platform::ChannelReply awaitReply(QFuture<platform::ChannelReply> reply);

} // namespace vo::test
