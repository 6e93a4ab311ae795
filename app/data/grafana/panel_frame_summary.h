#pragma once

#include "app/core/observability/panel_trace.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"

#include <vector>

namespace vo {

// Counts, last / least / greatest value as the panel formats them, and the
// threshold state of the last value, of the first value field of frames.
PanelFrameSummary summarisePanelFrames(const std::vector<DataFrame> &frames, const Panel &panel);

} // namespace vo
