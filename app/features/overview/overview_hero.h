#pragma once

// Which state the plant-health hero shows, from the snapshot, the alarm
// conditions and the connectivity signal, with the worst alarm named; and
// the hero's trace: the starts of the firing alerts as samples in time order.

#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alerts/alert.h"
#include "app/features/overview/alarm_conditions.h"
#include "lib/reactive/reactive.h"

#include <QSet>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace vo::overview {

// The decision itself; `offline` is true only when the signal says so.
KardelHeroState heroStateOf(const OverviewSnapshot *snapshot, bool offline, const AlarmConditions &conditions,
                            const QTimeZone &zone = SolvaneFormats::localZone());

// The worst alarm's name (AlarmConditions::worst), else the first titled
// critical breach, else, while anything is critical, that all of it is set
// aside or "Equipment alarm".
std::optional<QString> worstAlarmLabel(const AlarmConditions &conditions);

// What the hero's verdict counts, for its tool tip: each count of conditions
// split into alarms (an alert) and breaches (a reading outside its limits
// that no alert rule watches), as the alerts screen and the dashboards count
// other things ("3 warnings: 2 alarms · 1 breach"). Empty when nothing stands.
QString heroCountsNote(const AlarmConditions &conditions);

// Warning and alarm samples at the starts of the non-info alerts, oldest first.
std::vector<HealthSample> healthSamplesOf(const std::vector<alerts::Alert> &alerts);

extern const reactive::Provider<KardelHeroState> overviewHeroStateProvider;

// Hands out the same list object while the samples stay equal, so the trace
// sees no change.
class OverviewHealthTimeline final : public reactive::Notifier<HealthSamples> {
public:
    HealthSamples build() override;

private:
    HealthSamples m_last;
};

extern const reactive::NotifierProvider<OverviewHealthTimeline> overviewHealthTimelineProvider;

} // namespace vo::overview
