#pragma once

// Threshold bands and the band arithmetic the gauge, the threshold ribbon and
// the instrument segments share.

#include <QColor>

#include <optional>
#include <utility>
#include <vector>

namespace vo {

// One coloured interval of a scale. No equality of its own: callers compare
// the fields they care about.
struct GaugeBand {
    double from = 0;
    double to = 0;
    QColor color;
};

// The index of the first band holding the value: bands are closed below and
// open above, except those reaching the top of the scale, which also hold
// their upper edge. None for a non-finite value or when no band holds it.
std::optional<int> activeBandIndexOf(const std::vector<GaugeBand> &bands, double value);

// The scale (lower, upper) that takes in every finite sample, band edge and
// the value, padded by 5 % of the span (1 when the span is 0); (0, 1) when
// there is nothing finite to take in.
std::pair<double, double> bandDomainOf(const std::vector<GaugeBand> &bands,
                                       const std::vector<double> &samples, double value);

} // namespace vo
