#pragma once

// A small plant for the alarm band's tests: panels with percent thresholds
// (orange from 80, red from 90) in one group, their readings, alerts raised on
// them or on nothing, and a container whose providers the tests set by hand.

#include "app/features/alerts/alert.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/overview_snapshot.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace vo::overview::test {

extern const QString kOverviewUid;

struct PlantPanel {
    qint64 id;
    const char *title;
    std::optional<double> value; // none: no reading
    const char *equipmentName = nullptr;
    const char *equipmentId = nullptr; // "eq-" and the panel id when only a name is given
};

// The panels under one row, laid out in the given order, with readings over a short series ending at value.
OverviewSnapshotPtr plantSnapshot(const std::vector<PlantPanel> &panels, int samples = 4);

// 10:00 UTC on a fixed day, plus minutes.
QDateTime at(int minutesAfterTen);

struct PlannedAlert {
    const char *name;
    alerts::AlertSeverity severity = alerts::AlertSeverity::critical;
    std::optional<qint64> panel = std::nullopt; // on the overview dashboard
    QDateTime startsAt = at(0);
    bool acknowledged = false;
    std::optional<qint64> goAlertId = std::nullopt;
};
alerts::Alert alert(const PlannedAlert &planned);

// Inputs over a snapshot and alerts joined as the overview joins them; now is
// 10:30 UTC. The case owns what the inputs point to.
struct BandCase {
    OverviewSnapshotPtr snapshot;
    std::shared_ptr<std::vector<alerts::Alert>> alerts;
    AlarmBandInputs in;
    // The conditions the case made itself are joined again with the mutes the test set.
    AlarmConditionsPtr made;
    AlarmBandBody body() const;
};
BandCase bandCase(AlarmBandLayout layout, OverviewSnapshotPtr snapshot,
                  const std::vector<alerts::Alert> &alerts);

QStringList keysOf(const AlarmBandBody &body);

// Tank 1 critical from 10:00, tank 2 critical from 9:00, tank 3 critical but
// acknowledged from 8:00, pump 4 warning; plus alerts on no panel.
std::vector<alerts::Alert> plantAlerts();

// Tanks 1-3 and pump 4 above their limits (tank 1 at the given level), boiler 5 normal.
OverviewSnapshotPtr plant(double tank1 = 95);

} // namespace vo::overview::test
