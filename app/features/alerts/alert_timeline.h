#pragma once

// What happened to a site's alarms over a range: the events the backend
// recorded, joined with the current alerts so that fresh fires,
// acknowledgements and shelves show before the history has them. Pure
// functions; the alerts screen recomputes them.

#include "app/features/alerts/alert.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace vo::alerts {

enum class AlertTimelineKind { fired, acknowledged, shelved, unshelved, resolved, lastResolved };

enum class AlertResolveReason { autoClose, integration };

struct AlertTimelineEvent {
    AlertTimelineKind kind = AlertTimelineKind::fired;
    QDateTime at;
    std::optional<QString> alertId;
    std::optional<QString> name;
    std::optional<AlertSeverity> severity;
    // True when the event concerns an alert of the current list.
    std::optional<bool> matched;
    std::optional<bool> acknowledged;
    std::optional<QString> actor;
    std::optional<QDateTime> until;
    std::optional<AlertResolveReason> reason;
    std::optional<std::chrono::milliseconds> clearedAfter;
    bool fromHistory = false;

    bool operator==(const AlertTimelineEvent &) const = default;
};

size_t qHash(const AlertTimelineEvent &event, size_t seed = 0);

using AlertTimeline = std::vector<AlertTimelineEvent>;

// The timeline, newest first. lastResolvedAt is the site's last resolve
// (shown only when no resolve lies in the range); viewer is the viewing
// user's identity, so that what they did reads "you"; everyone else is named
// as the cards name them (personOnAlert with the people the client knows).
AlertTimeline buildAlertTimeline(const std::vector<Alert> &alerts, const AlertTimeline &history,
                                 const std::optional<QDateTime> &lastResolvedAt,
                                 const std::optional<QString> &viewer, const QDateTime &now,
                                 std::chrono::seconds range, const KnownPeople &people = {});

// After the Unix epoch: the epoch stands for an unknown time.
bool isKnownTime(const QDateTime &instant);
// Same year, month and day (callers pass local times).
bool isSameLocalDay(const QDateTime &a, const QDateTime &b);
// "Mon Jan 5".
QString alertDayName(const QDateTime &instant);
// None on the same day, "Yesterday · <day>" for the day before, else the day name.
std::optional<QString> alertDayDivider(const QDateTime &instant, const QDateTime &now);

} // namespace vo::alerts
