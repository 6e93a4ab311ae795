#pragma once

// Answers the fault switch writes itself, for the rules whose answer is not a
// route's: a head that never ends, and a route's answer padded to a size.

#include "sim/server/http_server.h"

#include <QTcpSocket>

namespace sim {

// A response head that never ends, as a misbehaving server or proxy sends
// one: the status line, then header lines without the blank line that would
// close them. It is written only as fast as the client reads, so the stand-in
// holds a few blocks at a time, and it ends when the client closes.
void startEndlessHead(QTcpSocket *socket);

// The reply with a JSON object body grown to about `bytes`: a last member
// "pad" holding an array of zeros. Valid JSON the client reads whole; a reply
// that is not a JSON object is left as it is.
Reply paddedReply(Reply reply, qint64 bytes);

} // namespace sim
