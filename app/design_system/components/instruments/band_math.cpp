/*
 * Finds the threshold band that holds a value, and the padded scale that bands, samples and a
 * value span; the two functions share no state.
 */
#include "app/design_system/components/instruments/band_math.h"

#include <cmath>
#include <limits>

namespace vo {

std::optional<int> activeBandIndexOf(const std::vector<GaugeBand> &bands, double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The highest upper edge, which is closed. With bands 0 to 10 and 10 to 20, the value 10 falls
    // in the second, and so does 20.
    double top = -std::numeric_limits<double>::infinity();
    for (const GaugeBand &b : bands) {
        if (!std::isnan(b.to) && b.to > top)
            top = b.to;
    }
    for (int i = 0; i < int(bands.size()); ++i) {
        const GaugeBand &b = bands[size_t(i)];
        if (b.from <= value && (value < b.to || (b.to >= top && value <= b.to)))
            return i;
    }
    return std::nullopt;
}

std::pair<double, double> bandDomainOf(const std::vector<GaugeBand> &bands,
                                       const std::vector<double> &samples, double value)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    const auto take = [&](double v) {
        if (!std::isfinite(v))
            return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (double s : samples)
        take(s);
    for (const GaugeBand &b : bands) {
        take(b.from);
        take(b.to);
    }
    take(value);
    // True just when take accepted nothing, as one finite number sets both ends.
    if (hi < lo)
        return {0.0, 1.0};
    // A span of 0 to 10 becomes -0.5 to 10.5; a lone 5 becomes 4 to 6.
    const double pad = hi == lo ? 1.0 : (hi - lo) * 0.05;
    return {lo - pad, hi + pad};
}

} // namespace vo
