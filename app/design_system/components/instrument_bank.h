#pragma once

// The instrument bank: one row per reading on one shared row pitch, so the
// figures line up like the meters of a panel board. Before it scrolls, a bank
// that is short of height gives up its bands, then the looser line height.

#include <functional>

namespace vo {

// How the rows of a bank share the height they are given.
struct InstrumentBankPitch {
    bool bandsShown = true;
    double lineHeight = 1.1;
    double pitch = 0;   // one row, its band included
    double padding = 2; // above the first row and below the last
    bool fits = true;   // false: the rows scroll
    bool operator==(const InstrumentBankPitch &) const = default;
};

// The tallest row's text at a line-height factor.
using InstrumentBankTextPitch = std::function<double(double lineHeight)>;

// The first of bands shown, then not, each at 1.1 and (when no row's value
// reaches below the baseline) 1.0, whose rows fit maxHeight; an infinite or
// NaN maxHeight fits everything. When nothing fits, the last candidate tried
// is used and the rows scroll.
InstrumentBankPitch instrumentBankPitchFor(int rows, double maxHeight, bool figuresOnly,
                                           const InstrumentBankTextPitch &textPitchAt);

} // namespace vo
