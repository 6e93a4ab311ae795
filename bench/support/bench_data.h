#pragma once

// Dashboards and panel data the benchmarks build in process.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"

#include <string>
#include <vector>

namespace vo::bench {

// A panel of `type` at grid cell (x, y), 4 × 4, titled "Instrument <id>";
// `extra` is JSON text added to its object (a leading comma and more keys).
Panel panelAt(qint64 id, const char *type, int x, int y, const std::string &extra);

// A time series of one reading a minute, from a fixed instant, with these values.
DataFrame minuteFrame(const std::vector<double> &values);

} // namespace vo::bench
