#pragma once

#include <QByteArray>
#include <QString>

#include <boost/json/fwd.hpp>

#include <chrono>
#include <optional>

namespace sim {

// What a fault rule does to the requests (or WebSocket connections) it matches.
enum class FaultAction {
    // HTTP
    status,         // answer with this status and body instead of the route
    drop,           // close the connection without an answer; the route never runs
    delay,          // the route runs, its answer is held back (also a WebSocket frame delay)
    commitThenDrop, // the route runs, then the connection closes without its answer
    endless,        // answers 200 with a body that never ends (chunked, or a huge Content-Length)
    endlessHead,    // answers a status line and header lines that never end
    pad,            // the route runs, its JSON object answer padded with zeros to about this size
    // WebSocket
    refuse,    // answer the upgrade with an HTTP error instead of switching protocols
    dropAfter, // cut the connection this long after it opened
    duplicate, // send a frame twice
    noPong,    // stop reading the connection: pings go unanswered, as from a peer that hangs
};

// One rule of the fault switch. Rules are written as text (the command line) or
// as a JSON object (/sim/faults) with the same keys; see sim/README.md.
struct FaultRule {
    // An HTTP method in upper case, "*" for any, "WS", "CHUNK" (history chunk
    // queries) or "GRAPHQL" (GraphQL operations, by request path + "/" + first field).
    QString method;
    QString path; // a path pattern: "*" within one segment, "**" across segments
    FaultAction action = FaultAction::status;
    int status = 0;                 // status: its status; refuse: the status it answers
    std::optional<QByteArray> body; // status: the body (a JSON error when none)
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds dropAfter{0};
    // endless: the Content-Length it announces (and then sends); none: chunked without end.
    std::optional<qint64> contentLength;
    // pad: about how long the padded answer's body is, in bytes.
    qint64 padBytes = 0;
    std::optional<int> count;       // applies to at most this many matches
    std::optional<double> fraction; // applies to each match with this probability

    bool isSocketRule() const { return method == QLatin1String("WS"); }
    bool isChunkRule() const { return method == QLatin1String("CHUNK"); }
    bool isGraphQLRule() const { return method == QLatin1String("GRAPHQL"); }
    // Method and path both match (a socket rule matches only "WS", a chunk rule
    // only "CHUNK", a GraphQL rule only "GRAPHQL").
    bool matches(const QString &requestMethod, const QString &requestPath) const;

    // The rule in its text form; parsing it gives the same rule.
    QString text() const;
    boost::json::object toJson() const;
};

struct FaultRuleParse {
    std::optional<FaultRule> rule;
    QString error; // what is wrong, when rule is empty
};

// "METHOD PATH KEY[=VALUE]…", e.g. "GET /me status=503 count=1". A "body=" key
// takes the rest of the line, spaces included. "chunk-5xx=F" is short for
// "CHUNK /** status=503 fraction=F".
FaultRuleParse parseFaultRule(const QString &text);
// {"method", "path", and the same keys as the text form}.
FaultRuleParse faultRuleFromJson(const boost::json::value &value);

} // namespace sim
