/*
 * Runs the event loop until a plug-in's future has finished, then returns its result.
 */
#include "tests/host/plugin_reply.h"

#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace vo::test {

platform::ChannelReply awaitReply(QFuture<platform::ChannelReply> reply)
{
    EXPECT_TRUE(processUntil([&] { return reply.isFinished(); }));
    return reply.result();
}

} // namespace vo::test
