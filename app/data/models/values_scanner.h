#pragma once

// Reads a frame's "values" array straight from the text into columns, ahead
// of the general parser (see values_scanner.cpp).

#include "app/data/models/data_frame.h"

#include <cstddef>
#include <vector>

namespace json {
class ParseAllowance;
}

namespace vo::frame_reading {

struct ValuesScan {
    const char *after = nullptr; // just past the array; nullptr when the scan gave up
    std::vector<Column> columns;
    std::size_t bytes = 0;    // what the columns hold, as the allowance counts it
    std::size_t sizeHint = 0; // the length of the last column, for the next array's
};

// `p` is just past a "values" key, `end` the end of the text. Columns are
// reserved at `sizeHint` values, checked against `allowance` as they grow
// (nothing is taken from it: that is for the caller, once it keeps the scan).
ValuesScan scanValues(const char *p, const char *end, std::size_t sizeHint, json::ParseAllowance *allowance);

} // namespace vo::frame_reading
