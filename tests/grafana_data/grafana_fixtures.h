/*
 * Supplies made-up Grafana data at three levels: JSON answers as a server would send them, ready
 * DataFrames, and a data source that tests can script. FakeDataSource records each call and hands
 * it on to a function set by the test, which can use ready() for a result or failing() for an
 * error.
 */
#pragma once

// Small builders shared by the Grafana data tests.

#include "app/data/grafana/grafana_data_source.h"
#include "app/data/models/dashboard.h"

#include <QByteArray>

#include <boost/json.hpp>

#include <functional>
#include <vector>

namespace vo::test {

// A Grafana query answer with one frame: a time field and a number field "value".
inline boost::json::value grafanaAnswer(const QString &refId, std::vector<double> values,
                                        const QString &valueName = QStringLiteral("value"))
{
    boost::json::array times, nums;
    for (std::size_t i = 0; i < values.size(); ++i) {
        times.push_back(static_cast<std::int64_t>(1000 * (i + 1)));
        nums.push_back(values[i]);
    }
    // The arrays under "values" are matched to "fields" by position, so times must stay first and
    // numbers second.
    boost::json::object frame{
        {"schema",
         {{"refId", refId.toStdString()},
          {"fields", boost::json::array{boost::json::object{{"name", "time"}, {"type", "time"}},
                                        boost::json::object{{"name", valueName.toStdString()}, {"type", "number"}}}}}},
        {"data", {{"values", boost::json::array{times, nums}}}}};
    boost::json::object result{{"frames", boost::json::array{frame}}};
    boost::json::object results;
    results[refId.toStdString()] = result;
    return boost::json::object{{"results", results}};
}

// Gives the same two columns as grafanaAnswer, with times 1000, 2000 and so on, but without going
// through JSON.
inline DataFrame numberFrame(std::vector<double> values, const QString &name = QStringLiteral("value"))
{
    std::vector<qint64> times;
    for (std::size_t i = 0; i < values.size(); ++i)
        times.push_back(static_cast<qint64>(1000 * (i + 1)));
    DataFrame f;
    f.fields.push_back(Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    f.fields.push_back(Field{name, FieldType::number, Column::fromDoubles(values), std::nullopt});
    return f;
}

inline Dashboard dashboardFromText(const char *json)
{
    return Dashboard::fromJson(boost::json::parse(json));
}

// A data source whose answers the test decides, counting calls.
class FakeDataSource : public DataSourceProvider {
public:
    // Both functions must be set before the matching method is called; calling an empty
    // std::function throws std::bad_function_call.
    std::function<QCoro::Task<Dashboard>(QString)> dashboard;
    std::function<QCoro::Task<QueryResult>(const DataSourceRef &, const std::vector<Target> &, const TimeRange &)>
        answer;
    int dashboardCalls = 0;
    int queryCalls = 0;
    // Each query adds one entry to both lists, so equal indexes belong to the same call.
    std::vector<TimeRange> ranges;
    std::vector<std::vector<Target>> targets;

    QCoro::Task<Dashboard> getDashboard(QString uid) override
    {
        ++dashboardCalls;
        return dashboard(uid);
    }
    QCoro::Task<QueryResult> query(DataSourceRef datasource, VariableValues, std::vector<Target> t, TimeRange range,
                                   std::vector<TemplateVariable>, std::shared_ptr<QueryCancel>) override
    {
        // Counted and recorded before the answer runs, so a query whose answer fails is still
        // seen.
        ++queryCalls;
        ranges.push_back(range);
        targets.push_back(t);
        return answer(datasource, t, range);
    }
};

template <typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

template <typename T, typename E>
QCoro::Task<T> failing(E error)
{
    throw error;
    // Not reached, but it makes this function a coroutine. The error is therefore kept in the task
    // and thrown at whoever awaits it, not out of the call itself.
    co_return T{};
}

} // namespace vo::test
