#pragma once

// Every text that tells the user a time, an age, a duration or a measured
// number: English, a 12-hour clock with AM and PM, short ages ("5m ago") and the
// typographic minus sign. Moments are shown in the device's time zone unless a
// zone is passed (tests fix one). Ages and durations are whole seconds,
// truncated; a negative span counts as zero.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <optional>

namespace vo {

class SolvaneFormats {
public:
    using Duration = std::chrono::milliseconds;

    static QTimeZone localZone();

    // The value's own hour and minute, without zone conversion: "9:05 AM", "12:00 AM".
    static QString wallClockFields(const QDateTime &t);
    static QString wallClockFields(const QTime &t);
    // `t` in local time on the 12-hour clock.
    static QString clockTime(const QDateTime &t, const QTimeZone &zone = localZone());
    // "9:05:07 AM": the same clock with the seconds.
    static QString wallClockWithSeconds(const QTime &t);
    // The value's own hour (00 to 23) and minute, two digits each, without
    // zone conversion: "07:05"; with the seconds "07:05:09".
    static QString twoDigitClock(const QTime &t, bool withSeconds = false);
    // "Jan" … "Dec" for the months 1 to 12, "Mon" … "Sun" for the ISO
    // weekdays 1 to 7; empty for anything else.
    static QString monthAbbreviation(int month);
    static QString weekdayAbbreviation(int isoWeekday);
    // The date's own fields, the day without a leading zero: "Mar 4" and "4 Mar".
    static QString monthDay(const QDate &d);
    static QString dayMonth(const QDate &d);
    // "0s ago", "59m ago", "23h ago", "1d ago".
    static QString relativeAgo(Duration d);
    // "<1 min", "42 min", "5 h", "2 d".
    static QString durationWord(Duration d);
    // "Since 9:05 AM · 42 min".
    static QString sinceLine(const QDateTime &start, const QDateTime &now,
                             const QTimeZone &zone = localZone());
    // "9:05 AM · 3m ago".
    static QString timePair(const QDateTime &t, const QDateTime &now, const QTimeZone &zone = localZone());
    // "Acknowledged", "Acknowledged · 9:05 AM", "Acked by Dana", "Acked by Dana · 9:05 AM".
    static QString ackAttribution(const std::optional<QDateTime> &at, const std::optional<QString> &by,
                                  const QTimeZone &zone = localZone());
    // The clock alone on the same day, "Mar 4, 9:05 AM" in the same year, else
    // "Mar 4, 2025, 9:05 AM" (also when there is no `now`).
    static QString stampShort(const QDateTime &t, const std::optional<QDateTime> &now,
                              const QTimeZone &zone = localZone());
    // One decimal, with U+2212 for a leading minus: "12.0", "−3.5".
    static QString number(double x);

    static const QString &separator(); // " · "
};

} // namespace vo
