/*
 * Works out the keys, shapes and row plans by which the board decides what to keep and what to
 * build again. The index is made first, from the composition; keys and row plans then look groups
 * up in it by pointer, so it is good only while those groups live.
 */
#include "app/features/overview/wall_board_model.h"

#include "app/features/overview/board_packing.h"

namespace vo::overview {

namespace {

QString compositionKey(const CompositionIndex &index, const CcGroupPtr &group)
{
    const auto it = index.find(group.get());
    return it == index.end() ? QStringLiteral("?") : QString::number(it->second);
}

std::vector<std::size_t> lineSplitOf(const CcGroupPtr &group, int boardWidth)
{
    std::vector<std::size_t> out;
    // The group must have cells here. The result is one count per line, such as 3 and 2 for five
    // cells wrapped after the third.
    for (const BoardCells &line : boardCellLines(*boardCells(group), boardWidth))
        out.push_back(line.size());
    return out;
}

} // namespace

CompositionIndex compositionIndexOf(const CcGroups &composed)
{
    CompositionIndex out;
    for (std::size_t i = 0; i < composed.size(); ++i)
        out.emplace(composed[i].get(), int(i));
    return out;
}

QString boardCardKey(const CompositionIndex &index, const CcGroupPtr &group)
{
    return QStringLiteral("board-cell-") + compositionKey(index, group);
}

BoardCardShape boardCardShapeFor(const CcGroupPtr &group, const CcGroupPtr &eruptionGroup, int boardWidth)
{
    BoardCardShape shape;
    shape.kind = group == eruptionGroup ? BoardCardKind::eruption : BoardCardKind::group;
    shape.group = group;
    // The eruption leaves its lines empty, so a new width alone does not change its shape.
    if (shape.kind == BoardCardKind::group)
        shape.lines = lineSplitOf(group, boardWidth);
    return shape;
}

std::vector<BoardRowPlan> boardRowPlansFor(const CcGroups &cardGroups, const CcGroupPtr &eruptionGroup,
                                           const CompositionIndex &index, int boardWidth)
{
    std::vector<BoardRowPlan> out;
    std::size_t at = 0;
    for (const CcGroups &row : packBoardRows(cardGroups, boardWidth)) {
        BoardRowPlan rp;
        rp.count = int(row.size());
        for (const CcGroupPtr &g : row) {
            // The running position carries on across rows, so the packing must keep the order and
            // number of the groups.
            const CcGroupPtr &own = cardGroups[at++];
            rp.textKeys << ((own == eruptionGroup ? QStringLiteral("erupt:") : QStringLiteral("card:")) +
                            compositionKey(index, g));
            rp.flex.push_back(boardGroupWidth(g));
        }
        out.push_back(std::move(rp));
    }
    return out;
}

} // namespace vo::overview
