/*
 * Words instants, spans and delays for on-call screens. Every function works from its arguments
 * alone, so the same input and zone give the same text. Longer phrases are built from the shorter
 * ones: formatWindow from two formatDayTime calls, formatDelay from describeMinutes.
 */
#include "app/features/team/oncall_time.h"

#include "lib/time/calendar.h"

namespace vo {


QString describeMinutes(int minutes)
{
    // 90 splits into 1 and 30 and gives "1h 30m", while 120 leaves no rest and gives "2 hours".
    // Anything below 60, negative numbers included, is worded in minutes.
    if (minutes >= 60) {
        const int hours = minutes / 60, rest = minutes % 60;
        if (rest != 0)
            return QStringLiteral("%1h %2m").arg(hours).arg(rest);
        return QString::number(hours) + (hours == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
    }
    return QString::number(minutes) + (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
}

QString formatDelay(int minutes)
{
    return QStringLiteral("after ") + describeMinutes(minutes);
}

QString formatDayTime(const QDateTime &instant, const QDateTime &now, const QTimeZone &zone)
{
    // The calendar day decides the word, not the hours between: at 11:30 PM an instant 45 minutes
    // ahead is already "Tomorrow".
    const QDateTime local = instant.toTimeZone(zone);
    const QString clock = SolvaneFormats::wallClockFields(local);
    // Calendar days between the two local dates: a change of daylight-saving
    // time in between leaves the count alone.
    switch (caltime::calendarDaysBetween(now, instant, zone)) {
    case 0:
        return QStringLiteral("Today ") + clock;
    case 1:
        return QStringLiteral("Tomorrow ") + clock;
    case -1:
        return QStringLiteral("Yesterday ") + clock;
    default:
        break;
    }
    const QDate date = local.date();
    return weekdayShortOf(date) + u' ' + SolvaneFormats::dayMonth(date) + u' ' + clock;
}

QString formatUntil(const QDateTime &instant, const QDateTime &now)
{
    const qint64 ms = now.msecsTo(instant);
    // Past instants have a negative ms and also end here. From 1,000 to 59,999 ms the next step
    // gives "in 0m", as the divisions round down.
    if (ms < 1000)
        return QStringLiteral("now");
    const qint64 minutes = ms / 60'000;
    if (minutes < 60)
        return QStringLiteral("in %1m").arg(minutes);
    const qint64 hours = ms / 3'600'000;
    // Days are full spans of 24 hours, not calendar days: 47 hours stays "in 47h", and 71 hours
    // gives "in 2 days".
    if (hours >= 48)
        return QStringLiteral("in %1 days").arg(ms / 86'400'000);
    // For 312 minutes, hours is 5 and the rest is 312 - 300 = 12, so "in 5h 12m".
    const qint64 rest = minutes - hours * 60;
    if (rest == 0)
        return QStringLiteral("in %1h").arg(hours);
    return QStringLiteral("in %1h %2m").arg(hours).arg(rest);
}

QString formatWindow(const QDateTime &start, const QDateTime &end, const QDateTime &now,
                     const QTimeZone &zone)
{
    return formatDayTime(start, now, zone) + QStringLiteral(" until ") + formatDayTime(end, now, zone);
}

QString inZoneClock(const QDateTime &instant, const QString &zoneName, const QTimeZone &local)
{
    const QTimeZone zone(zoneName.toUtf8());
    if (zoneName.isEmpty() || !zone.isValid())
        return {};
    const QDateTime there = instant.toTimeZone(zone), here = instant.toTimeZone(local);
    const QString clock = SolvaneFormats::wallClockFields(there);
    // What is compared is the reading, not the zone name, so a differently named zone that shows
    // the same day and clock adds nothing.
    if (there.date() == here.date() && clock == SolvaneFormats::wallClockFields(here))
        return {};
    return (there.date() == here.date() ? QString() : weekdayShortOf(there.date()) + u' ') + clock +
           QStringLiteral(" in ") + zoneName;
}

QString zoneNote(const QString &zoneName)
{
    if (zoneName.isEmpty())
        return QStringLiteral("Hours are in the schedule\u2019s own time zone.");
    return QStringLiteral("Hours are in ") + zoneName +
           QStringLiteral(", the schedule\u2019s own time zone.");
}

QString formatRuleClock(const QString &ruleTime)
{
    const QStringList parts = ruleTime.split(u':');
    // A time with seconds, such as "07:30:00", splits into three parts and comes back as it was.
    if (parts.size() != 2)
        return ruleTime;
    bool hourOk = false, minuteOk = false;
    const int hour = parts[0].toInt(&hourOk);
    const int minute = parts[1].toInt(&minuteOk);
    // The bounds are checked before a QTime is made, so "24:00" is returned as written.
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return ruleTime;
    return SolvaneFormats::wallClockFields(QTime(hour, minute));
}

QString formatDayMonth(const QDate &date)
{
    return SolvaneFormats::dayMonth(date);
}

QString weekdayShortOf(const QDate &date)
{
    // Qt numbers the days from 1 for Monday to 7 for Sunday.
    return SolvaneFormats::weekdayAbbreviation(date.dayOfWeek());
}

} // namespace vo
