/*
 * Serves a signed-in user's alerts, alert history and mutes under /me, a site's GraphQL endpoint
 * under /goalert, and loopback control routes under /sim/alerts that fire and resolve rules. The
 * groups work on an AlertBook, so with the same book passed to both installers a rule fired
 * through the control route shows up in the next /me/alerts. User handlers first settle who is
 * asking, then check the input, and touch the book last; a refusal at an earlier step leaves it
 * unchanged. The GraphQL route answers through a Deferred, since a fault can delay or drop its
 * reply. Times go out as epoch seconds, while the book's clock runs in milliseconds.
 */
#include "sim/alerts/backend_alert_routes.h"

#include "sim/alerts/alert_http.h"
#include "sim/alerts/goalert_graphql.h"
#include "sim/auth/auth_routes.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"

#include <boost/json.hpp>

namespace sim::alerts {

namespace json = boost::json;

namespace {

// The key joins scope and target, as in "rule:Pump hot". The site is not part of it, so mutes of
// one target at two sites share a muteKey and differ in clientId, which is left out when the mute
// names no site.
json::object muteJson(const AlertMute &m)
{
    json::object o{{"muteKey", toJson(m.scope + QLatin1Char(':') + m.target)},
                   {"scope", toJson(m.scope)},
                   {"target", toJson(m.target)},
                   {"mutedUntil", m.mutedUntilS}};
    if (!m.clientId.isEmpty())
        o["clientId"] = toJson(m.clientId);
    return o;
}


// Both the default and the upper bound of the history's limit parameter; the error text there
// spells out 200 and has to change along with it.
constexpr int kPageSize = 200;
// 366 days, so that a full year ahead fits in a leap year too: 31 622 400 seconds.
constexpr qint64 kLongestMuteS = 366LL * 24 * 3600;
constexpr int kLongestMuteTarget = 200;

Reply invalid(const QString &code, const QString &detail)
{
    return errorReply(400, code, detail);
}

// Optional keys are left out instead of sent empty. severity and untilS are tested for presence,
// not for their value, so an until of 0 would still be sent. The sequence number is not part of
// the event; it leaves the server inside the cursor.
json::object historyJson(const HistoryEvent &e)
{
    json::object o{{"kind", toJson(e.kind)}, {"at", e.atS}, {"alertId", toJson(e.alertId)}, {"name", toJson(e.name)}};
    if (!e.summary.isEmpty())
        o["summary"] = toJson(e.summary);
    if (!e.actor.isEmpty())
        o["actor"] = toJson(e.actor);
    if (e.severity)
        o["severity"] = toJson(severityName(*e.severity));
    if (e.untilS)
        o["until"] = *e.untilS;
    if (!e.reason.isEmpty())
        o["reason"] = toJson(e.reason);
    return o;
}

// A page ends after an event; the next page starts below it. The cursor names
// that event by its time (with its UTC offset, as the history store writes
// it) and its sequence number: "2026-12-16T09:41:07+00:00~1234".
QString cursorAfter(const HistoryEvent &e)
{
    return QDateTime::fromSecsSinceEpoch(e.atS, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("+00:00~") + QString::number(e.seq);
}

// Undoes cursorAfter: "2026-12-16T09:41:07+00:00~1234" is cut at the last tilde into the instant,
// brought from milliseconds down to seconds, and the sequence number 1234. A missing tilde, an
// instant without an offset or a number that does not parse gives nullopt, which the caller
// answers as invalid_cursor.
std::optional<std::pair<qint64, qint64>> readCursor(const QString &cursor)
{
    const qsizetype tilde = cursor.lastIndexOf(QLatin1Char('~'));
    if (tilde < 0)
        return std::nullopt;
    const QString at = cursor.left(tilde);
    // An instant with an offset: a "+" that arrived unencoded became a space.
    if (!at.contains(QLatin1Char('+')) && !at.endsWith(QLatin1Char('Z')))
        return std::nullopt;
    const auto ms = parseInstant(at);
    bool ok = false;
    const qint64 seq = cursor.mid(tilde + 1).toLongLong(&ok);
    if (!ms || !ok)
        return std::nullopt;
    return std::pair{*ms / 1000, seq};
}

// A missing parameter and one that is not a whole number both give nullopt, so the caller can't
// tell them apart and refuses both with one message. " 1700 " reads as 1700, "17.5" is refused.
std::optional<qint64> epochSeconds(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 n = text->trimmed().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// Null stands for "who holds a Reply". The callers rely on that when they go on to
// std::get<Reply>, which throws if the variant holds a User pointer instead.
User *userOf(std::variant<User *, Reply> &who)
{
    auto *u = std::get_if<User *>(&who);
    return u ? *u : nullptr;
}

} // namespace

// The handlers keep references to the arguments and run after this function has returned, so
// server, accounts, plant and book must outlive the routes.
void installBackendAlertRoutes(HttpServer &server, Accounts &accounts, const Plant &plant, AlertBook &book)
{
    server.route("GET", QStringLiteral("/me/fleet"), [&](const Call &call) {
        User *user = authenticatedUser(accounts, call);
        if (!user)
            return unauthorized();
        json::array sites;
        for (const Site *s : visibleSites(plant, *user)) {
            json::object o{{"clientId", toJson(s->slug)}, {"activeAlarms", book.activeAlarms(s->slug)}};
            // A site for which the book has no such time goes out without lastResolvedAt, so
            // clients must treat the key as optional.
            if (const auto last = book.lastResolvedAtS(s->slug))
                o["lastResolvedAt"] = *last;
            sites.push_back(std::move(o));
        }
        return jsonReply(200, json::object{{"sites", sites}});
    });

    server.route("GET", QStringLiteral("/me/alerts"), [&](const Call &call) {
        auto who = effectiveUser(accounts, call);
        User *user = userOf(who);
        if (!user)
            return std::get<Reply>(who);
        json::array alerts;
        for (const Site *s : visibleSites(plant, *user)) {
            const AlertBook::SiteBook &site = *book.site(s->slug);
            for (const auto &a : book.firing(s->slug)) {
                json::object o{{"clientId", toJson(s->slug)},
                               {"alertId", toJson(AlertBook::alertIdOf(a))},
                               {"alertname", toJson(a.rule->title)},
                               {"severity", toJson(severityName(a.rule->severity))},
                               {"summary", toJson(a.annotations.value(QStringLiteral("summary")))},
                               {"startsAt", a.state->startsAtMs / 1000},
                               {"status", "unacknowledged"}};
                // The entry starts out with the rule's own summary and as unacknowledged. An
                // incident whose id the alert's state carries replaces the summary, and adds who
                // acknowledged and when if it was acknowledged. An alert without an incident keeps
                // the starting values.
                for (const GoAlertIncident &i : site.incidents)
                    if (a.state->goAlertId == i.id) {
                        o["summary"] = toJson(i.summary);
                        if (i.status == GoAlertIncident::Status::acknowledged) {
                            o["status"] = "acknowledged";
                            o["ackedBy"] = toJson(i.ackedBy);
                            o["ackedAt"] = i.ackedAtMs / 1000;
                        }
                    }
                alerts.push_back(std::move(o));
            }
        }
        return jsonReply(200, json::object{{"alerts", std::move(alerts)}});
    });

    server.route("GET", QStringLiteral("/me/alerts/history"), [&](const Call &call) {
        auto who = effectiveUser(accounts, call);
        User *user = userOf(who);
        if (!user)
            return std::get<Reply>(who);
        const auto query = queryFields(call);
        const QString slug = queryValue(query, QStringLiteral("clientId")).value_or(QString());
        if (slug.isEmpty())
            return invalid(QStringLiteral("invalid_request"), QStringLiteral("clientId is required"));
        // An unknown site is told apart from a forbidden one, 404 before 403; the access check
        // thus runs on a slug the plant knows.
        if (!plant.site(slug))
            return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("Unknown site %1").arg(slug));
        if (!canSeeSite(*user, slug))
            return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("No access to site %1").arg(slug));
        const auto from = epochSeconds(queryValue(query, QStringLiteral("from")));
        const auto to = epochSeconds(queryValue(query, QStringLiteral("to")));
        if (!from || !to || *to < *from)
            return invalid(QStringLiteral("invalid_request"),
                           QStringLiteral("from and to are epoch seconds, from not after to"));
        int limit = kPageSize;
        if (const auto l = queryValue(query, QStringLiteral("limit"))) {
            bool ok = false;
            limit = l->toInt(&ok);
            if (!ok || limit < 1 || limit > kPageSize)
                return invalid(QStringLiteral("invalid_request"), QStringLiteral("limit is from 1 to 200"));
        }
        std::optional<std::pair<qint64, qint64>> below;
        if (const auto c = queryValue(query, QStringLiteral("cursor")); c && !c->isEmpty()) {
            below = readCursor(*c);
            if (!below)
                return invalid(QStringLiteral("invalid_cursor"), QStringLiteral("The cursor is not one this server gave"));
        }
        const auto &history = book.site(slug)->history;
        json::array events;
        const HistoryEvent *last = nullptr;
        bool more = false;
        // Newest first.
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            // Events after to are skipped, but the first one before from ends the walk. That is
            // right as long as the history is kept in ascending time order; an event filed out of
            // order could cut the page short.
            if (it->atS > *to)
                continue;
            if (it->atS < *from)
                break;
            // Keeps what lies strictly below the cursor's pair of time and sequence number. With a
            // cursor of (100, 7), the events (100, 8) and (100, 7) are skipped, (100, 6) and (99,
            // 9) are kept. Time alone would lose or repeat events that share a second.
            if (below && (it->atS > below->first || (it->atS == below->first && it->seq >= below->second)))
                continue;
            // The limit is tested before an event is added, so more is set when a further event in
            // the range really exists. With a limit of 2, two events give a page without
            // nextCursor; a third makes nextCursor name the second.
            if (int(events.size()) == limit) {
                more = true;
                break;
            }
            events.push_back(historyJson(*it));
            last = &*it;
        }
        json::object page{{"events", std::move(events)}};
        if (more && last)
            page["nextCursor"] = toJson(cursorAfter(*last));
        return jsonReply(200, page);
    });

