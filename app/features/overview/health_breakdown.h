#pragma once

// The overview's health figure and its system groups explained in words and
// counts: for the plant and each group, how many readings are healthy, in
// warning, in alarm, stale, without a value and without thresholds; why a
// group is flagged; and the note under the "SYSTEM GROUPS" header.

#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/group_health.h"
#include "app/features/overview/overview_composition.h"
#include "app/features/overview/overview_snapshot.h"
#include "lib/reactive/reactive.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vo::overview {

// Counts over the readings of a set of panels (rows and text skipped).
struct GroupContribution {
    int healthy = 0;
    int warning = 0;
    int alarm = 0;
    int stale = 0;        // graded, from panel data out of the local cache
    int noValue = 0;      // no reading (yet)
    int noThresholds = 0; // a reading without a grade
    bool operator==(const GroupContribution &) const = default;
};

struct HealthBreakdown {
    // Over all data panels of the overview dashboard.
    int stale = 0;
    int noValue = 0;
    int noThresholds = 0;
    // Each group of the cached composition, in its order, keyed by the group object.
    std::vector<std::pair<CcGroupPtr, GroupContribution>> groups;

    const GroupContribution *find(const CcGroup *group) const;
};
using HealthBreakdownPtr = std::shared_ptr<const HealthBreakdown>;

// Whether a panel's data came from the local cache.
using StalenessTest = std::function<bool(qint64 panelId)>;

GroupContribution groupContributionOf(const CcGroup &group, const OverviewSnapshot &snapshot,
                                      const StalenessTest &isStale);
bool groupHasHealthyReading(const CcGroup &group, const OverviewSnapshot &snapshot);
// "1 needs attention · promoted first", "all 3 normal", "2 normal · 1 no data", "no data", …
std::optional<QString> groupsHeaderNote(const CcGroups &groups, const OverviewSnapshot *snapshot);
// "Tank 2 level above 90.0%", "Pump 3 outside limits", "1 unacknowledged alarm · 1 unwatched breach", …
std::optional<QString> groupWhyFlagged(const CcGroup &group, const OverviewSnapshot *snapshot,
                                       const AlarmConditions &conditions);

// None without a snapshot or an overview target.
extern const reactive::Provider<HealthBreakdownPtr> overviewHealthBreakdownProvider;

} // namespace vo::overview
