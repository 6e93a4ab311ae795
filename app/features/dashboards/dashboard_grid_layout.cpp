#include "app/features/dashboards/dashboard_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace vo {

DashboardGridMetrics dashboardGridMetrics(double bodyWidth, double gutterCompact, double gutterMedium,
                                          double gutterLarge)
{
    DashboardGridMetrics m;
    if (bodyWidth >= 1200) {
        m.formFactor = DashboardFormFactor::large;
        m.gutter = gutterLarge;
    } else if (bodyWidth >= 600) {
        m.formFactor = DashboardFormFactor::medium;
        m.gutter = gutterMedium;
    } else {
        m.formFactor = DashboardFormFactor::compact;
        m.gutter = gutterCompact;
    }
    const double w = std::clamp(bodyWidth - 2 * m.gutter, 0.0, kDashboardGridMaxWidth);
    m.contentWidth = w;
    int columns = 1;
    if (m.formFactor != DashboardFormFactor::compact) {
        const double minTile = m.formFactor == DashboardFormFactor::large ? 280 : 240;
        columns = static_cast<int>(std::floor((w + kDashboardGridSpacing) / (minTile + kDashboardGridSpacing)));
    }
    m.columns = std::clamp(columns, 1, 3);
    const double tile = (w - (m.columns - 1) * kDashboardGridSpacing) / m.columns;
    m.tileWidth = tile > 0 ? std::floor(tile * 100 + 1e-9) / 100 : 0;
    return m;
}

} // namespace vo
