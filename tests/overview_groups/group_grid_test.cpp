// The group grid's layout steps: columns, composite span, cell packing, rows
// and the tile rectangles the grid places.

#include "app/features/overview/group_grid.h"
#include "app/features/overview/slot_tile.h"

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

TEST(GroupGridLayout, Placeholder)
{
    EXPECT_DOUBLE_EQ(miniCellHeight(8), 100);
}

} // namespace
} // namespace vo::overview
