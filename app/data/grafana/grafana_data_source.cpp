/*
 * Loads dashboards and runs queries against a site's Grafana backend. A query has its variables
 * filled in, becomes a request body and joins a queue shared by the provider's queries. One
 * microtask empties that queue, sends it in chunks as batch requests, and hands the results back
 * to the waiting callers by position. Failures take the same path, as exceptions for one entry or
 * for a whole chunk, with timeouts and refusals kept apart from other API errors.
 */
#include "app/data/grafana/grafana_data_source.h"

#include "app/core/error/app_exception.h"
#include "app/core/platform/memory_release.h"
#include "app/data/models/dashboard_uid.h"
#include "app/data/models/frame_parser.h"
#include "app/grafana_compat/template_interpolation.h"
#include "lib/async/microtask.h"
#include "lib/async/shared_task.h"
#include "lib/async/spawn.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

// Only names the path in exceptions; the request builds its own relative URL.
const QString kBatchPath = QStringLiteral("/ds/batch");
constexpr std::chrono::seconds kBatchReceiveTimeout{65};

// A number in the body wins over the header, and 30 s stands when neither can be used. A body
// value of 12.7 gives 12 and -3 gives 0. Without a number there, the header " 45 " gives 45, while
// a header holding a date does not parse and leaves 30.
std::chrono::seconds retryAfter(const boost::json::value *value, const std::optional<QByteArray> &header)
{
    qint64 seconds = 30;
    if (value && value->is_number()) {
        // Held in range before the cast: a double beyond qint64 does not convert.
        const double v = value->to_number<double>();
        const double most = double(QueryTimeoutException::kMaxRetryAfter.count());
        seconds = std::isfinite(v) ? static_cast<qint64>(std::trunc(std::clamp(v, 0.0, most))) : 30;
    } else if (header) {
        bool ok = false;
        const qint64 parsed = QString::fromLatin1(header->trimmed()).toLongLong(&ok, 10);
        if (ok)
            seconds = parsed;
    }
    return std::chrono::seconds(std::max<qint64>(seconds, 0));
}

// Missing, of another type and empty all read as none, so an item with an empty "error" does not
// count as failed on that account.
std::optional<QString> nonEmptyString(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = o.if_contains(key);
    if (!v || !v->is_string() || v->get_string().empty())
        return std::nullopt;
    return QString::fromUtf8(v->get_string().data(), static_cast<qsizetype>(v->get_string().size()));
}

std::exception_ptr timeoutFrom(const boost::json::object &o, const std::optional<QByteArray> &header)
{
    return std::make_exception_ptr(
        QueryTimeoutException(nonEmptyString(o, "message").value_or(QueryTimeoutException::defaultMessage()),
                              retryAfter(o.if_contains("retryAfterSeconds"), header)));
}

// A Grafana error inside one result is the data source's API failure.
std::exception_ptr asQueryFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QueryResultError &e) {
        // Only this type is translated. Timeouts, refusals and reading errors pass through with
        // their own type, which callers can tell apart.
        return std::make_exception_ptr(ApiException(e.message(), e.path()));
    } catch (...) {
        return error;
    }
}

} // namespace

// A query waiting for its batch. Named, not file-local: the batcher, a type
// its header declares, holds them.
namespace grafana_batch {
struct PendingEntry {
    boost::json::object body;
    std::shared_ptr<QueryCancel> cancel;
    async::Completer<QueryResult> done;

    // An entry without a cancel handle can never be cancelled, and so also keeps its chunk's
    // request alive.
    bool cancelled() const { return cancel && cancel->isCancelled(); }
    void failCancelled() const { done.fail(std::make_exception_ptr(QueryCancelledException())); }
};
using Chunk = std::vector<std::shared_ptr<PendingEntry>>;
} // namespace grafana_batch

namespace {

using grafana_batch::Chunk;
using grafana_batch::PendingEntry;

} // namespace

// Gathers the queries of one turn into few requests. An entry is settled through its completer, by
// its result, by a failure or by its cancellation, whichever comes first. The batcher must be
// owned by a shared_ptr, since enqueue calls shared_from_this.
class QueryBatcher : public std::enable_shared_from_this<QueryBatcher> {
public:
    explicit QueryBatcher(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}

