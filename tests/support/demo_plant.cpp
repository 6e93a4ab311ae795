/*
 * Turns a panel's queries into a request body, runs it on the simulated plant in-process and
 * parses the reply with the client's own parser. panelFrames picks the queries, either one shared
 * by the dashboard or the panel's own targets, and answer runs them.
 */
#include "tests/support/demo_plant.h"

#include "app/data/grafana/consolidated_queries.h"
#include "app/data/models/frame_parser.h"
#include "sim/grafana/query_engine.h"

#include <gtest/gtest.h>

#include <variant>

namespace vo::test {

std::vector<DataFrame> DemoPlant::answer(const sim::Site &site, boost::json::array queries) const
{
    // The window ends at "at": with at 7200000 and the default span, from is "3600000" and to is
    // "7200000".
    const boost::json::value body = boost::json::object{
        {"from", std::to_string(at - spanMs)}, {"to", std::to_string(at)}, {"queries", std::move(queries)}};
    sim::QueryBudget budget;
    auto result = sim::runQueryBody(plant, site, body, budget);
    if (auto *failure = std::get_if<sim::QueryFailure>(&result)) {
        // Marks the test as failed without stopping it, so the caller goes on with no frames.
        ADD_FAILURE() << failure->message.toStdString();
        return {};
    }
    return parseGrafanaFrames(boost::json::value(std::get<boost::json::object>(result)));
}

std::vector<DataFrame> DemoPlant::panelFrames(const sim::Site &site, const Dashboard &dashboard,
                                              const Panel &panel) const
{
    boost::json::array queries;
    if (panel.solvane) {
        const SolvaneQuery *q = findSolvaneQuery(dashboard, panel.solvane->query);
        if (!q)
            return {};
        queries.push_back(boost::json::object{{"refId", q->id.toStdString()},
                                              {"rawSql", q->sql.toStdString()},
                                              {"format", q->format.toStdString()}});
        // The shared query's frames are cut down to this panel's part.
        return sliceForPanel(answer(site, std::move(queries)), *panel.solvane);
    }
    for (const Target &t : panel.targets)
        queries.push_back(
            boost::json::object{{"refId", t.refId.toStdString()},
                                {"rawSql", t.rawSql.toStdString()},
                                {"format", t.format.value_or(QStringLiteral("table")).toStdString()}});
    return answer(site, std::move(queries));
}

} // namespace vo::test
