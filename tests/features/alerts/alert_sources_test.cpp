// The alert sources against a loopback HTTP server: what goes on the wire,
// which reads degrade, which writes may be repeated, and how the history pages.

#include "app/core/error/app_exception.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "lib/http/retry_interceptor.h"
#include "lib/json/reader.h"
#include "tests/support/bad_bodies.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::alerts {
namespace {

using test::runTask;

// A client of the test server whose transport retry is quick: each retry
// honours the request's flags exactly as the backend chain does.
std::shared_ptr<http::Client> clientOf(const test::TestServer &server, const QString &path = {})
{
    http::ClientOptions options;
    // The path becomes the prefix of what the client sends. The rig's site client gets
    // /grafana/north, which is why the routes below spell that prefix out, while the orbend client
    // has none and reaches /goalert and /me directly.
    QUrl base = server.baseUrl();
    base.setPath(path);
    options.baseUrl = base;
    auto client = http::Client::create(options);
    http::RetryOptions retry;
    // Short waits keep the tests fast, and three of them leave room for a repeat to show. A
    // request counted once after a 502 or 503 was therefore kept from being repeated, not merely
    // sent by a client that does not retry.
    retry.delays = {1ms, 1ms, 1ms};
    // A 500 or 504 is not listed here, so the cases that answer with those say nothing about
    // repeating. The 502 and 503 cases do.
    retry.retryStatuses = {502, 503};
    client->addInterceptor(std::make_shared<http::RetryInterceptor>(retry));
    return client;
}

const char *kAlertsPath = "/grafana/north/api/alertmanager/grafana/api/v2/alerts";
const char *kSilencesPath = "/grafana/north/api/alertmanager/grafana/api/v2/silences";

// The first alert has a start time finer than a millisecond and two silences. The second has a
// fingerprint made only of digits, which could be taken for a GoAlert id, and an empty silencedBy.
// The merge test relies on this order.
const QByteArray kGrafanaAlerts = R"([
  {"fingerprint":"0a1b","labels":{"alertname":"HighTemp","severity":"critical","equipment":"Boiler 2"},
   "annotations":{"summary":"Boiler 2 hot","__dashboardUid__":"plant","__panelId__":"12"},
   "startsAt":"2026-03-14T09:00:00.123456789Z","status":{"state":"suppressed","silencedBy":["s1","s2"]}},
  {"fingerprint":"9999","labels":{"alertname":"LowLevel","severity":"warning"},
   "annotations":{},"startsAt":"2026-03-14T09:10:00Z","status":{"silencedBy":[]}}
])";

// Members are built in the order they are declared, so the order matters: the clients need the
// server's address, and the source needs both clients and the clock. Destruction runs the other
// way, so the source goes before the server it talks to.
struct SourceRig {
    test::TestServer server;
    test::FakeClock clock;
    std::shared_ptr<http::Client> orbend = clientOf(server);
    std::shared_ptr<http::Client> site = clientOf(server, QStringLiteral("/grafana/north"));
    // Grafana is read through the site client, GoAlert through a client built on orbend for site
    // "north", and the acknowledgers through orbend itself. A test can break one of them by
    // changing one route.
    GrafanaGoAlertSource source{site, goAlertClientFor(orbend, QStringLiteral("north")), orbend,
                                QStringLiteral("north"), clock};

    int count(const QString &method, const QString &path) const
    {
        int n = 0;
        for (const auto &r : server.requests())
            if (r.method == method.toUtf8() && r.url.path() == path)
                ++n;
        return n;
    }
    const test::RecordedRequest *last(const QString &path) const
    {
        // Searches from the newest request back, so a path that was asked several times gives the
        // latest one. The result is null when the path was never asked, and callers assert on it
        // before they read the body.
        for (auto it = server.requests().crbegin(); it != server.requests().crend(); ++it)
            if (it->url.path() == path)
                return &*it;
        return nullptr;
    }
};

