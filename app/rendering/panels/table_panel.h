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

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    class Lists;
    void relayout();
    void link(QScrollBar *source, QScrollBar *target);

    std::shared_ptr<TableModel> m_model;
    std::unique_ptr<Lists> m_lists;
    TableColumnWidths m_widths;
    bool m_linking = false;
};

} // namespace vo
