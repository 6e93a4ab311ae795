#pragma once

#include "sim/plant/plant.h"

#include <boost/json.hpp>

#include <QString>

#include <variant>

namespace sim {

// A query body the client sends: {"from", "to", "queries": [...]}.
struct QueryFailure {
    int status;
    QString message;
    bool overBudget = false; // the request as a whole asked for too much
};

// What one HTTP request may make the stand-in compute, whatever it holds: a
// request beyond it is refused with 400 instead of stalling the server.
struct QueryBudget {
    static constexpr qint64 kMaxQueries = 1000;
    static constexpr qint64 kMaxPoints = 2'000'000;
    qint64 queries = kMaxQueries;
    qint64 points = kMaxPoints;
    // Only charges the points, building no frame: a batch is measured whole
    // before any of it is computed.
    bool dryRun = false;
};

// Answers a site's query body with a Grafana query response
// ({"results": {refId: {"status": 200, "frames": [...]}}}) computed from the
// plant, or a failure for a body or SQL it cannot read.
//
// The SQL it understands is the dialect of the demo dashboards: the table after
// FROM picks the data (readings, latest, valve_states, equipment, fuel_mix,
// tags), "tag IN (...)" or "tag = '...'" picks the signals, and the time macros
// take the window and interval of the request.
std::variant<boost::json::object, QueryFailure>
runQueryBody(const Plant &plant, const Site &site, const boost::json::value &body, QueryBudget &budget);
// A query for one chunk of history (the recorder's pan-back): every query asks
// for an explicit interval and the window holds only a few hundred of them.
bool isHistoryChunkQuery(const boost::json::value &body);
// The number of queries in a body (0 when it is not one), to refuse an oversized request before any work.
qint64 queryCount(const boost::json::value &body);

} // namespace sim
