#pragma once

#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

#include <boost/json/fwd.hpp>

#include <functional>
#include <optional>

namespace sim {

class QueryMemory;

inline constexpr int kMaxBatchRequests = 200;

// What a history chunk query that the fault switch fails is answered.
inline QString chunkFailureMessage()
{
    return QStringLiteral("history query failed (injected fault)");
}

// The answer of the backend's batch endpoint "/ds/batch" to a request body
// {"requests": [query body, …]}: {"results": […]} with one item per query
// body, in their order, each {"status": 200, "cacheKey", "response"} or
// {"status", "error"} for a query body that fails alone. A body that is not
// such an object, more than kMaxBatchRequests bodies, more queries than one
// request may ask or an answer past the points budget refuse the whole batch
// with 400. `failedChunk` gives the status the fault switch fails a history
// chunk query with, if any; `memory` keeps the query body behind each cache key.
Reply batchAnswer(const Plant &plant, const Site &site, const QByteArray &body,
                  const std::function<std::optional<int>(const boost::json::value &request)> &failedChunk,
                  QueryMemory &memory);

} // namespace sim