    server.route("GET", QStringLiteral("/me/alert-mutes"), [&](const Call &call) {
        auto who = effectiveUser(accounts, call);
        User *user = userOf(who);
        if (!user)
            return std::get<Reply>(who);
        json::array mutes;
        for (const AlertMute &m : book.mutes(user->userId))
            mutes.push_back(muteJson(m));
        return jsonReply(200, json::object{{"mutes", std::move(mutes)}});
    });

    // A mute names the site it holds at, one the user has a role at.
    const auto readSite = [&plant](const User &user, const QString &clientId) -> std::optional<Reply> {
        // nullopt means accepted, here and in readScopeTarget. An empty clientId passes, as a mute
        // may name no site.
        if (clientId.isEmpty())
            return std::nullopt;
        if (!plant.site(clientId))
            return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("Unknown site %1").arg(clientId));
        if (!canSeeSite(user, clientId))
            return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("No access to site %1").arg(clientId));
        return std::nullopt;
    };

    const auto readScopeTarget = [](const QString &scope, const QString &target) -> std::optional<Reply> {
        if (scope != QLatin1String("rule") && scope != QLatin1String("equipment"))
            return invalid(QStringLiteral("invalid_scope"), QStringLiteral("scope is rule or equipment"));
        // Trimming serves the test for emptiness alone: a target of blanks is refused, but " P1"
        // passes with its blank, and the handlers hand it on untrimmed. The length counts the
        // blanks too.
        if (target.trimmed().isEmpty() || target.size() > kLongestMuteTarget)
            return invalid(QStringLiteral("invalid_target"), QStringLiteral("target is a text of 1 to 200 characters"));
        return std::nullopt;
    };

    // The two checkers are captured by value because they are locals of the installer and are gone
    // by the time a request arrives; the remaining captures refer to its arguments.
    server.route("PUT", QStringLiteral("/me/alert-mutes"), [&, readScopeTarget, readSite](const Call &call) {
        auto who = effectiveUser(accounts, call);
        User *user = userOf(who);
        if (!user)
            return std::get<Reply>(who);
        const auto body = jsonObjectBody(call);
        if (!body)
            return invalid(QStringLiteral("invalid_request"), QStringLiteral("The body is not a JSON object"));
        const QString scope = stringAt(*body, "scope");
        const QString target = stringAt(*body, "target");
        if (auto refused = readScopeTarget(scope, target))
            return *refused;
        const auto *until = body->if_contains("mutedUntil");
        if (!until || !until->is_number())
            return invalid(QStringLiteral("invalid_request"), QStringLiteral("mutedUntil is epoch seconds"));
        const double untilS = until->to_number<double>();
        const qint64 now = book.nowMs() / 1000;
        // The range is checked as a double, before the cast to qint64 further down, since casting
        // a number that does not fit is undefined. now is the book's clock in seconds. With now at
        // 1000, an until of 1000 is refused and 31 623 400 is the latest one accepted.
        if (!std::isfinite(untilS) || untilS <= double(now) || untilS > double(now + kLongestMuteS))
            return invalid(QStringLiteral("invalid_until"),
                           QStringLiteral("mutedUntil is in the future and at most a year ahead"));
        const auto *site = body->if_contains("clientId");
        // A clientId of the wrong type is refused here, so that a number, say, is not taken for a
        // mute without a site. null is let through like a missing key.
        if (site && !site->is_string() && !site->is_null())
            return invalid(QStringLiteral("invalid_request"), QStringLiteral("clientId is a site slug"));
        const QString clientId = stringAt(*body, "clientId");
        if (auto refused = readSite(*user, clientId))
            return *refused;
        const AlertMute mute{scope, target, qint64(untilS), clientId};
        book.putMute(user->userId, mute);
        return jsonReply(200, muteJson(mute));
    });

    server.route("DELETE", QStringLiteral("/me/alert-mutes"), [&, readScopeTarget, readSite](const Call &call) {
        auto who = effectiveUser(accounts, call);
        User *user = userOf(who);
        if (!user)
            return std::get<Reply>(who);
        // Unlike PUT, DELETE takes scope, target and clientId from the query and reads no body.
        // The same checkers apply, so the two accept the same targets and sites.
        const auto query = queryFields(call);
        const QString scope = queryValue(query, QStringLiteral("scope")).value_or(QString());
        const QString target = queryValue(query, QStringLiteral("target")).value_or(QString());
        if (auto refused = readScopeTarget(scope, target))
            return *refused;
        const QString clientId = queryValue(query, QStringLiteral("clientId")).value_or(QString());
        if (auto refused = readSite(*user, clientId))
            return *refused;
        // Removing a mute that is not there is done as well: a retried DELETE succeeds.
        book.removeMute(user->userId, scope, target, clientId);
        return Reply{204, {}, "application/json", {}};
    });

    server.routeDeferred("POST", QStringLiteral("/goalert/([^/]+)/graphql"), [&](const Call &call, Deferred answer) {
        const QString slug = call.captures.value(0);
        auto who = siteUser(accounts, plant, call, slug);
        User *user = userOf(who);
        if (!user)
            return answer.send(std::get<Reply>(who));
        // Reading and preparing each give their result or a finished refusal. Such refusals go out
        // before the fault switch is asked, as it needs the root field of a prepared operation.
        auto request = readGraphQLBody(call.request.body());
        if (auto *refusal = std::get_if<GraphQLAnswer>(&request))
            return answer.send(jsonReply(refusal->status, refusal->body));
        auto prepared = prepareGraphQL(std::get<GraphQLRequest>(request));
        if (auto *refusal = std::get_if<GraphQLAnswer>(&prepared))
            return answer.send(jsonReply(refusal->status, refusal->body));
        // op refers into prepared, which therefore has to stay in place until the operation has
        // run.
        const PreparedOperation &op = std::get<PreparedOperation>(prepared);
        // The fault switch sees each operation by its first field: /goalert/<site>/graphql/updateAlerts.
        const auto fault = server.faults().forGraphQL(call.path() + QLatin1Char('/') + op.rootField);
        // status and drop are handled before the operation runs, so the book stays as it was and a
        // client may send the same request again.
        if (fault && fault->action == FaultAction::status)
            return answer.send(faultReply(fault->status, fault->body));
        if (fault && fault->action == FaultAction::drop)
            return answer.send(Reply::dropped());
        const GraphQLAnswer result = executeGraphQL(op, book, slug, GoAlertActor{user->email, user->name});
        const Reply reply = jsonReply(result.status, result.body);
        // The operation has taken effect by now, but the client gets no answer. This differs from
        // drop, where nothing was carried out, though both look the same from outside.
        if (fault && fault->action == FaultAction::commitThenDrop)
            return answer.send(Reply::dropped());
        if (fault && fault->action == FaultAction::delay) {
            // Only the reply is held back; the operation already ran. answer and reply are
            // captured by copy because the handler returns before the timer fires, and the return
            // below keeps the answer from going out twice.
            server.faults().timers().singleShot(fault->delay, [answer, reply] { answer.send(reply); });
            return;
        }
        answer.send(reply);
    });
}

