#include "lib/time/calendar_time.h"

#include <array>
#include <optional>

namespace caltime {

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

} // namespace

QDateTime atWallTime(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    // The wall reading as if it were UTC; an instant reads it when the zone's
    // offset at that instant is the one subtracted.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const auto offsetAt = [&zone](qint64 ms) {
        return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC))) * 1000;
    };
    // The offsets in force a day either side: a change in between is the
    // only one near (zones change their clocks months apart).
    const qint64 before = offsetAt(wall - kDayMs);
    const qint64 after = offsetAt(wall + kDayMs);
    std::optional<qint64> found;
    for (const qint64 offset : std::array{before, after}) {
        const qint64 instant = wall - offset;
        if (offsetAt(instant) == offset && (!found || instant < *found))
            found = instant;
    }
    // In a gap no offset fits: the one before the change carries the time past it.
    return QDateTime::fromMSecsSinceEpoch(found.value_or(wall - before), Qt::UTC);
}

QDateTime sameWallTimeNextDay(const QDateTime &instant, const QTimeZone &zone)
{
    const QDateTime local = instant.toTimeZone(zone);
    return atWallTime(local.date().addDays(1), local.time(), zone);
}

QDate localDate(const QDateTime &instant, const QTimeZone &zone)
{
    return instant.toTimeZone(zone).date();
}

} // namespace caltime
