/*
 * Chooses the hero's state from the snapshot, the connectivity signal and the alarm conditions,
 * and words the worst alarm and the split of the counts. Separately, it turns the active alerts
 * into samples for the trace. The decisions are plain functions of their arguments, while
 * overviewHeroStateProvider and OverviewHealthTimeline watch the inputs and call them. The
 * timeline also remembers its last list, to return the same object when nothing changed.
 */
#include "app/features/overview/overview_hero.h"

#include "app/core/platform/connectivity_providers.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alerts/alert_provider.h"

#include <algorithm>

namespace vo::overview {

using alerts::Alert;
using alerts::AlertSeverity;

namespace {

// A list with no value yet reads as no alerts, so the timeline is then empty.
std::vector<Alert> currentAlerts(reactive::Ref &ref)
{
    const reactive::AsyncValue<std::vector<Alert>> &listed = ref.watch(alerts::activeAlertsProvider);
    return listed.valueOrNull() ? *listed.valueOrNull() : std::vector<Alert>{};
}

} // namespace

std::optional<QString> worstAlarmLabel(const AlarmConditions &conditions)
{
    // The alarm the band's large card and the alerts screen's top card show too.
    if (conditions.worst)
        return conditions.worst->alertname;
    // A critical breach no alert rule watches.
    for (const AlarmConditionRow &r : conditions.rows)
        if (r.critical && !r.joined && r.panel && !r.panel->title.isEmpty())
            return r.panel->title;
    if (conditions.critical() < 1)
        return std::nullopt;
    // Every critical alarm is set aside: none is named the worst.
    if (conditions.setAsideCritical >= 1 && conditions.setAsideCritical == conditions.critical())
        return QStringLiteral("shelved or muted");
    // Covers what is left, such as three critical conditions of which only two are set aside, with
    // no worst alarm and no titled breach to name.
    return QStringLiteral("Equipment alarm");
}

// The order of the tests is the precedence: no snapshot, nothing settled, offline, stale, then the
// verdict from the counts.
KardelHeroState heroStateOf(const OverviewSnapshot *snapshot, bool offline, const AlarmConditions &conditions,
                            const QTimeZone &zone)
{
    // Without a snapshot, the offline state is built without counts.
    if (!snapshot)
        return offline ? KardelHeroState(KardelHeroOffline{}) : KardelHeroState(KardelHeroLoading{});
    const int healthy = conditions.healthy;
    const int warning = conditions.warning();
    const int critical = conditions.critical();
    // A critical condition skips this state, so an alarm is not hidden while the panels are still
    // unsettled. Being offline skips it too and is reported below with the counts.
    if (snapshot->panelCount >= 1 && snapshot->settledCount == 0 && !offline && critical == 0)
        return KardelHeroNoData{};
    if (offline)
        return KardelHeroOffline{healthy, warning, critical};
    // Tested after offline, so old data on a lost connection shows as offline. A stale snapshot
    // without a timestamp gets an empty time text.
    if (snapshot->isStale) {
        const QString asOf =
            snapshot->staleTimestamp ? SolvaneFormats::clockTime(*snapshot->staleTimestamp, zone) : QString();
        return KardelHeroStale{asOf, healthy, warning, critical};
    }
    // Mind the order: fromCounts takes critical first, whereas the states above take healthy,
    // warning, critical.
    return KardelHeroState::fromCounts(critical, healthy, warning, worstAlarmLabel(conditions));
}

QString heroCountsNote(const AlarmConditions &conditions)
{
    const auto counted = [](int n, const char *one, const char *many) {
        return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    // Alerts joined to no panel have no row, so they are the starting count of alarms. With one
    // such warning and three warning rows, one of them joined, the result is 2 alarms and 2
    // breaches.
    const auto split = [&](bool critical, int unmatched) {
        int alarms = unmatched;
        int breaches = 0;
        for (const AlarmConditionRow &r : conditions.rows)
            if (r.critical == critical)
                ++(r.joined ? alarms : breaches);
        return counted(alarms, "alarm", "alarms") + SolvaneFormats::separator() +
               counted(breaches, "breach", "breaches");
    };
    QStringList lines;
    // Written without counted(), as "critical" reads the same for one and for many.
    if (const int n = conditions.critical(); n > 0)
        lines << QString::number(n) + QStringLiteral(" critical: ") + split(true, int(conditions.unmatchedCritical.size()));
    if (const int n = conditions.warning(); n > 0)
        lines << counted(n, "warning", "warnings") + QStringLiteral(": ") +
                     split(false, int(conditions.unmatchedWarning.size()));
    // Returns before the explanation is added, so that it never stands without a count.
    if (lines.isEmpty())
        return {};
    lines << QStringLiteral("An alarm is an alert; a breach, a reading outside its limits that no alert rule "
                            "watches. The alerts screen counts alerts, a dashboard its panels.");
    return lines.join(u'\n');
}

std::vector<HealthSample> healthSamplesOf(const std::vector<Alert> &alerts)
{
    std::vector<HealthSample> samples;
    for (const Alert &a : alerts) {
        if (a.severity == AlertSeverity::info)
            continue;
        samples.push_back(HealthSample{a.startsAt, a.severity == AlertSeverity::critical
                                                       ? HealthSampleLevel::alarm
                                                       : HealthSampleLevel::warning});
    }
    // Alerts that started at the same moment keep their list order, since only the time is
    // compared.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const HealthSample &a, const HealthSample &b) { return a.at < b.at; });
    return samples;
}

const reactive::Provider<KardelHeroState>
    overviewHeroStateProvider("overviewHeroStateProvider", [](reactive::Ref &ref) {
        const OverviewSnapshotPtr snapshot = ref.watch(overviewSnapshotProvider);
        const reactive::AsyncValue<bool> &online = ref.watch(onlineStatusProvider);
        // Offline needs a known value of false; a signal that has no value yet counts as online.
        const bool offline = online.valueOrNull() && !*online.valueOrNull();
        const AlarmConditionsPtr conditions = ref.watch(alarmConditionsProvider);
        return heroStateOf(snapshot.get(), offline, *conditions, SolvaneFormats::localZone());
    });

// Compares the new samples with the last ones by content and replaces m_last only on a difference.
// An alert change that leaves times and levels alone, such as a new info alert, therefore yields
// the same pointer.
HealthSamples OverviewHealthTimeline::build()
{
    // One shared empty list, so that going from empty to empty also keeps the pointer.
    static const HealthSamples kEmpty = std::make_shared<const std::vector<HealthSample>>();
    std::vector<HealthSample> samples = healthSamplesOf(currentAlerts(ref()));
    if (samples.empty())
        m_last = kEmpty;
    else if (!m_last || *m_last != samples)
        m_last = std::make_shared<const std::vector<HealthSample>>(std::move(samples));
    return m_last;
}

const reactive::NotifierProvider<OverviewHealthTimeline>
    overviewHealthTimelineProvider("overviewHealthTimelineProvider");

} // namespace vo::overview
