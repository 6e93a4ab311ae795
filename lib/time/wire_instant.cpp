/*
 * Turns ISO-8601 text and epoch seconds into UTC date-times and back. For text, one regular
 * expression settles the shape, QDate and QTime then decide whether the values exist, and the zone
 * is applied last.
 */
#include "lib/time/wire_instant.h"

#include <QRegularExpression>

#include <cmath>

namespace wiretime {

namespace {

// What a date can hold: ±8.64e15 ms around the epoch (as a JavaScript date).
constexpr double kMaxMs = 8.64e15;

} // namespace

std::optional<QDateTime> parseIsoInstant(const QString &text, Zoneless zoneless)
{
    // Groups 1-3 hold the date, 4-7 the time, 8 the "Z" and 9-11 the offset. The zone part sits
    // inside the time part, so a bare date cannot carry one.
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2}))"
                                                       R"((?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)"
                                                       R"((?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
    const auto m = iso.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int seconds = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Leap seconds are not kept apart.
    if (seconds == 60)
        seconds = 59;
    // For a bare date the time groups are empty and toInt() gives 0, hence midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), seconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int ms = 0;
    if (const QString fraction = m.captured(7); !fraction.isEmpty())
        ms = (fraction + QStringLiteral("000")).left(3).toInt();
    const QTime at = time.addMSecs(ms);

    if (!m.captured(8).isEmpty())
        return QDateTime(date, at, Qt::UTC);
    if (!m.captured(9).isEmpty()) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int offset = (hours * 60 + minutes) * 60;
        // A plus offset means clocks ahead of UTC, so it is subtracted: 09:00+02:00 is 07:00Z.
        return QDateTime(date, at, Qt::UTC).addSecs(m.captured(9) == QLatin1String("+") ? -offset : offset);
    }
    if (zoneless == Zoneless::localTime)
        return QDateTime(date, at, Qt::LocalTime).toUTC();
    return QDateTime(date, at, Qt::UTC);
}

QString isoSecondsUtc(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

QString isoMillisUtc(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

std::optional<QDateTime> fromEpochSeconds(double seconds)
{
    const double ms = std::round(seconds * 1000.0);
    // Also false for NaN.
    if (!(std::fabs(ms) <= kMaxMs))
        return std::nullopt;
    // The range check must come before this cast, which is undefined for a double that qint64
    // cannot hold.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

qint64 epochSeconds(const QDateTime &instant)
{
    // So -1500 ms gives -1, not -2.
    return instant.toMSecsSinceEpoch() / 1000; // C++ division rounds toward zero
}

} // namespace wiretime
