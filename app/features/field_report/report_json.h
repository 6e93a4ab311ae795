#pragma once

// The lenient reading rules of field reports and their outbox rows: a wrong
// or missing value gives the field's default, never a failure.

#include <boost/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

namespace vo::reportjson {

// The member, or null when the object lacks it.
const boost::json::value *member(const boost::json::object &o, std::string_view key);
// The value as an object; an empty one for anything else.
const boost::json::object &objectOr(const boost::json::value *v);

// An integer as it is, a real rounded (halves away from zero), a text parsed
// as a decimal integer; anything else none.
std::optional<qint64> integerish(const boost::json::value *v);
// A real or an integer as its value, a text parsed as a decimal number;
// anything else (and a non-finite result) none.
std::optional<double> numberish(const boost::json::value *v);
// A non-empty text; anything else none.
std::optional<QString> textOrNone(const boost::json::value *v);
// A text as it is, empty for anything else.
QString text(const boost::json::value *v);
bool exactlyTrue(const boost::json::value *v);
// ISO-8601 text in UTC; missing or unreadable text (or a year that cannot
// be written in four digits) gives the epoch.
QDateTime instant(const boost::json::value *v);
// Standard Base64 of a non-empty text; none for anything else or bad Base64.
std::optional<QByteArray> base64Bytes(const boost::json::value *v);

// Writing.
boost::json::value textValue(const QString &s);
boost::json::value optionalText(const std::optional<QString> &s);
boost::json::value optionalInteger(const std::optional<qint64> &n);
// A whole number as an integer, so that 1280 reads as 1280 and not 1.28E3;
// null for a number JSON cannot carry.
boost::json::value numberValue(double n);
boost::json::value optionalNumber(const std::optional<double> &n);
// UTC with milliseconds and "Z".
boost::json::value instantValue(const QDateTime &at);

} // namespace vo::reportjson
