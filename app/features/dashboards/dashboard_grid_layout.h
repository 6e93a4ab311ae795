#pragma once

// The dashboards home grid: form factor, gutter, columns and tile width from
// the width available to the page body. Shared by the grid and its skeleton.

#include <QtGlobal>

namespace vo {

enum class DashboardFormFactor { compact, medium, large };

struct DashboardGridMetrics {
    DashboardFormFactor formFactor = DashboardFormFactor::compact;
    double gutter = 0;
    double contentWidth = 0; // after gutters, at most kDashboardGridMaxWidth
    int columns = 1;
    double tileWidth = 0;
    bool operator==(const DashboardGridMetrics &) const = default;
};

inline constexpr double kDashboardGridMaxWidth = 1120;
inline constexpr double kDashboardGridSpacing = 12;
inline constexpr double kDashboardGridTop = 8;

// Gutters come from the spacing tokens; passed in so this stays pure.
DashboardGridMetrics dashboardGridMetrics(double bodyWidth, double gutterCompact, double gutterMedium,
                                          double gutterLarge);

} // namespace vo
