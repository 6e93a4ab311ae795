/*
 * Shows a table as up to three linked scrolling views: a frozen first column, the remaining
 * columns, and a header strip above those. The panel builds a model from the data frames and hands
 * it to the grid, or shows a text when there are no columns. The grid computes widths, places the
 * views, and keeps the current cell for keyboard and screen reader. Cell geometry is derived from
 * those widths and the scroll bars' values, so relayout must run after a change of model, size or
 * theme and before positions are used.
 */
#include "app/rendering/panels/table_panel.h"
#include "app/rendering/panels/table_parts.h"

#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "app/grafana_compat/value_formats.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panels/panel_frame.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/panels/table_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

// With a single column just `frozen` is set and the other four stay null, so code that touches
// them tests `rest` first. The class does not delete the views; they are left to Qt's parent
// ownership.
class TableGrid::Lists {
public:
    TableSideView *frozen = nullptr;
    TableSideView *rest = nullptr;
    TableSideView *header = nullptr;
    SolvaneScrollAffordance *headerBox = nullptr;
    SolvaneScrollAffordance *bodyBox = nullptr;
};

TableGrid::TableGrid(std::shared_ptr<TableModel> model, QWidget *parent)
    : ThemedWidget(parent), m_model(std::move(model)), m_lists(std::make_unique<Lists>())
{
    setObjectName(QStringLiteral("solvane-table-grid"));
    // One stop for the keyboard: the arrows then move through the cells.
    setFocusPolicy(Qt::StrongFocus);
    installTableAccessibility();
    const int n = int(m_model->columns().size());
    // The two numbers are a half-open column range: the frozen side gets column 0, the other side
    // 1 up to n.
    m_lists->frozen = makeTableRows(this, m_model, 0, 1);
    m_lists->frozen->setParent(this);
    m_lists->frozen->setObjectName(QStringLiteral("solvane-table-frozen"));
    if (n > 1) {
        m_lists->rest = makeTableRows(this, m_model, 1, n);
        m_lists->rest->setObjectName(QStringLiteral("solvane-table-rest"));
        m_lists->bodyBox = new SolvaneScrollAffordance(m_lists->rest, Qt::Horizontal, this);
        m_lists->header = makeTableHeader(this, m_model);
        m_lists->header->setObjectName(QStringLiteral("solvane-table-header"));
        m_lists->headerBox = new SolvaneScrollAffordance(m_lists->header, Qt::Horizontal, this);
        // The scroll wrappers are hidden from screen readers, which get the grid's own table
        // interface in their place.
        hideFromAccessibility(m_lists->bodyBox);
        hideFromAccessibility(m_lists->headerBox);

        QScrollBar *frozen = frozenScroll();
        QScrollBar *rest = restScroll();
        QScrollBar *header = headerScroll();
        QScrollBar *body = bodyScroll();
        // Frozen and remaining rows are linked vertically, header and body horizontally, each in
        // both directions, so it does not matter which view the user scrolls.
        connect(frozen, &QScrollBar::valueChanged, this, [=, this] { link(frozen, rest); });
        connect(rest, &QScrollBar::valueChanged, this, [=, this] { link(rest, frozen); });
        connect(header, &QScrollBar::valueChanged, this, [=, this] { link(header, body); });
        connect(body, &QScrollBar::valueChanged, this, [=, this] { link(body, header); });
    }
    // Comes last, as it positions the views made above.
    relayout();
}

TableGrid::~TableGrid() = default;

// Swaps the data under the existing views, keeping their scroll bars. A different number of
// columns is refused before anything is changed, because the views were made for fixed column
// ranges; the caller then builds a new grid.
bool TableGrid::setModel(std::shared_ptr<TableModel> model)
{
    if (model->columns().size() != m_model->columns().size())
        return false;
    m_model = std::move(model);
    m_lists->frozen->setModel(m_model);
    if (m_lists->rest) {
        m_lists->rest->setModel(m_model);
        m_lists->header->setModel(m_model);
    }
    // Keeps the current cell inside the new rows: row 12 of a table that now has 8 becomes row 7,
    // and an empty table has no current cell.
    if (m_current && m_current->row >= rowCount())
        m_current =
            rowCount() > 0 ? std::optional(TableCellRef{rowCount() - 1, m_current->column}) : std::nullopt;
    // Widths and the body's height follow the new columns' options and rows.
    relayout();
    updateGeometry();
    // Cells a screen reader holds may be gone or read otherwise now.
    tableRowsRenewed(this);
    return true;
}

