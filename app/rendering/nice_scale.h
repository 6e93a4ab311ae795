#pragma once

// Axes with round ends and a round step (1, 2 or 5 times a power of ten), and
// the decimals their tick labels need.

#include <optional>
#include <vector>

namespace vo {

struct NiceScale {
    double step = 1;
    double min = 0;
    double max = 1; // greater than min

    bool operator==(const NiceScale &) const = default;
};

// 1, 2, 5 or 10 times a power of ten near `range`; 1 for a range that is not
// a positive finite number.
double niceNum(double range);

// The axis that takes in the finite values and the fixed bounds; none when
// there is nothing finite to show. Bounds with upper not above lower are ignored.
std::optional<NiceScale> niceScale(const std::vector<double> &values,
                                   std::optional<double> fixedMax = std::nullopt,
                                   std::optional<double> fixedMin = std::nullopt);

// 0 to 6.
int decimalsForInterval(double step);

} // namespace vo
