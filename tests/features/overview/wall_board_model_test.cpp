// What the board body is made of apart from its widgets: the keys its cards
// go by, the shape that decides whether a card is kept, the rows with their
// measuring keys and shares; and where the top strip's first part puts the
// brand, its divider and the site name.

#include "app/features/overview/board_packing.h"
#include "app/features/overview/wall_board_layout.h"
#include "app/features/overview/wall_board_model.h"
#include "tests/support/qt_printers.h"
#include "tests/features/overview/board_shapes.h"

#include <gtest/gtest.h>

#include <string>

namespace vo::overview {
namespace {

TEST(WallBoardModel, CardKeysFollowTheGroupsPlaceInTheComposition)
{
    // Repeated and empty titles, and a group the composition does not hold
    // (a copy of the first: same title and slots, another object).
    const CcGroups composed{test::groupOfShape("g", "Line"), test::groupOfShape("g", "Line"),
                            test::groupOfShape("v", "")};
    const CompositionIndex index = compositionIndexOf(composed);
    const CcGroupPtr stranger = std::make_shared<CcGroup>(*composed[0]);
    struct Case {
        CcGroupPtr group;
        QString key;
    };
    const Case cases[] = {
        {composed[0], "board-cell-0"}, {composed[1], "board-cell-1"}, {composed[2], "board-cell-2"},
        {stranger, "board-cell-?"},    {nullptr, "board-cell-?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(boardCardKey(index, c.group), c.key);
    }
}

TEST(WallBoardModel, ACardIsBuiltAgainOnlyWhenItsShapeChanges)
{
    const CcGroupPtr g = test::groupOfShape("ccg"); // cells 528, 528, 204: one line from 1316
    const CcGroupPtr other = test::groupOfShape("g");
    struct Case {
        const char *name;
        CcGroupPtr erupting;
        int width;
        BoardCardKind kind;
        std::vector<std::size_t> lines;
    };
    const Case cases[] = {
        {"one line", nullptr, 1316, BoardCardKind::group, {3}},
        {"wraps", nullptr, 1315, BoardCardKind::group, {2, 1}},
        {"another erupts", other, 1316, BoardCardKind::group, {3}},
        {"erupts: no lines", g, 1315, BoardCardKind::eruption, {}},
        {"erupts at any width", g, 600, BoardCardKind::eruption, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BoardCardShape shape = boardCardShapeFor(g, c.erupting, c.width);
        EXPECT_EQ(shape.kind, c.kind);
        EXPECT_EQ(shape.group, g);
        EXPECT_EQ(shape.lines, c.lines);
    }

    // Kept across widths at which the cells wrap alike; built again when they
    // wrap otherwise, when the card erupts, or for another group object.
    EXPECT_EQ(boardCardShapeFor(g, nullptr, 1900), boardCardShapeFor(g, nullptr, 1316));
    EXPECT_NE(boardCardShapeFor(g, nullptr, 1316), boardCardShapeFor(g, nullptr, 1315));
    EXPECT_NE(boardCardShapeFor(g, nullptr, 1316), boardCardShapeFor(g, g, 1316));
    EXPECT_NE(boardCardShapeFor(g, nullptr, 1316),
              boardCardShapeFor(test::groupOfShape("ccg"), nullptr, 1316));
}

// Rows as text: each card's text key and share, cards joined by ',', rows by '|'.
std::string rowsText(const std::vector<BoardRowPlan> &rows)
{
    std::string out;
    for (const BoardRowPlan &row : rows) {
        if (!out.empty())
            out += '|';
        EXPECT_EQ(row.count, row.textKeys.size());
        EXPECT_EQ(std::size_t(row.count), row.flex.size());
        for (int i = 0; i < row.textKeys.size(); ++i)
            out += (i ? "," : "") + row.textKeys[i].toStdString() + "/" +
                   std::to_string(row.flex[std::size_t(i)]);
    }
    return out;
}

TEST(WallBoardModel, RowsCarryTheirCardsKeysAndShares)
{
    // Widths: c 560, cg 776, g 236.
    const CcGroups composed{test::groupOfShape("c", "A"), test::groupOfShape("cg", "B"),
                            test::groupOfShape("g", "C")};
    const CompositionIndex index = compositionIndexOf(composed);
    const CcGroups promoted{composed[2], composed[0], composed[1]};
    struct Case {
        const char *name;
        CcGroups cards;
        CcGroupPtr erupting;
        int width;
        std::string rows;
    };
    const Case cases[] = {
        {"one row", composed, nullptr, 1900, "card:0/560,card:1/776,card:2/236"},
        {"wrapped", composed, nullptr, 1348, "card:0/560,card:1/776|card:2/236"},
        // Promotion reorders the cards; each keeps its place's key.
        {"promoted", promoted, nullptr, 1348, "card:2/236,card:0/560|card:1/776"},
        {"eruption", promoted, composed[0], 1348, "card:2/236,erupt:0/560|card:1/776"},
        {"a card per row", composed, composed[1], 700, "card:0/560|erupt:1/776|card:2/236"},
        {"none", {}, nullptr, 1900, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BoardRowPlan> rows = boardRowPlansFor(c.cards, c.erupting, index, c.width);
        EXPECT_EQ(rowsText(rows), c.rows);
        // The same inputs plan the same rows, so the board lays out nothing again.
        EXPECT_EQ(rows, boardRowPlansFor(c.cards, c.erupting, index, c.width));
    }
    EXPECT_NE(boardRowPlansFor(composed, nullptr, index, 1348),
              boardRowPlansFor(composed, nullptr, index, 1900));
}

TEST(WallBoardLayout, StripIdentityShowsTheBrandOnlyWhereItFits)
{
    const QSize lockup(180, 28);
    struct Case {
        const char *name;
        QSize size;
        bool lockup;
        QRect name_;
    };
    // With the brand: brand 180, gap 16, divider 1, gap 16, then the name.
    const Case cases[] = {
        {"wide", {1200, 48}, true, {213, 0, 987, 48}},
        {"at the threshold", {kStripLockupFrom, 48}, true, {213, 0, kStripLockupFrom - 213, 48}},
        {"just below", {kStripLockupFrom - 1, 48}, false, {0, 0, kStripLockupFrom - 1, 48}},
        {"nothing", {0, 48}, false, {0, 0, 0, 48}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StripIdentityLayout at = stripIdentityLayoutFor(c.size, lockup);
        EXPECT_EQ(at.lockup, c.lockup);
        EXPECT_EQ(at.name, c.name_);
        if (c.lockup) {
            EXPECT_EQ(at.lockupRect, QRect(0, 10, 180, 28)); // centred in the height
            EXPECT_EQ(at.divider, QRect(196, 12, 1, kDividerHeight));
        }
    }

    // A brand wider than the threshold leaves the name no room, never a negative width.
    const StripIdentityLayout crowded =
        stripIdentityLayoutFor({kStripLockupFrom, 48}, {kStripLockupFrom, 28});
    EXPECT_TRUE(crowded.lockup);
    EXPECT_EQ(crowded.name, QRect(kStripLockupFrom + 33, 0, 0, 48));
}

} // namespace
} // namespace vo::overview