// One list is put together from alerts, silences, GoAlert's pages and the acknowledgements. The
// GoAlert entry is tied to its Grafana alert through the summary text, since the two share no id,
// and the merged alert then takes 4312 as its fingerprint.
TEST(GrafanaGoAlertSource, MergesTheFourReadsAndShelvesByTheLatestSilence)
{
    SourceRig rig;
    rig.server.route("GET", kAlertsPath, [](const sim::Call &) { return sim::Reply::json(200, kGrafanaAlerts); });
    rig.server.route("GET", kSilencesPath, [](const sim::Call &) {
        // The alert names s1, ending at 12:00, and s2, ending at 14:00. The later end wins and
        // brings its own author along, so 14:00 and shift.lead belong together. The expired s3
        // ends later still, at 20:00, but must not count.
        return sim::Reply::json(200, R"([
          {"id":"s1","status":{"state":"active"},"startsAt":"2026-03-14T08:00:00Z","endsAt":"2026-03-14T12:00:00Z","createdBy":"a@x.test"},
          {"id":"s2","status":{"state":"active"},"startsAt":"2026-03-14T08:30:00Z","endsAt":"2026-03-14T14:00:00Z","createdBy":"shift.lead@x.test"},
          {"id":"s3","status":{"state":"expired"},"endsAt":"2026-03-14T20:00:00Z"}])");
    });
    rig.server.route("POST", "/goalert/north/graphql", [](const sim::Call &) {
        // The summary is in lower case while the labels read HighTemp and Boiler 2, so the match
        // has to ignore case.
        return sim::Reply::json(200, R"({"data":{"alerts":{"nodes":[
            {"id":"1","alertID":4312,"status":"StatusAcknowledged","summary":"[north] hightemp on boiler 2"}]}}})");
    });
    rig.server.route("GET", "/me/alerts", [](const sim::Call &) {
        return sim::Reply::json(200, R"({"alerts":[
            {"clientId":"south","alertId":"4312","ackedBy":"other@x.test","ackedAt":1},
            {"clientId":"north","alertId":"4312","ackedBy":"op@x.test","ackedAt":1773480600}]})");
    });

    const auto alerts = runTask(rig.source.activeAlerts());
    ASSERT_EQ(alerts.size(), 2u);
    const Alert &paged = alerts[0];
    EXPECT_EQ(paged.fingerprint, "4312");
    EXPECT_EQ(paged.goAlertId, 4312);
    EXPECT_EQ(paged.alertname, "HighTemp");
    EXPECT_EQ(paged.severity, AlertSeverity::critical);
    EXPECT_TRUE(paged.acknowledged);
    EXPECT_EQ(paged.ackBy, "op@x.test");
    // The backend gives ackedAt in whole seconds: 1773480600 is 09:30 UTC on 14 March 2026. Read
    // as milliseconds it would land in January 1970.
    EXPECT_EQ(paged.ackAt, QDateTime::fromSecsSinceEpoch(1773480600, Qt::UTC));
    EXPECT_EQ(paged.panelId, 12);
    // The fixture's .123456789 is cut to 123 milliseconds, the finest step a QTime holds.
    EXPECT_EQ(paged.startsAt, QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0, 123), Qt::UTC));
    EXPECT_EQ(paged.shelvedUntil, QDateTime(QDate(2026, 3, 14), QTime(14, 0), Qt::UTC));
    EXPECT_EQ(paged.shelvedBy, "shift.lead@x.test");
    // The all-digit Grafana fingerprint stays a Grafana alert: nothing to acknowledge.
    EXPECT_EQ(alerts[1].fingerprint, "9999");
    EXPECT_FALSE(alerts[1].goAlertId.has_value());
    EXPECT_FALSE(alerts[1].canAcknowledge());

    const auto *graphql = rig.last("/goalert/north/graphql");
    ASSERT_TRUE(graphql);
    const auto body = json::parse(graphql->body);
    EXPECT_EQ(json::toQString(body.at("query").as_string()), QString::fromLatin1(kActiveAlertsDocument));
    // The text is compared whole, so it also shows that the first page is asked for without an
    // "after" key, not with an empty or null one.
    EXPECT_EQ(json::serialize(body.at("variables")),
              R"({"input":{"filterByStatus":["StatusUnacknowledged","StatusAcknowledged"],"first":100}})");
}

// Alerts are the read the list cannot do without. A silences read that fails with a 500, GraphQL
// errors and an unusable acknowledgement answer cost details only. A silences answer of status 200
// with the wrong shape is another matter, covered by the next test.
TEST(GrafanaGoAlertSource, OnlyTheGrafanaReadFailsTheList)
{
    struct Case {
        const char *name;
        int alertsStatus;
        QByteArray alertsBody;
        bool fails;
    };
    // The middle two cases answer 200 with a well-formed list and fail on one element: a bad alert
    // is not skipped, it fails the whole read.
    const Case cases[] = {
        {"grafana down", 500, "{}", true},
        {"an alert that is no object", 200, "[1]", true},
        {"a fingerprint that is no text", 200, R"([{"fingerprint":5}])", true},
        {"grafana fine, the rest broken", 200, R"([{"fingerprint":"f","labels":{"alertname":"A"}}])", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourceRig rig;
        rig.server.route("GET", kAlertsPath,
                         [&c](const sim::Call &) { return sim::Reply::json(c.alertsStatus, c.alertsBody); });
        // The three secondary reads are broken in all cases, the good one included. That the last
        // case still lists its alert shows that none of them can fail the list in these ways.
        rig.server.route("GET", kSilencesPath, [](const sim::Call &) { return sim::Reply::json(500, "{}"); });
        rig.server.route("POST", "/goalert/north/graphql",
                         [](const sim::Call &) { return sim::Reply::json(200, R"({"errors":[{"message":"x"}]})"); });
        rig.server.route("GET", "/me/alerts", [](const sim::Call &) { return sim::Reply::json(200, "[]"); });
        if (c.fails) {
            EXPECT_ANY_THROW(runTask(rig.source.activeAlerts()));
        } else {
            const auto alerts = runTask(rig.source.activeAlerts());
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].alertname, "A");
            // With the silences unread there is no end time to shelve by, so the alert is shown as
            // active.
            EXPECT_FALSE(alerts[0].isShelved());
        }
    }
}

