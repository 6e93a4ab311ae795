/*
 * Turns times, durations and numbers into short English texts that don't depend on the system's
 * locale. The longer lines are put together from the small formatters, so a clock time or an age
 * reads the same wherever it appears. Functions that take a zone convert to it before reading any
 * fields; the plain field formatters use the time as it stands.
 */
#include "app/design_system/formats/solvane_formats.h"

#include <cmath>

namespace vo {

namespace {

constexpr char16_t kMinusSign = u'\u2212';

qint64 wholeSeconds(SolvaneFormats::Duration d)
{
    // Fractions are dropped and negative durations become 0, so a start time slightly ahead of now
    // reads "0s ago" and never shows a minus sign.
    return std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QTimeZone SolvaneFormats::localZone()
{
    return QTimeZone::systemTimeZone();
}

const QString &SolvaneFormats::separator()
{
    static const QString sep = QStringLiteral(" \u00B7 ");
    return sep;
}

QString SolvaneFormats::wallClockFields(const QTime &t)
{
    if (!t.isValid())
        return {};
    // Hours 0 and 12 both show as 12 and 13 shows as 1: 0:05 is "12:05 AM" and 12:05 is "12:05
    // PM".
    const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString SolvaneFormats::wallClockWithSeconds(const QTime &t)
{
    if (!t.isValid())
        return {};
    const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QString::number(h) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':') + twoDigits(t.second()) +
           (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString SolvaneFormats::twoDigitClock(const QTime &t, bool withSeconds)
{
    if (!t.isValid())
        return {};
    QString text = twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute());
    if (withSeconds)
        text += QLatin1Char(':') + twoDigits(t.second());
    return text;
}

QString SolvaneFormats::monthAbbreviation(int month)
{
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1 to 12 gives an empty string instead of reading past the table.
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString SolvaneFormats::weekdayAbbreviation(int isoWeekday)
{
    static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return isoWeekday >= 1 && isoWeekday <= 7 ? QString::fromLatin1(names[isoWeekday - 1]) : QString();
}

QString SolvaneFormats::monthDay(const QDate &d)
{
    if (!d.isValid())
        return {};
    return monthAbbreviation(d.month()) + QLatin1Char(' ') + QString::number(d.day());
}

QString SolvaneFormats::dayMonth(const QDate &d)
{
    if (!d.isValid())
        return {};
    return QString::number(d.day()) + QLatin1Char(' ') + monthAbbreviation(d.month());
}

QString SolvaneFormats::wallClockFields(const QDateTime &t)
{
    // Reads the time in whatever zone t carries, so callers that want another zone convert first,
    // as clockTime() does.
    return wallClockFields(t.time());
}

QString SolvaneFormats::clockTime(const QDateTime &t, const QTimeZone &zone)
{
    if (!t.isValid())
        return {};
    return wallClockFields(t.toTimeZone(zone));
}

QString SolvaneFormats::relativeAgo(Duration d)
{
    const qint64 s = wholeSeconds(d);
    if (s < 60)
        return QStringLiteral("%1s ago").arg(s);
    if (s < 3600)
        return QStringLiteral("%1m ago").arg(s / 60);
    // Days are tested before the hours fall through as the last case. Units round down: 7199
    // seconds is "1h ago" and 86400 is "1d ago".
    if (s >= 86400)
        return QStringLiteral("%1d ago").arg(s / 86400);
    return QStringLiteral("%1h ago").arg(s / 3600);
}

QString SolvaneFormats::durationWord(Duration d)
{
    const qint64 s = wholeSeconds(d);
    // Same steps as relativeAgo(), but anything under a minute, including a negative duration,
    // shares one wording.
    if (s < 60)
        return QStringLiteral("<1 min");
    if (s < 3600)
        return QStringLiteral("%1 min").arg(s / 60);
    if (s >= 86400)
        return QStringLiteral("%1 d").arg(s / 86400);
    return QStringLiteral("%1 h").arg(s / 3600);
}

QString SolvaneFormats::sinceLine(const QDateTime &start, const QDateTime &now, const QTimeZone &zone)
{
    // A start at 2:05 PM seen 3 hours and 20 minutes later reads "Since 2:05 PM · 3 h".
    return QStringLiteral("Since ") + clockTime(start, zone) + separator() +
           durationWord(Duration(start.msecsTo(now)));
}

QString SolvaneFormats::timePair(const QDateTime &t, const QDateTime &now, const QTimeZone &zone)
{
    return clockTime(t, zone) + separator() + relativeAgo(Duration(t.msecsTo(now)));
}

QString SolvaneFormats::ackAttribution(const std::optional<QDateTime> &at, const std::optional<QString> &by,
                                       const QTimeZone &zone)
{
    // Name and time are each optional. Without a name the longer verb stands alone, and the time
    // follows either form when it is known.
    if (!by) {
        return at ? QStringLiteral("Acknowledged") + separator() + clockTime(*at, zone)
                  : QStringLiteral("Acknowledged");
    }
    QString text = QStringLiteral("Acked by ") + *by;
    if (at)
        text += separator() + clockTime(*at, zone);
    return text;
}

QString SolvaneFormats::stampShort(const QDateTime &t, const std::optional<QDateTime> &now,
                                   const QTimeZone &zone)
{
    if (!t.isValid())
        return {};
    const QDateTime local = t.toTimeZone(zone);
    const QString clock = wallClockFields(local);
    const QDate day = local.date();
    const QString date = monthDay(day);
    // now decides how much of the date can be left out: the same day leaves the clock time, the
    // same year gives "Mar 4, 2:05 PM", and any other year, or no valid now, gives "Mar 4, 2025,
    // 2:05 PM". Both dates are read in the same zone, so they change at the same midnight.
    if (now && now->isValid()) {
        const QDate today = now->toTimeZone(zone).date();
        if (today == day)
            return clock;
        if (today.year() == day.year())
            return date + QStringLiteral(", ") + clock;
    }
    return date + QStringLiteral(", ") + QString::number(day.year()) + QStringLiteral(", ") + clock;
}

QString SolvaneFormats::number(double x)
{
    // NaN is handled before the sign, since it can carry a sign bit and would otherwise print with
    // a minus.
    if (std::isnan(x))
        return QStringLiteral("NaN");
    // The magnitude is formatted without its sign so that the typographic minus can be put in
    // front in place of the hyphen QString::number() would write. Infinity takes the same path.
    QString text = std::isinf(x) ? QStringLiteral("Infinity") : QString::number(std::fabs(x), 'f', 1);
    // The sign follows the value as printed: -0.04 prints as −0.0.
    if (std::signbit(x))
        text.prepend(QChar(kMinusSign));
    return text;
}

} // namespace vo
