/*
 * Lists unusable 200 replies, fitted to the shape the read wants.
 */
#include "tests/support/bad_bodies.h"

namespace vo::test {

std::vector<BadBody> badBodies(AskedFor asked)
{
    // "{}" is already the wrong type for a list; for an object it only lacks fields, so "[]" is
    // the mismatch there.
    const bool list = asked == AskedFor::list;
    return {
        {"a page of HTML", {200, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html", {}}},
        {"no body", sim::Reply::json(200, "")},
        {"null", sim::Reply::json(200, "null")},
        {list ? "an object" : "an empty object", sim::Reply::json(200, "{}")},
        {"the wrong type", sim::Reply::json(200, list ? R"("none")" : "[]")},
        {"cut short", sim::Reply::json(200, list ? R"([{"id":"a1","status":{)" : R"({"items":[{"id":)")},
    };
}

} // namespace vo::test
