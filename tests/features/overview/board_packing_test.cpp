// Widths, the greedy packing of groups into board rows and of cells into card
// lines, with the worked numbers of the board's layout.

#include "app/features/overview/board_packing.h"
#include "tests/features/overview/board_shapes.h"

#include <gtest/gtest.h>

#include <string>

namespace vo::overview {
namespace {

CcGroupPtr group(const std::string &shape, const QString &title = "G")
{
    return test::groupOfShape(shape, title);
}

// The cells as text: I<width> for an instrument cell, M<n> for a mini column of n slots.
std::string cellsText(const BoardCells &cells)
{
    std::string out;
    for (const BoardCellPtr &c : cells) {
        if (!out.empty())
            out += ' ';
        if (const auto *m = dynamic_cast<const MiniColumnCell *>(c.get()))
            out += "M" + std::to_string(m->slotList.size());
        else
            out += "I" + std::to_string(c->width());
    }
    return out;
}

TEST(BoardPacking, CellsAndGroupWidths)
{
    struct Case {
        std::string shape;
        std::string cells;
        int width;
    };
    const Case cases[] = {
        {"gvvv", "I204 M2 M1", 204 + 156 + 156 + 2 * 12 + 32}, // 572
        {"ssc", "I528 M2", 528 + 156 + 12 + 32},               // large cells come first
        {"vgsp", "I204 I328 M2", 204 + 328 + 156 + 2 * 12 + 32},
        {"c", "I528", 560},
        {"cg", "I528 I204", 776},
        {"ccg", "I528 I528 I204", 1316},
        {"tvt", "M1", 156 + 32}, // charts are not cells
        {"tt", "", 32},
        {"vsvsv", "M2 M2 M1", 3 * 156 + 2 * 12 + 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        const CcGroupPtr g = group(c.shape);
        EXPECT_EQ(cellsText(*boardCells(g)), c.cells);
        EXPECT_EQ(boardGroupWidth(g), c.width);
    }
}

TEST(BoardPacking, MiniColumnsPairSmallSlotsInDashboardOrder)
{
    const CcGroupPtr g = group("svcv"); // ids 1 s, 2 v, 3 c, 4 v
    const BoardCells &cells = *boardCells(g);
    ASSERT_EQ(cells.size(), 3u);
    const auto *first = dynamic_cast<const InstrumentCell *>(cells[0].get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->slot->kind(), CcSlotKind::composite);
    const auto *pair = dynamic_cast<const MiniColumnCell *>(cells[1].get());
    const auto *single = dynamic_cast<const MiniColumnCell *>(cells[2].get());
    ASSERT_TRUE(pair && single);
    EXPECT_EQ(pair->slotList[0]->panel.id, 1);
    EXPECT_EQ(pair->slotList[1]->panel.id, 2);
    EXPECT_EQ(single->slotList[0]->panel.id, 4);
}

TEST(BoardPacking, CachesPerGroupObjectAndForgetsDeadGroups)
{
    CcGroupPtr g = group("gv");
    const auto first = boardCells(g);
    EXPECT_EQ(boardCells(g), first); // the very same list while the group lives
    std::weak_ptr<const BoardCells> weakCells = first;

    // A different group object of another shape never gets the old answer,
    // even when it lands at the freed group's address.
    g.reset();
    for (int i = 0; i < 50; ++i) {
        const CcGroupPtr other = group("ccg");
        EXPECT_EQ(boardGroupWidth(other), 1316);
        EXPECT_EQ(cellsText(*boardCells(other)), "I528 I528 I204");
    }
}

// Rows as text: group titles joined by ',' per row, rows by '|'.
std::string rowsText(const std::vector<CcGroups> &rows)
{
    std::string out;
    for (const CcGroups &row : rows) {
        if (!out.empty())
            out += '|';
        for (std::size_t i = 0; i < row.size(); ++i)
            out += (i ? "," : "") + row[i]->title.toStdString();
    }
    return out;
}

TEST(BoardPacking, GroupsIntoRows)
{
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, QString>> groups;
        int width;
        std::string rows;
    };
    const Case cases[] = {
        // 560 + 12 + 776 = 1348 exactly fills the row; the third starts a new one.
        {"exact fit", {{"c", "A"}, {"cg", "B"}, {"g", "C"}}, 1348, "A,B|C"},
        {"one short", {{"c", "A"}, {"cg", "B"}}, 1347, "A|B"},
        // A group wider than the board has a row of its own.
        {"too wide", {{"g", "A"}, {"ccg", "B"}, {"g", "C"}}, 1200, "A|B|C"},
        {"too wide first", {{"ccg", "A"}, {"g", "B"}}, 1200, "A|B"},
        // Groups without tiles are left out; order is kept, never reordered to fill gaps.
        {"chart-only skipped", {{"tt", "A"}, {"g", "B"}, {"ccg", "C"}, {"g", "D"}}, 1400, "B|C|D"},
        {"no reordering", {{"cg", "A"}, {"cg", "B"}, {"g", "C"}}, 1400, "A|B,C"},
        {"empty", {}, 1000, ""},
        {"zero width", {{"g", "A"}, {"g", "B"}}, 0, "A|B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CcGroups groups;
        for (const auto &[shape, title] : c.groups)
            groups.push_back(group(shape, title));
        EXPECT_EQ(rowsText(packBoardRows(groups, c.width)), c.rows);
    }
}

TEST(BoardPacking, CellsIntoLines)
{
    struct Case {
        std::string shape;
        int width;
        std::string lines; // cells text per line, joined by '|'
    };
    const Case cases[] = {
        // Against 1200 - 32 = 1168: 528 + 12 + 528 = 1068 fits, the gauge does not.
        {"ccg", 1200, "I528 I528|I204"},
        {"ccg", 1348, "I528 I528 I204"}, // 1068 + 12 + 204 = 1284 <= 1316
        {"ccg", 1315, "I528 I528|I204"}, // 1283 limit
        {"ccg", 1316, "I528 I528 I204"}, // exactly the limit
        {"c", 300, "I528"},              // a cell wider than the card keeps a line
        {"gvvvv", 560, "I204 M2|M2"},    // 204+12+156 = 372, +168 = 540 > 528
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape + " @" + std::to_string(c.width));
        std::string text;
        for (const BoardCells &line : boardCellLines(*boardCells(group(c.shape)), c.width))
            text += (text.empty() ? "" : "|") + cellsText(line);
        EXPECT_EQ(text, c.lines);
    }
}

TEST(BoardPacking, LineHeightsLeaveRoomForTwoLineTitles)
{
    const BoardCells cells = *boardCells(group("gvvv"));
    const BoardCells gaugeOnly{cells[0]};
    const int e = 17;
    EXPECT_EQ(boardLineHeight(gaugeOnly, e), 190);
    EXPECT_EQ(boardLineHeight(cells, e), 190 + 2 * e);
    // A pair shares the line's height less one gap; a lone slot is as high
    // as each tile of a pair.
    EXPECT_EQ((boardLineHeight(cells, e) - kBoardGap) / 2, boardMiniTileHeight(e));
    EXPECT_TRUE(lineHasComposite(*boardCells(group("cv"))));
    EXPECT_FALSE(lineHasComposite(cells));
}

} // namespace
} // namespace vo::overview
