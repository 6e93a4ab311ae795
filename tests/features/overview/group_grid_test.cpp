// The group grid: how many columns a width gives, how wide a composite is,
// how slots become cells and rows, and where the widget puts every tile.

#include "app/features/overview/group_grid.h"
#include "app/features/overview/slot_tile.h"
#include "tests/features/overview/groups_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vo::overview {
namespace {

using namespace test;

constexpr double kGap = 8;

TEST(GroupGridColumns, FromWidthAndSmallestCell)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width;
        bool compact;
        int columns;
        double cellWidth;
    };
    const Case cases[] = {
        {600, false, 3, (600.0 - 16) / 3},
        {1000, false, 5, 193.6},
        {600, true, 3, (600.0 - 16) / 3}, // floor(608 / 156) = 3
        {640, true, 4, (640.0 - 24) / 4},
        {100, false, 1, 100},   // narrower than one cell: still one column
        {2400, false, 6, (2400.0 - 40) / 6},
        {inf, false, 1, 168},   // unbounded: one column of the smallest cell
        {inf, true, 1, 148},
        {std::nan(""), false, 1, 168},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << (c.compact ? " compact" : ""));
        const GroupGridColumns cols = groupGridColumns(c.width, groupGridMinCell(c.compact), kGap);
        EXPECT_EQ(cols.count, c.columns);
        EXPECT_NEAR(cols.cellWidth, c.cellWidth, 1e-9);
    }
}

TEST(GroupGridColumns, CompositeSpansEnoughColumnsButNoMoreThanTheGridHas)
{
    EXPECT_EQ(compositeSpan(193.6, 5, kGap), 3); // ceil(536 / 201.6)
    EXPECT_EQ(compositeSpan((600.0 - 16) / 3, 3, kGap), 3);
    EXPECT_EQ(compositeSpan(300, 2, kGap), 2);  // ceil(536 / 308) = 2
    EXPECT_EQ(compositeSpan(400, 2, kGap), 2);
    EXPECT_EQ(compositeSpan(600, 3, kGap), 1);  // one cell is wide enough
    EXPECT_EQ(compositeSpan(168, 1, kGap), 1);
    EXPECT_EQ(compositeSpan(0, 4, 0), 4); // no width at all: the whole grid
}

std::vector<GroupCellKind> kindsOf(const std::vector<GroupCellPtr> &cells)
{
    std::vector<GroupCellKind> out;
    for (const auto &c : cells)
        out.push_back(c->kind());
    return out;
}

std::vector<qint64> idsOf(const GroupCell &cell)
{
    std::vector<qint64> out;
    for (const auto &s : cell.cellSlots())
        out.push_back(s->panel.id);
    return out;
}

TEST(GroupGridCells, SortedByKindAndMiniSlotsPairedOnlyBesideInstruments)
{
    using K = GroupCellKind;
    // Mixed order: instruments first (gauge, then chart), minis next (value,
    // status, value), composites last, each kind keeping its order.
    const auto comp = composite(EquipmentRef{QStringLiteral("p1")}, {value(60), value(61)});
    const auto cells = packGroupCells({value(1), comp, gauge(2), status(3), chart(4), value(5)}, 3);
    EXPECT_EQ(kindsOf(cells), (std::vector<K>{K::instrument, K::instrument, K::mini, K::mini, K::composite}));
    EXPECT_EQ(idsOf(*cells[0]), std::vector<qint64>{2});
    EXPECT_EQ(idsOf(*cells[1]), std::vector<qint64>{4});
    EXPECT_EQ(idsOf(*cells[2]), (std::vector<qint64>{1, 3}));
    EXPECT_EQ(idsOf(*cells[3]), std::vector<qint64>{5});
    EXPECT_EQ(cells[3]->height(kGap), 100); // one tile of a mini column
    EXPECT_EQ(cells[2]->height(kGap), 208);
    EXPECT_EQ(cells[4]->span(), 3);

    // Without an instrument every small tile gets a column of its own.
    const auto alone = packGroupCells({value(1), value(2), status(3)}, 1);
    ASSERT_EQ(alone.size(), 3u);
    for (const auto &c : alone)
        EXPECT_EQ(c->cellSlots().size(), 1u);

    EXPECT_TRUE(packGroupCells({}, 1).empty());
}

