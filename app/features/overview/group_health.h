#pragma once

// How a system group's health is counted, and the order that brings troubled
// groups first.

#include "app/features/overview/overview_composition.h"
#include "app/features/overview/overview_snapshot.h"

#include <QString>

namespace vo::overview {

struct GroupHealth {
    int alarms = 0;
    int warnings = 0;

    // Alarm with any alarm, else warning with any warning, else healthy.
    HealthLevel level() const;
    // "2 FAULTS · 1 WARNING", "1 WARNING"; empty when both counts are 0.
    QString chipText() const;
    bool operator==(const GroupHealth &) const = default;
};

// Alarm and warning readings among the panels of every slot (composite
// members and charts included); nothing without a snapshot.
GroupHealth groupHealthOf(const CcGroup &group, const OverviewSnapshot *snapshot);
// Groups with alarms, then with warnings, then the rest, each in composed
// order; unchanged without a snapshot.
CcGroups promoteGroups(const CcGroups &groups, const OverviewSnapshot *snapshot);

} // namespace vo::overview
