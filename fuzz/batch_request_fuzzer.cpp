// The stand-in's reading of a "/ds/batch" request, as its batch endpoint
// answers it from the demo plant. Input: the request body.
//
// A batch is answered 200 with one result per query body, in their order,
// each either answered (with a cache key that finds the query body again) or
// failed with a client error of its own; or it is refused whole with 400 and
// one of the batch's error codes. Nothing is answered 500, and no answer
// holds more data points than a request may ask for.

#include "fuzz/fuzz_input.h"
#include "sim/grafana/batch_request.h"
#include "sim/grafana/data_socket_endpoint.h"
#include "sim/grafana/query_engine.h"

#include <boost/json.hpp>

namespace {

using vo::fuzz::require;

const sim::Plant &plant()
{
    // As the stand-in keeps it: history from 400 days before its start.
    constexpr qint64 kStartedMs = 1773480600000; // 2026-03-14 09:30 UTC
    static const sim::Plant p(1, kStartedMs - 400LL * 24 * 3600 * 1000, kStartedMs);
    return p;
}

qint64 pointsIn(const boost::json::object &response)
{
    qint64 points = 0;
    const auto *results = response.if_contains("results");
    if (!results || !results->is_object())
        return 0;
    for (const auto &entry : results->as_object())
        for (const auto &frame : entry.value().at("frames").as_array())
            for (const auto &column : frame.at("data").at("values").as_array())
                points += qint64(column.as_array().size());
    return points;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const sim::Site &site = *plant().site(QStringLiteral("north-works"));
    sim::QueryMemory memory;
    const sim::Reply reply = sim::batchAnswer(plant(), site, body, nullptr, memory);

    boost::system::error_code ec;
    const boost::json::value answer =
        boost::json::parse(std::string_view(reply.body.constData(), size_t(reply.body.size())), ec);
    require(!ec && answer.is_object(), "the answer is a JSON object");
    if (reply.status == 400) {
        const QString code = QString::fromStdString(std::string(answer.at("code").as_string()));
        require(code == QLatin1String("invalid_request") ||
                    code == QLatin1String("too_many_requests_in_batch") ||
                    code == QLatin1String("too_many_queries") || code == QLatin1String("answer_too_large"),
                "a batch is refused with one of its codes", code);
        return 0;
    }
    require(reply.status == 200, "a batch is answered or refused, never failed",
            QString::number(reply.status));
    const boost::json::value request =
        boost::json::parse(std::string_view(body.constData(), size_t(body.size())));
    const auto &requests = request.at("requests").as_array();
    const auto &results = answer.at("results").as_array();
    require(results.size() == requests.size(), "one result per query body");
    qint64 points = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto &item = results[i].as_object();
        const std::int64_t status = item.at("status").as_int64();
        if (status != 200) {
            require(status >= 400 && status < 500 && item.at("error").is_string(),
                    "a query body that fails alone fails with a client error");
            continue;
        }
        const auto *found = memory.find(QString::fromStdString(std::string(item.at("cacheKey").as_string())));
        require(found && found->body == requests[i], "the cache key finds its query body again");
        points += pointsIn(item.at("response").as_object());
    }
    require(points <= sim::QueryBudget::kMaxPoints, "no more data points than a request may ask for",
            QString::number(points));
    return 0;
}