QScrollBar *TableGrid::frozenScroll() const
{
    return m_lists->frozen->verticalScrollBar();
}
QScrollBar *TableGrid::restScroll() const
{
    return m_lists->rest ? m_lists->rest->verticalScrollBar() : nullptr;
}
QScrollBar *TableGrid::headerScroll() const
{
    return m_lists->header ? m_lists->header->horizontalScrollBar() : nullptr;
}
QScrollBar *TableGrid::bodyScroll() const
{
    return m_lists->rest ? m_lists->rest->horizontalScrollBar() : nullptr;
}
QWidget *TableGrid::frozenList() const
{
    return m_lists->frozen;
}
QWidget *TableGrid::restList() const
{
    return m_lists->rest;
}
int TableGrid::rowCount() const
{
    return m_model->rowCount();
}

int TableGrid::columnCount() const
{
    return int(m_model->columns().size());
}

QString TableGrid::columnName(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return m_model->columns()[std::size_t(column)].name;
}

// A negative row means the header, so it yields the column's name. Positions outside the table
// give an empty text, not an error.
QString TableGrid::cellText(int row, int column) const
{
    if (row < 0)
        return columnName(column);
    if (column < 0 || column >= columnCount() || row >= rowCount())
        return {};
    return formattedValueToString(m_model->columns()[std::size_t(column)].cell(row));
}

// Measured from the left edge of the scrolling side, not of the grid, so columns 0 and 1 both give
// 0. With scrolling columns of 100 and 80, column 3 starts at 180.
double TableGrid::columnLeft(int column) const
{
    double x = 0;
    for (int i = 1; i < column && std::size_t(i - 1) < m_widths.rest.size(); ++i)
        x += m_widths.rest[std::size_t(i - 1)];
    return x;
}

double TableGrid::columnWidth(int column) const
{
    if (column == 0)
        return m_widths.frozen;
    // Column c of the table is entry c - 1 here, since the frozen width is kept apart.
    return std::size_t(column - 1) < m_widths.rest.size() ? m_widths.rest[std::size_t(column - 1)] : 0;
}

// The area, in the grid's coordinates, through which a cell can be seen. Header and body cells of
// the scrolling side have different viewports, hence the choice by row.
QRect TableGrid::cellClip(TableCellRef cell) const
{
    QWidget *view = nullptr;
    if (cell.column == 0)
        view = cell.row < 0 ? nullptr : m_lists->frozen->viewport();
    else if (m_lists->rest)
        view = cell.row < 0 ? m_lists->header->viewport() : m_lists->rest->viewport();
    if (!view) // the frozen header cell is painted by the grid itself
        return QRectF(themeOf(this) ? spacing().md : 12, 0, m_lists->frozen->width(), kTableRowHeight)
            .toAlignedRect();
    return QRect(view->mapTo(this, QPoint(0, 0)), view->size());
}

// Starts at the corner of the cell's view, adds its place in the content and takes off the scroll
// value. If column 1 is 140 wide and the bar stands at 50, column 2 begins 90 to the right of the
// view's edge. The result is not clipped, so callers intersect it with cellClip when they need the
// part that shows.
QRectF TableGrid::cellRect(TableCellRef cell) const
{
    const QRect clip = cellClip(cell);
    double x = clip.left();
    double y = clip.top();
    if (cell.column > 0) {
        const QScrollBar *side = cell.row < 0 ? headerScroll() : bodyScroll();
        x += columnLeft(cell.column) - (side ? side->value() : 0);
    }
    if (cell.row >= 0)
        y += cell.row * kTableRowHeight - frozenScroll()->value();
    return QRectF(x, y, columnWidth(cell.column), kTableRowHeight);
}

bool TableGrid::cellShowing(TableCellRef cell) const
{
    if (!isVisible() || cell.column < 0 || cell.column >= columnCount() || cell.row >= rowCount())
        return false;
    // Less than a pixel of a cell is not seen; nor is one the page has scrolled away.
    const QRect seen = cellRect(cell).toAlignedRect().intersected(cellClip(cell)).adjusted(0, 0, -1, -1);
    return !seen.isEmpty() && !visibleRegion().intersected(seen).isEmpty();
}