    async::SharedTask<QueryResult> enqueue(boost::json::object body, std::shared_ptr<QueryCancel> cancel)
    {
        if (cancel && cancel->isCancelled())
            return async::SharedTask<QueryResult>::failed(std::make_exception_ptr(QueryCancelledException()));
        auto entry = std::make_shared<PendingEntry>();
        entry->body = std::move(body);
        entry->cancel = std::move(cancel);
        m_queue.push_back(entry);
        // The flag allows one flush at a time: three queries queued in the same turn schedule one
        // microtask and travel together. The microtask holds the batcher, so the queue is still
        // flushed if the provider goes away first.
        if (!m_scheduled) {
            m_scheduled = true;
            async::microtask([self = shared_from_this()] { self->flush(); });
        }
        return entry->done.task();
    }

private:
    void flush()
    {
        m_scheduled = false; // queries arriving from here on go into the next flush
        Chunk taken;
        // Cancel listeners are attached only in sendChunk, so a query cancelled while it waited in
        // the queue is noticed here and never sent.
        for (auto &entry : m_queue) {
            if (entry->cancelled())
                entry->failCancelled();
            else
                taken.push_back(std::move(entry));
        }
        m_queue.clear();
        // Cuts the queue into runs of at most kChunkSize. With a size of n, 2n + 1 entries give
        // chunks of n, n and 1.
        for (std::size_t start = 0; start < taken.size(); start += GrafanaDataSourceProvider::kChunkSize) {
            const std::size_t end = std::min(taken.size(), start + GrafanaDataSourceProvider::kChunkSize);
            Chunk chunk(taken.begin() + static_cast<std::ptrdiff_t>(start),
                        taken.begin() + static_cast<std::ptrdiff_t>(end));
            // Chunks are not awaited, so they run side by side and a failure in one leaves the
            // others alone. The client is passed in because sendChunk is static and does not rely
            // on the batcher staying alive.
            async::spawn(sendChunk(m_http, std::move(chunk)), QStringLiteral("query batch"));
        }
    }

    static QCoro::Task<> sendChunk(std::shared_ptr<http::Client> http, Chunk chunk)
    {
        if (chunk.empty())
            co_return;
        auto abort = std::make_shared<async::CancellationSource>();
        std::vector<std::pair<std::shared_ptr<QueryCancel>, int>> listeners;
        for (const auto &entry : chunk) {
            if (!entry->cancel)
                continue;
            // Held weakly: the entry owns its cancel handle, so a listener there that owned the
            // entry would close a cycle.
            std::weak_ptr<PendingEntry> weakEntry = entry;
            // The listener points at the chunk in this coroutine's frame, so it must be removed
            // before the frame ends. With entries A, B and C, cancelling A fails A at once but
            // leaves the request running; it is aborted only when B and C are cancelled as well.
            const int id = entry->cancel->onCancel([weakEntry, chunkRef = &chunk, abort] {
                if (auto e = weakEntry.lock())
                    e->failCancelled(); // the caller does not wait for the request
                for (const auto &other : *chunkRef)
                    if (!other->cancelled())
                        return; // an entry that still wants its answer keeps the request alive
                if (!abort->isCancelled())
                    abort->cancel();
            });
            listeners.emplace_back(entry->cancel, id);
        }

        // The order of the bodies is the order of the chunk, and readAnswer relies on it to match
        // results to entries.
        boost::json::array requests;
        requests.reserve(chunk.size());
        for (const auto &entry : chunk)
            requests.push_back(entry->body);
        boost::json::object payload;
        payload["requests"] = std::move(requests);
        http::Request request =
            http::Request::post(http::relativeUrl({QStringLiteral("ds"), QStringLiteral("batch")}),
                                QByteArray::fromStdString(boost::json::serialize(payload)));
        request.receiveTimeout = kBatchReceiveTimeout;
        request.maxBodyBytes = GrafanaDataSourceProvider::kMaxBatchAnswerBytes;
        request.extra.insert(QStringLiteral("ro_disable_retry"), true);
        // The body is wanted as bytes, since readBatchAnswer parses it itself and builds only the
        // part it needs.
        request.responseType = http::ResponseType::Bytes;
        request.cancelToken = abort->token();

        std::exception_ptr chunkFailure;
        try {
            const http::Response response = co_await http->send(std::move(request));
            // Inside the try on purpose: an answer that cannot be read as a whole must fail the
            // entries, or their callers would wait forever.
            readAnswer(response, chunk);
        } catch (const http::TransportError &e) {
            chunkFailure = queryFailureFromHttp(e);
            // A null from queryFailureFromHttp means no query-specific meaning was found, so the
            // transport error itself is passed on.
            if (!chunkFailure)
                chunkFailure = std::current_exception();
        } catch (const json::ParseTooLarge &) {
            // What was read of it goes back to the system now, not at the next growth.
            chunkFailure = std::current_exception();
            releaseFreeMemory();
        } catch (...) {
            chunkFailure = std::current_exception();
        }
        if (chunkFailure)
            for (const auto &entry : chunk)
                entry->done.fail(chunkFailure); // entries already settled keep their outcome
        // Reached after success and failure alike, because the catches above take in every
        // exception. Only then may the chunk that the listeners point at go away.
        for (auto &[cancel, id] : listeners)
            cancel->removeListener(id);
    }