void installAlertControlRoutes(HttpServer &server, AlertBook &book)
{
    // Shared entry check of the fire and resolve routes. nullopt means that slug and rule are
    // filled in and that the book knows both; after a refusal the two strings may be unset or name
    // something unknown. The caller's address is checked first, so a remote caller learns nothing
    // about sites or rules.
    const auto target = [&book](const Call &call, QString *slug, QString *rule) -> std::optional<Reply> {
        if (!fromLoopback(call))
            return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("Answered on loopback only"));
        const auto body = jsonObjectBody(call);
        if (!body)
            return invalid(QStringLiteral("invalid_request"), QStringLiteral("The body is not a JSON object"));
        *slug = stringAt(*body, "clientId");
        *rule = stringAt(*body, "rule");
        const AlertBook::SiteBook *site = book.site(*slug);
        if (!site)
            return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("Unknown site \"%1\"").arg(*slug));
        if (!book.findRule(*site, *rule)) {
            // The refusal lists the titles of the site's rules, so that a mistyped name can be put
            // right without another request.
            QStringList names;
            for (const AlertRule &r : site->rules)
                names << r.title;
            return errorReply(404, QStringLiteral("rule_not_found"),
                              QStringLiteral("No rule \"%1\"; the rules are: %2").arg(*rule, names.join(QStringLiteral(", "))));
        }
        return std::nullopt;
    };
    // Dereferences the site and the rule without a test, so it may be called only with a slug and
    // rule that target has accepted. alertId and fingerprint are added while the rule fires and
    // are absent otherwise.
    const auto described = [&book](const QString &slug, const QString &ruleKey) {
        const AlertBook::SiteBook *site = book.site(slug);
        const AlertRule *rule = book.findRule(*site, ruleKey);
        json::object o{{"clientId", toJson(slug)}, {"rule", toJson(rule->title)}, {"uid", toJson(rule->uid)}};
        for (const auto &a : book.firing(slug))
            if (a.rule->uid == rule->uid) {
                o["alertId"] = toJson(AlertBook::alertIdOf(a));
                o["fingerprint"] = toJson(a.fingerprint);
            }
        return o;
    };

    server.route("POST", QStringLiteral("/sim/alerts/fire"), [&book, target, described](const Call &call) {
        QString slug, rule;
        if (auto refused = target(call, &slug, &rule))
            return *refused;
        // Firing comes before described, which finds the new alert's id and fingerprint only once
        // the book lists it as firing.
        if (book.fire(slug, rule) == AlertBook::Outcome::unchanged)
            return errorReply(409, QStringLiteral("already_firing"), QStringLiteral("The rule fires already"));
        return jsonReply(200, described(slug, rule));
    });

    server.route("POST", QStringLiteral("/sim/alerts/resolve"), [&book, target, described](const Call &call) {
        QString slug, rule;
        if (auto refused = target(call, &slug, &rule))
            return *refused;
        // Taken before resolving, because afterwards the alert is no longer among the firing ones
        // and its id could not be reported. If the rule was not firing, the description is dropped
        // and the answer is 409.
        json::object before = described(slug, rule);
        if (book.resolve(slug, rule) == AlertBook::Outcome::unchanged)
            return errorReply(409, QStringLiteral("not_firing"), QStringLiteral("The rule does not fire"));
        return jsonReply(200, before);
    });

    server.route("GET", QStringLiteral("/sim/alerts/rules"), [&book](const Call &call) {
        if (!fromLoopback(call))
            return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("Answered on loopback only"));
        const QString slug = queryValue(queryFields(call), QStringLiteral("clientId")).value_or(QString());
        const AlertBook::SiteBook *site = book.site(slug);
        if (!site)
            return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("Unknown site \"%1\"").arg(slug));
        json::array rules;
        for (const AlertRule &r : site->rules) {
            const RuleState &s = site->states[r.uid];
            rules.push_back(json::object{{"uid", toJson(r.uid)},
                                         {"rule", toJson(r.title)},
                                         {"severity", toJson(severityName(r.severity))},
                                         {"instrument", toJson(r.tag)},
                                         {"panelId", r.panelId},
                                         {"firing", s.firing},
                                         {"held", s.hold != RuleState::Hold::none}});
        }
        return jsonReply(200, json::object{{"rules", std::move(rules)}});
    });

    server.route("GET", QStringLiteral("/sim/alerts/acks"), [&book](const Call &call) {
        if (!fromLoopback(call))
            return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("Answered on loopback only"));
        const auto slug = queryValue(queryFields(call), QStringLiteral("clientId"));
        json::array acks;
        // Without clientId the acknowledgements of all sites are listed. The slug is compared, not
        // looked up, so an unknown site gives an empty list here and not the 404 of
        // /sim/alerts/rules.
        for (const AckRecord &a : book.ackLog())
            if (!slug || *slug == a.clientId)
                acks.push_back(json::object{{"clientId", toJson(a.clientId)},
                                            {"alertId", a.alertId},
                                            {"by", toJson(a.by)},
                                            {"at", a.atMs / 1000}});
        return jsonReply(200, json::object{{"acks", std::move(acks)}});
    });
}

} // namespace sim::alerts
