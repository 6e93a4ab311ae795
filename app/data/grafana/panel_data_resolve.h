#pragma once

// Where one load of a panel's frames comes from: its slice of the dashboard's
// consolidated query, frames the live feed pushed for its last query, or its
// own query. The panel data provider wraps it with the load signals, retries
// and traces.

#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/time_range.h"
#include "app/data/models/dashboard.h"

#include <QCoroTask>

#include <memory>

namespace vo {

class QueryCancel;

struct PanelResolution {
    PanelFrames cached;
    Panel panel;
    bool fetched = false; // this load asked the backend (or the cache) itself
};

QCoro::Task<PanelResolution> resolvePanelData(reactive::Ref &ref, PanelKey key,
                                              std::shared_ptr<QueryCancel> cancel, TimeRange range);

} // namespace vo
