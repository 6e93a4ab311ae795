#pragma once
// What the table panel's files share: the height of a row, the model of the
// columns it shows, and the views of its body and header that the grid places.
#include "app/data/models/data_frame.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/display_value.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panels/table_panel.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;

namespace vo {

struct DataFrame;
struct Panel;

inline constexpr double kTableRowHeight = 36;
// A wheel notch moves three rows, as lists elsewhere in the desktop do.
inline constexpr double kTableNotchPixels = 3 * kTableRowHeight;

// The columns of the panel's first frame with a field. Display values and
// colours are made on first use and kept, so a table of many rows costs only
// the rows that were shown.
class TableModel {
public:
    struct TableColumn {
        QString name;
        std::optional<double> width;
        TableCellMode mode = TableCellMode::none;
        Qt::Alignment align = Qt::AlignLeading;
        vo::Column values;
        std::unique_ptr<DisplayProcessor> display;
        mutable std::unordered_map<int, DisplayValue> displayCache;
        mutable std::unordered_map<int, std::optional<QColor>> colorCache;

        const DisplayValue &cell(int row) const;
        const std::optional<QColor> &cellColor(int row) const;
    };

    TableModel(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme);

    const std::vector<TableColumn> &columns() const { return m_columns; }
    int rowCount() const { return m_rows; }

private:
    SolvaneGrafanaTheme m_theme; // the display processors point at it
    std::vector<TableColumn> m_columns;
    int m_rows = 0;
};

// One side of the table body, or the header strip over the columns that
// scroll. The grid takes the keyboard for them (they are not stops of their
// own), a press puts the grid's current cell where it lands, and a cell cut
// to its column shows its whole text as a tip.
class TableSideView : public Themed<QAbstractScrollArea> {
public:
    explicit TableSideView(TableGrid *grid);
    virtual void setWidths(std::vector<double> widths) = 0;
    // New rows under the same columns; the scroll position stays where the new rows allow.
    virtual void setModel(std::shared_ptr<TableModel> model) = 0;

protected:
    void scrollContentsBy(int, int) override;
    bool viewportEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

    TableGrid *m_grid;
};

// The rows of columns [firstColumn, endColumn), only the visible ones painted.
TableSideView *makeTableRows(TableGrid *grid, std::shared_ptr<TableModel> model, int firstColumn,
                             int endColumn);
// The headers of the columns that scroll.
TableSideView *makeTableHeader(TableGrid *grid, std::shared_ptr<TableModel> model);
// One column's name as the header draws it.
void paintTableHeaderCell(QPainter &p, const QWidget *w, const QString &name, const QRectF &rect);

} // namespace vo
