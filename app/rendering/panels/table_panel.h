#pragma once

// A Grafana "table" panel: the first column stays frozen at the left while the
// others scroll sideways under their header; both parts scroll down together,
// and a wheel drag past the last row carries on scrolling the page around it.
// Rows are painted by one view each side, never a widget per cell.

#include "app/design_system/components/instruments/panel_chrome.h"

#include <boost/json/object.hpp>

#include <QColor>

#include <memory>
#include <optional>
#include <vector>

class QScrollBar;

namespace vo {

struct DataFrame;
struct Panel;
struct VorantisColors;
class SolvaneGrafanaTheme;

enum class TableCellMode { none, background, text };

// Readers of a column's custom options; `custom` may be null.
std::optional<double> tableColumnWidthOption(const boost::json::object *custom);
Qt::Alignment tableAlignOption(const boost::json::object *custom);
TableCellMode tableCellModeOption(const boost::json::object *custom);

struct TableColumnWidths {
    double frozen = 0;
    std::vector<double> rest;
    bool operator==(const TableColumnWidths &) const = default;
};

// `widths` holds each column's width option; `available` is the width inside
// the grid's padding, infinite when unbounded.
TableColumnWidths tableColumnWidthsFor(const std::vector<std::optional<double>> &widths, double available);

// The body's height: at most ten rows when the height is unbounded, else what
// is left under the header.
double tableBodyHeightFor(int rowCount, double availableBelowHeader);

struct TableCellLook {
    std::optional<QColor> background;
    QColor text;
    bool strong = false; // the 14-px bold style instead of the data style
    bool operator==(const TableCellLook &) const = default;
};

// `instrument`: the cell sits in the dashboard grid's instrument presentation.
TableCellLook tableCellLookFor(TableCellMode mode, const std::optional<QColor> &color, bool instrument,
                               const VorantisColors &palette);

class TableGrid;
class TableModel;

// A cell of the table: row -1 is the header.
struct TableCellRef {
    int row = 0;
    int column = 0;
    bool operator==(const TableCellRef &) const = default;
};

// Where the current cell goes on a key: arrows by one, Page Up and Down by
// `pageRows`, Home and End to the row's ends (with Control, the table's).
// Unchanged for any other key; always inside rows × columns.
TableCellRef tableCellAfterKey(TableCellRef from, int key, Qt::KeyboardModifiers modifiers, int rows,
                               int columns, int pageRows);

class TablePanel : public PanelChrome {
    Q_OBJECT
public:
    TablePanel(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
               bool isStale = false, std::optional<QDateTime> staleTimestamp = std::nullopt,
               QWidget *parent = nullptr);
    ~TablePanel() override;

    // New frames, theme or staleness for the same panel, taken in place: the
    // same columns keep their grid and scroll positions. False when the panel
    // itself differs.
    bool updateInput(const std::vector<DataFrame> &frames, const Panel &panel,
                     const SolvaneGrafanaTheme &theme, bool isStale, std::optional<QDateTime> staleTimestamp);

    // Null when the panel shows its empty text.
    TableGrid *grid() const { return m_grid; }

private:
    void showModel(std::shared_ptr<TableModel> model);

    std::unique_ptr<Panel> m_panel;
    TableGrid *m_grid = nullptr;
};

class TableGrid : public ThemedWidget {
    Q_OBJECT
public:
    explicit TableGrid(std::shared_ptr<TableModel> model, QWidget *parent = nullptr);
    ~TableGrid() override;

    // Rows of a model with as many columns, keeping the scroll positions;
    // false, changing nothing, when the number of columns differs.
    bool setModel(std::shared_ptr<TableModel> model);

    // The four linked positions: frozen and rest lists (vertical), header and
    // body strips (horizontal). The last two are null for a one-column table.
    QScrollBar *frozenScroll() const;
    QScrollBar *restScroll() const;
    QScrollBar *headerScroll() const;
    QScrollBar *bodyScroll() const;
    QWidget *frozenList() const;
    QWidget *restList() const;
    TableColumnWidths widths() const { return m_widths; }
    int rowCount() const;
    int columnCount() const;
    QString columnName(int column) const;
    // The whole text of a cell, as it reads before it is cut to its column.
    QString cellText(int row, int column) const;
    // The cell's box in the grid, as it lies now (scrolled), and the part of
    // the grid through which it is seen: the frozen or the scrolling side, of
    // the header or of the body.
    QRectF cellRect(TableCellRef cell) const;
    QRect cellClip(TableCellRef cell) const;
    // The cell can be seen now: in its side's view and not scrolled off the page.
    bool cellShowing(TableCellRef cell) const;
    // The cell under a point of the grid.
    std::optional<TableCellRef> cellAt(QPoint at) const;
    // Whether the cell's text is cut to fit its column.
    bool cellIsCut(TableCellRef cell) const;

    // The cell the keyboard is on: arrows move it, the table scrolls to show
    // it and a screen reader hears it. None before the table had focus.
    std::optional<TableCellRef> currentCell() const { return m_current; }
    void setCurrentCell(TableCellRef cell);
    // Shows a cell whole: the rows and the scrolling columns move as needed.
    void scrollToCell(TableCellRef cell);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    class Lists;
    void relayout();
    void link(QScrollBar *source, QScrollBar *target);
    double columnLeft(int column) const; // within its side, unscrolled
    double columnWidth(int column) const;
    QFont cellFont(TableCellRef cell) const;
    void tellCurrentCell();
    void repaintCells();

    std::shared_ptr<TableModel> m_model;
    std::unique_ptr<Lists> m_lists;
    TableColumnWidths m_widths;
    std::optional<TableCellRef> m_current;
    bool m_linking = false;
};

} // namespace vo
