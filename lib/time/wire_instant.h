#pragma once

// Instants as the wire carries them: ISO-8601 text (read leniently, written in
// UTC with a "Z") and seconds since the epoch. Readers give Qt::UTC
// date-times, and none for what they cannot read: never an invalid date and
// never undefined behaviour.

#include <QDateTime>
#include <QString>

#include <optional>

namespace wiretime {

// How a text without a zone designator is read.
enum class Zoneless {
    utc,       // the peer means UTC
    localTime, // the peer means the device's wall clock
};

// An ISO-8601 / RFC 3339 instant, in UTC: a date ("2026-03-14"), optionally
// followed by "T", "t" or a blank and a time with minutes, optional seconds
// and an optional fraction after "." or "," (any number of digits; the
// milliseconds are kept, further digits cut off); then "Z", "z", an offset
// "+hh:mm", "+hhmm" or "+hh", or nothing (read as `zoneless` says; a bare date
// is the start of that day). Blanks around the text are ignored; a leap second
// reads as the second before it. None for anything else, a date that does not
// exist or a time past 23:59.
std::optional<QDateTime> parseIsoInstant(const QString &text, Zoneless zoneless = Zoneless::utc);

// "2026-03-14T09:00:00Z": whole seconds, a fraction cut off.
QString isoSecondsUtc(const QDateTime &instant);
// "2026-03-14T09:00:00.007Z". QDateTime holds milliseconds, so there are never
// microseconds to add.
QString isoMillisUtc(const QDateTime &instant);

// The instant `seconds` after the epoch, rounded to the millisecond, in UTC;
// none for a non-finite number or one beyond what a date can hold (±8.64e15 ms
// around the epoch). A whole number of seconds up to that range is exact as a
// double, so integers go through here too.
std::optional<QDateTime> fromEpochSeconds(double seconds);
// Whole seconds since the epoch, cut toward zero.
qint64 epochSeconds(const QDateTime &instant);

} // namespace wiretime
