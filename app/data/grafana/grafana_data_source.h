#pragma once

// A site's Grafana through the backend's per-site proxy: dashboards one by
// one, and panel queries gathered per event-loop turn into batched requests
// to "/ds/batch" (up to 200 per request), each cancellable by its caller.

#include "app/data/grafana/query_exceptions.h"
#include "app/data/grafana/time_range.h"
#include "app/data/grafana/variable_values.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "lib/http/client.h"
#include "lib/http/transport_error.h"

#include <QCoroTask>

#include <boost/json.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vo {

struct QueryResult {
    std::optional<QString> cacheKey; // the backend's key of this result
    std::vector<DataFrame> frames;
};

class DataSourceProvider {
public:
    virtual ~DataSourceProvider() = default;
    virtual QCoro::Task<Dashboard> getDashboard(QString uid) = 0;
    virtual QCoro::Task<QueryResult> query(DataSourceRef datasource, VariableValues variables,
                                           std::vector<Target> targets, TimeRange range,
                                           std::vector<TemplateVariable> templating,
                                           std::shared_ptr<QueryCancel> cancel = nullptr) = 0;
};

// The request body of one panel query (targets already interpolated).
boost::json::object queryRequestBody(const DataSourceRef &datasource, const std::vector<Target> &targets,
                                     const TimeRange &range);

// One query's outcome in a "/ds/batch" answer: its result, or why it failed.
using BatchOutcome = std::variant<QueryResult, std::exception_ptr>;
// Reads a "/ds/batch" answer to `count` queries, in the order they were sent.
// Throws json::JsonError when the answer as a whole cannot be read; a bad or
// missing item fails that query only.
std::vector<BatchOutcome> readBatchAnswer(const QByteArray &body, std::size_t count);

// The failure of one batch result item, or null when it succeeded.
std::exception_ptr batchItemFailure(const boost::json::object &item);
// The query failure for a failed batch request, or null to pass the transport error on.
std::exception_ptr queryFailureFromHttp(const http::TransportError &error);

class QueryBatcher;

class GrafanaDataSourceProvider final : public DataSourceProvider {
public:
    static constexpr int kChunkSize = 200;
    // The largest answers taken; every other Grafana read keeps the client's
    // few megabytes. A dashboard's JSON is at most the 16 MB its store holds,
    // with its metadata around it. A batch's frames: a fifty-panel wall over a
    // day is 0.7 MB, 200 panels of one series 4.6 MB, and the 2,000,000
    // points the backend allows a request some 20 MB in wide frames. Several
    // batches may be under way at once: each is held to what those need, with
    // room, and no more.
    static constexpr qint64 kMaxDashboardBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kMaxBatchAnswerBytes = 32LL * 1024 * 1024;

    explicit GrafanaDataSourceProvider(std::shared_ptr<http::Client> http);
    ~GrafanaDataSourceProvider() override;

    QCoro::Task<Dashboard> getDashboard(QString uid) override;
    QCoro::Task<QueryResult> query(DataSourceRef datasource, VariableValues variables, std::vector<Target> targets,
                                   TimeRange range, std::vector<TemplateVariable> templating,
                                   std::shared_ptr<QueryCancel> cancel = nullptr) override;

    // Queues one request body for this turn's batch.
    QCoro::Task<QueryResult> enqueue(boost::json::object body, std::shared_ptr<QueryCancel> cancel = nullptr);

private:
    std::shared_ptr<http::Client> m_http;
    std::shared_ptr<QueryBatcher> m_batcher;
};

} // namespace vo
