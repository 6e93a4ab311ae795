#pragma once

// The frames of a decoded query answer ({"results": {refId: {"frames": [...]}}}).

#include "app/data/models/data_frame.h"

#include "lib/json/reader.h"

#include <vector>

namespace vo::frame_reading {

// Results in member order, frames and fields in order. Where a value array
// is a column marker, the column is taken from `columns` (when given).
// Throws json::JsonError (with the path) for a member of the wrong JSON type
// and QueryResultError for a result with an error.
std::vector<DataFrame> walkFrames(const json::Reader &response, const std::vector<Column> *columns);

} // namespace vo::frame_reading
