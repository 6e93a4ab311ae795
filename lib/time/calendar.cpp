#include "lib/time/calendar.h"

#include <optional>

namespace caltime {

QDate localDate(const QDateTime &instant, const QTimeZone &zone)
{
    return instant.toTimeZone(zone).date();
}

qint64 calendarDaysBetween(const QDateTime &from, const QDateTime &to, const QTimeZone &zone)
{
    return localDate(from, zone).daysTo(localDate(to, zone));
}

QDateTime atWallClock(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    // The wall time read as if it were UTC; each offset the zone uses around
    // it gives one candidate instant, which holds when the zone really uses
    // that offset then. Qt's own reading of such times varies by version.
    const QDateTime wall(date, time, QTimeZone::utc());
    const int before = zone.offsetFromUtc(wall.addDays(-1));
    const int after = zone.offsetFromUtc(wall.addDays(1));
    std::optional<QDateTime> earliest;
    for (const int offset : {before, after}) {
        const QDateTime candidate = wall.addSecs(-offset);
        if (zone.offsetFromUtc(candidate) == offset && (!earliest || candidate < *earliest))
            earliest = candidate;
    }
    // In the gap of spring no candidate holds: the time before the change, run on.
    return earliest ? *earliest : wall.addSecs(-before);
}

QDateTime addCalendarDays(const QDateTime &instant, qint64 days, const QTimeZone &zone)
{
    const QDateTime local = instant.toTimeZone(zone);
    return atWallClock(local.date().addDays(days), local.time(), zone);
}

} // namespace caltime