TEST(GroupGridCells, RowsBreakOnlyWhenACellWouldPassTheLastColumn)
{
    const auto comp = composite(EquipmentRef{QStringLiteral("p1")}, {value(60)});
    // 3 columns: gauge, gauge, composite of span 2 → the composite opens row 2.
    auto rows = packGroupRows(packGroupCells({gauge(1), gauge(2), comp}, 2), 3);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[1].size(), 1u);
    // A cell wider than the grid still gets a row (it is never dropped).
    rows = packGroupRows(packGroupCells({comp}, 4), 2);
    ASSERT_EQ(rows.size(), 1u);
    // Five single minis at three columns: three and two.
    rows = packGroupRows(packGroupCells({value(1), value(2), value(3), value(4), value(5)}, 1), 3);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[1].size(), 2u);
}

TEST(GroupGridPlacement, GaugeAndThreeValuesFillOneRowAt600)
{
    const GroupGridPlacement p = groupGridPlacementFor({value(11), gauge(10), value(12), value(13)}, 600, false, kGap);
    const double cw = (600.0 - 16) / 3;
    ASSERT_EQ(p.tiles.size(), 4u);
    EXPECT_EQ(p.tiles[0].slot->panel.id, 10);
    EXPECT_EQ(p.tiles[0].rect, QRectF(0, 0, cw, 208));
    EXPECT_EQ(p.tiles[1].rect, QRectF(cw + 8, 0, cw, 100));
    EXPECT_EQ(p.tiles[2].rect, QRectF(cw + 8, 108, cw, 100));
    EXPECT_EQ(p.tiles[3].rect, QRectF(2 * (cw + 8), 0, cw, 100));
    EXPECT_DOUBLE_EQ(p.height, 208);
}

TEST(GroupGridPlacement, RowsStackByTheirTallestCell)
{
    // Five values alone at 600: a row of three and a row of two, 100 high each.
    GroupGridPlacement p =
        groupGridPlacementFor({value(1), value(2), value(3), value(4), value(5)}, 600, false, kGap);
    ASSERT_EQ(p.tiles.size(), 5u);
    EXPECT_DOUBLE_EQ(p.tiles[3].rect.top(), 108);
    EXPECT_DOUBLE_EQ(p.tiles[4].rect.left(), (600.0 - 16) / 3 + 8);
    EXPECT_DOUBLE_EQ(p.height, 208);

    // A composite at 1000 spans three columns: 3 × 193.6 + 2 × 8 wide.
    const auto comp = composite(EquipmentRef{QStringLiteral("p1")}, {value(60)});
    p = groupGridPlacementFor({gauge(1), gauge(2), gauge(3), comp}, 1000, false, kGap);
    ASSERT_EQ(p.tiles.size(), 4u);
    EXPECT_NEAR(p.tiles[3].rect.width(), 596.8, 1e-9);
    EXPECT_DOUBLE_EQ(p.tiles[3].rect.top(), 216); // past the gauges' row
    EXPECT_DOUBLE_EQ(p.height, 424);

    EXPECT_TRUE(groupGridPlacementFor({}, 600, false, kGap).tiles.empty());
    EXPECT_EQ(groupGridPlacementFor({}, 600, false, kGap).height, 0);
}

class GroupGridWidgetTest : public GroupWidgetTest {};

TEST_F(GroupGridWidgetTest, PlacesEachSlotsTileAndReportsItsHeight)
{
    std::vector<CcSlotPtr> built;
    const std::vector<CcSlotPtr> list{value(11), gauge(10), value(12)};
    auto *grid = new GroupGrid({list, false, [&built](const CcSlotPtr &s) {
                                    built.push_back(s);
                                    auto *w = new QWidget;
                                    w->setObjectName(QStringLiteral("tile-%1").arg(s->panel.id));
                                    return w;
                                }});
    EXPECT_EQ(built.size(), 3u);
    EXPECT_EQ(grid->heightForWidth(600), 208);
    place(grid, QSize(600, 208));
    const int cw = int(std::lround((600.0 - 16) / 3));
    EXPECT_EQ(grid->tileAt(1)->geometry(), QRect(0, 0, cw, 208));
    EXPECT_EQ(grid->tileAt(0)->geometry().top(), 0);
    EXPECT_EQ(grid->tileAt(0)->geometry().height(), 100);
    EXPECT_EQ(grid->tileAt(2)->geometry().top(), 108);
    // Tiles of one row do not overlap after rounding.
    EXPECT_LE(grid->tileAt(1)->geometry().right(), grid->tileAt(0)->geometry().left() - 8 + 1);

    // Narrow enough for one column: everything stacks.
    EXPECT_EQ(grid->heightForWidth(170), 208 + 8 + 208);

    auto *empty = new GroupGrid({{}, false, {}});
    EXPECT_EQ(empty->sizeHint(), QSize(0, 0));
    EXPECT_EQ(empty->heightForWidth(600), 0);
    delete empty;
}

} // namespace
} // namespace vo::overview
