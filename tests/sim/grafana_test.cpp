// Dashboards and the batched query endpoint over loopback.

#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/plant/plant.h"
#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vo::test {
namespace {

class Grafana : public ::testing::Test {
protected:
    SimHarness sim;
    QByteArray token =
        sim.signIn(QStringLiteral("super@vorantis.test"), QStringLiteral("Super-demo-1")).idToken;

    // The window's ends travel as strings of epoch milliseconds, not as JSON numbers.
    boost::json::object queryBody(qint64 fromMs, qint64 toMs, boost::json::array queries)
    {
        return {
            {"from", std::to_string(fromMs)}, {"to", std::to_string(toMs)}, {"queries", std::move(queries)}};
    }
    // The data source uid is derived from the site, so "north-works" gives "north-works-tsdb". It
    // has to agree with the site in the route that the query is posted to, or the item is refused.
    static boost::json::object query(const char *refId, const std::string &sql, qint64 intervalMs = 60000,
                                     const std::string &site = "north-works")
    {
        return {{"datasource", {{"uid", site + "-tsdb"}, {"type", "grafana-postgresql-datasource"}}},
                {"refId", refId},
                {"rawSql", sql},
                {"format", "table"},
                {"maxDataPoints", 1000},
                {"intervalMs", intervalMs}};
    }
    SimResponse batch(const QString &site, boost::json::array requests)
    {
        return sim.postJson(QStringLiteral("/grafana/%1/ds/batch").arg(site),
                            {{"requests", std::move(requests)}}, token);
    }
    qint64 nowMs() const { return sim.now.toMSecsSinceEpoch(); }
};

// Flattens nested panels depth first, a row before its members: a row holding two panels gives
// three entries. The pointers lead into the parsed JSON, which must therefore outlive the list.
void collectPanels(const boost::json::array &panels, std::vector<const boost::json::object *> &out)
{
    for (const auto &p : panels) {
        out.push_back(&p.as_object());
        if (const auto *members = p.as_object().if_contains("panels"))
            collectPanels(members->as_array(), out);
    }
}

TEST_F(Grafana, SiteDashboardListNamesTheOverview)
{
    const SimResponse r = sim.get(QStringLiteral("/dashboards/river-plant"), token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(str(r.json().at("overviewUid")), "river-plant-overview");
    const auto &list = r.json().at("dashboards").as_array();
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[0].at("isOverview"), true);
    for (const auto &d : list) {
        EXPECT_FALSE(str(d.at("uid")).empty());
        EXPECT_FALSE(str(d.at("title")).empty());
    }
    // A site that does not exist gives 404, while one that exists but is closed to the user gives
    // 403 below.
    EXPECT_EQ(sim.get(QStringLiteral("/dashboards/atlantis"), token).status, 404);
    const QByteArray op =
        sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1")).idToken;
    const SimResponse forbidden = sim.get(QStringLiteral("/dashboards/demo"), op);
    EXPECT_EQ(forbidden.status, 403);
    EXPECT_EQ(str(forbidden.json().at("code")), "forbidden");
    // The query endpoint checks site access as well as the list does; an empty request list is
    // enough to show it.
    EXPECT_EQ(sim.postJson(QStringLiteral("/grafana/demo/ds/batch"), {{"requests", boost::json::array{}}}, op)
                  .status,
              403);
}

// Every dashboard of every site loads, together covers every panel type the
// client draws, and every query in it (panel targets, consolidated queries,
// query variables) answers through the batch endpoint.
TEST_F(Grafana, EveryDashboardLoadsAndEveryQueryInItAnswers)
{
    // Collected over all sites and checked after the loops, so one dashboard or site need not show
    // every panel type or feature.
    std::set<std::string> types;
    bool thresholds = false, mappings = false, overrides = false, units = false, variables = false,
         collapsedRow = false, consolidated = false;
    for (const char *site : {"north-works", "river-plant", "harbour-depot", "demo"}) {
        const auto list = sim.get(QStringLiteral("/dashboards/%1").arg(QLatin1String(site)), token)
                              .json()
                              .at("dashboards")
                              .as_array();
        for (const auto &entry : list) {
            const QString uid = QString::fromStdString(str(entry.at("uid")));
            const SimResponse r = sim.get(
                QStringLiteral("/grafana/%1/api/dashboards/uid/%2").arg(QLatin1String(site), uid), token);
            ASSERT_EQ(r.status, 200) << uid.toStdString();
            const auto &dash = r.json().at("dashboard").as_object();
            EXPECT_EQ(str(dash.at("uid")), uid.toStdString());
            std::vector<const boost::json::object *> panels;
            collectPanels(dash.at("panels").as_array(), panels);
            // The count is of the flattened list, so rows and the panels inside them are included.
            if (uid.endsWith(QLatin1String("-wall"))) {
                EXPECT_EQ(panels.size(), 50u) << site << ": the plant wall holds fifty panels";
            }
            boost::json::array queries;
            // insert() reports false for an id seen before. As the list is flattened, a panel
            // inside a row must not share an id with one outside it either.
            std::set<std::int64_t> ids;
            for (const auto *p : panels) {
                types.insert(str(p->at("type")));
                EXPECT_TRUE(ids.insert(p->at("id").as_int64()).second)
                    << uid.toStdString() << ": panel ids are unique";
                for (const char *k : {"h", "w", "x", "y"})
                    EXPECT_TRUE(p->at("gridPos").at(k).is_int64());
                // A collapsed row counts only if it carries its panels inside itself, the nested
                // form that collectPanels() has to unfold.
                if (str(p->at("type")) == "row" && p->contains("collapsed") && p->at("collapsed") == true)
                    collapsedRow |= !p->at("panels").as_array().empty();
                // Optional, as not every panel need have it; where it is present, "defaults" and
                // "overrides" must both be there, or at() throws.
                if (const auto *fc = p->if_contains("fieldConfig")) {
                    const auto &d = fc->at("defaults").as_object();
                    thresholds |= d.contains("thresholds");
                    mappings |= d.contains("mappings");
                    units |= d.contains("unit");
                    overrides |= !fc->at("overrides").as_array().empty();
                }
                if (const auto *targets = p->if_contains("targets"))
                    for (const auto &t : targets->as_array())
                        queries.push_back(
                            query(str(t.at("refId")).c_str(), str(t.at("rawSql")), 60000, site));
                if (p->contains("solvane"))
                    consolidated = true;
            }
            // Consolidated queries belong to the dashboard and not to a panel, and are named by
            // "id"; that id serves as the refId here.
            if (const auto *s = dash.if_contains("solvane"))
                for (const auto &q : s->at("queries").as_array())
                    queries.push_back(query(str(q.at("id")).c_str(), str(q.at("sql")), 60000, site));
            for (const auto &v : dash.at("templating").at("list").as_array()) {
                variables = true;
                // Variables of other types are noted as present, but they are not run.
                if (str(v.at("type")) == "query")
                    queries.push_back(query("var", str(v.at("query")), 60000, site));
            }
            // One query per request, so each gets its own status and a failure can be traced to
            // its index.
            boost::json::array requests;
            for (const auto &q : queries)
                requests.push_back(queryBody(nowMs() - 6 * 3600 * 1000, nowMs(), boost::json::array{q}));
            const SimResponse answer = batch(QLatin1String(site), requests);
            ASSERT_EQ(answer.status, 200);
            const auto &results = answer.json().at("results").as_array();
            ASSERT_EQ(results.size(), requests.size());
            // Every item is checked, because the batch's own 200 would hide a failing query.
            for (std::size_t i = 0; i < results.size(); ++i)
                EXPECT_EQ(results[i].at("status"), 200)
                    << uid.toStdString() << " query " << i << ": " << boost::json::serialize(results[i]);
        }
    }
    for (const char *t :
         {"stat", "gauge", "bargauge", "timeseries", "table", "state-timeline", "piechart", "text", "row"})
        EXPECT_TRUE(types.count(t)) << t;
    EXPECT_TRUE(thresholds && mappings && overrides && units && variables && collapsedRow && consolidated);
}

TEST_F(Grafana, BatchAnswersEachRequestInOrderWithDataFrames)
{
    const qint64 to = nowMs(), from = to - 3600 * 1000;
    // Five items, in order: a good query, one on an unknown table, two queries together, a value
    // that is not an object, and a window whose start lies after its end.
    boost::json::array requests{
        queryBody(
            from, to,
            {query(
                "A",
                "SELECT 1 FROM readings WHERE $__timeFilter(ts) AND tag IN ('tank1_level','tank2_level')")}),
        queryBody(from, to, {query("B", "SELECT * FROM nowhere")}),
        queryBody(from, to,
                  {query("C", "SELECT value FROM latest WHERE tag = 'boiler1_temp'"),
                   query("D", "SELECT name FROM equipment")}),
        boost::json::value("not an object"),
        queryBody(to, from, {query("E", "SELECT 1 FROM readings")}),
    };
    const SimResponse r = batch(QStringLiteral("north-works"), requests);
    ASSERT_EQ(r.status, 200);
    const auto &results = r.json().at("results").as_array();
    ASSERT_EQ(results.size(), 5u);

    // 1: a time series over the window at the asked interval, one column per tag.
    EXPECT_EQ(results[0].at("status"), 200);
    EXPECT_FALSE(str(results[0].at("cacheKey")).empty());
    const auto &a = results[0].at("response").at("results").at("A").as_object();
    const auto &frame = a.at("frames").as_array().at(0).as_object();
    EXPECT_EQ(str(frame.at("schema").at("refId")), "A");
    const auto &fields = frame.at("schema").at("fields").as_array();
    // The time column plus one for each of the two tags.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(str(fields[0].at("type")), "time");
    // Columns carry the instrument's display name, not its tag: "tank1_level" comes back as "Tank
    // 1 level".
    EXPECT_EQ(str(fields[1].at("name")), "Tank 1 level");
    EXPECT_EQ(str(fields[2].at("type")), "number");
    // Data is stored by column: values[i] holds the rows of fields[i], so all the columns must be
    // equally long.
    const auto &values = frame.at("data").at("values").as_array();
    ASSERT_EQ(values.size(), 3u);
    const auto &times = values[0].as_array();
    EXPECT_EQ(times.size(), 61u); // one hour at one minute, both ends on the minute
    EXPECT_EQ(values[1].as_array().size(), times.size());
    EXPECT_GE(times.front().as_int64(), from);
    EXPECT_LE(times.back().as_int64(), to);
    EXPECT_EQ(times[1].as_int64() - times[0].as_int64(), 60000);

    // 2: the failing query fails only its own item.
    EXPECT_EQ(results[1].at("status"), 400);
    EXPECT_FALSE(str(results[1].at("error")).empty());

    // 3: two queries of one request answer under their own refIds.
    const auto &third = results[2].at("response").at("results").as_object();
    EXPECT_TRUE(third.contains("C") && third.contains("D"));
    // Column 0 is the time and column 1 the value; one tag from the latest readings gives one row.
    EXPECT_EQ(third.at("C")
                  .at("frames")
                  .as_array()
                  .at(0)
                  .at("data")
                  .at("values")
                  .as_array()
                  .at(1)
                  .as_array()
                  .size(),
              1u);

    // A malformed item is answered in its own place, so the items after it keep their positions.
    EXPECT_EQ(results[3].at("status"), 400);
    EXPECT_EQ(results[4].at("status"), 400) << "from after to";

    // The first window is about 1.8e19 ms wide, more than a signed 64-bit integer can hold, so it
    // must be refused and not wrap round. The second has a sane window with an interval of 9e18
    // ms, far longer than the hour asked for, and is still answered.
    const SimResponse extremes =
        batch(QStringLiteral("north-works"),
              {boost::json::object{{"from", "-9223372036854775807"},
                                   {"to", "9223372036854775807"},
                                   {"queries", boost::json::array{query("A", "SELECT 1 FROM readings")}}},
               queryBody(from, to, {query("A", "SELECT 1 FROM readings", qint64(9e18))})});
    ASSERT_EQ(extremes.status, 200);
    EXPECT_EQ(extremes.json().at("results").at(0).at("status"), 400);
    EXPECT_EQ(extremes.json().at("results").at(1).at("status"), 200) << "a huge interval gives one point";
    const SimResponse unknownDashboard =
        sim.get(QStringLiteral("/grafana/north-works/api/dashboards/uid/nope"), token);
    EXPECT_EQ(unknownDashboard.status, 404);
    EXPECT_EQ(str(unknownDashboard.json().at("code")), "dashboard_not_found");
}

TEST_F(Grafana, BatchRefusesMalformedBodies)
{
    EXPECT_EQ(
        sim.postJson(QStringLiteral("/grafana/north-works/ds/batch"), {{"requests", "x"}}, token).status,
        400);
    // Sent raw, since postJson() takes a JSON value and could not produce a body that is cut off.
    EXPECT_EQ(sim.send("POST", QStringLiteral("/grafana/north-works/ds/batch"), "{",
                       {{"Authorization", "Bearer " + token}})
                  .status,
              400);
    // 201 requests, one more than the 200 that the next test sends and sees refused for another
    // reason. Empty objects alone would fail item by item; here the whole batch gets the 400.
    boost::json::array many;
    for (int i = 0; i < 201; ++i)
        many.push_back(boost::json::object{});
    EXPECT_EQ(batch(QStringLiteral("north-works"), many).status, 400);
    // An unknown tag is an error of its item, not an empty result.
    const SimResponse unknownTag =
        batch(QStringLiteral("north-works"),
              {queryBody(0, 1000, {query("A", "SELECT 1 FROM readings WHERE tag = 'tank9_level'")})});
    EXPECT_EQ(unknownTag.json().at("results").at(0).at("status"), 400);
    // The query is valid in itself but names the data source of another site than the route's, so
    // access to one site's route does not open another's data.
    boost::json::object foreign = query("A", "SELECT 1 FROM latest");
    foreign["datasource"] =
        boost::json::object{{"uid", "river-plant-tsdb"}, {"type", "grafana-postgresql-datasource"}};
    const SimResponse otherSite = batch(QStringLiteral("north-works"), {queryBody(0, 1000, {foreign})});
    EXPECT_EQ(otherSite.json().at("results").at(0).at("status"), 400) << "another site's data source";
}

TEST_F(Grafana, OversizedBatchesAreRefusedInsteadOfComputed)
{
    // The LL matters: 400 days are 34,560,000,000 ms, which does not fit a 32-bit int.
    const qint64 to = nowMs(), from = to - 400LL * 24 * 3600 * 1000;
    // Names no tag, so the instruments are not narrowed down, and asks for 5000 points. The number
    // makes refIds differ within a request.
    auto readings = [](int n) {
        boost::json::object q = query("A", "SELECT 1 FROM readings WHERE $__timeFilter(ts)");
        q["refId"] = "Q" + std::to_string(n);
        q["maxDataPoints"] = 5000;
        return q;
    };
    // 4,000 queries over 400 days: refused before any of them runs.
    boost::json::array requests;
    // 200 requests pass the limit on requests, leaving the total of 200 × 20 = 4000 queries as the
    // reason for the refusal.
    for (int r = 0; r < 200; ++r) {
        boost::json::array queries;
        for (int q = 0; q < 20; ++q)
            queries.push_back(readings(q));
        requests.push_back(queryBody(from, to, std::move(queries)));
    }
    const SimResponse many = batch(QStringLiteral("north-works"), requests);
    EXPECT_EQ(many.status, 400);
    // The code is checked as well as the status, because several limits answer with 400 and this
    // shows which one acted.
    EXPECT_EQ(str(many.json().at("code")), "too_many_queries");

    // Few queries whose answer would hold too many points: refused as a whole.
    boost::json::array heavy;
    // A hundred requests of one query each stay below the limit on queries, yet at 5000 points
    // each they make up to 500,000 rows, every row with a value per instrument.
    for (int r = 0; r < 100; ++r)
        heavy.push_back(queryBody(from, to, {readings(r)}));
    const SimResponse big = batch(QStringLiteral("north-works"), heavy);
    EXPECT_EQ(big.status, 400);
    EXPECT_EQ(str(big.json().at("code")), "answer_too_large");

    // The single-query endpoint shares the cap.
    boost::json::array tooMany;
    // One query past the limit of 1000 named in the message.
    for (int q = 0; q < 1001; ++q)
        tooMany.push_back(readings(q));
    // This endpoint takes a single request body directly, without the "requests" list around it.
    const SimResponse single = sim.postJson(QStringLiteral("/grafana/north-works/api/ds/query"),
                                            queryBody(from, to, tooMany), token);
    EXPECT_EQ(single.status, 400);
    EXPECT_NE(str(single.json().at("message")).find("at most 1000 queries"), std::string::npos);

    // A maxDataPoints past any integer is read as the nearest allowed bound.
    const struct {
        // A double, because these values exceed a 64-bit integer, which ends near 9.22e18; even
        // 1e19 is past it.
        double asked;
        std::size_t rows;
    } bounds[] = {{1e300, 5000}, {-1e300, 10}, {1e19, 5000}};
    for (const auto &b : bounds) {
        boost::json::object huge = readings(0);
        huge["maxDataPoints"] = b.asked;
        const SimResponse one = batch(QStringLiteral("north-works"), {queryBody(from, to, {huge})});
        ASSERT_EQ(one.status, 200) << b.asked;
        const auto &values = one.json()
                                 .at("results")
                                 .at(0)
                                 .at("response")
                                 .at("results")
                                 .at("Q0")
                                 .at("frames")
                                 .at(0)
                                 .at("data")
                                 .at("values")
                                 .as_array();
        // One row either way is allowed, as the window's ends need not fall on bucket edges: a
        // bound of 5000 accepts 4999 to 5001 rows, and one of 10 accepts 9 to 11.
        EXPECT_LE(values.at(0).as_array().size(), b.rows + 1) << b.asked;
        EXPECT_GE(values.at(0).as_array().size(), b.rows - 1) << b.asked;
    }
}

TEST_F(Grafana, ReadingsAreDeterministicForASeedAndCrossTheirLimits)
{
    const qint64 to = nowMs(), from = to - 24 * 3600 * 1000;
    // A day at 300,000 ms is 288 steps, below the 1000 points that query() allows.
    const boost::json::array requests{queryBody(
        from, to,
        {query("A", "SELECT 1 FROM readings WHERE tag IN ('tank2_level','boiler1_temp','pump3_pressure')",
               300000)})};
    const SimResponse first = batch(QStringLiteral("north-works"), requests);
    const SimResponse again = batch(QStringLiteral("north-works"), requests);
    // Whole bodies are compared as bytes, so the order and format of the fields have to be stable
    // too.
    EXPECT_EQ(first.body, again.body);

    // Seed 7 must reproduce what the fixture's harness answers. Both new harnesses take over its
    // time as well, since readings depend on the instant and the seed should be the sole
    // difference.
    SimHarness sameSeed(7), otherSeed(8);
    sameSeed.now = otherSeed.now = sim.now;
    // Signs in again for each harness, as each is a server of its own, and compares just the
    // response part of the item.
    auto answer = [&](SimHarness &h) {
        const QByteArray t =
            h.signIn(QStringLiteral("super@vorantis.test"), QStringLiteral("Super-demo-1")).idToken;
        return h.postJson(QStringLiteral("/grafana/north-works/ds/batch"), {{"requests", requests}}, t)
            .json()
            .at("results")
            .at(0)
            .at("response");
    };
    const auto &mine = first.json().at("results").at(0).at("response");
    EXPECT_EQ(answer(sameSeed), mine);
    EXPECT_NE(answer(otherSeed), mine);

    // Each of these instruments crosses its alarm limit within a day.
    const auto &values = mine.at("results").at("A").at("frames").at(0).at("data").at("values").as_array();
    // In the order of the tags in the query: tank2_level, boiler1_temp, pump3_pressure. Column i +
    // 1 is read below because column 0 holds the times.
    const double limits[] = {90, 92, 7};
    for (int i = 0; i < 3; ++i) {
        double peak = -1e9;
        // to_number() accepts a JSON integer as well as a double, where as_double() would throw on
        // a whole number.
        for (const auto &v : values[std::size_t(i + 1)].as_array())
            peak = std::max(peak, v.to_number<double>());
        EXPECT_GE(peak, limits[i]) << i;
    }
}

// A dashboard's equipment table lists what its own readings show, so that its
// headline, which grades those readings, never reads "All normal" beside a
// table of other equipment in alarm; the wall lists every instrument. A valve
// fault is a warning in the table as it is on the valves' stats.
TEST_F(Grafana, EquipmentTablesListTheirDashboardsOwnEquipment)
{
    const sim::Site &site = *sim.backend().plant().site(QStringLiteral("north-works"));
    const sim::Signal *valve = site.signal(QStringLiteral("valve1_state"));
    ASSERT_TRUE(valve);
    // Steps back from now a minute at a time to the latest sampled instant at which the valve is
    // in fault, so that the tables can be read at that instant.
    qint64 fault = nowMs();
    while (sim.backend().plant().value(site, *valve, fault) != double(sim::valveFault))
        fault -= 60'000;
    ASSERT_GT(fault, nowMs() - 30LL * 86'400'000) << "valve 1 faults within a month";

    // Name, kind and state of each row of the dashboard's table, read at the instant.
    const auto rowsOf = [&](const char *uid, qint64 at) {
        const SimResponse r =
            sim.get(QStringLiteral("/grafana/north-works/api/dashboards/uid/%1").arg(uid), token);
        // The table's SQL is taken from the dashboard itself, so the test runs what the client
        // would run. If a dashboard held several tables, the last one found would be used.
        std::vector<const boost::json::object *> panels;
        collectPanels(r.json().at("dashboard").at("panels").as_array(), panels);
        std::string sql;
        for (const auto *p : panels)
            if (str(p->at("type")) == "table")
                sql = str(p->at("targets").at(0).at("rawSql"));
        EXPECT_FALSE(sql.empty()) << uid;
        // The window is the hour that ends at the given instant, so the table shows the states as
        // they stood then, not as they are now.
        const SimResponse answer =
            batch(QStringLiteral("north-works"), {queryBody(at - 3'600'000, at, {query("T", sql)})});
        const auto &frame =
            answer.json().at("results").at(0).at("response").at("results").at("T").at("frames").at(0);
        const auto &values = frame.at("data").at("values").as_array();
        // The state by its name: the wall's table has a column more, the valves' positions.
        const auto &fields = frame.at("schema").at("fields").as_array();
        // Stays at fields.size() if there is no such column; the expectation then reports it and
        // the loop below does not run, so no column is read out of range.
        std::size_t state = 0;
        while (state < fields.size() && str(fields[state].at("name")) != "State")
            ++state;
        EXPECT_LT(state, fields.size()) << uid;
        // Keyed by equipment name, with the kind from column 1 and the state from the column found
        // above.
        std::map<std::string, std::pair<std::string, std::string>> rows;
        for (std::size_t i = 0; i < values[0].as_array().size() && state < values.size(); ++i)
            rows[str(values[0].at(i))] = {str(values[1].at(i)), str(values[state].at(i))};
        return rows;
    };
    // Reduces the rows to their distinct kinds, so that comparing sets catches a missing kind and
    // a foreign one alike.
    const auto kindsOf = [](const auto &rows) {
        std::set<std::string> kinds;
        for (const auto &[name, row] : rows)
            kinds.insert(row.first);
        return kinds;
    };
    EXPECT_EQ(kindsOf(rowsOf("north-works-pumps", nowMs())), (std::set<std::string>{"pump"}));
    // Read at the fault found above; at the present moment valve 1 may well be in another state.
    const auto valves = rowsOf("north-works-valves", fault);
    EXPECT_EQ(kindsOf(valves), (std::set<std::string>{"valve"}));
    EXPECT_EQ(valves.at("Valve 1").second, "WARN");
    // The same instant as for the valves, so both tables must grade the valve alike.
    const auto wall = rowsOf("north-works-wall", fault);
    EXPECT_EQ(kindsOf(wall), (std::set<std::string>{"tank", "pump", "boiler", "flow", "power", "valve"}));
    EXPECT_EQ(wall.at("Valve 1").second, "WARN");
}

TEST_F(Grafana, AVariablesOwnQueryInsideATagListPicksItsTags)
{
    // Selecting "All" of a query variable whose options were never loaded puts
    // the variable's query into the panel's query, as a subquery.
    const qint64 to = nowMs(), from = to - 3600 * 1000;
    // The first request runs the variable's query alone, and the second uses it as a subquery.
    // Comparing the two avoids writing down how many pumps the site has.
    const boost::json::array requests{
        queryBody(from, to, {query("A", "SELECT tag FROM tags WHERE kind = 'pump' ORDER BY tag", 60000)}),
        queryBody(from, to,
                  {query("A",
                         "SELECT $__timeGroupAlias(ts, $__interval), tag AS metric, avg(value) AS value "
                         "FROM readings WHERE $__timeFilter(ts) AND "
                         "tag IN (SELECT tag FROM tags WHERE kind = 'pump' ORDER BY tag) GROUP BY 1, 2",
                         60000)})};
    const SimResponse answer = batch(QStringLiteral("north-works"), requests);
    ASSERT_EQ(answer.status, 200);
    const auto &results = answer.json().at("results").as_array();
    ASSERT_EQ(results.at(1).at("status"), 200) << boost::json::serialize(results.at(1));
    // The reference return type is needed: with plain auto deduction the lambda would return a
    // copy of the frame, and pumpTags below would refer into a destroyed temporary.
    const auto frameOf = [&](std::size_t i) -> const boost::json::object & {
        return results.at(i).at("response").at("results").at("A").at("frames").at(0).as_object();
    };
    const auto &pumpTags = frameOf(0).at("data").at("values").at(0).as_array();
    // With no pumps the comparison below would read 1 == 0 + 1 and prove nothing.
    ASSERT_FALSE(pumpTags.empty());
    // The time column, then one column per pump.
    EXPECT_EQ(frameOf(1).at("schema").at("fields").as_array().size(), pumpTags.size() + 1);
}

TEST_F(Grafana, HistoryStartsAtARealFloorFourHundredDaysBack)
{
    // Midnight UTC 400 days before the stand-in started (the harness's clock).
    const qint64 floor = QDateTime(sim.now.date().addDays(-400), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    ASSERT_EQ(sim.backend().plant().historyStartMs(), floor);
    // 64-bit on purpose: the ten years below are 3650 × 86,400,000 = 315,360,000,000 ms.
    constexpr qint64 kWeek = 7LL * 86400 * 1000, kDay = 86400LL * 1000;
    // Returns the time column for one tag at the given interval, and also expects the item to
    // succeed, so a window without data must still be a normal answer.
    const auto timesOf = [&](qint64 from, qint64 to, qint64 interval) {
        const SimResponse r =
            batch(QStringLiteral("north-works"),
                  {queryBody(from, to,
                             {query("A", "SELECT 1 FROM readings WHERE tag = 'tank1_level'", interval)})});
        EXPECT_EQ(r.status, 200);
        const auto &item = r.json().at("results").at(0);
        EXPECT_EQ(item.at("status"), 200) << boost::json::serialize(item);
        std::vector<qint64> times;
        // The expectation above records the failure but does not stop, and a fatal assertion
        // cannot be used in a lambda that returns a value. Leaving here avoids reading a response
        // that an error item need not have.
        if (item.at("status") != 200)
            return times;
        for (const auto &t : item.at("response")
                                 .at("results")
                                 .at("A")
                                 .at("frames")
                                 .at(0)
                                 .at("data")
                                 .at("values")
                                 .at(0)
                                 .as_array())
            times.push_back(t.as_int64());
        return times;
    };
    // The client looks for the earliest data over ten years at a week: answered from the floor on.
    const auto tenYears = timesOf(nowMs() - 3650 * kDay, nowMs(), kWeek);
    ASSERT_FALSE(tenYears.empty());
    // The first row may not lie before the floor, but at a step of one week it may come up to a
    // week after it.
    EXPECT_GE(tenYears.front(), floor);
    EXPECT_LT(tenYears.front(), floor + kWeek);
    EXPECT_LE(tenYears.back(), nowMs());
    // Before the floor there is nothing; a window across it starts at it.
    EXPECT_TRUE(timesOf(floor - 30 * kDay, floor - kDay, 60000).empty());
    const auto across = timesOf(floor - 60 * 60000, floor + 60 * 60000, 60000);
    // The 60 minutes before the floor give nothing; the floor's own minute and the 60 after it
    // give 61 rows.
    ASSERT_EQ(across.size(), 61u);
    EXPECT_EQ(across.front(), floor);
}

TEST_F(Grafana, TheChunkFaultFailsHistoryChunkQueriesOnly)
{
    sim.server().faults().add(*sim::parseFaultRule(QStringLiteral("chunk-5xx=1")).rule);
    // Integer division cuts now down to a whole minute, then goes back 300 buckets. The chunk ends
    // 257 buckets after that start, so about 43 minutes before now.
    const qint64 bucket = 60000, chunkStart = (nowMs() / bucket - 300) * bucket;
    const qint64 to = nowMs(), from = to - 3600 * 1000;
    // Both edges are multiples of the bucket and the interval equals it, unlike the live query,
    // which ends at now with a step of 3,600,000 / 1000 = 3600 ms.
    const auto chunk = [&] {
        return queryBody(chunkStart - bucket, chunkStart + 257 * bucket,
                         {query("A", "SELECT 1 FROM readings WHERE tag = 'tank1_level'", bucket)});
    };
    // A live panel asks for a thousand points over its window.
    const auto live =
        queryBody(from, to, {query("B", "SELECT 1 FROM readings WHERE tag = 'tank1_level'", 3600)});
    // The live query stands between two chunks, so the answer shows that the fault works on single
    // items and leaves their neighbours alone.
    const SimResponse r = batch(QStringLiteral("north-works"), {chunk(), live, chunk()});
    ASSERT_EQ(r.status, 200);
    const auto &results = r.json().at("results").as_array();
    EXPECT_EQ(results.at(0).at("status"), 503);
    EXPECT_FALSE(str(results.at(0).at("error")).empty());
    EXPECT_EQ(results.at(1).at("status"), 200);
    EXPECT_EQ(results.at(2).at("status"), 503);
    // The single-query endpoint fails the whole answer.
    EXPECT_EQ(sim.postJson(QStringLiteral("/grafana/north-works/api/ds/query"), chunk(), token).status, 503);
    EXPECT_EQ(sim.postJson(QStringLiteral("/grafana/north-works/api/ds/query"), live, token).status, 200);
    // Two chunks in the batch and one through the single-query endpoint; neither live request
    // counted.
    EXPECT_EQ(sim.server().faults().rules().front().hits, 3);
}

// A tile of a signal's reading now and a chart of its history must end on the
// same figure: at 7 days a bucket is ten minutes long, and a chart whose last
// row stood at the last whole bucket read as another value than the tile.
TEST_F(Grafana, AWindowEndingNowClosesWithTheNewestReadingWhileHistoryChunksKeepWholeBuckets)
{
    // Returns the time and value columns of one refId as copies, for a batch of one request.
    const auto column = [](const SimResponse &r, const char *refId) {
        const auto &values = r.json()
                                 .at("results")
                                 .at(0)
                                 .at("response")
                                 .at("results")
                                 .at(refId)
                                 .at("frames")
                                 .at(0)
                                 .at("data")
                                 .at("values")
                                 .as_array();
        return std::make_pair(values.at(0).as_array(), values.at(1).as_array());
    };
    // Ten minutes. The end set below lies 421,234 ms into such a bucket. This bucket and the two
    // live intervals, 604,800 and 86,400 ms, are all multiples of 4,800, and 421,234 leaves 3,634
    // over, so the end cannot fall on an edge of any of them.
    const qint64 bucket = 600000;
    // Inside a bucket of either window, whatever the stand-in's clock says.
    const qint64 to = (nowMs() / bucket) * bucket + 7 * 60000 + 1234;
    const std::string tank = "SELECT 1 FROM readings WHERE $__timeFilter(ts) AND tag = 'tank1_level'";
    // Seven days give a step of 604,800 ms and one day a step of 86,400 ms, so the closing row is
    // checked with a long and a short bucket.
    for (const qint64 span : {qint64(7) * 24 * 3600 * 1000, qint64(24) * 3600 * 1000}) {
        SCOPED_TRACE(span);
        // A live panel asks for a thousand points over its window.
        const qint64 interval = span / 1000;
        const SimResponse chart =
            batch(QStringLiteral("north-works"), {queryBody(to - span, to, {query("A", tank, interval)})});
        // The tile uses the same window as the chart, so both speak of the same closing instant
        // and their values can be compared exactly.
        const SimResponse tile = batch(
            QStringLiteral("north-works"),
            {queryBody(to - span, to, {query("B", "SELECT value FROM latest WHERE tag = 'tank1_level'")})});
        ASSERT_EQ(chart.status, 200);
        ASSERT_EQ(tile.status, 200);
        const auto [times, values] = column(chart, "A");
        const auto [tileTimes, tileValues] = column(tile, "B");
        ASSERT_GE(times.size(), 2u);
        // The closing row carries the window's own end as its time, not the start of a bucket; the
        // row before it is still on a multiple of the interval.
        EXPECT_EQ(times.back().as_int64(), to);
        EXPECT_EQ(times[times.size() - 2].as_int64() % interval, 0) << "whole buckets before it";
        EXPECT_EQ(values.back(), tileValues.at(0)) << "the chart ends where the tile stands";
    }

    // A chunk of history for panning back is whole buckets, its last one included.
    const qint64 chunkStart = (to / bucket - 300) * bucket;
    // The window runs 5 seconds past a bucket edge. That remainder must not add a closing row as
    // it does for the live chart.
    const SimResponse chunk = batch(QStringLiteral("north-works"),
                                    {queryBody(chunkStart, chunkStart + 256 * bucket + 5000,
                                               {query("A", tank, bucket)})});
    ASSERT_EQ(chunk.status, 200);
    const auto [chunkTimes, chunkValues] = column(chunk, "A");
    // Buckets 0 to 256, both ends included, make 257 rows.
    EXPECT_EQ(chunkTimes.size(), 257u);
    EXPECT_EQ(chunkTimes.back().as_int64() % bucket, 0);
}

} // namespace
} // namespace vo::test