    static void readAnswer(const http::Response &response, const Chunk &chunk)
    {
        // There is exactly one outcome per entry, whatever the answer's length, so indexing by the
        // chunk's size stays in bounds.
        std::vector<BatchOutcome> outcomes = readBatchAnswer(response.body, chunk.size());
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const auto &entry = chunk[i];
            // An entry cancelled during the request is already settled, and its late result is
            // dropped.
            if (entry->done.isCompleted())
                continue;
            if (auto *result = std::get_if<QueryResult>(&outcomes[i]))
                entry->done.complete(std::move(*result));
            else
                entry->done.fail(std::get<std::exception_ptr>(outcomes[i]));
        }
    }

    std::shared_ptr<http::Client> m_http;
    Chunk m_queue;
    bool m_scheduled = false;
};

// Every target goes to the one data source given, with type "mysql" and format "table" where none
// is set. The SQL is sent as it stands, so variables must be filled in before. The times are
// strings of epoch milliseconds: one minute past the epoch becomes "60000".
boost::json::object queryRequestBody(const DataSourceRef &datasource, const std::vector<Target> &targets,
                                     const TimeRange &range)
{
    boost::json::object ds;
    ds["uid"] = datasource.uid.toStdString();
    ds["type"] = datasource.type.value_or(QStringLiteral("mysql")).toStdString();
    boost::json::array queries;
    for (const Target &t : targets) {
        boost::json::object q;
        q["datasource"] = ds;
        q["refId"] = t.refId.toStdString();
        q["rawSql"] = t.rawSql.toStdString();
        q["format"] = t.format.value_or(QStringLiteral("table")).toStdString();
        q["maxDataPoints"] = 1000;
        q["intervalMs"] = range.intervalMs();
        queries.push_back(std::move(q));
    }
    boost::json::object body;
    body["from"] = std::to_string(range.from.toMSecsSinceEpoch());
    body["to"] = std::to_string(range.to.toMSecsSinceEpoch());
    body["queries"] = std::move(queries);
    return body;
}

// Returns exactly `count` outcomes in request order. With a count of 3 and results [good, null],
// the first is a result and the other two are "batch result missing"; surplus results are ignored.
// Only a failure outside the loop, such as text that is not JSON, throws for the whole answer.
std::vector<BatchOutcome> readBatchAnswer(const QByteArray &body, std::size_t count)
{
    const std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
    std::optional<FrameDocument> doc;
    // Only "results" is read: whatever else an answer carries is never built.
    if (!body.trimmed().isEmpty())
        doc.emplace(FrameDocument::parse(text, {"results"}));
    static const boost::json::array kNoResults;
    // Points either at the empty array or into `doc`, which therefore has to live until the loop
    // is done. A blank body, a null root or null results leave it on the empty array, so each item
    // is reported missing.
    const boost::json::array *results = &kNoResults;
    if (doc) {
        const json::Reader root = doc->reader();
        if (!root.isNull()) {
            const json::Reader r = root["results"];
            if (!r.isNull())
                results = &r.array(); // not an array: a reading failure of the whole answer
        }
    }
    std::vector<BatchOutcome> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A failure reading one item fails that item only.
        try {
            if (i >= results->size() || (*results)[i].is_null())
                throw ApiException(QStringLiteral("batch result missing"), kBatchPath);
            const json::Reader item(&(*results)[i], "results[" + std::to_string(i) + "]");
            const boost::json::object &object = item.object();
            // Tested before the frames are read, so a failed item is reported by its own status or
            // error and not by a missing or odd response.
            if (std::exception_ptr failure = batchItemFailure(object))
                std::rethrow_exception(failure);
            QueryResult result;
            // An item without a response that reports no failure is a success with no frames.
            if (object.contains("response") && !object.at("response").is_null())
                result.frames = doc->frames(item["response"]);
            result.cacheKey = item["cacheKey"].optString();
            out.emplace_back(std::move(result));
        } catch (...) {
            out.emplace_back(asQueryFailure(std::current_exception()));
        }
    }
    return out;
}

// Returns null for success: status 200 or none, and no error text. An error text fails the item
// even with status 200. A status of 500 without text gives "query failed (HTTP 500)". A status
// that is not an integer counts as absent.
std::exception_ptr batchItemFailure(const boost::json::object &item)
{
    const boost::json::value *statusValue = item.if_contains("status");
    std::optional<qint64> status;
    if (statusValue && statusValue->is_int64())
        status = statusValue->get_int64();
    else if (statusValue && statusValue->is_uint64())
        status = static_cast<qint64>(statusValue->get_uint64());
    const std::optional<QString> error = nonEmptyString(item, "error");
    if ((!status || *status == 200) && !error)
        return nullptr;
    // Comes before the 4xx test, so an "upstream_timeout" is a timeout under any status. An item
    // has no headers of its own, so the wait comes from its body or the default.
    if (status == 504 || error == QStringLiteral("upstream_timeout"))
        return timeoutFrom(item, std::nullopt);
    // A refusal carries its status only; an error text in the item is not passed on.
    if (status && *status >= 400 && *status <= 499)
        return std::make_exception_ptr(QueryRejectedException(static_cast<int>(*status)));
    const QString message =
        error.value_or(QStringLiteral("query failed (HTTP %1)")
                           .arg(status ? QString::number(*status) : QStringLiteral("null")));
    return std::make_exception_ptr(ApiException(message, kBatchPath));
}

