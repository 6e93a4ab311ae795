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

#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace vo::overview {

struct AlarmConditionRow {
    bool critical = false; // alarm (true) or warning (false)
    std::optional<alerts::Alert> joined;
    std::shared_ptr<const Panel> panel;
    PanelReadingPtr reading; // null: no reading yet
    // The joined alert is graver than the reading shows (the alert came
    // before the reading that shows it): the row waits for its reading.
    bool awaitingReading = false;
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
    // Readings that count healthy: the snapshot's, less the panels an alarm stands on.
    int healthy = 0;
    // The worst alarm, the one every surface names and features: the worst
    // critical alert (alerts::worseAlarm) that is neither shelved nor muted
    // for the viewer. None when no critical alert stands or all are set aside.
    std::optional<alerts::Alert> worst;
    // Critical alerts that are shelved or muted for the viewer.
    int setAsideCritical = 0;

    std::vector<AlarmConditionRow> criticalPanelBreaches() const;
    std::vector<AlarmConditionRow> warningPanelBreaches() const;
    // Breaches that no alert rule watches.
    std::vector<AlarmConditionRow> unmatchedPanelBreaches() const;
    int critical() const;
    int warning() const;
    // Every active alert, whatever its severity: what "active alarms" counts.
    int activeAlarmCount() const { return criticalAlertCount + warningAlertCount + infoAlertCount; }
};
using AlarmConditionsPtr = std::shared_ptr<const AlarmConditions>;

// The join itself: the panels of the snapshot (if any) against the alerts in
// their given order; an alert joins when it names the overview's dashboard
// uid and the panel's id. An alert is the news: a panel with a critical or
// warning alert on it is a row of the alert's grade at once, whatever its
// reading shows yet; a breaching panel without one is a row of its reading's
// grade. Of several alerts on one panel the most severe joins (then the
// newest), whether or not it is acknowledged; the others are left over.
// `muteKeys` are the viewer's mutes, which set an alarm aside like a shelve.
AlarmConditions alarmConditionsOf(const OverviewSnapshot *snapshot, const std::vector<alerts::Alert> &alerts,
                                  const std::optional<QString> &overviewUid, bool alertsUnavailable = false,
                                  const QSet<QString> &muteKeys = {});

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
