/*
 * Judges the active alerts in a fixed order of cases: no alerts at all, then the worst severity
 * present with all its alerts acknowledged, then that severity with some still open. Titles count
 * alerts of the worst severity alone, while the sentence is built from spans that set alert names
 * apart from the words around them. The result depends on the arguments, the clock included, and
 * no state is kept between calls. The list must arrive in priority order, because the acknowledged
 * case takes its first entry as the worst open alarm.
 */
#include "app/features/alert_screens/alarm_verdict.h"

#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_stamps.h"

#include "app/features/alerts/alert_timeline.h"

#include <algorithm>
#include <chrono>

namespace vo::alert_screens {

namespace {

using alerts::Alert;
using alerts::AlertSeverity;

// When the site's last alert resolved: the clock today, "yesterday at …", or
// the day's name before older clocks.
QString resolvedWhen(const QDateTime &resolved, const QDateTime &now, const QTimeZone &zone)
{
    // Both instants move to the zone before their dates are compared, because the UTC day can
    // differ from the local one: 23:30 UTC on the 4th is 01:30 on the 5th two hours further east.
    const QDateTime at = resolved.toTimeZone(zone);
    const QDateTime today = now.toTimeZone(zone);
    const QString clock = SolvaneFormats::clockTime(resolved, zone);
    if (alerts::isSameLocalDay(at, today))
        return clock;
    // Calendar days count here, not spans of 24 hours: an alert resolved at 00:10 and read at
    // 23:50 the next day is almost 48 hours old and still "yesterday".
    if (at.date() == today.date().addDays(-1))
        return QStringLiteral("yesterday at ") + clock;
    return alerts::alertDayName(at) + QStringLiteral(" at ") + clock;
}

// n must be at least 1, since 0 would read as a plural. Info leaves the switch, so the return
// below it covers every remaining value.
QString acknowledgedTitle(AlertSeverity worst, qsizetype n)
{
    const QString count = QString::number(n);
    switch (worst) {
    case AlertSeverity::critical:
        return n == 1 ? QStringLiteral("Critical acknowledged")
                      : count + QStringLiteral(" critical alarms acknowledged");
    case AlertSeverity::warning:
        return n == 1 ? QStringLiteral("Warning acknowledged")
                      : count + QStringLiteral(" warnings acknowledged");
    case AlertSeverity::info:
        break;
    }
    return n == 1 ? QStringLiteral("Info notice acknowledged")
                  : count + QStringLiteral(" info notices acknowledged");
}

// Takes the number of open alerts, where acknowledgedTitle takes all those of the worst severity.
// The number shows from 2 on: 1 gives "Warning standing", 3 gives "3 warnings standing".
QString standingTitle(AlertSeverity worst, qsizetype n)
{
    const QString count = QString::number(n);
    switch (worst) {
    case AlertSeverity::critical:
        return n == 1 ? QStringLiteral("Critical alarm standing")
                      : count + QStringLiteral(" critical alarms standing");
    case AlertSeverity::warning:
        return n == 1 ? QStringLiteral("Warning standing") : count + QStringLiteral(" warnings standing");
    case AlertSeverity::info:
        break;
    }
    return n == 1 ? QStringLiteral("Info notice standing") : count + QStringLiteral(" info notices standing");
}

} // namespace

QString alarmVerdictKindText(AlarmVerdictKind kind)
{
    switch (kind) {
    case AlarmVerdictKind::allClear:
        return QStringLiteral("AlarmVerdictKind.allClear");
    case AlarmVerdictKind::quiet:
        return QStringLiteral("AlarmVerdictKind.quiet");
    case AlarmVerdictKind::acknowledged:
        return QStringLiteral("AlarmVerdictKind.acknowledged");
    case AlarmVerdictKind::standing:
        break;
    }
    return QStringLiteral("AlarmVerdictKind.standing");
}

// Adds nothing between spans, so each span has to carry its own spaces and punctuation.
QString AlarmVerdict::sentence() const
{
    QString out;
    for (const VerdictSpan &s : spans)
        out += s.text;
    return out;
}

AlarmVerdict alarmVerdict(const std::vector<Alert> &alerts, int unwatched,
                          const std::optional<QDateTime> &lastResolved, const QDateTime &now,
                          const QSet<QString> &listed, const QTimeZone &zone,
                          const std::optional<QString> &viewer, const QSet<QString> &muteKeys,
                          const KnownPeople &people)
{
    if (alerts.empty()) {
        // A count of zero or below is treated as nothing unwatched. The last resolved time is told
        // only here, since readings outside limits take its place in the other sentence.
        if (unwatched < 1) {
            const QString text = lastResolved ? QStringLiteral("Nothing standing. Last alert resolved ") +
                                                    resolvedWhen(*lastResolved, now, zone) + u'.'
                                              : QStringLiteral("No active alerts");
            return {QStringLiteral("All clear"), AlarmVerdictKind::allClear, {{false, text}}};
        }
        const QString text =
            QStringLiteral("No active alerts. ") + QString::number(unwatched) + u' ' +
            (unwatched == 1 ? QStringLiteral("reading is") : QStringLiteral("readings are")) +
            QStringLiteral(" outside limits with no rule watching them.");
        return {QStringLiteral("No active alarms"), AlarmVerdictKind::quiet, {{false, text}}};
    }

    // The lower enum value is the worse severity, so the search starts at info and takes the
    // minimum.
    AlertSeverity worst = AlertSeverity::info;
    for (const Alert &a : alerts)
        worst = std::min(worst, a.severity, [](AlertSeverity x, AlertSeverity y) { return int(x) < int(y); });
    // Both lists point into the caller's vector and are used only during this call. With three
    // criticals, one of them acknowledged, and five warnings, top holds 3 and open holds 2.
    std::vector<const Alert *> top;
    std::vector<const Alert *> open;
    for (const Alert &a : alerts) {
        if (a.severity != worst)
            continue;
        top.push_back(&a);
        if (!a.acknowledged)
            open.push_back(&a);
    }

    // Lesser severities may still be open here: an acknowledged critical beside an open warning is
    // titled "Critical acknowledged", and the sentence goes on to name the warning. top cannot be
    // empty, since worst was taken from one of the alerts.
    if (open.empty()) {
        const Alert &first = *top.front();
        std::vector<VerdictSpan> spans{
            {true, first.alertname},
            {false, SolvaneFormats::separator() +
                        alerts::ackStamp(first.ackAt, first.ackBy, viewer, zone, people) +
                        SolvaneFormats::separator()}};
        // By the list's order, an acknowledged first entry means that no alert is open at any
        // severity.
        const Alert &worstOpen = alerts.front();
        if (worstOpen.acknowledged) {
            spans.push_back({false, QStringLiteral("nothing left to acknowledge.")});
        } else {
            spans.push_back({true, worstOpen.alertname});
            spans.push_back({false, QStringLiteral(" is the worst unacknowledged alarm.")});
        }
        return {acknowledgedTitle(worst, qsizetype(top.size())), AlarmVerdictKind::acknowledged,
                std::move(spans)};
    }

    // A shelved or muted alarm is never the one to act on while another stands.
    const auto toAct = std::find_if(open.begin(), open.end(),
                                    [&](const Alert *a) { return !alerts::isSetAside(*a, muteKeys); });
    if (toAct == open.end())
        return {standingTitle(worst, qsizetype(open.size())),
                AlarmVerdictKind::standing,
                {{false, QStringLiteral("Nothing to acknowledge now: ")},
                 {true, open.front()->alertname},
                 {false, open.size() == 1 ? QStringLiteral(" is shelved or muted.")
                                          : QStringLiteral(" and the others are shelved or muted.")}}};
    // The iterator points at a pointer, hence the two dereferences.
    const Alert &lead = **toAct;
    QString tail;
    // Without a known start there is no duration to tell, and the name runs straight on to the
    // ending.
    if (alerts::isKnownTime(lead.startsAt))
        tail = QStringLiteral(", ") +
               SolvaneFormats::durationWord(std::chrono::milliseconds(lead.startsAt.msecsTo(now))) +
               QStringLiteral(" in");
    // Only an alert that GoAlert knows can be acknowledged from the list below.
    tail += lead.goAlertId && listed.contains(lead.fingerprint) ? QStringLiteral(" — acknowledge below.")
                                                                : QStringLiteral(".");
    // The count takes in shelved and muted alerts as well: three open criticals, one of them
    // muted, still read "3 critical alarms standing".
    return {standingTitle(worst, qsizetype(open.size())),
            AlarmVerdictKind::standing,
            {{true, lead.alertname}, {false, tail}}};
}

} // namespace vo::alert_screens
