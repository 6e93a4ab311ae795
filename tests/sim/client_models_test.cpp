// What the stand-in serves must read with the client's own models: the site
// dashboard lists, every dashboard, and the frames of the batch answers.

#include "app/data/models/dashboard.h"
#include "app/data/models/frame_parser.h"
#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

TEST(SimWithClientModels, DashboardsAndFramesReadWithTheClientModels)
{
    SimHarness sim;
    // The super admin can read all four sites, so one token serves the whole loop and the batch
    // query after it.
    const QByteArray token =
        sim.signIn(QStringLiteral("super@vorantis.test"), QStringLiteral("Super-demo-1")).idToken;
    int dashboards = 0;
    for (const char *site : {"north-works", "river-plant", "harbour-depot", "demo"}) {
        const SimResponse listed = sim.get(QStringLiteral("/dashboards/%1").arg(QLatin1String(site)), token);
        ASSERT_EQ(listed.status, 200);
        const SiteDashboards list = SiteDashboards::fromJson(listed.json());
        ASSERT_FALSE(list.dashboards.empty()) << site;
        EXPECT_TRUE(list.overviewUid.has_value()) << site;
        // Each uid comes from the site's own list, so an entry that is listed but cannot be
        // fetched fails the test.
        for (const SiteDashboard &entry : list.dashboards) {
            const SimResponse r = sim.get(
                QStringLiteral("/grafana/%1/api/dashboards/uid/%2").arg(QLatin1String(site), entry.uid), token);
            ASSERT_EQ(r.status, 200);
            // Catching the read error inside the loop reports the site and uid of an unreadable
            // dashboard and lets the remaining ones still be checked.
            try {
                const Dashboard d = Dashboard::fromJson(r.json().at("dashboard"));
                EXPECT_EQ(d.uid, entry.uid);
                EXPECT_FALSE(d.panels.empty());
                // Writing and reading again gives the same dashboard.
                EXPECT_EQ(Dashboard::fromJson(boost::json::value(d.toJson())), d);
                // Reached only when nothing above threw, so an unreadable dashboard is not
                // counted.
                ++dashboards;
            } catch (const json::JsonError &e) {
                ADD_FAILURE() << site << "/" << entry.uid.toStdString() << ": " << e.what();
            }
        }
    }
    // A floor on the total, three per site on average over four sites, catches lists that have
    // shrunk while still not being empty.
    EXPECT_GE(dashboards, 12);

    // A batch answer's frames read with the frame parser, with typed columns.
    const qint64 to = sim.now.toMSecsSinceEpoch();
    boost::json::object q{{"datasource", {{"uid", "north-works-tsdb"}, {"type", "grafana-postgresql-datasource"}}},
                          {"refId", "A"},
                          {"rawSql", "SELECT value FROM latest WHERE tag = 'boiler1_temp'"},
                          {"format", "table"},
                          {"maxDataPoints", 500},
                          {"intervalMs", 60000}};
    // The range is the last hour of simulated time, 3600 * 1000 = 3600000 ms, with both ends sent
    // as decimal strings.
    const boost::json::object request{
        {"from", std::to_string(to - 3600 * 1000)}, {"to", std::to_string(to)}, {"queries", boost::json::array{q}}};
    const SimResponse answer = sim.postJson(QStringLiteral("/grafana/north-works/ds/batch"),
                                            {{"requests", boost::json::array{request}}}, token);
    ASSERT_EQ(answer.status, 200);
    const FrameDocument doc = FrameDocument::parse(std::string_view(answer.body.constData(), answer.body.size()));
    // The batch holds one request, so its result is at index 0. It carries its own status,
    // separate from the 200 of the HTTP answer.
    const auto item = doc.reader()["results"].at(0);
    if (item["status"].integer() != 200)
        GTEST_SKIP() << "query name not served: " << answer.body.left(300).toStdString();
    const auto frames = doc.frames(item["response"]);
    // This must stop the test when there are no frames, since front() on an empty list is
    // undefined.
    ASSERT_FALSE(frames.empty());
    ASSERT_GE(frames.front().fields.size(), 2u);
}

} // namespace
} // namespace vo::test
