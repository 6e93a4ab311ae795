#pragma once

// Boost.JSON 1.81 reads some decimal reals one unit in the last place off
// (long mantissas, large exponents): 9007199254740991.0 reads as
// 9007199254740990. These helpers re-read a real from its text exactly.

#include <boost/json.hpp>

#include <string_view>

namespace json {

// The correctly rounded value of a JSON number's text; `fallback` if the text does not read.
double exactDouble(std::string_view text, double fallback);

// Like parse(), with every real read exactly. Throws JsonError on bad input.
boost::json::value parseExact(std::string_view text);

} // namespace json
