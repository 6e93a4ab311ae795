#pragma once

// The non-finite readings many tests feed to parsers, pipelines and painters.

#include <limits>

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
