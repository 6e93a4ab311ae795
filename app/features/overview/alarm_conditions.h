#pragma once

// The plant's alarm conditions: every breaching panel of the overview
// dashboard, joined to the active alert raised on that very panel, the alerts
// that joined no panel, and the active alerts counted by severity and
// acknowledgement. The hero, the bands, the board, the alerts screen and the
// shell's badge all read these, so every place counts the same conditions.

#include "app/design_system/components/controls/solvane_nav_rail.h"
#include "app/features/alerts/alert.h"
#include "app/features/overview/overview_snapshot.h"
#include "lib/reactive/reactive.h"

#include <memory>
#include <optional>
#include <vector>

namespace vo::overview {

struct AlarmConditionRow {
    bool critical = false; // alarm (true) or warning (false)
    std::optional<alerts::Alert> joined;
    std::shared_ptr<const Panel> panel;
    PanelReadingPtr reading;
};

struct AlarmConditions {
    std::vector<AlarmConditionRow> rows; // in the dashboard's stored order
    std::vector<alerts::Alert> unmatchedCritical;
    std::vector<alerts::Alert> unmatchedWarning;
    int resolvedCount = 0; // the active list carries no resolved alert
    bool hasUnackedCritical = false;
    int criticalAlertCount = 0;
    int warningAlertCount = 0;
    int infoAlertCount = 0;
    int unackedCount = 0;
    bool anyUnackedCriticalAlert = false;
    // The alert read failed and there is no earlier list: the alert counts
    // say nothing, and the screens say so rather than declare all clear.
    bool alertsUnavailable = false;

    std::vector<AlarmConditionRow> criticalPanelBreaches() const;
    std::vector<AlarmConditionRow> warningPanelBreaches() const;
    // Breaches that no alert rule watches.
    std::vector<AlarmConditionRow> unmatchedPanelBreaches() const;
    int critical() const;
    int warning() const;
};
using AlarmConditionsPtr = std::shared_ptr<const AlarmConditions>;

// The join itself: breaching panels of the snapshot (if any) against the
// alerts in their given order; an alert joins when it names the overview's
// dashboard uid and the panel's id. Of several on one panel, one of the
// breach's own grade joins (then the more severe, the newest), whether or not
// it is acknowledged; the others are left over.
AlarmConditions alarmConditionsOf(const OverviewSnapshot *snapshot, const std::vector<alerts::Alert> &alerts,
                                  const std::optional<QString> &overviewUid, bool alertsUnavailable = false);

struct FiringSeverityTally {
    int critical = 0;
    int info = 0;
    int resolved = 0;
    int warning = 0;
    bool operator==(const FiringSeverityTally &) const = default;
};

extern const reactive::Provider<AlarmConditionsPtr> alarmConditionsProvider;
// (any unacknowledged critical alert, unacknowledged alerts)
extern const reactive::Provider<AlertBadgeSummary> unackedAlertBadgeProvider;
extern const reactive::Provider<FiringSeverityTally> firingSeverityTallyProvider;

} // namespace vo::overview