// An answer that is not what was asked for fails the read that got it: the
// alert manager's alerts and silences fail the list, the mutes and the
// history fail their own reads; none reads as "nothing".
TEST(AlertReads, AnAnswerThatIsNotWhatWasAskedForFailsTheRead)
{
    struct Reader {
        const char *name;
        const char *path;
        // The outermost JSON shape the endpoint should answer with. It selects the set of bad
        // bodies, since a list is wrong where an object is due and the other way round.
        test::AskedFor asked;
    };
    const Reader readers[] = {
        {"alerts", kAlertsPath, test::AskedFor::list},
        {"silences", kSilencesPath, test::AskedFor::list},
        {"mutes", "/me/alert-mutes", test::AskedFor::object},
        {"history", "/me/alerts/history", test::AskedFor::object},
    };
    for (const Reader &reader : readers) {
        for (const test::BadBody &bad : test::badBodies(reader.asked)) {
            SCOPED_TRACE(std::string(reader.name) + ": " + bad.name);
            SourceRig rig;
            // The first route that matches answers: the bad body comes first.
            rig.server.route("GET", reader.path, [&bad](const sim::Call &) { return bad.reply; });
            // The remaining routes answer properly, so a throw can be put down to the one bad
            // body. For the endpoint under test, the route added above wins over its good twin
            // here.
            rig.server.route("GET", kAlertsPath,
                             [](const sim::Call &) { return sim::Reply::json(200, kGrafanaAlerts); });
            rig.server.route("GET", kSilencesPath,
                             [](const sim::Call &) { return sim::Reply::json(200, "[]"); });
            rig.server.route("POST", "/goalert/north/graphql", [](const sim::Call &) {
                return sim::Reply::json(200, R"({"data":{"alerts":{"nodes":[]}}})");
            });
            rig.server.route("GET", "/me/alerts",
                             [](const sim::Call &) { return sim::Reply::json(200, R"({"alerts":[]})"); });
            OrbendAlertMuteSource mutes(rig.orbend);
            // The second argument is the most pages one read may fetch, as the paging test further
            // down shows.
            OrbendAlertHistorySource history(rig.orbend, 10);
            // Turned into a QString so that the comparisons below compare text. Comparing the
            // const char pointers would compare addresses.
            const QString name = QString::fromLatin1(reader.name);
            // A coroutine lambda keeps its captures in the lambda object, not in the coroutine
            // frame. Naming it holds that object alive until runTask is done. A temporary called
            // on the spot and awaited later would leave the captures dangling.
            const auto read = [&]() -> QCoro::Task<> {
                if (name == QLatin1String("mutes"))
                    co_await mutes.activeMutes();
                else if (name == QLatin1String("history"))
                    co_await history.history(QStringLiteral("north"),
                                             QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                             QDateTime::fromSecsSinceEpoch(10, Qt::UTC));
                else
                    co_await rig.source.activeAlerts();
            };
            EXPECT_ANY_THROW(runTask(read()));
        }
    }
}

// With an empty site name there is no GoAlert service or acknowledgement list to ask for, yet
// Grafana is still read.
TEST(GrafanaGoAlertSource, WithoutASiteAsksNeitherGoAlertNorTheBackend)
{
    SourceRig rig;
    auto emptySite = clientOf(rig.server, QStringLiteral("/grafana/"));
    GrafanaGoAlertSource source(emptySite, goAlertClientFor(rig.orbend, QString()), rig.orbend, QString(), rig.clock);
    // The catch-all route answers whatever is sent, so an unwanted request would be recorded and
    // found below instead of ending as an error that the source might swallow.
    rig.server.route("GET", ".*", [](const sim::Call &) { return sim::Reply::json(200, "[]"); });
    EXPECT_TRUE(runTask(source.activeAlerts()).empty());
    for (const auto &r : rig.server.requests()) {
        EXPECT_FALSE(r.url.path().startsWith("/goalert")) << r.url.toString().toStdString();
        EXPECT_NE(r.url.path(), "/me/alerts");
    }
}

QCoro::Task<boost::json::object> answered(boost::json::object data)
{
    // Wraps a ready answer in the task type the client awaits. The parameter is taken by value, so
    // it lives in the coroutine frame and does not depend on the caller's temporary.
    co_return data;
}

