#pragma once

// The plain text form of a JSON value as the backend's own tooling prints it:
// strings unchanged, integers in decimal, reals in their shortest round-trip
// form with a whole real keeping ".0" ("5.0"), true/false, null as "null";
// arrays and objects as compact JSON.

#include <boost/json.hpp>

#include <QString>

namespace json {

QString valueText(const boost::json::value &v);

} // namespace json
