/*
 * Lays items out in reading order, by row and then column. Each one is first fitted to the grid
 * width, then slid up until it meets an already placed cell, and put just below that cell. Pushing
 * a cell down can also move cells still waiting in the sorted list, so that list is shared,
 * changing state while the placed list only grows.
 */
#include "app/grafana_compat/grid_layout.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace vo {

namespace {

// Working copy of an item, so the caller's items stay untouched. Positions are
// 64-bit here: sums of stored positions and sizes (x + w, y + h, stacked
// heights) cannot overflow, whatever a dashboard says.
struct GridCell {
    QString i;
    qint64 x, y, w, h;
    size_t input; // position in the caller's list
};

// Back to the item's int, clamped rather than wrapped.
int narrowed(qint64 v)
{
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool collides(const GridCell &a, const GridCell &b)
{
    // A cell must not collide with its own entry in another list, so equal ids never collide.
    if (a.i == b.i)
        return false;
    // The edges are half open: cells covering columns 0 to 12 and 12 to 24 touch without
    // colliding.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

qint64 bottom(const std::vector<GridCell> &cells)
{
    qint64 b = 0;
    for (const auto &c : cells)
        b = std::max(b, c.y + c.h);
    return b;
}

const GridCell *firstCollision(const std::vector<GridCell> &placed, const GridCell &cell)
{
    for (const auto &p : placed)
        if (collides(p, cell))
            return &p;
    return nullptr;
}

// Moves `cell` to row `target`, first pushing down the not-yet-placed cells it would land on.
void resolveCollision(std::vector<GridCell> &sorted, GridCell &cell, qint64 target)
{
    // One row down for the test only, to find the cells a push would run into; the real row is set
    // at the end.
    cell.y += 1;
    const auto self = std::find_if(sorted.begin(), sorted.end(), [&](const GridCell &c) { return c.i == cell.i; });
    if (self != sorted.end()) {
        for (auto it = self + 1; it != sorted.end(); ++it) {
            // The list was sorted by row, so the search ends at the first cell that starts below
            // this one's bottom edge.
            if (it->y > cell.y + cell.h)
                break;
            if (it->i == cell.i)
                continue;
            if (collides(cell, *it))
                resolveCollision(sorted, *it, target + cell.h);
        }
    }
    cell.y = target;
}

void compactCell(std::vector<GridCell> &sorted, const std::vector<GridCell> &placed, GridCell &cell)
{
    // Nothing is placed below this row, so a huge stored y costs no long climb. With a placed cell
    // of height 4 at row 0, a cell at row 10 in the same columns starts at 4, slides to 3,
    // collides and returns to 4.
    cell.y = std::min(cell.y, bottom(placed));
    while (cell.y > 0 && !firstCollision(placed, cell))
        cell.y -= 1;
    while (const GridCell *hit = firstCollision(placed, cell))
        resolveCollision(sorted, cell, hit->y + hit->h);
    cell.y = std::max<qint64>(cell.y, 0);
    cell.x = std::max<qint64>(cell.x, 0);
}

} // namespace

QString GridItem::toString() const
{
    return QStringLiteral("GridItem(i: %1, x: %2, y: %3, w: %4, h: %5)").arg(i).arg(x).arg(y).arg(w).arg(h);
}

size_t qHash(const GridItem &item, size_t seed) noexcept
{
    return qHashMulti(seed, item.i, item.x, item.y, item.w, item.h);
}

std::vector<GridItem> GridLayout::synchronize(const std::vector<GridItem> &items)
{
    std::vector<GridCell> cells;
    cells.reserve(items.size());
    for (size_t n = 0; n < items.size(); ++n) {
        const auto &it = items[n];
        GridCell c{it.i, it.x, it.y, it.w, it.h, n};
        // An item at x 20 with width 8 moves to 16. One of width 30 would land at -6, so it gets x
        // 0 and the full 24 columns, as does a stored negative x.
        if (c.x + c.w > kColumns)
            c.x = kColumns - c.w;
        if (c.x < 0) {
            c.x = 0;
            c.w = kColumns;
        }
        cells.push_back(c);
    }

    std::vector<GridCell> sorted = cells;
    std::stable_sort(sorted.begin(), sorted.end(), [](const GridCell &a, const GridCell &b) {
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return a.input < b.input;
    });

    std::vector<GridCell> placed;
    placed.reserve(sorted.size());
    std::vector<GridItem> out(items.size());
    for (size_t n = 0; n < sorted.size(); ++n) {
        // Read only now, because placing earlier cells may have pushed this entry down.
        GridCell c = sorted[n];
        compactCell(sorted, placed, c);
        placed.push_back(c);
        out[c.input] = GridItem{c.i, narrowed(c.x), narrowed(c.y), narrowed(c.w), narrowed(c.h)};
    }
    return out;
}

} // namespace vo
