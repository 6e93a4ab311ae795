/*
 * Builds frames, query answers and dashboards from short literals, and lets a test script a data
 * source through two std::function members. The fake counts and records a request before it calls
 * the test's handler, so a handler that reads the counters finds its own call included. A handler
 * must be set before the first request that needs it, because calling an empty std::function
 * throws std::bad_function_call.
 */
#include "tests/data/grafana/grafana_fixtures.h"

#include <boost/json.hpp>

namespace vo::test {

boost::json::value grafanaAnswer(const QString &refId, std::vector<double> values, const QString &valueName)
{
    boost::json::array times, nums;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Times start at 1000 and are 1000 apart: three values get 1000, 2000 and 3000.
        times.push_back(static_cast<std::int64_t>(1000 * (i + 1)));
        nums.push_back(values[i]);
    }
    boost::json::object frame{
        {"schema",
         {{"refId", refId.toStdString()},
          {"fields",
           boost::json::array{boost::json::object{{"name", "time"}, {"type", "time"}},
                              boost::json::object{{"name", valueName.toStdString()}, {"type", "number"}}}}}},
        {"data", {{"values", boost::json::array{times, nums}}}}};
    boost::json::object result{{"frames", boost::json::array{frame}}};
    boost::json::object results;
    results[refId.toStdString()] = result;
    return boost::json::object{{"results", results}};
}

DataFrame numberFrame(std::vector<double> values, const QString &name)
{
    std::vector<qint64> times;
    for (std::size_t i = 0; i < values.size(); ++i)
        times.push_back(static_cast<qint64>(1000 * (i + 1)));
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    f.fields.push_back(Field{name, FieldType::number, Column::fromDoubles(values), std::nullopt});
    return f;
}

Dashboard dashboardFromText(const char *json)
{
    return Dashboard::fromJson(boost::json::parse(json));
}

QCoro::Task<Dashboard> FakeDataSource::getDashboard(QString uid)
{
    ++dashboardCalls;
    return dashboard(uid);
}

QCoro::Task<QueryResult> FakeDataSource::query(DataSourceRef datasource, VariableValues,
                                               std::vector<Target> t, TimeRange range,
                                               std::vector<TemplateVariable>, std::shared_ptr<QueryCancel>)
{
    // Not a coroutine itself: the count rises at the call, even when the returned task fails.
    ++queryCalls;
    ranges.push_back(range);
    targets.push_back(t);
    return answer(datasource, t, range);
}

} // namespace vo::test