// Reads a failed HTTP answer to the whole batch in the same order as batchItemFailure: timeout
// first, then refusal. It returns null without a response or status, and for others such as a
// plain 500, which leaves the caller to keep the original error.
std::exception_ptr queryFailureFromHttp(const http::TransportError &error)
{
    const std::optional<int> status = error.status();
    if (!error.response || !status)
        return nullptr;
    boost::json::object body;
    if (error.response->json && error.response->json->is_object()) {
        body = error.response->json->get_object();
    } else if (!error.response->body.isEmpty()) {
        // The error-code overload does not throw on bad JSON. An unreadable body stays an empty
        // object, and the status alone then decides.
        boost::json::error_code ec;
        boost::json::value parsed =
            boost::json::parse(std::string_view(error.response->body.constData(),
                                                static_cast<std::size_t>(error.response->body.size())),
                               ec);
        if (!ec && parsed.is_object())
            body = std::move(parsed.get_object());
    }
    // Here the header can serve: a 504 with "retry-after: 20" and no retryAfterSeconds in the body
    // waits 20 s.
    if (*status == 504 || nonEmptyString(body, "error") == QStringLiteral("upstream_timeout"))
        return timeoutFrom(body, error.response->headers.value("retry-after"));
    if (*status >= 400 && *status <= 499)
        return std::make_exception_ptr(QueryRejectedException(*status));
    return nullptr;
}

GrafanaDataSourceProvider::GrafanaDataSourceProvider(std::shared_ptr<http::Client> http)
    : m_http(std::move(http))
{}

GrafanaDataSourceProvider::~GrafanaDataSourceProvider() = default;

QCoro::Task<Dashboard> GrafanaDataSourceProvider::getDashboard(QString uid)
{
    // The uid is outside text (a link, a notification, an alert's label): one
    // that no dashboard can have is not sent, whatever a proxy would make of it.
    if (!isDashboardUid(uid))
        throw ApiException(QStringLiteral("Not a dashboard id"), QStringLiteral("/api/dashboards/uid"));
    http::Request request = http::Request::get(
        http::relativeUrl({QStringLiteral("api"), QStringLiteral("dashboards"), QStringLiteral("uid"), uid}));
    request.maxBodyBytes = kMaxDashboardBytes;
    // A copy in the coroutine's frame keeps the client alive during the await, even if the
    // provider is destroyed meanwhile.
    auto http = m_http;
    const http::Response response = co_await http->send(std::move(request));
    // Points into the response, which stays in this frame until the dashboard has been built from
    // it. A missing key and a value that is not an object fail alike.
    const boost::json::value *dashboard = nullptr;
    if (response.json && response.json->is_object())
        dashboard = response.json->get_object().if_contains("dashboard");
    if (!dashboard || !dashboard->is_object())
        throw ApiException(QStringLiteral("Dashboard payload missing \"dashboard\" key"),
                           QStringLiteral("/api/dashboards/uid"));
    co_return Dashboard::fromJson(json::Reader(dashboard, "dashboard"));
}

QCoro::Task<QueryResult> GrafanaDataSourceProvider::query(DataSourceRef datasource, VariableValues variables,
                                                          std::vector<Target> targets, TimeRange range,
                                                          std::vector<TemplateVariable> templating,
                                                          std::shared_ptr<QueryCancel> cancel)
{
    // Not a coroutine: the variables are filled in and the query is queued before this returns.
    // The targets are the function's own copy, so the caller's SQL is left unchanged.
    const QHash<QString, QString> values = toHash(variables);
    for (Target &t : targets)
        t.rawSql = interpolateVariables(t.rawSql, values, templating);
    return enqueue(queryRequestBody(datasource, targets, range), std::move(cancel));
}

QCoro::Task<QueryResult> GrafanaDataSourceProvider::enqueue(boost::json::object body,
                                                            std::shared_ptr<QueryCancel> cancel)
{
    // Made at the first query and kept, because queries can share a request only if they share the
    // batcher's queue.
    if (!m_batcher)
        m_batcher = std::make_shared<QueryBatcher>(m_http);
    // Queued now (not at the first resume), so every query of this turn lands in one flush.
    async::SharedTask<QueryResult> pending = m_batcher->enqueue(std::move(body), std::move(cancel));
    return pending.toTask();
}

} // namespace vo