// Probes only the header row and row 0 for each column, as these give the column's horizontal
// extent and the top of the content. The row follows by division, so the cost does not grow with
// the number of rows.
std::optional<TableCellRef> TableGrid::cellAt(QPoint at) const
{
    const int columns = columnCount();
    for (int row : {-1, 0}) {
        for (int column = 0; column < columns; ++column) {
            const TableCellRef probe{row, column};
            if (!cellClip(probe).contains(at))
                continue;
            const QRectF first = cellRect(probe);
            if (at.x() < first.left() || at.x() >= first.right())
                continue;
            if (row < 0)
                return probe;
            const int r = int(std::floor((at.y() - first.top()) / kTableRowHeight));
            // The point is in a column but below the last row, so no cell is there.
            if (r < 0 || r >= rowCount())
                return std::nullopt;
            return TableCellRef{r, column};
        }
    }
    return std::nullopt;
}

// Chooses the font through the cell's look, so a strong cell is measured with the strong face. The
// column is not checked here; callers pass one that exists.
QFont TableGrid::cellFont(TableCellRef cell) const
{
    if (cell.row < 0)
        return typography().overline.font();
    const auto &column = m_model->columns()[std::size_t(cell.column)];
    const bool instrument = InstrumentPresentationScope::maybeOf(this).has_value();
    const TableCellLook look =
        tableCellLookFor(column.mode, column.cellColor(cell.row), instrument, colors());
    return look.strong ? typography().labelStrong.withSize(14 * typography().scale).font()
                       : typography().mono.font();
}

// True when the full text is wider than the column less its padding on both sides. The half pixel
// keeps rounding in the text measurement from counting as a cut. Without a theme there is no font
// or spacing to measure with, so the answer is false.
bool TableGrid::cellIsCut(TableCellRef cell) const
{
    if (cell.column < 0 || cell.column >= columnCount() || cell.row >= rowCount() || !themeOf(this))
        return false;
    const double room = columnWidth(cell.column) - 2 * spacing().sm;
    return textAdvance(cellFont(cell), cellText(cell.row, cell.column)) > room + 0.5;
}

void TableGrid::scrollToCell(TableCellRef cell)
{
    // Moves the bar no further than needed. In a view of 100 at value 0, a cell from 120 to 150
    // needs 50. The start is tested second, so a cell larger than the view ends up with its
    // beginning in sight.
    const auto reveal = [](QScrollBar *bar, double start, double extent, int view) {
        if (!bar)
            return;
        int v = bar->value();
        if (start + extent > v + view)
            v = int(std::ceil(start + extent - view));
        if (start < v)
            v = int(std::floor(start));
        bar->setValue(std::clamp(v, bar->minimum(), bar->maximum()));
    };
    // Moving the frozen bar is enough for both sides, since its link carries the other along.
    if (cell.row >= 0)
        reveal(frozenScroll(), cell.row * kTableRowHeight, kTableRowHeight,
               m_lists->frozen->viewport()->height());
    if (cell.column > 0 && m_lists->rest)
        reveal(bodyScroll(), columnLeft(cell.column), columnWidth(cell.column),
               m_lists->rest->viewport()->width());
}

// Clamps any position into the table, so callers need not check it. Scrolling comes before the
// announcement because the tooltip is placed by the cell's position after scrolling. An unchanged
// cell is still scrolled into view but not announced again.
void TableGrid::setCurrentCell(TableCellRef cell)
{
    if (rowCount() <= 0 || columnCount() <= 0)
        return;
    cell.row = std::clamp(cell.row, 0, rowCount() - 1);
    cell.column = std::clamp(cell.column, 0, columnCount() - 1);
    const bool moved = m_current != cell;
    m_current = cell;
    scrollToCell(cell);
    repaintCells();
    if (moved)
        tellCurrentCell();
}

// Both sides are redrawn because a move from column 0 to 1 or back leaves one view and enters the
// other.
void TableGrid::repaintCells()
{
    m_lists->frozen->viewport()->update();
    if (m_lists->rest)
        m_lists->rest->viewport()->update();
}

// A screen reader follows the keyboard from cell to cell; a sighted reader
// of the keyboard gets the whole text of a cell cut to its column.
void TableGrid::tellCurrentCell()
{
    if (!m_current || !hasFocus())
        return;
    if (QAccessible::isActive()) {
        if (QAccessibleInterface *table = QAccessible::queryAccessibleInterface(this))
            if (QAccessibleTableInterface *cells = table->tableInterface())
                if (QAccessibleInterface *cell = cells->cellAt(m_current->row, m_current->column)) {
                    // The event names the cell's interface and not the grid, whose own focus does
                    // not change as the arrows move.
                    QAccessibleEvent focus(cell, QAccessible::Focus);
                    QAccessible::updateAccessibility(&focus);
                }
    }
    if (UiContext::current().keyboardFocusMode() && cellIsCut(*m_current)) {
        // Only the visible part of the cell anchors the tip. Qt also uses this box to hide the tip
        // once the pointer leaves it.
        const QRect box = cellRect(*m_current).toAlignedRect().intersected(cellClip(*m_current));
        QToolTip::showText(mapToGlobal(box.bottomLeft()),
                           plainToolTip(cellText(m_current->row, m_current->column)), this, box);
    } else {
        // Takes away the tip of the cell just left, whose text would otherwise linger beside the
        // new one.
        QToolTip::hideText();
    }
}

