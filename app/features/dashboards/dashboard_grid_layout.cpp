/*
 * Derives the grid from one width: the width picks the form factor, which sets the gutter and
 * smallest tile, and what the gutters leave decides the columns.
 */
#include "app/features/dashboards/dashboard_grid_layout.h"

#include "app/design_system/tokens/spacing.h"

#include <algorithm>
#include <cmath>

namespace vo {

DashboardGridMetrics dashboardGridMetrics(double bodyWidth, const VorantisSpacing &spacing)
{
    DashboardGridMetrics m;
    if (bodyWidth >= kLargeFormFactorWidth) {
        m.formFactor = DashboardFormFactor::large;
        m.gutter = spacing.gutterLarge;
    } else if (bodyWidth >= kMediumFormFactorWidth) {
        m.formFactor = DashboardFormFactor::medium;
        m.gutter = spacing.gutterMedium;
    } else {
        m.formFactor = DashboardFormFactor::compact;
        m.gutter = spacing.gutterCompact;
    }
    m.gap = spacing.md;
    m.top = spacing.sm;
    const double w = std::clamp(bodyWidth - 2 * m.gutter, 0.0, spacing.dashboardListMaxWidth);
    m.contentWidth = w;
    int columns = 1;
    if (m.formFactor != DashboardFormFactor::compact) {
        const double minTile = m.formFactor == DashboardFormFactor::large ? 280 : 240;
        // n tiles have n - 1 gaps between them, hence the added gap: on medium, 760 wide with a
        // gap of 12 gives 772 / 252, so 3 columns.
        columns = static_cast<int>(std::floor((w + m.gap) / (minTile + m.gap)));
    }
    m.columns = std::clamp(columns, 1, 3);
    const double tile = (w - (m.columns - 1) * m.gap) / m.columns;
    // Rounds down to hundredths, 245.333 to 245.33; the tiny addend absorbs floating-point error
    // just below a whole hundredth.
    m.tileWidth = tile > 0 ? std::floor(tile * 100 + 1e-9) / 100 : 0;
    return m;
}

} // namespace vo
