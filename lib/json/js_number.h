#pragma once

// Number-to-text exactly as JavaScript does it, so values shown by the client
// read the same as in Grafana's own front end.

#include <QString>

#include <optional>

namespace json {

// Number.prototype.toString(): shortest round-trip digits, plain notation for
// exponents from -7 to 20, else "1.5e+21" / "1e-7".
QString jsNumberToString(double value);

// Number.prototype.toFixed(digits), digits in 0..100. Rounds the exact binary
// value half away from zero; magnitudes from 1e21 fall back to toString.
QString jsToFixed(double value, int digits);

// Number.prototype.toPrecision(precision), precision in 1..100.
QString jsToPrecision(double value, int precision);

// Number.prototype.toExponential(digits), digits in 0..100; std::nullopt digits
// means "as many as needed" (toExponential() without an argument).
QString jsToExponential(double value, std::optional<int> digits);

// Number(text) for a JavaScript string: trims white space, accepts decimal,
// "Infinity", hex/octal/binary prefixes; the empty text is 0; anything else NaN.
double jsTextToNumber(const QString &text);

// parseFloat(text): the longest decimal prefix after leading white space; NaN when none.
double jsParseFloat(const QString &text);

} // namespace json
