/*
 * Answers many queries for one site in a single reply. batchAnswer() checks the body, counts the
 * queries and measures the answers in a dry run, and each of these steps can refuse the batch
 * before the requests are run one by one. A request that succeeds is stored in QueryMemory under
 * the key sent with its answer, which lets the data socket find the query again when a client
 * watches that key.
 */
#include "sim/grafana/batch_request.h"

#include "sim/grafana/data_socket_endpoint.h"
#include "sim/grafana/query_engine.h"
#include "sim/server/json_io.h"

#include <QCryptographicHash>

namespace sim {

namespace {

// Depends only on the site and the serialized body, so asking the same again gives the same key
// and overwrites the same memory entry. Members in another order serialize differently and give
// another key. The 64 hex digits are cut to 32, which leaves 128 bits.
QString cacheKeyOf(const Site &site, const boost::json::value &body)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(site.slug.toUtf8());
    h.addData(QByteArray::fromStdString(boost::json::serialize(body)));
    return QString::fromLatin1(h.result().toHex().left(32));
}

} // namespace

Reply batchAnswer(const Plant &plant, const Site &site, const QByteArray &body,
                  const std::function<std::optional<int>(const boost::json::value &request)> &failedChunk,
                  QueryMemory &memory)
{
    boost::system::error_code ec;
    const boost::json::value parsed =
        boost::json::parse(std::string_view(body.constData(), size_t(body.size())), ec);
    // A parse error, a body that is not an object and a missing member all end as null here, so
    // one check covers them.
    const auto *requests = !ec && parsed.is_object() ? parsed.as_object().if_contains("requests") : nullptr;
    if (!requests || !requests->is_array())
        return errorReply(400, QStringLiteral("invalid_request"),
                          QStringLiteral("requests must be an array"));
    if (requests->as_array().size() > kMaxBatchRequests)
        return errorReply(400, QStringLiteral("too_many_requests_in_batch"),
                          QStringLiteral("At most %1 requests per batch").arg(kMaxBatchRequests));
    // The whole batch shares one budget of queries and points; beyond it the
    // batch is refused as a whole, before or as soon as it runs over.
    QueryBudget budget;
    qint64 queries = 0;
    for (const auto &request : requests->as_array())
        queries += queryCount(request);
    if (queries > budget.queries)
        return errorReply(400, QStringLiteral("too_many_queries"),
                          QStringLiteral("At most %1 queries per request").arg(QueryBudget::kMaxQueries));
    // The dry run works on a copy, so the real run below starts with its budget untouched.
    QueryBudget measure = budget;
    measure.dryRun = true;
    // Only running over the budget matters in this pass; other failures are left to the real run,
    // which reports them in their own item. It comes before the first failedChunk call, so a batch
    // refused here uses up no hit of a fault rule.
    for (const auto &request : requests->as_array())
        if (auto answer = runQueryBody(plant, site, request, measure);
            std::holds_alternative<QueryFailure>(answer) && std::get<QueryFailure>(answer).overBudget)
            return errorReply(400, QStringLiteral("answer_too_large"),
                              std::get<QueryFailure>(answer).message);
    // One item per request, in the same order; a bad request fails only its own item.
    boost::json::array results;
    for (const auto &request : requests->as_array()) {
        // An empty function means no injected faults. A failed chunk is not run and gets no cache
        // key.
        if (const auto failed = failedChunk ? failedChunk(request) : std::nullopt) {
            results.push_back(
                boost::json::object{{"status", *failed}, {"error", toJson(chunkFailureMessage())}});
            continue;
        }
        auto answer = runQueryBody(plant, site, request, budget);
        // Drops the results gathered so far, but the keys remembered for earlier items stay in
        // memory.
        if (auto *f = std::get_if<QueryFailure>(&answer); f && f->overBudget)
            return errorReply(400, QStringLiteral("answer_too_large"), f->message);
        if (auto *f = std::get_if<QueryFailure>(&answer)) {
            results.push_back(boost::json::object{{"status", f->status}, {"error", toJson(f->message)}});
            continue;
        }
        const QString key = cacheKeyOf(site, request);
        memory.remember(key, site.slug, request);
        results.push_back(
            boost::json::object{{"status", 200},
                                {"cacheKey", toJson(key)},
                                {"response", std::move(std::get<boost::json::object>(answer))}});
    }
    return jsonReply(200, boost::json::object{{"results", results}});
}

} // namespace sim
