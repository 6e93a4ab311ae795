#pragma once

// The dashboards home grid: form factor, gutter, columns and tile width from
// the width available to the page body. Shared by the grid and its skeleton.

#include <QtGlobal>

namespace vo {

struct VorantisSpacing;

enum class DashboardFormFactor { compact, medium, large };

struct DashboardGridMetrics {
    DashboardFormFactor formFactor = DashboardFormFactor::compact;
    double gutter = 0;
    double contentWidth = 0; // after gutters, at most the spacing's dashboardListMaxWidth
    int columns = 1;
    double tileWidth = 0;
    double gap = 0; // between tiles and rows
    double top = 0; // above the first row
    bool operator==(const DashboardGridMetrics &) const = default;
};

// Gutters, gaps and the widest content come from the spacing tokens; passed
// in so this stays pure.
DashboardGridMetrics dashboardGridMetrics(double bodyWidth, const VorantisSpacing &spacing);

} // namespace vo