void TableGrid::keyPressEvent(QKeyEvent *event)
{
    const int rows = rowCount();
    const int columns = columnCount();
    // A page is the number of whole rows in view, and at least one.
    const int page = std::max(1, int(m_lists->frozen->viewport()->height() / kTableRowHeight));
    static const int kMoves[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,   Qt::Key_Down,
                                 Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    // Other keys, and any key in an empty table, go to the base class, so keys the grid does not
    // handle keep their usual meaning. A move key is accepted even at an edge, where the cell
    // stays put, so it does not travel on to a parent.
    if (rows <= 0 || std::find(std::begin(kMoves), std::end(kMoves), event->key()) == std::end(kMoves)) {
        ThemedWidget::keyPressEvent(event);
        return;
    }
    const TableCellRef from = m_current.value_or(TableCellRef{});
    setCurrentCell(tableCellAfterKey(from, event->key(), event->modifiers(), rows, columns, page));
    event->accept();
}

void TableGrid::focusInEvent(QFocusEvent *event)
{
    ThemedWidget::focusInEvent(event);
    // The first focus selects the top left cell; later ones return to the cell that was current
    // before.
    if (!m_current && rowCount() > 0 && columnCount() > 0)
        m_current = TableCellRef{0, 0};
    // Focus by mouse does not scroll, since the content would shift under the pointer during the
    // click.
    if (m_current && event->reason() != Qt::MouseFocusReason)
        scrollToCell(*m_current);
    repaintCells();
    tellCurrentCell();
}

// Repaints because the views' look may depend on focus; the current cell itself is kept.
void TableGrid::focusOutEvent(QFocusEvent *event)
{
    ThemedWidget::focusOutEvent(event);
    repaintCells();
}

// Setting the target emits its own valueChanged, which calls back here with the roles reversed.
// The flag stops that echo. It matters most when the target's range is shorter: the value it
// clamps to must not be written back to the source.
void TableGrid::link(QScrollBar *source, QScrollBar *target)
{
    if (m_linking || !source || !target || source->value() == target->value())
        return;
    m_linking = true;
    target->setValue(source->value());
    m_linking = false;
}

// Unlimited room switches off both stretching and the frozen cap, so the hint is the sum of the
// natural widths plus padding. Three columns without a width give 3 × 140 + 24 = 444.
QSize TableGrid::sizeHint() const
{
    const auto w = tableColumnWidthsFor(
        [&] {
            std::vector<std::optional<double>> o;
            for (const auto &c : m_model->columns())
                o.push_back(c.width);
            return o;
        }(),
        std::numeric_limits<double>::infinity());
    double total = w.frozen;
    for (double r : w.rest)
        total += r;
    return QSize(int(std::ceil(total + 2 * 12.0)), heightForWidth(0));
}

// The width plays no part, as rows have a fixed height. It adds one header row, at most 10 body
// rows and the bottom padding, so 25 rows ask for 11 row heights plus 12.
int TableGrid::heightForWidth(int) const
{
    const double pad = 12;
    return int(kTableRowHeight + tableBodyHeightFor(rowCount(), std::numeric_limits<double>::infinity()) +
               pad);
}

void TableGrid::resizeEvent(QResizeEvent *)
{
    relayout();
}

// The theme sets the padding, so the layout is redone before the base class reacts.
void TableGrid::appearanceChanged()
{
    relayout();
    ThemedWidget::appearanceChanged();
}

// Recomputes widths and places the views from the current size and model. It is also called from
// the constructor, when there may be no theme yet, hence the fixed padding as a fallback.
void TableGrid::relayout()
{
    const double pad = themeOf(this) ? spacing().md : 12;
    const double inner = std::max(0.0, width() - 2 * pad);
    std::vector<std::optional<double>> options;
    for (const auto &c : m_model->columns())
        options.push_back(c.width);
    m_widths = tableColumnWidthsFor(options, inner);
    const double bodyHeight = tableBodyHeightFor(rowCount(), height() - kTableRowHeight - pad);
    // A lone column has no neighbour to scroll beside it and is not capped by the width rule, so
    // its view is limited to the inner width here.
    const double frozenW = m_lists->rest ? m_widths.frozen : std::min(m_widths.frozen, inner);
    m_lists->frozen->setWidths({m_widths.frozen});
    m_lists->frozen->setGeometry(QRectF(pad, kTableRowHeight, frozenW, bodyHeight).toAlignedRect());
    if (m_lists->rest) {
        // Header and body use the same left edge and width, which keeps columns under their names
        // and the two scroll ranges comparable.
        const QRectF strip(pad + frozenW, 0, std::max(0.0, inner - frozenW), kTableRowHeight);
        m_lists->headerBox->setGeometry(strip.toAlignedRect());
        m_lists->header->setWidths(m_widths.rest);
        // The bar marks a strip that scrolls; over a strip that fits it would read as a rule.
        double restTotal = 0;
        for (double w : m_widths.rest)
            restTotal += w;
        m_lists->headerBox->setShowScrollbar(restTotal > strip.width() + 0.5);
        m_lists->bodyBox->setGeometry(
            QRectF(strip.left(), kTableRowHeight, strip.width(), bodyHeight).toAlignedRect());
        // Rows and header strip receive the same list, so a column boundary falls at the same
        // place in both.
        m_lists->rest->setWidths(m_widths.rest);
    }
    update();
}

void TableGrid::paintEvent(QPaintEvent *)
{
    if (!themeOf(this))
        return;
    QPainter p(this);
    // Paints the header's ground across the full inner width, then its bottom line and the first
    // column's name. The child views paint on top of this.
    const double pad = spacing().md;
    const QRectF header(pad, 0, std::max(0.0, width() - 2 * pad), kTableRowHeight);
    p.fillRect(header, colors().surfaceVariant);
    p.fillRect(QRectF(header.left(), kTableRowHeight - 1, header.width(), 1), colors().border);
    if (!m_model->columns().empty())
        paintTableHeaderCell(p, this, m_model->columns().front().name,
                             QRectF(pad, 0, m_lists->frozen->width(), kTableRowHeight));
}

TablePanel::TablePanel(const std::vector<DataFrame> &frames, const Panel &panel,
                       const SolvaneGrafanaTheme &theme, bool isStale,
                       std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : PanelChrome(panelChromeOptionsOf(panel, isStale, std::move(staleTimestamp)), nullptr, parent),
      m_panel(std::make_unique<Panel>(panel))
{
    setObjectName(QStringLiteral("solvane-table-panel"));
    showModel(std::make_shared<TableModel>(frames, panel, theme));
}

bool TablePanel::updateInput(const std::vector<DataFrame> &frames, const Panel &panel,
                             const SolvaneGrafanaTheme &theme, bool isStale,
                             std::optional<QDateTime> staleTimestamp)
{
    // A false result leaves the widget as it was; the caller has to replace it. Only frames, theme
    // and staleness may differ in an update taken in place.
    if (!(panel == *m_panel))
        return false;
    setChromeOptions(this, panelChromeOptionsOf(panel, isStale, std::move(staleTimestamp)));
    auto model = std::make_shared<TableModel>(frames, panel, theme);
    // The same columns keep their grid, and with it the four scroll positions.
    if (m_grid && !model->columns().empty() && m_grid->setModel(model))
        return true;
    showModel(std::move(model));
    return true;
}

void TablePanel::showModel(std::shared_ptr<TableModel> model)
{
    // Cleared first so that, when the text below takes the grid's place, the next update does not
    // reach for a grid that is no longer shown.
    m_grid = nullptr;
    if (model->columns().empty()) {
        // The panel's own no-value text takes precedence over the built-in one.
        const std::optional<QString> noValue =
            m_panel->fieldConfig ? m_panel->fieldConfig->defaults.noValue : std::nullopt;
        // The text shown in place of a table without columns.
        auto *empty = new SolvaneTextLabel(noValue.value_or(QStringLiteral("No data")),
                                           QStringLiteral("solvane-table-empty"), &VorantisTypography::micro,
                                           &VorantisColors::textTertiary);
        empty->setAlignment(Qt::AlignCenter);
        empty->setPadding(&VorantisSpacing::md);
        setChild(empty);
        return;
    }
    // Made only for a model with at least one column, which the frozen view needs.
    m_grid = new TableGrid(std::move(model));
    // A screen reader names the table as the panel's title names it.
    m_grid->setAccessibleName(options().title);
    setChild(m_grid);
}

TablePanel::~TablePanel() = default;

} // namespace vo

#include "moc_table_panel.cpp"
