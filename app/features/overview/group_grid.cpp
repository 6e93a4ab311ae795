/*
 * Turns a list of slots and a width into tile rectangles, then applies them to widgets. The width
 * decides the column count and cell width, which decide how many columns a composite spans; the
 * slots are then grouped into cells, the cells broken into rows and the rows given coordinates.
 * The widget runs this same calculation for its height and for placing its tiles, so the two
 * agree. Placement reorders the slots, so tiles are matched back to them by pointer.
 */
#include "app/features/overview/group_grid.h"

#include "app/features/overview/slot_tile.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vo::overview {

namespace {

constexpr double kMinCellCompact = 148;
constexpr double kMinCell = 168;

// Clamps before converting, because casting a double outside the range of int is undefined.
// Positive infinity gives hi; negative infinity and NaN give lo.
int clampInt(double v, int lo, int hi)
{
    if (!std::isfinite(v))
        return v > 0 ? hi : lo;
    return int(std::clamp(v, double(lo), double(hi)));
}

} // namespace

GroupCellKind groupCellKindOf(const CcSlot &slot)
{
    switch (slot.kind()) {
    case CcSlotKind::gauge:
    case CcSlotKind::chart:
    case CcSlotKind::passthrough:
        return GroupCellKind::instrument;
    case CcSlotKind::value:
    case CcSlotKind::status:
        return GroupCellKind::mini;
    case CcSlotKind::composite:
        // Leaves the switch, so a kind not listed above is also treated as a composite.
        break;
    }
    return GroupCellKind::composite;
}

double GroupMiniColumn::height(double gap) const
{
    // A stacked pair fills a full cell beside the instruments; a single tile takes only its own
    // height, so a row of single tiles stays low.
    return slotList.size() >= 2 ? kGroupCellHeight : miniCellHeight(gap);
}

double groupGridMinCell(bool compact)
{
    return compact ? kMinCellCompact : kMinCell;
}

GroupGridColumns groupGridColumns(double width, double minCell, double gap)
{
    const double w = std::isfinite(width) ? std::max(0.0, width) : minCell;
    // n cells need n * minCell + (n - 1) * gap, which is why one gap is added to the width. For
    // 600 px, a minimum of 168 and a gap of 8, 608 / 176 gives 3 columns, each (600 - 16) / 3 =
    // 194.67 px wide.
    const int n = clampInt(std::floor((w + gap) / (minCell + gap)), 1, kGroupGridMaxColumns);
    return {n, std::max(0.0, (w - (n - 1) * gap) / n)};
}

int compositeSpan(double cellWidth, int columns, double gap)
{
    const int n = std::max(1, columns);
    // Guards the division below against a zero or negative divisor.
    if (cellWidth + gap <= 0)
        return n;
    // The same gap trick, rounded up: with 194.67 px cells, 536 / 202.67 is 2.64, so a composite
    // takes 3 columns. On a narrow grid it takes all of them, even if that is less than its
    // minimum width.
    return clampInt(std::ceil((kCompositeMinWidth + gap) / (cellWidth + gap)), 1, n);
}

// Orders the cells as instruments, then minis, then composites, keeping the list order within each
// group. Null slots are dropped, so the result can hold fewer slots than the list.
std::vector<GroupCellPtr> packGroupCells(const std::vector<CcSlotPtr> &slotList, int span)
{
    std::vector<CcSlotPtr> instruments;
    std::vector<CcSlotPtr> minis;
    std::vector<CcSlotPtr> composites;
    for (const CcSlotPtr &s : slotList) {
        if (!s)
            continue;
        switch (groupCellKindOf(*s)) {
        case GroupCellKind::instrument:
            instruments.push_back(s);
            break;
        case GroupCellKind::mini:
            minis.push_back(s);
            break;
        case GroupCellKind::composite:
            composites.push_back(s);
            break;
        }
    }
    std::vector<GroupCellPtr> cells;
    for (const CcSlotPtr &s : instruments)
        cells.push_back(std::make_shared<GroupInstrumentCell>(s));
    // Minis are stacked only when there are instruments whose height a pair can match. Five minis
    // then make columns of 2, 2 and 1; without an instrument they make five single cells.
    const std::size_t perColumn = instruments.empty() ? 1 : 2;
    for (std::size_t i = 0; i < minis.size(); i += perColumn) {
        std::vector<CcSlotPtr> column(minis.begin() + i, minis.begin() + std::min(minis.size(), i + perColumn));
        cells.push_back(std::make_shared<GroupMiniColumn>(std::move(column)));
    }
    for (const CcSlotPtr &s : composites)
        cells.push_back(std::make_shared<GroupCompositeCell>(s, std::max(1, span)));
    return cells;
}

// Fills rows greedily and never goes back to an earlier gap: in 3 columns, spans 1, 1, 3, 1 give
// rows of two, one and one cells. A cell wider than the grid still gets a row of its own.
std::vector<std::vector<GroupCellPtr>> packGroupRows(const std::vector<GroupCellPtr> &cells, int columns)
{
    std::vector<std::vector<GroupCellPtr>> rows;
    int used = 0;
    for (const GroupCellPtr &cell : cells) {
        if (rows.empty() || (!rows.back().empty() && used + cell->span() > columns)) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(cell);
        used += cell->span();
    }
    return rows;
}

