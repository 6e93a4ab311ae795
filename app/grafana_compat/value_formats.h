#pragma once

// Grafana's unit formatters: a number and a unit id become a number text with an
// optional prefix and suffix. Pure functions; the id table is built once.

#include "app/grafana_compat/display_value.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace vo {

struct FormattedParts {
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    QString text;
    bool operator==(const FormattedParts &) const = default;
};

struct FormatOptions {
    std::optional<int> decimals;       // absent: the decimals rule chooses
    std::optional<int> scaledDecimals; // accepted, read by no formatter
    bool showMs = false;               // dateTimeAsSystem only
    std::optional<QString> timeZone;   // date-time formatters only: absent, "", "browser" or "utc"
};

using UnitFormatter = std::function<FormattedParts(double value, const FormatOptions &options)>;

// Never fails: an unknown id shows as a suffix after the number.
UnitFormatter getValueFormat(const std::optional<QString> &id);

// prefix + text + suffix.
QString formattedValueToString(const DisplayValue &value);
QString formattedValueToString(const FormattedParts &parts);

// Fraction digits for a value when none are configured.
int getDecimalsForValue(double value);
// Half-up rounding to the decimals (or the rule's choice), padded with zeros.
QString toFixed(double value, std::optional<int> decimals);

// Milliseconds since the epoch as a calendar date-time in the zone the formatters use:
// "utc" is UTC; absent, "" and "browser" the device zone; any other zone falls back to
// the device zone too. None outside the calendar's range.
std::optional<QDateTime> dateTimeInZone(double epochMs, const std::optional<QString> &timeZone);
// Moment-style tokens: YYYY SSS MM DD HH hh mm ss h A a.
QString formatMoment(const QDateTime &dt, const QString &pattern);

// Shown for a date-time value outside the calendar's range.
inline constexpr const char *kInvalidDateText = "Invalid date";

} // namespace vo
