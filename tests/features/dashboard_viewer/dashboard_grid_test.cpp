/*
 * Pins how dashboardGridMetrics turns a body width into a form factor, a content width, a column
 * count and a tile width.
 */
#include "app/features/dashboards/dashboard_grid_layout.h"
#include "app/design_system/tokens/spacing.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

TEST(DashboardListGrid, ColumnsAndTileWidths)
{
    struct Case {
        double body;
        DashboardFormFactor ff;
        double content;
        int columns;
        double tile;
    };
    // Three tiles share 952 less two gaps of 12, so 928 / 3 = 309.333, expected as 309.33 to
    // within 1e-9. Content stops growing at 1120 on large bodies and bottoms out at 0 for a body
    // of 10.
    const Case cases[] = {
        {1000, DashboardFormFactor::medium, 952, 3, 309.33},
        {700, DashboardFormFactor::medium, 652, 2, 320},
        {1400, DashboardFormFactor::large, 1120, 3, 365.33},
        {590, DashboardFormFactor::compact, 558, 1, 558},
        {600, DashboardFormFactor::medium, 552, 2, 270},
        {1200, DashboardFormFactor::large, 1120, 3, 365.33},
        {10, DashboardFormFactor::compact, 0, 1, 0},
    };
    for (const Case &c : cases) {
        const auto m = dashboardGridMetrics(c.body, VorantisSpacing::regular());
        EXPECT_EQ(m.formFactor, c.ff) << c.body;
        EXPECT_DOUBLE_EQ(m.contentWidth, c.content) << c.body;
        EXPECT_EQ(m.columns, c.columns) << c.body;
        EXPECT_NEAR(m.tileWidth, c.tile, 1e-9) << c.body;
    }
}

} // namespace
} // namespace vo
