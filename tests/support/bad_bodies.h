#pragma once

// Answers of 200 that are not what a read asked for, one of each kind a
// gateway, a proxy's sign-in page or a half-written answer brings: each must
// fail the read that gets it, never read as an empty value.

#include "sim/server/http_server.h"

#include <vector>

namespace vo::test {

struct BadBody {
    const char *name;
    sim::Reply reply;
};

// What the read asks for: the wrong type is the other one.
enum class AskedFor { list, object };

std::vector<BadBody> badBodies(AskedFor asked);

} // namespace vo::test
