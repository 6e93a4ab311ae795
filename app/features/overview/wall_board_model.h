#pragma once

// What the wall board's body is made of, apart from its widgets: the key each
// card goes by, which follows its group through promotion; the shape a card
// was built for, so that it is built again only when that changes; and the
// rows of the packing, with the keys and width shares their rows measure by.

#include "app/features/overview/overview_composition.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace vo::overview {

// Titles may repeat or be empty, so a card is known by its group's place in
// the composition (before promotion reorders the groups): the key stays with
// the group when it moves.
using CompositionIndex = std::unordered_map<const CcGroup *, int>;
CompositionIndex compositionIndexOf(const CcGroups &composed);
// "board-cell-" and the group's place; "board-cell-?" for a group the
// composition does not hold.
QString boardCardKey(const CompositionIndex &index, const CcGroupPtr &group);

enum class BoardCardKind { group, eruption };

// What a card is built for. A card of the same shape is kept and given the
// new readings; a group card is so built again only when its cells wrap
// differently.
struct BoardCardShape {
    BoardCardKind kind = BoardCardKind::group;
    CcGroupPtr group;
    std::vector<std::size_t> lines; // cells per line of a group card; none for the eruption
    bool operator==(const BoardCardShape &) const = default;
};
BoardCardShape boardCardShapeFor(const CcGroupPtr &group, const CcGroupPtr &eruptionGroup, int boardWidth);

// One row of the packing: how many cards, the text key of each ("erupt:" or
// "card:" and its group's place), by which the row knows when to measure
// again, and each card's share of the width.
struct BoardRowPlan {
    int count = 0;
    QStringList textKeys;
    std::vector<int> flex;
    bool operator==(const BoardRowPlan &) const = default;
};
// The rows of the card groups (each with a tile, in order) at the width.
std::vector<BoardRowPlan> boardRowPlansFor(const CcGroups &cardGroups, const CcGroupPtr &eruptionGroup,
                                           const CompositionIndex &index, int boardWidth);

} // namespace vo::overview