// An ActiveAlerts answer of alerts first..first+count-1.
boost::json::object alertsPage(qint64 first, int count, bool more, std::optional<std::string> cursor,
                               const char *status = "StatusUnacknowledged")
{
    boost::json::array nodes;
    // The id is given as text and the alertID as a number. For example, first 101 and count 2 give
    // alerts 101 and 102, and count 0 gives an empty page.
    for (qint64 id = first; id < first + count; ++id)
        nodes.push_back({{"id", std::to_string(id)}, {"alertID", id}, {"status", status}, {"summary", "s"}});
    // A missing cursor is sent as an explicit null, so the key is present in the answer whatever
    // the case.
    boost::json::value end = cursor ? boost::json::value(*cursor) : boost::json::value(nullptr);
    return {
        {"alerts", {{"nodes", std::move(nodes)}, {"pageInfo", {{"endCursor", end}, {"hasNextPage", more}}}}}};
}

// The read goes on only while a page brings alerts, says there are more and gives a cursor not met
// before. On top of that it is bounded both in pages and in alerts, so a peer that misreports its
// paging cannot keep it going.
TEST(GoAlertClient, ReadsEveryPageAndStopsWhereAPeerWouldGoRoundInCircles)
{
    struct Case {
        const char *name;
        std::function<boost::json::object(int page)> answer; // pages counted from 0
        // The first entry is empty because the first request has no cursor. The length of the list
        // is the number of requests made, so it also pins where the reading stops.
        QStringList afters;                                  // the cursor each request carried
        std::size_t alerts;
    };
    const auto cursor = [](int page) { return "c" + std::to_string(page); };
    // Three cases show the bounds. Ten pages of 100 fresh alerts reach the cap on alerts. Ten
    // pages of the same 100 also end after ten requests, so pages are counted apart from alerts.
    // Pages of 700 stop after two, and the 1400 alerts are cut to the cap.
    const Case cases[] = {
        {"three pages, the last one short",
         [&](int p) { return alertsPage(p * 100 + 1, p < 2 ? 100 : 50, p < 2, cursor(p)); },
         {"", "c0", "c1"},
         250},
        {"the last page has a cursor too",
         [&](int p) { return alertsPage(p * 100 + 1, 100, p == 0, cursor(p)); },
         {"", "c0"},
         200},
        {"a cursor met before",
         [&](int p) { return alertsPage(p * 100 + 1, 100, true, "same"); },
         {"", "same"},
         200},
        {"more, without a cursor",
         [&](int p) { return alertsPage(p * 100 + 1, 100, true, std::nullopt); },
         {""},
         100},
        {"more, on an empty page",
         [&](int p) { return alertsPage(p * 100 + 1, p == 0 ? 100 : 0, true, cursor(p)); },
         {"", "c0"},
         100},
        {"fresh cursors without end",
         [&](int p) { return alertsPage(p * 100 + 1, 100, true, cursor(p)); },
         {"", "c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"},
         std::size_t(kGoAlertMaxAlerts)},
        {"fresh cursors to the same alerts",
         [&](int p) { return alertsPage(1, 100, true, cursor(p)); },
         {"", "c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"},
         100},
        {"pages longer than asked",
         [&](int p) { return alertsPage(p * 700 + 1, 700, true, cursor(p)); },
         {"", "c0"},
         std::size_t(kGoAlertMaxAlerts)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList afters;
        // This function takes the place of the HTTP transport: it gets the document and the
        // variables and returns the data object, so the paging is tested without a server.
        GoAlertClient client([&](QString document, boost::json::object variables) {
            EXPECT_EQ(document, QString::fromLatin1(kActiveAlertsDocument));
            const auto &input = variables.at("input").as_object();
            EXPECT_EQ(input.at("first").as_int64(), kGoAlertPageSize);
            const auto *after = input.if_contains("after");
            // Recorded before the answer is made, which is why the page number below is the size
            // less one: the first request makes the size 1 and asks for page 0.
            afters << (after ? json::toQString(after->as_string()) : QString());
            return answered(c.answer(int(afters.size()) - 1));
        });
        const auto alerts = runTask(client.activeAlerts());
        // A null QString equals an empty one in Qt, so the missing first cursor matches the "" in
        // the table.
        EXPECT_EQ(afters, c.afters);
        EXPECT_EQ(alerts.size(), c.alerts);
    }
}

TEST(GoAlertClient, AnAlertListedAgainOnALaterPageKeepsItsPlaceAndTakesTheLaterStatus)
{
    // Counts the requests: the first gets alerts 1 to 100, the second gets alert 100 once more.
    int pages = 0;
    GoAlertClient client([&](QString, boost::json::object) {
        // Alert 100 was acknowledged between the two reads: GoAlert lists it again among the acknowledged.
        return answered(pages++ == 0 ? alertsPage(1, 100, true, "c0")
                                     : alertsPage(100, 1, false, "c1", "StatusAcknowledged"));
    });
    const auto alerts = runTask(client.activeAlerts());
    ASSERT_EQ(alerts.size(), 100u);
    // Alert 100 was last on the first page, so it sits at index 99. Its second listing adds no
    // entry, which keeps the size at 100, but turns the acknowledged flag to true.
    EXPECT_EQ(alerts[99], (GoAlertAlert{100, "s", true}));
}

Alert pagedAlert(qint64 id)
{
    // An alert as the merge leaves it when GoAlert has paged it: the fingerprint is the GoAlert id
    // as text. The two labels are what the shelving test expects to find as two matchers.
    Alert a;
    a.fingerprint = QString::number(id);
    a.goAlertId = id;
    a.labels = {{"alertname", "HighTemp"}, {"equipment", "Boiler 2"}};
    return a;
}

TEST(GrafanaGoAlertSource, AcknowledgesByGoAlertIdAndReadsGraphQlErrorsAsFailures)
{
    struct Case {
        const char *name;
        QByteArray answer;
        bool succeeds;
    };
    // All answers come with status 200, so success has to be read from the body. An empty
    // updateAlerts is a success, since the alert was acknowledged before. Errors count even when a
    // data object stands beside them, and a body with neither is a failure.
    const Case cases[] = {
        {"acknowledged", R"({"data":{"updateAlerts":[{"id":"1","alertID":7,"status":"StatusAcknowledged"}]}})", true},
        {"already acknowledged: nothing changed", R"({"data":{"updateAlerts":[]}})", true},
        {"graphql errors", R"({"data":null,"errors":[{"message":"alert not found"}]})", false},
        {"errors beside data", R"({"data":{"updateAlerts":null},"errors":[{"message":"denied"}]})", false},
        {"no data", R"({})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourceRig rig;
        rig.server.route("POST", "/goalert/north/graphql", [&c](const sim::Call &) { return sim::Reply::json(200, c.answer); });
        if (c.succeeds) {
            EXPECT_NO_THROW(runTask(rig.source.acknowledge(pagedAlert(7))));
        } else {
            EXPECT_THROW(runTask(rig.source.acknowledge(pagedAlert(7))), ApiException);
        }
        // The request is checked after failures too: the outcome depends on the answer alone, not
        // on a different request.
        const auto *req = rig.last("/goalert/north/graphql");
        ASSERT_TRUE(req);
        const auto body = json::parse(req->body);
        EXPECT_EQ(json::toQString(body.at("query").as_string()), QString::fromLatin1(kAcknowledgeDocument));
        // The id goes out as the JSON number 7, taken from goAlertId, not as the fingerprint's
        // text "7".
        EXPECT_EQ(json::serialize(body.at("variables")), R"({"input":{"alertIDs":[7],"newStatus":"StatusAcknowledged"}})");
    }
}

TEST(GrafanaGoAlertSource, RefusesWhatItCannotDoWithoutSendingAnything)
{
    SourceRig rig;
    Alert grafanaOnly;
    // Acknowledging goes by goAlertId. Parsing the fingerprint instead would acknowledge whatever
    // GoAlert alert happened to have the number 1234.
    grafanaOnly.fingerprint = QStringLiteral("1234"); // digits, yet no GoAlert id
    grafanaOnly.labels = {{"alertname", "X"}};
    EXPECT_THROW(runTask(rig.source.acknowledge(grafanaOnly)), AlertActionRefused);
    // A silence is made of one matcher per label, so an alert without labels leaves nothing to
    // tell it from others.
    Alert unlabelled = pagedAlert(3);
    unlabelled.labels.clear();
    EXPECT_THROW(runTask(rig.source.silence(unlabelled, QStringLiteral("u@x.test"), rig.clock.now().addSecs(3600))),
                 AlertActionRefused);
    // The refusals have to come before the first request. No route is set up here, so the
    // exception type above also tells a refusal from a failed call.
    EXPECT_TRUE(rig.server.requests().isEmpty());
}

// Posting twice could create two silences for one alert, so the request must opt out of the
// client's retry.
TEST(GrafanaGoAlertSource, ShelvesWithOneExactMatcherPerLabelAndNeverRepeatsThePost)
{
    SourceRig rig;
    int posts = 0;
    rig.server.route("POST", kSilencesPath, [&posts](const sim::Call &) {
        ++posts;
        // A 503 is among the statuses the client repeats, which gives the count of one its
        // meaning.
        return sim::Reply::json(503, "{}");
    });
    // The odd 5 milliseconds show up in startsAt as .005Z: the start comes from the injected
    // clock, not the system's, and keeps its milliseconds.
    rig.clock.set(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0, 5), Qt::UTC));
    const QDateTime until(QDate(2026, 3, 14), QTime(13, 0), Qt::UTC);
    // Without a user the body still needs an author, so createdBy falls back to a fixed name.
    EXPECT_ANY_THROW(runTask(rig.source.silence(pagedAlert(3), std::nullopt, until)));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(rig.server.requests().first().body,
              R"({"matchers":[{"name":"alertname","value":"HighTemp","isRegex":false,"isEqual":true},)"
              R"({"name":"equipment","value":"Boiler 2","isRegex":false,"isEqual":true}],)"
              R"("startsAt":"2026-03-14T09:30:00.005Z","endsAt":"2026-03-14T13:00:00.000Z",)"
              R"("createdBy":"solvane","comment":"Shelved from Vorantis"})");
}

