#include "app/design_system/components/instrument_bank.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vo {

namespace {

constexpr double kBandHeight = 4;
constexpr double kMaxPadding = 2;

bool unbounded(double height)
{
    return std::isnan(height) || std::isinf(height);
}

} // namespace

InstrumentBankPitch instrumentBankPitchFor(int rows, double maxHeight, bool figuresOnly,
                                           const InstrumentBankTextPitch &textPitchAt)
{
    const int n = std::max(0, rows);
    std::vector<double> lineHeights{1.1};
    if (figuresOnly)
        lineHeights.push_back(1.0);
    InstrumentBankPitch chosen;
    for (const bool bands : {true, false}) {
        for (const double lineHeight : lineHeights) {
            const double text = textPitchAt ? textPitchAt(lineHeight) : 0;
            chosen.bandsShown = bands;
            chosen.lineHeight = lineHeight;
            // A measure that gives nothing usable counts as an empty line.
            chosen.pitch = std::isfinite(text) ? std::max(0.0, text) + (bands ? kBandHeight : 0)
                                               : (bands ? kBandHeight : 0);
            if (unbounded(maxHeight)) {
                chosen.padding = kMaxPadding;
                chosen.fits = true;
                return chosen;
            }
            if (n * chosen.pitch <= maxHeight) {
                chosen.padding = std::clamp((maxHeight - n * chosen.pitch) / 2, 0.0, kMaxPadding);
                chosen.fits = true;
                return chosen;
            }
        }
    }
    chosen.padding = 0;
    chosen.fits = false;
    return chosen;
}

} // namespace vo
