/*
 * Registers the HTTP handlers through which a client lists, reads, saves and deletes a site's
 * dashboards, reads its organisation and runs panel queries. Each handler first passes the slug
 * from its path through siteFor, and an error reply from there ends the request before its body is
 * looked at or the store is touched. Dashboard requests then go to the DashboardStore and queries
 * to runQueryBody or batchAnswer, whose outcome becomes a status and JSON. The handlers keep no
 * state of their own; they share the objects given at installation.
 */
#include "sim/grafana/grafana_routes.h"

#include "sim/auth/auth_routes.h"
#include "sim/grafana/batch_request.h"
#include "sim/grafana/demo_dashboards.h"
#include "sim/grafana/query_engine.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"

namespace sim {

namespace {

// The site a request may read: 401 without a valid token, 404 for an unknown
// site, 403 for a site the user has no role at.
std::variant<const Site *, Reply> siteFor(Accounts &accounts, const Plant &plant, const Call &call,
                                          const QString &slug)
{
    // The token is checked before the slug, so a caller without a valid one gets 401 whether or
    // not the site exists.
    User *user = authenticatedUser(accounts, call);
    if (!user)
        return unauthorized();
    const Site *site = plant.site(slug);
    if (!site)
        return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("Unknown site %1").arg(slug));
    if (!canSeeSite(*user, slug))
        return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("No access to site %1").arg(slug));
    return site;
}

// A history chunk query the fault switch fails: its status, else none.
std::optional<int> failedChunk(HttpServer &server, const Call &call, const boost::json::value &body)
{
    // Other queries never reach the fault switch, so live panels keep working while chunks fail.
    // With intervalMs 3600000, a window of 256 hours is 256 intervals, within the limit of 300,
    // and counts as a chunk; 24 hours at 60000 is 1440 intervals and does not.
    return isHistoryChunkQuery(body) ? server.faults().failHistoryChunk(call.path()) : std::nullopt;
}

} // namespace

