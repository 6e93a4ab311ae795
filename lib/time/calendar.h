#pragma once

// Calendar arithmetic in a time zone: dates and wall-clock times as people
// read them there. Days are added as calendar days, never as 86,400 s, so a
// change of daylight-saving time in between moves no wall clock.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace caltime {

// The date the instant falls on in the zone.
QDate localDate(const QDateTime &instant, const QTimeZone &zone);

// Calendar days from the date of `from` to the date of `to`, both in the zone:
// 1 for tomorrow, -1 for yesterday, whatever the hours in between.
qint64 calendarDaysBetween(const QDateTime &from, const QDateTime &to, const QTimeZone &zone);

// The instant, in UTC, at which the zone's clocks show `time` on `date`. A wall
// time that the zone skips (the hour lost in spring) reads as the same span
// after the skip; one that happens twice (the hour repeated in autumn) as the
// first of the two.
QDateTime atWallClock(const QDate &date, const QTime &time, const QTimeZone &zone);

// The instant with its wall clock in the zone kept and its date moved by `days`.
QDateTime addCalendarDays(const QDateTime &instant, qint64 days, const QTimeZone &zone);

} // namespace caltime
