/*
 * Lets a local client list, add and clear the fault rules of a running server over HTTP. Each
 * handler checks the peer's address before it touches the switch or the body, and answers 403 to
 * others. Adding reads the whole body into a temporary list first, then hands the rules to the
 * switch and answers with the resulting listing, so the caller sees its rules beside those already
 * set.
 */
#include "sim/faults/fault_routes.h"

#include "sim/server/http_server.h"
#include "sim/server/json_io.h"

namespace sim {

namespace {

// Each element is the rule's JSON form plus its one-line text and its hit count. The status is the
// caller's, since reading answers 200 and adding 201.
Reply listing(const FaultSwitch &faults, int status)
{
    boost::json::array rules;
    for (const auto &e : faults.rules()) {
        boost::json::object o = e.rule.toJson();
        o["rule"] = toJson(e.rule.text());
        o["hits"] = e.hits;
        rules.push_back(std::move(o));
    }
    return jsonReply(status, boost::json::object{{"rules", std::move(rules)}});
}

Reply notHere()
{
    return errorReply(403, QStringLiteral("forbidden"),
                      QStringLiteral("The fault switch answers on loopback only"));
}

} // namespace

bool isLoopbackPeer(const QHostAddress &peer)
{
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).isLoopback();
    return peer.isLoopback();
}

void installFaultRoutes(HttpServer &server)
{
    // The handlers keep this reference, so the switch must live as long as the routes do.
    FaultSwitch &faults = server.faults();
    server.route("GET", QStringLiteral("/sim/faults"), [&faults](const Call &call) {
        if (!isLoopbackPeer(call.request.remoteAddress()))
            return notHere();
        return listing(faults, 200);
    });
    server.route("POST", QStringLiteral("/sim/faults"), [&faults](const Call &call) {
        if (!isLoopbackPeer(call.request.remoteAddress()))
            return notHere();
        const QByteArray body = call.request.body();
        boost::system::error_code ec;
        const boost::json::value parsed =
            boost::json::parse(std::string_view(body.constData(), size_t(body.size())), ec);
        if (ec)
            return errorReply(400, QStringLiteral("invalid_request"), QStringLiteral("The body is not JSON"));
        // One rule or a list of them; nothing is added unless all of them read.
        std::vector<FaultRule> added;
        // Collects a rule that reads and returns an empty text; otherwise returns the reason,
        // which becomes the 400 answer. Returning early discards the rules collected so far.
        const auto one = [&](const boost::json::value &v) -> QString {
            FaultRuleParse p = faultRuleFromJson(v);
            if (p.rule)
                added.push_back(std::move(*p.rule));
            return p.error;
        };
        if (parsed.is_array()) {
            for (const auto &v : parsed.get_array())
                if (const QString error = one(v); !error.isEmpty())
                    return errorReply(400, QStringLiteral("invalid_rule"), error);
        } else if (const QString error = one(parsed); !error.isEmpty()) {
            return errorReply(400, QStringLiteral("invalid_rule"), error);
        }
        // An empty array gets here too: it adds nothing and still answers 201.
        for (auto &rule : added)
            faults.add(std::move(rule));
        return listing(faults, 201);
    });
    server.route("DELETE", QStringLiteral("/sim/faults"), [&faults](const Call &call) {
        if (!isLoopbackPeer(call.request.remoteAddress()))
            return notHere();
        faults.clear();
        return Reply{204, {}, "application/json", {}};
    });
}

} // namespace sim
