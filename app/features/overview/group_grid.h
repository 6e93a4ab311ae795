#pragma once

// The grid that packs a system group's slot tiles into rows: instruments one
// per cell, small value and status tiles two to a cell when the group has an
// instrument, composites as wide as they need. The layout steps are pure
// functions; the widget only places the tiles they decide on.

#include "app/features/overview/overview_composition.h"
#include "app/design_system/theme/themed_widget.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

namespace vo::overview {

inline constexpr double kGroupCellHeight = 208;
inline constexpr double kCompositeMinWidth = 528;
inline constexpr int kGroupGridMaxColumns = 6;

enum class GroupCellKind { instrument, mini, composite };
GroupCellKind groupCellKindOf(const CcSlot &slot);

class GroupCell {
public:
    virtual ~GroupCell() = default;
    virtual GroupCellKind kind() const = 0;
    virtual int span() const { return 1; }
    virtual double height(double gap) const { return kGroupCellHeight; }
    // The slots of the cell, top to bottom.
    virtual std::vector<CcSlotPtr> cellSlots() const = 0;
};
using GroupCellPtr = std::shared_ptr<const GroupCell>;

// One gauge, chart or pass-through slot.
class GroupInstrumentCell final : public GroupCell {
public:
    explicit GroupInstrumentCell(CcSlotPtr slot) : slot(std::move(slot)) {}
    GroupCellKind kind() const override { return GroupCellKind::instrument; }
    std::vector<CcSlotPtr> cellSlots() const override { return {slot}; }
    const CcSlotPtr slot;
};

// One or two value or status slots, stacked.
class GroupMiniColumn final : public GroupCell {
public:
    explicit GroupMiniColumn(std::vector<CcSlotPtr> slotList) : slotList(std::move(slotList)) {}
    GroupCellKind kind() const override { return GroupCellKind::mini; }
    double height(double gap) const override;
    std::vector<CcSlotPtr> cellSlots() const override { return slotList; }
    const std::vector<CcSlotPtr> slotList;
};

// One composite slot across `span` columns.
class GroupCompositeCell final : public GroupCell {
public:
    GroupCompositeCell(CcSlotPtr slot, int span) : slot(std::move(slot)), m_span(span) {}
    GroupCellKind kind() const override { return GroupCellKind::composite; }
    int span() const override { return m_span; }
    std::vector<CcSlotPtr> cellSlots() const override { return {slot}; }
    const CcSlotPtr slot;

private:
    int m_span;
};

struct GroupGridColumns {
    int count = 1;
    double cellWidth = 0;
    bool operator==(const GroupGridColumns &) const = default;
};

double groupGridMinCell(bool compact); // 148 compact, 168 otherwise
// An infinite or NaN width lays out as one cell of `minCell`.
GroupGridColumns groupGridColumns(double width, double minCell, double gap);
int compositeSpan(double cellWidth, int columns, double gap);
std::vector<GroupCellPtr> packGroupCells(const std::vector<CcSlotPtr> &slotList, int compositeSpan);
std::vector<std::vector<GroupCellPtr>> packGroupRows(const std::vector<GroupCellPtr> &cells, int columns);

// Where every tile goes: one rectangle per slot placed, in cell order.
struct GroupGridPlacement {
    struct Tile {
        CcSlotPtr slot;
        QRectF rect;
    };
    std::vector<Tile> tiles;
    GroupGridColumns columns;
    double width = 0;
    double height = 0;
};
GroupGridPlacement groupGridPlacementFor(const std::vector<CcSlotPtr> &slotList, double width, bool compact,
                                         double gap);

struct GroupGridProps {
    std::vector<CcSlotPtr> slotList;
    bool compact = false;
    // Makes the tile of one slot; the grid takes ownership.
    std::function<QWidget *(const CcSlotPtr &slot)> tileBuilder;
};

class GroupGrid : public ThemedWidget {
    Q_OBJECT
public:
    explicit GroupGrid(GroupGridProps props, QWidget *parent = nullptr);
    ~GroupGrid() override;

    const GroupGridProps &props() const { return m_props; }
    double minCell() const { return groupGridMinCell(m_props.compact); }
    double gap() const;
    // The tile made for the slot at `index` of the slot list.
    QWidget *tileAt(std::size_t index) const;
    GroupGridPlacement placementFor(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place();

    GroupGridProps m_props;
    std::vector<QWidget *> m_tiles;
};

} // namespace vo::overview
