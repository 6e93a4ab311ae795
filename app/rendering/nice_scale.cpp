/*
 * Derives an axis from data: niceScale takes the finite extremes, widens them by the fixed bounds
 * and asks niceNum for a step near a quarter of the span. An end without a fixed bound then moves
 * outwards to a multiple of that step. decimalsForInterval turns such a step into a digit count.
 */
#include "app/rendering/nice_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {
constexpr double kLn10 = 2.302585092994046;
}

double niceNum(double range)
{
    if (!(range > 0) || !std::isfinite(range))
        return 1;
    // For 23 the exponent is 1 and the fraction 2.3, giving 20.
    const double exponent = std::floor(std::log(range) / kLn10);
    const double power = std::pow(10.0, exponent);
    const double fraction = range / power;
    double nice = 10;
    if (fraction < 1.5)
        nice = 1;
    else if (fraction < 3)
        nice = 2;
    else if (fraction < 7)
        nice = 5;
    return nice * power;
}

std::optional<NiceScale> niceScale(const std::vector<double> &values, std::optional<double> fixedMax,
                                   std::optional<double> fixedMin)
{
    bool hasMax = fixedMax.has_value();
    bool hasMin = fixedMin.has_value();
    const double upper = fixedMax.value_or(0);
    const double lower = fixedMin.value_or(0);
    if (hasMax && hasMin && !(upper > lower))
        hasMax = hasMin = false;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (double v : values)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // A fixed bound inside the data does not narrow the span behind the step, yet still becomes
    // the axis end.
    if (hasMin && lower < lo)
        lo = lower;
    if (hasMax && upper > hi)
        hi = upper;
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return std::nullopt;
    // A flat 50 becomes 45 to 55, so the step has a span to work from.
    if (lo == hi) {
        const double pad = std::abs(lo) >= 1 ? 0.1 * std::abs(lo) : 1;
        lo -= pad;
        hi += pad;
    }
    // Values 0 to 23 give 5.75, hence a step of 5 and an upper end of 25.
    const double step = niceNum((hi - lo) / 4);
    const double min = hasMin ? lower : std::floor(lo / step) * step;
    const double max = hasMax ? upper : std::ceil(hi / step) * step;
    // Also refuses a NaN bound.
    if (!(min < max))
        return std::nullopt;
    return NiceScale{step, min, max};
}

int decimalsForInterval(double step)
{
    if (!std::isfinite(step) || !(step > 0) || step >= 1)
        return 0;
    // A step of 0.05 gives 1.3, rounded up to 2 decimals.
    return std::clamp(int(std::ceil(-std::log(step) / kLn10)), 0, 6);
}

} // namespace vo
