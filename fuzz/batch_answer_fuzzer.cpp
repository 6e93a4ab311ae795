// The backend's "/ds/batch" answer, and the body and Retry-After of a failed
// batch request. Input: the Retry-After value on the first line, the body
// after it. Every query ends with its frames or one of the query failures,
// and a time-out asks for a wait the retry timer can hold.

#include "app/core/error/app_exception.h"
#include "app/data/grafana/grafana_data_source.h"
#include "app/data/grafana/panel_query_retry.h"
#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"

namespace {

using vo::fuzz::require;

void checkFailure(const std::exception_ptr &failure)
{
    require(failure != nullptr, "a failed query carries its failure");
    try {
        std::rethrow_exception(failure);
    } catch (const vo::QueryTimeoutException &e) {
        require(e.retryAfter >= std::chrono::seconds(0), "a time-out never asks to wait less than nothing");
    } catch (const vo::QueryRejectedException &e) {
        require(e.status >= 400 && e.status <= 499, "a rejection is a 4xx", QString::number(e.status));
    } catch (const vo::ApiException &) {
    } catch (const json::JsonError &) {
    }
    const auto wait = vo::panelQueryRetry(0, failure);
    require(!wait || *wait >= std::chrono::milliseconds(0), "a retry never waits less than nothing",
            wait ? QString::number(wait->count()) : QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const std::string_view retryAfter = lines.next();
    const QByteArray body(lines.rest().data(), static_cast<qsizetype>(lines.rest().size()));

    constexpr std::size_t kQueries = 8;
    try {
        const std::vector<vo::BatchOutcome> outcomes = vo::readBatchAnswer(body, kQueries);
        require(outcomes.size() == kQueries, "one outcome per query");
        for (const auto &outcome : outcomes) {
            if (const auto *result = std::get_if<vo::QueryResult>(&outcome)) {
                for (const auto &frame : result->frames)
                    frame.hash();
            } else {
                checkFailure(std::get<std::exception_ptr>(outcome));
            }
        }
    } catch (const json::JsonError &) {
    }

    // The same body as the answer of a failed request.
    for (const int status : {429, 500, 504}) {
        http::TransportError error(http::TransportError::Kind::BadResponse, http::Request::get(QUrl()));
        error.response.emplace();
        error.response->status = status;
        error.response->body = body;
        error.response->headers.add("retry-after",
                                    QByteArray(retryAfter.data(), qsizetype(retryAfter.size())));
        if (const std::exception_ptr failure = vo::queryFailureFromHttp(error))
            checkFailure(failure);
    }
    return 0;
}