GroupGridPlacement groupGridPlacementFor(const std::vector<CcSlotPtr> &slotList, double width, bool compact,
                                         double gap)
{
    GroupGridPlacement out;
    if (slotList.empty())
        return out;
    out.columns = groupGridColumns(width, groupGridMinCell(compact), gap);
    const double cw = out.columns.cellWidth;
    const int span = compositeSpan(cw, out.columns.count, gap);
    const auto rows = packGroupRows(packGroupCells(slotList, span), out.columns.count);
    double y = 0;
    for (const auto &row : rows) {
        double x = 0;
        double rowHeight = 0;
        for (const GroupCellPtr &cell : row) {
            // A wide cell also covers the gaps between its columns: 3 columns of 194.67 with gaps
            // of 8 make 600.
            const double w = cell->span() * cw + (cell->span() - 1) * gap;
            const std::vector<CcSlotPtr> cellSlots = cell->cellSlots();
            if (cell->kind() == GroupCellKind::mini) {
                // Each stacked tile has the mini height, placed from the top of the row with one
                // gap between tiles.
                const double h = miniCellHeight(gap);
                double ty = y;
                for (const CcSlotPtr &s : cellSlots) {
                    out.tiles.push_back({s, QRectF(x, ty, w, h)});
                    ty += h + gap;
                }
            } else {
                out.tiles.push_back({cellSlots.front(), QRectF(x, y, w, cell->height(gap))});
            }
            rowHeight = std::max(rowHeight, cell->height(gap));
            out.width = std::max(out.width, x + w);
            x += w + gap;
        }
        y += rowHeight + gap;
    }
    // Takes off the gap added after the last row.
    out.height = std::max(0.0, y - gap);
    return out;
}

// ---------------------------------------------------------------------------

GroupGrid::GroupGrid(GroupGridProps props, QWidget *parent) : ThemedWidget(parent), m_props(std::move(props))
{
    setObjectName(QStringLiteral("group-grid"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_tiles.reserve(m_props.slotList.size());
    for (const CcSlotPtr &slot : m_props.slotList) {
        // The tile list stays parallel to the slot list: a null slot, or a missing builder, leaves
        // a null entry so that indices still match.
        QWidget *tile = slot && m_props.tileBuilder ? m_props.tileBuilder(slot) : nullptr;
        if (tile) {
            tile->setParent(this);
            // A child given to a parent that is already visible stays hidden until shown.
            tile->show();
        }
        m_tiles.push_back(tile);
    }
}

GroupGrid::~GroupGrid() = default;

double GroupGrid::gap() const
{
    return spacing().sm;
}

QWidget *GroupGrid::tileAt(std::size_t index) const
{
    return index < m_tiles.size() ? m_tiles[index] : nullptr;
}

GroupGridPlacement GroupGrid::placementFor(double width) const
{
    return groupGridPlacementFor(m_props.slotList, width, m_props.compact, gap());
}

QSize GroupGrid::sizeHint() const
{
    if (m_props.slotList.empty())
        return QSize(0, 0);
    // Three columns at the smallest cell: a reasonable width to start from.
    const double w = 3 * minCell() + 2 * gap();
    return QSize(int(std::ceil(w)), heightForWidth(int(w)));
}

QSize GroupGrid::minimumSizeHint() const
{
    if (m_props.slotList.empty())
        return QSize(0, 0);
    // The grid can shrink to any width, but its minimum height is that of a single column, the
    // tallest arrangement it is expected to take.
    return QSize(0, heightForWidth(int(minCell())));
}

int GroupGrid::heightForWidth(int width) const
{
    return int(std::ceil(placementFor(width).height));
}

void GroupGrid::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    place();
}

void GroupGrid::place()
{
    const GroupGridPlacement placement = placementFor(width());
    // A slot listed twice gets its tiles in list order.
    std::vector<bool> placed(m_tiles.size(), false);
    for (const GroupGridPlacement::Tile &t : placement.tiles) {
        for (std::size_t i = 0; i < m_props.slotList.size(); ++i) {
            // Slots are compared by identity, and those already placed are passed over.
            if (placed[i] || m_props.slotList[i] != t.slot)
                continue;
            placed[i] = true;
            if (QWidget *tile = m_tiles[i]) {
                // The edges are rounded, not the size, so rounding errors do not build up across a
                // row. A tile from 202.67 to 397.33 runs from 203 to 397 and is 194 px wide.
                const int left = int(std::lround(t.rect.left()));
                const int top = int(std::lround(t.rect.top()));
                tile->setGeometry(left, top, int(std::lround(t.rect.right())) - left,
                                  int(std::lround(t.rect.bottom())) - top);
            }
            break;
        }
    }
}

} // namespace vo::overview

#include "moc_group_grid.cpp"
