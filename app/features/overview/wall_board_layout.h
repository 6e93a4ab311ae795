#pragma once

// Where the parts of the wall board's top strip go: its gaps, and inside its
// first part the brand, a divider and the site name, the brand only when the
// part is wide enough for it. A pure layout, told the brand's size.

#include <QRect>
#include <QSize>

namespace vo::overview {

inline constexpr int kStripGap = 16;      // beside the divider, and before the clock
inline constexpr int kDividerHeight = 24; // the strip's 1 px hairlines
// Below this width the first part shows the site name without the brand.
inline constexpr int kStripLockupFrom = 252;

struct StripIdentityLayout {
    bool lockup = false; // the brand and its divider show, at their rects
    QRect lockupRect;
    QRect divider;
    QRect name;
};
StripIdentityLayout stripIdentityLayoutFor(QSize size, QSize lockupSize);

} // namespace vo::overview