// The handlers capture these arguments by reference and run after this function has returned, so
// each object must outlive the last request the server dispatches.
void installGrafanaRoutes(HttpServer &server, Accounts &accounts, const Plant &plant, QueryMemory &memory,
                          DashboardStore &dashboards)
{
    server.route(
        "GET", QStringLiteral("/dashboards/([^/]+)"), [&accounts, &plant, &dashboards](const Call &call) {
            auto site = siteFor(accounts, plant, call, call.captures.value(0));
            if (auto *r = std::get_if<Reply>(&site))
                return *r;
            // Past the check above the variant can only hold the pointer, which siteFor has
            // already tested for null, so neither the get nor the dereference can fail.
            const Site &s = *std::get<const Site *>(site);
            boost::json::array list;
            for (const auto &d : dashboards.listFor(s))
                list.push_back(boost::json::object{{"uid", toJson(d.uid)},
                                                   {"title", toJson(d.title)},
                                                   {"url", toJson(QStringLiteral("/d/%1").arg(d.uid))},
                                                   {"isOverview", d.isOverview}});
            return jsonReply(
                200, boost::json::object{{"overviewUid", toJson(overviewUid(s))}, {"dashboards", list}});
        });

    server.route("GET", QStringLiteral("/grafana/([^/]+)/api/dashboards/uid/([^/]+)"),
                 [&accounts, &plant, &dashboards](const Call &call) {
                     auto site = siteFor(accounts, plant, call, call.captures.value(0));
                     if (auto *r = std::get_if<Reply>(&site))
                         return *r;
                     const Site &s = *std::get<const Site *>(site);
                     auto dash = dashboards.dashboardFor(s, call.captures.value(1));
                     if (!dash)
                         return errorReply(404, QStringLiteral("dashboard_not_found"),
                                           QStringLiteral("Dashboard not found"));
                     return jsonReply(
                         200, boost::json::object{
                                  {"dashboard", std::move(*dash)},
                                  {"meta", boost::json::object{{"slug", toJson(call.captures.value(1))},
                                                               {"canEdit", false},
                                                               {"canSave", false},
                                                               {"folderTitle", toJson(s.name)}}}});
                 });

    // Grafana's save: {"dashboard":{…},"overwrite":bool}; a dashboard without
    // a uid is a new one.
    server.route(
        "POST", QStringLiteral("/grafana/([^/]+)/api/dashboards/db"),
        [&accounts, &plant, &dashboards](const Call &call) {
            auto site = siteFor(accounts, plant, call, call.captures.value(0));
            if (auto *r = std::get_if<Reply>(&site))
                return *r;
            const Site &s = *std::get<const Site *>(site);
            // Must stay alive until the save is done: dash below points into it rather than
            // holding a copy.
            const auto body = jsonObjectBody(call);
            const auto *dash = body ? body->if_contains("dashboard") : nullptr;
            if (!dash || !dash->is_object())
                return jsonReply(400, boost::json::object{{"message", "bad request data"}});
            const auto *overwrite = body->if_contains("overwrite");
            // Only a JSON true overwrites. A missing member, 1 or the string "true" counts as
            // false, which leaves the save open to a version mismatch.
            const auto saved = dashboards.save(s, dash->as_object(),
                                               overwrite && overwrite->is_bool() && overwrite->as_bool());
            if (std::holds_alternative<DashboardStore::VersionMismatch>(saved))
                return jsonReply(
                    412, boost::json::object{{"message", "The dashboard has been changed by someone else"},
                                             {"status", "version-mismatch"}});
            // Relies on Saved being the one outcome left; a further alternative in the store's
            // result would throw here unless it is handled above.
            const auto &ok = std::get<DashboardStore::Saved>(saved);
            // The uid comes from the store's result, not from the request, because a new dashboard
            // arrives without one.
            return jsonReply(200, boost::json::object{{"id", ok.id},
                                                      {"uid", toJson(ok.uid)},
                                                      {"url", toJson(QStringLiteral("/d/%1").arg(ok.uid))},
                                                      {"status", "success"},
                                                      {"version", ok.version},
                                                      {"slug", toJson(ok.uid)}});
        });

    server.route("DELETE", QStringLiteral("/grafana/([^/]+)/api/dashboards/uid/([^/]+)"),
                 [&accounts, &plant, &dashboards](const Call &call) {
                     auto site = siteFor(accounts, plant, call, call.captures.value(0));
                     if (auto *r = std::get_if<Reply>(&site))
                         return *r;
                     const QString uid = call.captures.value(1);
                     // The removal hands back the title, which the reply needs once the dashboard
                     // is gone; no title means there was nothing to delete.
                     const auto title = dashboards.remove(*std::get<const Site *>(site), uid);
                     if (!title)
                         return jsonReply(404, boost::json::object{{"message", "Dashboard not found"}});
                     return jsonReply(
                         200, boost::json::object{
                                  {"title", toJson(*title)},
                                  {"message", toJson(QStringLiteral("Dashboard %1 deleted").arg(*title))},
                                  {"uid", toJson(uid)}});
                 });

    server.route("GET", QStringLiteral("/grafana/([^/]+)/api/org"), [&accounts, &plant](const Call &call) {
        auto site = siteFor(accounts, plant, call, call.captures.value(0));
        if (auto *r = std::get_if<Reply>(&site))
            return *r;
        return jsonReply(
            200, boost::json::object{{"id", 1}, {"name", toJson(std::get<const Site *>(site)->name)}});
    });

    server.route(
        "POST", QStringLiteral("/grafana/([^/]+)/api/ds/query"),
        [&server, &accounts, &plant](const Call &call) {
            auto site = siteFor(accounts, plant, call, call.captures.value(0));
            if (auto *r = std::get_if<Reply>(&site))
                return *r;
            const auto body = jsonObjectBody(call);
            if (!body)
                return jsonReply(400, boost::json::object{{"message", "bad request data"}});
            // Comes before the query is run, so a chunk that is meant to fail costs no evaluation.
            if (const auto failed = failedChunk(server, call, *body))
                return jsonReply(*failed, boost::json::object{{"message", toJson(chunkFailureMessage())}});
            // The first pass validates and charges every query but builds no frames, so a bad or
            // oversized query late in the list is refused before work is spent on the earlier
            // ones. Its successful answer holds only empty frames and is replaced by the second
            // pass.
            QueryBudget measure;
            measure.dryRun = true;
            auto answer = runQueryBody(plant, *std::get<const Site *>(site), *body, measure);
            if (!std::holds_alternative<QueryFailure>(answer)) {
                // A fresh budget, since the first pass has used up its own: three tags over 1000
                // rows charge 1000 * (3 + 1) = 4000 points in each pass, and a shared budget would
                // pay 8000.
                QueryBudget budget;
                answer = runQueryBody(plant, *std::get<const Site *>(site), *body, budget);
            }
            // Catches a failure of either pass. One failing query fails the whole request with its
            // status; no partial results are sent.
            if (auto *f = std::get_if<QueryFailure>(&answer))
                return jsonReply(f->status, boost::json::object{{"message", toJson(f->message)}});
            return jsonReply(200, std::get<boost::json::object>(answer));
        });

    server.route(
        "POST", QStringLiteral("/grafana/([^/]+)/ds/batch"),
        [&server, &accounts, &plant, &memory](const Call &call) {
            auto site = siteFor(accounts, plant, call, call.captures.value(0));
            if (auto *r = std::get_if<Reply>(&site))
                return *r;
            // The body goes in unparsed, unlike in the query route above. The callback applies the
            // fault switch to a single request of the batch, under the batch route's own path, and
            // captures locals by reference, so it must not be kept after the call returns.
            return batchAnswer(
                plant, *std::get<const Site *>(site), call.request.body(),
                [&](const boost::json::value &request) { return failedChunk(server, call, request); },
                memory);
        });
}

} // namespace sim
