#pragma once

// The frames of one panel: from its slice of the dashboard's consolidated
// query, else from frames the live feed pushed for its last query, else from
// its own query (live, or the local cache when offline). Keeps the load
// signals current, retries by the shared policy and traces every outcome.

#include "app/data/grafana/cached_data.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/query_pins.h"
#include "app/data/models/data_frame.h"
#include "lib/reactive/reactive.h"

#include <functional>
#include <stdexcept>

namespace vo {

// (site id, dashboard uid, panel id)
struct PanelKey {
    QString siteId;
    QString uid;
    qint64 panelId = 0;
    bool operator==(const PanelKey &) const = default;
};
inline size_t qHash(const PanelKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.siteId, k.uid, k.panelId);
}

// A panel id that the dashboard does not draw (absent, or a row).
class PanelNotFoundError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

using PanelFrames = CachedData<std::vector<DataFrame>>;

extern const reactive::FutureFamily<PanelFrames, PanelKey> panelDataProvider;

// Whether the frames a panel's state holds no longer arrive: they were read
// from the local cache, or they are kept from an earlier read after the
// latest one failed. Either way their fetch time says how old they are.
bool framesAreStale(const reactive::AsyncValue<PanelFrames> &state);

// Whether a panel's frames on show no longer arrive: stale as above, or read
// before the backend began failing (nothing it sends is coming in then, even
// for a panel that has not asked again yet). False while it holds no frames.
extern const reactive::Family<bool, PanelKey> panelDataStaleProvider;

// The user's retry of one panel: clears its pins and the dashboard's
// consolidated pins, then reloads both consolidated kinds and the panel.
void retryPanelData(const std::function<void(const PanelKey &)> &invalidatePanel,
                    const std::function<void(const ConsolidatedKey &)> &invalidateConsolidated, QueryPins &pins,
                    const QString &siteId, const QString &dashboardUid, qint64 panelId);
// The same through a container.
void retryPanelData(reactive::Container &container, const QString &siteId, const QString &dashboardUid,
                    qint64 panelId);

} // namespace vo

template <>
struct std::hash<vo::PanelKey> {
    std::size_t operator()(const vo::PanelKey &k) const { return vo::qHash(k); }
};
