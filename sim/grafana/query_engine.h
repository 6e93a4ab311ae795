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
};

// Answers a site's query body with a Grafana query response
// ({"results": {refId: {"status": 200, "frames": [...]}}}) computed from the
// plant, or a failure for a body or SQL it cannot read.
//
// The SQL it understands is the dialect of the demo dashboards: the table after
// FROM picks the data (readings, latest, valve_states, equipment, fuel_mix,
// tags), "tag IN (...)" or "tag = '...'" picks the signals, and the time macros
// take the window and interval of the request.
std::variant<boost::json::object, QueryFailure> runQueryBody(const Plant &plant, const Site &site,
                                                             const boost::json::value &body);

} // namespace sim
