#pragma once

// Calendar arithmetic on the wall clock of a time zone. A day is a calendar
// day, not 86,400 s: across a daylight-saving change "the same time
// tomorrow" keeps its wall-clock time. Wall times that a change skips (a
// spring-forward gap) or repeats (a fall-back overlap) resolve the usual way:
// after the gap by its length, and to the earlier of the two.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace caltime {

// The instant at which the zone's clocks read `time` on `date`, in UTC. A
// time in a gap lands as far after the gap's start as it lies in it
// (02:30 in a one-hour gap at 02:00 is 03:30); a time that occurs twice is
// the first occurrence.
QDateTime atWallTime(const QDate &date, const QTime &time, const QTimeZone &zone);

// The same wall-clock time on the zone's next calendar day.
QDateTime sameWallTimeNextDay(const QDateTime &instant, const QTimeZone &zone);

// The zone's calendar date of the instant.
QDate localDate(const QDateTime &instant, const QTimeZone &zone);

} // namespace caltime
