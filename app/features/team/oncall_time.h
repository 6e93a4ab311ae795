#pragma once

// How on-call screens word times, spans and delays: fixed English, the
// 12-hour clock, local days. Nothing here reads a clock: the caller passes
// "now", and the zone in which days and clock times are read (the device's
// by default).

#include "app/design_system/formats/solvane_formats.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace vo {

// "0 minutes", "1 minute", "59 minutes", "1 hour", "1h 30m", "2 hours".
QString describeMinutes(int minutes);
// "after " and describeMinutes.
QString formatDelay(int minutes);
// "Today 9:00 AM", "Tomorrow 6:00 AM", "Yesterday 10:15 PM", else "Fri 17 Jan 9:00 AM".
QString formatDayTime(const QDateTime &instant, const QDateTime &now,
                      const QTimeZone &zone = SolvaneFormats::localZone());
// "now", "in 0m", "in 59m", "in 1h", "in 5h 12m", "in 2 days".
QString formatUntil(const QDateTime &instant, const QDateTime &now);
// "Today 6:00 PM until Tomorrow 6:00 AM".
QString formatWindow(const QDateTime &start, const QDateTime &end, const QDateTime &now,
                     const QTimeZone &zone = SolvaneFormats::localZone());
// The instant's clock time in a rotation's or schedule's own zone, to stand
// beside the device's time under a heading that names that zone: "8:00 AM
// in Europe/London", with its weekday when the two days differ ("Fri 8:00
// AM in Europe/London"). Empty when the name is no zone, or when that zone
// reads the same day and clock as `local` at the instant.
QString inZoneClock(const QDateTime &instant, const QString &zoneName,
                    const QTimeZone &local = SolvaneFormats::localZone());
// The note on a schedule's own zone; an empty name gives the sentence without one.
QString zoneNote(const QString &zoneName);
// "07:30" gives "7:30 AM"; a text that is no HH:MM time of day comes back unchanged.
QString formatRuleClock(const QString &ruleTime);
// "3 Feb", from the date's own fields.
QString formatDayMonth(const QDate &date);
// "Mon" … "Sun", from the date's own fields.
QString weekdayShortOf(const QDate &date);

} // namespace vo
