#pragma once

// Small builders shared by the Grafana data tests.

#include "app/data/grafana/grafana_data_source.h"
#include "app/data/models/dashboard.h"

#include <QByteArray>

#include <boost/json/value.hpp>

#include <functional>
#include <vector>

namespace vo::test {

// A Grafana query answer with one frame: a time field and a number field "value".
boost::json::value grafanaAnswer(const QString &refId, std::vector<double> values,
                                 const QString &valueName = QStringLiteral("value"));

DataFrame numberFrame(std::vector<double> values, const QString &name = QStringLiteral("value"));

Dashboard dashboardFromText(const char *json);

// A data source whose answers the test decides, counting calls.
class FakeDataSource : public DataSourceProvider {
public:
    std::function<QCoro::Task<Dashboard>(QString)> dashboard;
    std::function<QCoro::Task<QueryResult>(const DataSourceRef &, const std::vector<Target> &,
                                           const TimeRange &)>
        answer;
    int dashboardCalls = 0;
    int queryCalls = 0;
    std::vector<TimeRange> ranges;
    std::vector<std::vector<Target>> targets;

    QCoro::Task<Dashboard> getDashboard(QString uid) override;
    QCoro::Task<QueryResult> query(DataSourceRef datasource, VariableValues, std::vector<Target> t,
                                   TimeRange range, std::vector<TemplateVariable>,
                                   std::shared_ptr<QueryCancel>) override;
};

template <typename T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

template <typename T, typename E> QCoro::Task<T> failing(E error)
{
    throw error;
    co_return T{};
}

} // namespace vo::test
