/*
 * Joins the overview dashboard's panels to the active alerts and derives from that one result the
 * rows, counts and worst alarm that the providers publish. alarmConditionsOf runs in three passes
 * whose order matters: panels first, marking which alerts joined; then the alert list, sorting out
 * the leftovers and counting; then the finished rows and leftovers, to find the worst alarm.
 * alarmConditionsProvider feeds it from the watched sources, and the badge and tally providers
 * only read fields of its shared result.
 */
#include "app/features/overview/alarm_conditions.h"

#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"

#include <QHash>

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace vo::overview {

using alerts::Alert;
using alerts::AlertSeverity;

namespace {

// Returns copies in the order of the input. The filter is a plain function pointer, so a lambda
// passed here cannot capture anything.
std::vector<AlarmConditionRow> rowsWhere(const std::vector<AlarmConditionRow> &rows,
                                         bool (*keep)(const AlarmConditionRow &))
{
    std::vector<AlarmConditionRow> out;
    for (const AlarmConditionRow &r : rows)
        if (keep(r))
            out.push_back(r);
    return out;
}

// Lower is graver, the reverse of gradeOf, because speakingAlert looks for the smallest key.
int severityRank(AlertSeverity s)
{
    switch (s) {
    case AlertSeverity::critical:
        return 0;
    case AlertSeverity::warning:
        return 1;
    case AlertSeverity::info:
        break;
    }
    return 2;
}

// The alert that speaks for a panel among those raised on it: the most
// severe, then the newest onset, then list order. Acknowledgement plays no
// part: the list puts acknowledged alerts last, and acknowledging must not
// hand the panel to another of its alerts.
std::size_t speakingAlert(const std::vector<Alert> &alerts, const std::vector<std::size_t> &candidates)
{
    // Tuples compare from left to right, and negating the onset makes a newer alert smaller. Two
    // critical alerts with onsets at 1000 and 5000 ms get (0, -1000, 0) and (0, -5000, 1), so the
    // second wins. The index settles ties.
    const auto key = [&](std::size_t i) {
        const Alert &a = alerts[i];
        return std::make_tuple(severityRank(a.severity), -a.startsAt.toMSecsSinceEpoch(), i);
    };
    // Needs at least one candidate, since the result is dereferenced unchecked. The caller's lists
    // hold one or more because an entry is created only when an index is pushed into it.
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

// 2 for alarm, 1 for warning, 0 for neither.
int gradeOf(HealthLevel level)
{
    return level == HealthLevel::alarm ? 2 : level == HealthLevel::warning ? 1 : 0;
}

int gradeOf(AlertSeverity severity)
{
    return severity == AlertSeverity::critical ? 2 : severity == AlertSeverity::warning ? 1 : 0;
}

} // namespace

std::vector<AlarmConditionRow> AlarmConditions::criticalPanelBreaches() const
{
    return rowsWhere(rows, [](const AlarmConditionRow &r) { return r.critical; });
}

std::vector<AlarmConditionRow> AlarmConditions::warningPanelBreaches() const
{
    return rowsWhere(rows, [](const AlarmConditionRow &r) { return !r.critical; });
}

// Cuts across the critical and warning lists: a row appears here whatever its grade, as long as no
// alert joined it.
std::vector<AlarmConditionRow> AlarmConditions::unmatchedPanelBreaches() const
{
    return rowsWhere(rows, [](const AlarmConditionRow &r) { return !r.joined.has_value(); });
}

// Counts conditions, not alerts, so a row and its joined alert count once. A panel with two
// critical alerts gives one row plus one leftover, 2 in all; a critical panel without an alert
// still adds 1.
int AlarmConditions::critical() const
{
    int n = int(unmatchedCritical.size());
    for (const AlarmConditionRow &r : rows)
        n += r.critical;
    return n;
}

// A warning alert joined to a critical row is not counted here, as its row already counts as
// critical.
int AlarmConditions::warning() const
{
    int n = int(unmatchedWarning.size());
    for (const AlarmConditionRow &r : rows)
        n += !r.critical;
    return n;
}

AlarmConditions alarmConditionsOf(const OverviewSnapshot *snapshot, const std::vector<Alert> &alerts,
                                  const std::optional<QString> &overviewUid, bool alertsUnavailable,
                                  const QSet<QString> &muteKeys)
{
    AlarmConditions c;
    c.alertsUnavailable = alertsUnavailable;
    // Joined alerts are told apart by their place in the list: fingerprints
    // may be empty, and one joined alert must not hide another that shares it.
    std::vector<bool> joined(alerts.size(), false);
    if (snapshot && snapshot->renderable) {
        c.healthy = snapshot->plantHealth.healthy;
        // The alerts of the overview's dashboard raised on each panel id, in list order.
        std::unordered_map<qint64, std::vector<std::size_t>> onPanel;
        // Without a uid no alert can join: rows then come from readings alone, and the critical
        // and warning alerts all end up as leftovers.
        if (overviewUid) {
            for (std::size_t i = 0; i < alerts.size(); ++i) {
                const Alert &a = alerts[i];
                // The panel id alone is not enough, because an alert from another dashboard may
                // carry the same id.
                if (a.panelId && a.dashboardUid == *overviewUid)
                    onPanel[*a.panelId].push_back(i);
            }
        }
        const std::vector<Panel> &panels = *snapshot->renderable;
        for (std::size_t p = 0; p < panels.size(); ++p) {
            const Panel &panel = panels[p];
            PanelReadingPtr reading = snapshot->readings.shared(panel.id);
            // A missing reading grades 0, so such a panel becomes a row only through a warning or
            // critical alert.
            const int readingGrade = reading ? gradeOf(reading->health) : 0;
            std::optional<std::size_t> pick;
            if (const auto it = onPanel.find(panel.id); it != onPanel.end())
                pick = speakingAlert(alerts, it->second);
            const int alertGrade = pick ? gradeOf(alerts[*pick].severity) : 0;
            // A notice alone raises no row; with a breach it still speaks for it.
            if (std::max(readingGrade, alertGrade) == 0)
                continue;
            // Only an alert that came before its reading shows it makes a
            // row of a panel that reads healthy: it counts healthy no more.
            if (reading && reading->health == HealthLevel::healthy)
                --c.healthy;
            AlarmConditionRow row;
            // The graver of the two sides decides: a warning alert (1) on a panel reading alarm
            // (2) still gives a critical row.
            row.critical = std::max(readingGrade, alertGrade) == 2;
            // This pointer shares ownership of the whole panel list while pointing at one element,
            // so the row's panel stays valid after the snapshot is gone.
            row.panel = std::shared_ptr<const Panel>(snapshot->renderable, &panel);
            // Moving leaves the local pointer empty, so the health checks that use it have to come
            // before this.
            row.reading = std::move(reading);
            // A critical alert (2) on a panel reading warning (1) waits; a warning alert on a
            // panel reading alarm does not.
            row.awaitingReading = alertGrade > readingGrade;
            if (pick) {
                row.joined = alerts[*pick];
                // Set only once the row is certain. Alerts on the same panel that were not picked
                // stay unmarked and go to the leftovers below.
                joined[*pick] = true;
            }
            c.rows.push_back(std::move(row));
        }
    }
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        const Alert &a = alerts[i];
        if (!joined[i]) {
            if (a.severity == AlertSeverity::critical)
                c.unmatchedCritical.push_back(a);
            else if (a.severity == AlertSeverity::warning)
                c.unmatchedWarning.push_back(a);
        }
        // These totals cover joined and leftover alerts alike, so they can differ from critical()
        // and warning(), which also count breaches that have no alert.
        switch (a.severity) {
        case AlertSeverity::critical:
            ++c.criticalAlertCount;
            break;
        case AlertSeverity::warning:
            ++c.warningAlertCount;
            break;
        case AlertSeverity::info:
            ++c.infoAlertCount;
            break;
        }
        if (!a.acknowledged) {
            ++c.unackedCount;
            if (a.severity == AlertSeverity::critical)
                c.anyUnackedCriticalAlert = true;
        }
    }
    // The worst alarm is a critical one: of a critical row or left over.
    const auto consider = [&](const Alert &a) {
        // A row can be critical through its reading while its joined alert is only a warning; such
        // an alert must not become the worst alarm.
        if (a.severity != AlertSeverity::critical)
            return;
        // Tested before the comparison, so an alert that is set aside is counted but can never
        // take the place of the worst one.
        if (alerts::isSetAside(a, muteKeys)) {
            ++c.setAsideCritical;
            return;
        }
        if (!c.worst || alerts::worseAlarm(a, *c.worst, muteKeys))
            c.worst = a;
    };
    for (const AlarmConditionRow &r : c.rows) {
        // A critical row without an alert counts as unacknowledged, since there is nothing to
        // acknowledge. This is why hasUnackedCritical can be true while anyUnackedCriticalAlert is
        // false.
        if (r.critical && (!r.joined || !r.joined->acknowledged))
            c.hasUnackedCritical = true;
        if (r.critical && r.joined)
            consider(*r.joined);
    }
    for (const Alert &a : c.unmatchedCritical) {
        if (!a.acknowledged)
            c.hasUnackedCritical = true;
        consider(a);
    }
    return c;
}

const reactive::Provider<AlarmConditionsPtr>
    alarmConditionsProvider("alarmConditionsProvider", [](reactive::Ref &ref) -> AlarmConditionsPtr {
        const OverviewSnapshotPtr snapshot = ref.watch(overviewSnapshotProvider);
        const reactive::AsyncValue<std::vector<Alert>> &listed = ref.watch(alerts::activeAlertsProvider);
        // With no value yet the list is empty, so during a first load the counts are zero although
        // alertsUnavailable is false.
        const std::vector<Alert> list = listed.valueOrNull() ? *listed.valueOrNull() : std::vector<Alert>{};
        // An error alone is not enough: while an earlier list is still held, the counts keep using
        // it.
        const bool unavailable = !listed.hasValue() && listed.hasError();
        const std::optional<QString> uid =
            ref.watch(overviewTargetProvider.select([](const std::optional<OverviewTarget> &t) {
                return t ? std::optional<QString>(t->uid) : std::nullopt;
            }));
        // Until the mutes have a value an empty set is used, so no alarm is set aside as muted on
        // a guess.
        const reactive::AsyncValue<QSet<QString>> &mutes = ref.watch(alerts::myAlertMutesProvider);
        return std::make_shared<const AlarmConditions>(alarmConditionsOf(
            snapshot.get(), list, uid, unavailable, mutes.valueOrNull() ? *mutes.valueOrNull() : QSet<QString>{}));
    });

const reactive::Provider<AlertBadgeSummary>
    unackedAlertBadgeProvider("unackedAlertBadgeProvider", [](reactive::Ref &ref) {
        const AlarmConditionsPtr c = ref.watch(alarmConditionsProvider);
        // The values are positional: the critical flag first, then the count, which includes
        // unacknowledged alerts of every severity.
        return AlertBadgeSummary{c->anyUnackedCriticalAlert, c->unackedCount};
    });

const reactive::Provider<FiringSeverityTally>
    firingSeverityTallyProvider("firingSeverityTallyProvider", [](reactive::Ref &ref) {
        const AlarmConditionsPtr c = ref.watch(alarmConditionsProvider);
        // The order has to follow the fields of FiringSeverityTally: critical, info, resolved,
        // warning. All four are ints, so a swap would compile unnoticed.
        return FiringSeverityTally{c->criticalAlertCount, c->infoAlertCount, c->resolvedCount,
                                   c->warningAlertCount};
    });

} // namespace vo::overview
