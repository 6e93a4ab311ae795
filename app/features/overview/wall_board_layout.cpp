/*
 * Places the strip's parts from left to right with one running x.
 */
#include "app/features/overview/wall_board_layout.h"

#include <algorithm>

namespace vo::overview {

StripIdentityLayout stripIdentityLayoutFor(QSize size, QSize lockupSize)
{
    StripIdentityLayout out;
    int x = 0;
    out.lockup = size.width() >= kStripLockupFrom;
    if (out.lockup) {
        out.lockupRect =
            QRect(0, (size.height() - lockupSize.height()) / 2, lockupSize.width(), lockupSize.height());
        x = lockupSize.width() + kStripGap;
        out.divider = QRect(x, (size.height() - kDividerHeight) / 2, 1, kDividerHeight);
        x += 1 + kStripGap;
    }
    // A 300 px part with a 120 px brand has its divider at 136 and the name at 153, 147 wide; too
    // little room gives width 0.
    out.name = QRect(x, 0, std::max(0, size.width() - x), size.height());
    return out;
}

} // namespace vo::overview
