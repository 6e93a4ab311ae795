#pragma once

// JavaScript-style conversions between untyped field values, numbers and text,
// as Grafana's display code (lodash's toNumber/toString) performs them.

#include <boost/json/value.hpp>

#include <QString>

#include <optional>

namespace vo {

// A JSON number as a double; none for anything else.
std::optional<double> jsonNumber(const boost::json::value &v);

// JavaScript's string-to-number: trimmed, "" is 0, "Infinity" forms, "0x" hex
// (signed too), decimals with a lone leading or trailing "."; anything else NaN.
double jsNumberCoerce(const QString &text);
// lodash toNumber on a text or other non-number: binary and octal prefixes,
// signed hex is NaN, the rest as jsNumberCoerce.
double lodashToNumber(const boost::json::value &v);
// A field value as a number: numbers themselves, booleans 1/0, null, "" and
// lists NaN, texts by lodashToNumber.
double anyToNumber(const boost::json::value &v);
// lodash toString: null "", numbers by JavaScript's rule, lists joined with ",".
QString lodashToString(const boost::json::value &v);

// An ISO-8601-style date-time text as milliseconds since the epoch (rounded
// down); without a zone it is read in the device's zone. None when the text
// names no date-time.
std::optional<double> parseDateTimeText(const QString &text);

} // namespace vo