TEST(GrafanaGoAlertSource, UnshelvesEverySilenceUnderTheSingularPathSendingEachDeleteOnce)
{
    // Silences are listed and created under "silences" but deleted one at a time under "silence".
    // The order here is the order of silencedBy, which the deletions follow.
    const QStringList both{
        "/grafana/north/api/alertmanager/grafana/api/v2/silence/s1",
        "/grafana/north/api/alertmanager/grafana/api/v2/silence/5e0d8f3a-1b2c-4d5e-9f00-aa11bb22cc33"};
    struct Case {
        const char *what;
        int firstStatus; // the first deletion's answer
        QStringList sent;
        bool fails;
    };
    // The status of the first deletion decides two things: whether the second is sent, and whether
    // the caller sees an exception. A 502 does both, going on to the second and throwing at the
    // end.
    const std::vector<Case> cases{
        {"answered", 200, both, false},
        // The server's own error stops it there, and so does a 503: the
        // service said it could not take the request.
        {"a server error", 500, {both.first()}, true},
        {"unavailable", 503, {both.first()}, true},
        // A gateway's error leaves that one open, not the others: they are
        // still removed, and the caller is told so that it reads the alerts back.
        {"a gateway's error", 502, both, true},
        {"a gateway's time-out", 504, both, true},
        // A silence the alert manager no longer has is as good as removed.
        {"already gone", 404, both, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SourceRig rig;
        QStringList deleted;
        rig.server.route("DELETE", "/grafana/north/api/alertmanager/grafana/api/v2/silence/.*",
                         [&](const sim::Call &call) {
                             deleted << call.request.url().path(QUrl::FullyEncoded);
                             // The path was appended just before, so a size of 1 marks the first
                             // deletion. Later ones get 200, and a repeat of the first would show
                             // as an extra entry in the list.
                             return sim::Reply::json(deleted.size() == 1 ? c.firstStatus : 200, "{}");
                         });
        Alert a = pagedAlert(3);
        a.silencedBy = {QStringLiteral("s1"), QStringLiteral("5e0d8f3a-1b2c-4d5e-9f00-aa11bb22cc33")};
        if (c.fails) {
            EXPECT_THROW(runTask(rig.source.unsilence(a)), ApiException);
        } else {
            EXPECT_NO_THROW(runTask(rig.source.unsilence(a)));
        }
        EXPECT_EQ(deleted, c.sent) << "each deletion sent once";
    }
}

// A silence id from the alert manager goes into the path only when it is an
// id: with one that is not, nothing is sent, not even for the good ones.
TEST(GrafanaGoAlertSource, UnshelvingRefusesSilenceIdsThatAreNoIdsAndSendsNothing)
{
    // The ids cover an empty one, dot segments, a slash, a query, a space and a letter outside
    // ASCII. The last is made of plain letters and is refused for its 129 characters alone.
    const QString bad[] = {QString(),
                           QStringLiteral(".."),
                           QStringLiteral("../../api/admin/users"),
                           QStringLiteral("a/b"),
                           QStringLiteral("s1?force=1"),
                           QStringLiteral("s 1"),
                           QStringLiteral("s\u00e91"),
                           QString(129, u'a')};
    for (const QString &id : bad) {
        SCOPED_TRACE(id.toStdString());
        SourceRig rig;
        int deleted = 0;
        // Wider than the route of the test above: it takes in all paths below v2, so a deletion
        // that an id had steered to a neighbouring path there would be counted too.
        rig.server.route("DELETE", "/grafana/north/api/alertmanager/grafana/api/v2/.*",
                         [&](const sim::Call &) {
                             ++deleted;
                             return sim::Reply::json(200, "{}");
                         });
        Alert a = pagedAlert(3);
        // The good id comes first on purpose. Checking each id just before its own deletion would
        // already have removed s1 by the time the bad one was found.
        a.silencedBy = {QStringLiteral("s1"), id};
        EXPECT_THROW(runTask(rig.source.unsilence(a)), AlertActionRefused);
        EXPECT_EQ(deleted, 0);
    }
}

TEST(OrbendAlertHistorySource, PagesWithEncodedCursorsUntilNoneOrTheCap)
{
    struct Case {
        const char *name;
        // Spliced into the answer as it stands, so the value brings its own quotes and null stays
        // a bare null.
        QByteArray nextCursor; // JSON value of "nextCursor" on every page
        int pages;
    };
    // The first case repeats one cursor on all pages and still reads ten. Unlike the GoAlert
    // client, this source does not stop at a cursor it has met; the page cap is what ends it.
    const Case cases[] = {
        {"a cursor on every page stops at the cap", R"("a+b/c==")", 10},
        {"an empty cursor ends", R"("")", 1},
        {"no cursor ends", "null", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestServer server;
        QList<QUrl> seen;
        server.route("GET", "/me/alerts/history", [&](const sim::Call &call) {
            seen << call.request.url();
            // Each page has one known event and one of an unknown kind. The unknown one is dropped
            // without failing the read, so the number of events equals the number of pages. The
            // equal events of ten pages are all kept, not merged.
            return sim::Reply::json(200, R"({"events":[{"kind":"fired","at":86400,"alertId":7},{"kind":"boom","at":1}],"nextCursor":)" +
                                             c.nextCursor + "}");
        });
        OrbendAlertHistorySource source(clientOf(server), 10);
        const QDateTime from = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        // The range ends at 1000 s plus 5999 ms, that is 1005.999 s, and goes out as to=1005: the
        // fraction is cut, not rounded.
        const auto events = runTask(source.history(QStringLiteral("north"), from, from.addMSecs(5999)));
        EXPECT_EQ(int(events.size()), c.pages);
        ASSERT_EQ(seen.size(), c.pages);
        EXPECT_EQ(seen[0].query(QUrl::FullyEncoded), "clientId=north&from=1000&to=1005&limit=200");
        if (c.pages > 1) {
            // The cursor has to come back exactly as it was given. A bare plus is commonly read as
            // a space in a query, so a+b/c== travels as a%2Bb%2Fc%3D%3D.
            EXPECT_EQ(seen[1].query(QUrl::FullyEncoded),
                      "clientId=north&from=1000&to=1005&limit=200&cursor=a%2Bb%2Fc%3D%3D");
        }
    }
}

TEST(OrbendAlertHistorySource, AWrongTypeOrAFailedPageFailsTheWholeRead)
{
    // An empty byte array stands for a second page that fails with a 500. The other variant
    // answers 200 but has a number where the event's name should be text.
    for (const QByteArray &page2 : {QByteArray(R"({"events":[{"kind":"fired","at":5,"name":7}]})"), QByteArray()}) {
        test::TestServer server;
        int n = 0;
        server.route("GET", "/me/alerts/history", [&](const sim::Call &) {
            // The first page is good and points to a second. Its event must not be returned alone,
            // since a history cut short would look like a complete one.
            if (n++ == 0)
                return sim::Reply::json(200, R"({"events":[{"kind":"fired","at":5}],"nextCursor":"2"})");
            return page2.isEmpty() ? sim::Reply::json(500, "{}") : sim::Reply::json(200, page2);
        });
        OrbendAlertHistorySource source(clientOf(server), 10);
        EXPECT_ANY_THROW(runTask(source.history("north", QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                                QDateTime::fromSecsSinceEpoch(10, Qt::UTC))));
    }
}

TEST(OrbendAlertMuteSource, WritesEncodeTheTargetAndAreSentOnce)
{
    test::TestServer server;
    int puts = 0;
    QByteArray putBody;
    QString deleteQuery;
    server.route("PUT", "/me/alert-mutes", [&](const sim::Call &call) {
        // Only the first PUT fails, and with a status the client would otherwise repeat. A silent
        // repeat would succeed and hide the error, so both the exception and the count of one
        // depend on the write going out once.
        if (puts++ == 0)
            return sim::Reply::json(503, "{}");
        putBody = call.request.body();
        return sim::Reply::json(200, "{}");
    });
    server.route("DELETE", "/me/alert-mutes", [&](const sim::Call &call) {
        deleteQuery = call.request.url().query(QUrl::FullyEncoded);
        return sim::Reply::json(204, "");
    });
    server.route("GET", "/me/alert-mutes", [](const sim::Call &) {
        // Of the four entries, the one with a numeric key and the bare string are skipped, and the
        // rest are kept. An entry with only a key is valid: its site is empty and it has no end.
        return sim::Reply::json(200, R"({"mutes":[{"muteKey":"rule:HighTemp","clientId":"north","mutedUntil":1773480600},)"
                                     R"({"muteKey":5},"x",{"muteKey":"equipment:Boiler 2"}]})");
    });
    OrbendAlertMuteSource source(clientOf(server));
    // The server's error reaches the caller; the write is not sent again behind its back.
    EXPECT_THROW(runTask(source.mute(AlertMuteScope::equipment, QStringLiteral("Boiler 2"),
                                     QDateTime::fromMSecsSinceEpoch(1773480600999, Qt::UTC), QStringLiteral("north"))),
                 ApiException);
    EXPECT_EQ(puts, 1);
    // The end is given as 1773480600999 ms and written as 1773480600 s, so the milliseconds are
    // dropped.
    runTask(source.mute(AlertMuteScope::equipment, QStringLiteral("Boiler 2"),
                        QDateTime::fromMSecsSinceEpoch(1773480600999, Qt::UTC), QStringLiteral("north")));
    EXPECT_EQ(puts, 2);
    // The mute names the site of the alarm it mutes.
    EXPECT_EQ(putBody, R"({"scope":"equipment","target":"Boiler 2","mutedUntil":1773480600,"clientId":"north"})");
    // Unencoded, the ampersand and the equals sign would split this rule name into further query
    // parameters, and a different mute would be named.
    runTask(source.unmute(AlertMuteScope::rule, QStringLiteral("A&B=C+D"), QStringLiteral("north")));
    EXPECT_EQ(deleteQuery, "scope=rule&target=A%26B%3DC%2BD&clientId=north");
    const std::vector<AlertMute> mutes = runTask(source.activeMutes());
    EXPECT_EQ(mutes, (std::vector<AlertMute>{
                         {"rule:HighTemp", "north", QDateTime::fromSecsSinceEpoch(1773480600, Qt::UTC)},
                         {"equipment:Boiler 2", "", std::nullopt}}));
}

// A mute holds at its own site (one that names none, at every site), and
// "Muted for you" says until when.
TEST(AlertMutes, AMuteHoldsAtItsSiteAndSaysUntilWhen)
{
    const QDateTime six = QDateTime(QDate(2026, 12, 16), QTime(18, 0), Qt::UTC);
    // The second mute names no site and ends at 17:00. The third covers the same pump at
    // harbour-depot alone and ends at 19:00, so both hold there.
    const std::vector<AlertMute> mutes{{"rule:Boiler 1 temperature high", "north-works", six},
                                       {"equipment:Pump 3", "", six.addSecs(-3600)},
                                       {"equipment:Pump 3", "harbour-depot", six.addSecs(3600)}};
    EXPECT_EQ(muteKeysAt(mutes, "north-works"),
              (QSet<QString>{"rule:Boiler 1 temperature high", "equipment:Pump 3"}));
    EXPECT_EQ(muteKeysAt(mutes, "harbour-depot"), (QSet<QString>{"equipment:Pump 3"}));
    // Where two mutes share a key, the later end counts: 19:00 rather than the 17:00 of the mute
    // for all sites.
    EXPECT_EQ(muteEndsAt(mutes, "harbour-depot").value("equipment:Pump 3"), six.addSecs(3600));

    Alert boiler;
    // The alert name, with "rule:" in front, gives the key of the first mute. The equipment,
    // Boiler 1, has no mute of its own, so the rule alone decides.
    boiler.labels = {{"alertname", "Boiler 1 temperature high"}, {"equipment", "Boiler 1"}};
    EXPECT_TRUE(isMutedForMe(boiler, muteKeysAt(mutes, "north-works")));
    EXPECT_FALSE(isMutedForMe(boiler, muteKeysAt(mutes, "harbour-depot")));
    EXPECT_EQ(mutedUntil(boiler, muteEndsAt(mutes, "north-works")), std::optional(six));
    // No end is given because the mute does not hold at this site. The same empty value also
    // stands for a mute without an end, so it takes isMutedForMe to tell them apart.
    EXPECT_EQ(mutedUntil(boiler, muteEndsAt(mutes, "harbour-depot")), std::nullopt);

    const QDateTime morning = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
    // The wording depends on how far off the end is, seen from 9:00 on Wednesday 16 December: the
    // time alone for the same day, "tomorrow" for the 17th, the weekday for Monday the 21st, and
    // no end at all when none is known.
    const struct {
        std::optional<QDateTime> until;
        const char *text;
    } texts[] = {
        {six, "Muted for you until 6:00 PM"},
        {six.addDays(1).addSecs(-9 * 3600), "Muted for you until tomorrow 9:00 AM"},
        {six.addDays(5), "Muted for you until Mon 6:00 PM"},
        {std::nullopt, "Muted for you"},
    };
    // The zone is passed in, so which day counts as tomorrow does not hang on the machine that
    // runs the test.
    for (const auto &t : texts)
        EXPECT_EQ(mutedForMeText(t.until, morning, QTimeZone::utc()), QString::fromUtf8(t.text)) << t.text;
}

} // namespace
} // namespace vo::alerts
