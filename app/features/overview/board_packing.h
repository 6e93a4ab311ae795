#pragma once

// How the wall-mount board fits every system group on one screen: the design
// widths of cells and groups, the greedy packing of groups into rows and of a
// card's cells into lines, the group card, and the row that gives all cards of
// one row the height of the tallest.
//
// Widths are design widths in logical pixels: they decide what fits where and
// the proportions in which the cards then share the actual width.

#include "app/features/overview/overview_composition.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace reactive {
class Container;
}

namespace vo::overview {

struct OverviewSnapshot;

inline constexpr int kBoardGap = 12;         // between cells, cards, lines and rows
inline constexpr int kBoardCardInset = 32;   // a group card's own horizontal inset
inline constexpr int kBoardLineHeight = 190; // a line of cells without a mini column
inline constexpr int kBoardMiniTileBase = 89;

// One cell of a group card.
class BoardCell {
public:
    virtual ~BoardCell() = default;
    virtual int width() const = 0;
};
using BoardCellPtr = std::shared_ptr<const BoardCell>;
using BoardCells = std::vector<BoardCellPtr>;

// One or two small slots (values, statuses) stacked in a column.
class MiniColumnCell final : public BoardCell {
public:
    static constexpr int kWidth = 156;
    explicit MiniColumnCell(std::vector<CcSlotPtr> slotList) : slotList(std::move(slotList)) {}
    int width() const override { return kWidth; }
    const std::vector<CcSlotPtr> slotList;
};

// One large slot: a gauge, a passthrough panel or a composite. The board's own
// cell kind, unrelated to the readings layer's instrument cell widget.
class InstrumentCell final : public BoardCell {
public:
    explicit InstrumentCell(CcSlotPtr slot) : slot(std::move(slot)) {}
    int width() const override;
    bool isComposite() const { return slot->kind() == CcSlotKind::composite; }
    const CcSlotPtr slot;
};

// The group's cells: one instrument cell per large slot in order, then one
// mini column per consecutive pair of small slots. Cached per group object.
std::shared_ptr<const BoardCells> boardCells(const CcGroupPtr &group);
// Sum of cell widths, the gaps between them and the card inset; 32 without
// cells. Cached per group object.
int boardGroupWidth(const CcGroupPtr &group);
// Groups without a tile slot are left out; first fit in order.
std::vector<CcGroups> packBoardRows(const CcGroups &groups, int width);
// The same greedy rule against width less the card inset.
std::vector<BoardCells> boardCellLines(const BoardCells &cells, int width);

// Height of one line of a card, with E the extra height a two-line panel
// title takes over a one-line title.
int boardLineHeight(const BoardCells &line, int titleAllowance);
bool lineHasMiniColumn(const BoardCells &line);
bool lineHasComposite(const BoardCells &line);
// Height of each tile in a mini column (a lone slot too).
int boardMiniTileHeight(int titleAllowance);

// One system group on the board: its cells in lines inside a group frame with
// the group's title and health.
class BoardGroupCard final : public QWidget {
    Q_OBJECT
public:
    BoardGroupCard(reactive::Container &container, CcGroupPtr group, QString siteSlug, QString dashboardUid,
                   std::shared_ptr<const OverviewSnapshot> snapshot, std::function<void()> onDrill,
                   int boardWidth, QWidget *parent = nullptr);
    ~BoardGroupCard() override;

    const CcGroupPtr &group() const;
    // New readings without rebuilding the tiles.
    void setSnapshot(std::shared_ptr<const OverviewSnapshot> snapshot);
    // The lines the cells were split into.
    int lineCount() const;
    // The line's widget (a row of cells), for layout checks.
    QWidget *lineWidget(int index) const;
    // The extra height of a two-line title over a one-line one, here.
    int titleAllowance() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    void refreshLines();

    struct Impl;
    std::unique_ptr<Impl> m;
};

// The cards of one board row side by side, 12 px apart, each taking its flex
// share of the width, all as tall as the tallest. The height is measured after
// layout, and again only when the cards or their keys change (or the width).
class EqualHeightRow final : public QWidget {
    Q_OBJECT
public:
    explicit EqualHeightRow(QWidget *parent = nullptr);
    ~EqualHeightRow() override;

    // Same cards with the same keys: nothing happens. Otherwise the measured
    // height is cleared and measured again after the cards have laid out.
    void setCards(const QList<QWidget *> &cards, const QStringList &keys, const std::vector<int> &flex);

    std::optional<int> measuredHeight() const { return m_measured; }
    const QList<QWidget *> &cards() const { return m_cards; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::vector<int> cardWidths(int width) const;
    int naturalHeight(QWidget *card, int width) const;
    void scheduleMeasure();
    void measure();
    void place();

    QList<QWidget *> m_cards;
    QStringList m_keys;
    std::vector<int> m_flex;
    std::optional<int> m_measured;
    int m_measuredWidth = -1;
    bool m_measurePending = false;
};

} // namespace vo::overview
