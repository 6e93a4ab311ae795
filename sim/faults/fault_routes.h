#pragma once

#include <QHostAddress>

namespace sim {

class HttpServer;

// True for 127.0.0.0/8 and ::1, also when written as an IPv4-mapped IPv6 address.
bool isLoopbackPeer(const QHostAddress &peer);

// GET, POST and DELETE /sim/faults over the server's fault switch, answered
// only to a peer on this machine: a fault switch open to the network would let
// anyone make the stand-in misbehave for everyone.
void installFaultRoutes(HttpServer &server);

} // namespace sim
