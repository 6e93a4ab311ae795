/*
 * Paints and scrolls the pieces a table grid places: one view of rows for each side of the body
 * and a header strip over the columns that scroll. A view derives its scroll ranges from the
 * model, the column widths and its own viewport, and paints straight from its scroll bars' values,
 * so those values are the whole scroll state. Until widths are handed over it has no cells to
 * draw. Presses and tips are mapped into grid coordinates and answered by the grid, which also
 * owns the current cell.
 */
#include "app/rendering/panels/table_parts.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/grafana_compat/value_formats.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

// The event's position is relative to the viewport, hence the mapping before the grid is asked. A
// header cell has row -1, so pressing it takes the focus but leaves the current cell where it was.
void pressCell(TableGrid *grid, QWidget *view, QMouseEvent *e)
{
    grid->setFocus(Qt::MouseFocusReason);
    if (const auto cell = grid->cellAt(view->mapTo(grid, e->position().toPoint())); cell && cell->row >= 0)
        grid->setCurrentCell(*cell);
}

// Returns true in both cases, so the tip request ends here. Where no cut cell lies under the
// pointer, an open tip is hidden and the event is ignored.
bool showCellTip(TableGrid *grid, QWidget *view, QHelpEvent *e)
{
    const auto cell = grid->cellAt(view->mapTo(grid, e->pos()));
    if (!cell || !grid->cellIsCut(*cell)) {
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    // The tip belongs to the part of the cell that can be seen: once the pointer leaves that box
    // Qt hides it. showText wants the box in the coordinates of the widget it is given, so it is
    // mapped back from the grid.
    const QRect box = grid->cellRect(*cell).toAlignedRect().intersected(grid->cellClip(*cell));
    QToolTip::showText(e->globalPos(), plainToolTip(grid->cellText(cell->row, cell->column)), view,
                       QRect(view->mapFrom(grid, box.topLeft()), box.size()));
    e->accept();
    return true;
}

} // namespace

// The grid is only remembered here; no parent is passed to the base. Whoever makes the view must
// place it under the grid, since mapTo and mapFrom need the grid as an ancestor.
TableSideView::TableSideView(TableGrid *grid) : m_grid(grid)
{
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
    setFrameShape(QFrame::NoFrame);
    // Hiding the bars does not switch them off: their ranges and values still work and are what
    // the wheel, the painting and the grid use.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

// Called by Qt whenever a bar's value changes. No child widgets need moving, because painting
// reads the bars afresh.
void TableSideView::scrollContentsBy(int, int)
{
    viewport()->update();
}

// Everything but tips must reach the base, which hands the viewport's paint, wheel, resize and
// mouse events to the handlers below.
bool TableSideView::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::ToolTip)
        return showCellTip(m_grid, viewport(), static_cast<QHelpEvent *>(e));
    return Themed<QAbstractScrollArea>::viewportEvent(e);
}

void TableSideView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        pressCell(m_grid, viewport(), e);
    // Accepted for every button, so a press on the table does not travel up to the widgets around
    // it.
    e->accept();
}

// Type, colours and spacing are looked up through `w`, so any themed widget can draw a name
// exactly as the header strip does.
void paintTableHeaderCell(QPainter &p, const QWidget *w, const QString &name, const QRectF &rect)
{
    const TextStyle style = voType(w).overline;
    const QFont font = style.font();
    p.setFont(font);
    p.setPen(voColors(w).textSecondary);
    const double pad = voSpacing(w).sm;
    const QRectF box = rect.adjusted(pad, 0, -pad, 0);
    drawTextLine(p, box, Qt::AlignLeft | Qt::AlignVCenter, name, true);
}

namespace {

// One side of the table body: rows of fixed height, only the visible ones painted.
class RowsView final : public TableSideView {
public:
    RowsView(TableGrid *grid, std::shared_ptr<TableModel> model, int firstColumn, int endColumn)
        : TableSideView(grid), m_model(std::move(model)), m_first(firstColumn), m_end(endColumn)
    {
        verticalScrollBar()->setSingleStep(int(kTableRowHeight));
    }

    // The widths are those of this side only: index 0 belongs to column m_first. Ranges are
    // renewed before the repaint because a narrower content can pull the scroll value back.
    void setWidths(std::vector<double> widths) override
    {
        m_widths = std::move(widths);
        updateRanges();
        viewport()->update();
    }
    // QScrollBar clamps its value when the range shrinks, so fewer rows move the view up only as
    // far as needed; otherwise the position stays.
    void setModel(std::shared_ptr<TableModel> model) override
    {
        m_model = std::move(model);
        updateRanges();
        viewport()->update();
    }
    double contentWidth() const
    {
        double w = 0;
        for (double c : m_widths)
            w += c;
        return w;
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        updateRanges();
    }
    void wheelEvent(QWheelEvent *e) override
    {
        // Accepted at once, even when nothing moves, so Qt does not also offer the event to the
        // page. What the page should get is passed on by hand in chainToPage.
        e->accept();
        const QPoint px = e->pixelDelta();
        const QPoint deg = e->angleDelta();
        // Touchpads report pixels, which are used as they are. Otherwise a notch is 120 units: 120
        // / 120 * 108 = 108 px, three rows.
        double dy = !px.isNull() ? px.y() : deg.y() / 120.0 * kTableNotchPixels;
        double dx = !px.isNull() ? px.x() : deg.x() / 120.0 * kTableNotchPixels;
        // With Shift a wheel that only turns up and down scrolls sideways, as
        // elsewhere on the desktop: the columns past the edge are in reach of
        // any mouse.
        if ((e->modifiers() & Qt::ShiftModifier) && dx == 0) {
            dx = dy;
            dy = 0;
        }
        // Sideways over the frozen column moves the columns that scroll.
        QScrollBar *sideways = m_first == 0 ? m_grid->bodyScroll() : horizontalScrollBar();
        // bodyScroll() is null for a table of one column, and a sideways turn then does nothing.
        // Positive deltas lower the value, as they do for rows.
        if (dx != 0 && sideways)
            sideways->setValue(sideways->value() - int(std::lround(dx)));
        if (dy == 0)
            return;
        QScrollBar *v = verticalScrollBar();
        const double wanted = v->value() - dy;
        // Clamped here, not left to the bar, to learn how much was not used. At value 50 with
        // maximum 100, a dy of -108 wants 158 and reaches 100, leaving 58 for the page.
        const double reached = std::clamp(wanted, double(v->minimum()), double(v->maximum()));
        v->setValue(int(std::lround(reached)));
        const double overscroll = wanted - reached;
        // A drag past the ends carries on into the page; a fling stops at the table.
        if (overscroll != 0 && e->phase() != Qt::ScrollMomentum)
            chainToPage(overscroll);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(viewport());
        // Only the rows and cells in the part asked for: an edge fade paints the
        // view in pieces.
        const QRect dirty = event->rect();
        const VorantisColors &c = colors();
        const bool instrument = InstrumentPresentationScope::maybeOf(this).has_value();
        const QFont data = typography().mono.font();
        const QFont strong = typography().labelStrong.withSize(14 * typography().scale).font();
        const int top = verticalScrollBar()->value();
        const int left = horizontalScrollBar()->value();
        const int rows = m_model->rowCount();
        // With top 50 and the whole of a 100 px high view dirty, the first row is int(50 / 36) = 1
        // and the end is int(150 / 36) + 1 = 5, so rows 1 to 4 are painted. The end is exclusive
        // and never passes the row count.
        const int firstRow = std::max(0, int((top + std::max(0, dirty.top())) / kTableRowHeight));
        const int lastRow = std::min(
            rows, int((top + std::min(viewport()->height(), dirty.bottom() + 1)) / kTableRowHeight) + 1);
        QColor rule = c.border;
        rule.setAlphaF(rule.alphaF() * 0.4);
        const auto &columns = m_model->columns();
        for (int r = firstRow; r < lastRow; ++r) {
            const double y = r * kTableRowHeight - top;
            const QRectF rowRect(-left, y, contentWidth(), kTableRowHeight);
            p.fillRect(rowRect, (r % 2) ? c.background : c.surface);
            double x = -left;
            // The second condition keeps the loop inside m_widths when it holds fewer entries than
            // the side has columns, as before the first setWidths.
            for (int i = m_first; i < m_end && std::size_t(i - m_first) < m_widths.size(); ++i) {
                const double w = m_widths[std::size_t(i - m_first)];
                if (x + w >= std::max(0, dirty.left()) &&
                    x <= std::min(viewport()->width(), dirty.right() + 1))
                    paintCell(p, columns[std::size_t(i)], r, QRectF(x, y, w, kTableRowHeight), instrument,
                              data, strong);
                // Advances for skipped cells too, or the cells after them would be drawn too far
                // left.
                x += w;
            }
            // Drawn after the cells, since a cell's own background fills the full row height and
            // would cover the line.
            p.fillRect(QRectF(rowRect.left(), y + kTableRowHeight - 1, rowRect.width(), 1), rule);
        }
        paintCurrentCell(p);
    }

private:
    // The keyboard's cell, ringed while the grid has the keyboard's focus.
    void paintCurrentCell(QPainter &p)
    {
        // Both sides run this; the column test leaves the ring to the side that holds the cell.
        // The row test covers a current cell beyond the rows of this model.
        const std::optional<TableCellRef> current = m_grid->currentCell();
        if (!current || !m_grid->hasFocus() || !UiContext::current().keyboardFocusMode() ||
            current->column < m_first || current->column >= m_end || current->row >= m_model->rowCount())
            return;
        // cellRect answers in grid coordinates with scrolling already counted, so only the
        // viewport's place in the grid is taken off.
        const QRectF cell = m_grid->cellRect(*current);
        const QPointF origin = viewport()->mapTo(m_grid, QPoint(0, 0));
        const BorderSide border = effects().focusBorder;
        // Pulls the ring's box inside the cell, away from the viewport's edge: a border of 2 gives
        // ceil(1) + 1 = 2 px on each side.
        const double inset = std::ceil(border.width / 2) + 1;
        paintFocusRing(p, {cell.translated(-origin).adjusted(inset, inset, -inset, -inset),
                           elevation().radiusControl / 2, 0, border});
    }

    // Asks the column for its colour and display value only when a cell is really painted, which
    // is what keeps the model's caches down to the rows shown.
    void paintCell(QPainter &p, const TableModel::TableColumn &column, int row, const QRectF &rect,
                   bool instrument, const QFont &data, const QFont &strong)
    {
        const TableCellLook look = tableCellLookFor(column.mode, column.cellColor(row), instrument, colors());
        if (look.background)
            p.fillRect(rect, *look.background);
        const QFont &font = look.strong ? strong : data;
        p.setFont(font);
        p.setPen(look.text);
        const double pad = spacing().sm;
        const QRectF box = rect.adjusted(pad, 0, -pad, 0);
        // The column's alignment belongs to the text itself; the text keeps to the cell's left,
        // one line centred in the row.
        drawTextLine(p, box, Qt::AlignLeft | Qt::AlignVCenter, formattedValueToString(column.cell(row)),
                     true);
    }

    // Must run after any change of rows, widths or viewport size. Twenty rows are 720 px; in a 200
    // px viewport the maximum is 520, and rows that all fit give 0. The width is rounded up so
    // that a last fraction of a pixel can still be reached.
    void updateRanges()
    {
        const int rows = m_model->rowCount();
        verticalScrollBar()->setRange(0, std::max(0, int(rows * kTableRowHeight) - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth())) - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    // Walks up from the parent to the nearest scroll area and stops there, whether or not it could
    // move. A positive overscroll moves the page down, a negative one up.
    void chainToPage(double overscroll)
    {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(w);
            if (!area)
                continue;
            QScrollBar *page = area->verticalScrollBar();
            const int to =
                std::clamp(int(std::lround(page->value() + overscroll)), page->minimum(), page->maximum());
            if (to != page->value())
                page->setValue(to);
            return;
        }
    }

    std::shared_ptr<TableModel> m_model;
    int m_first;
    int m_end;
    std::vector<double> m_widths;
};

// The headers of the scrolling columns.
class HeaderStrip final : public TableSideView {
public:
    HeaderStrip(TableGrid *grid, std::shared_ptr<TableModel> model)
        : TableSideView(grid), m_model(std::move(model))
    {}
    void setWidths(std::vector<double> widths) override
    {
        m_widths = std::move(widths);
        updateRange();
        viewport()->update();
    }
    // The range depends on the widths alone, so new names need only a repaint.
    void setModel(std::shared_ptr<TableModel> model) override
    {
        m_model = std::move(model);
        viewport()->update();
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        updateRange();
    }
    void wheelEvent(QWheelEvent *e) override
    {
        e->accept();
        const QPoint px = e->pixelDelta();
        const QPoint deg = e->angleDelta();
        double dx = !px.isNull() ? px.x() : deg.x() / 120.0 * kTableNotchPixels;
        if ((e->modifiers() & Qt::ShiftModifier) && dx == 0)
            dx = !px.isNull() ? px.y() : deg.y() / 120.0 * kTableNotchPixels;
        // An up-and-down turn without Shift leaves dx at 0: the strip stays put, yet the event is
        // spent.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - int(std::lround(dx)));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(viewport());
        double x = -horizontalScrollBar()->value();
        for (std::size_t i = 0; i < m_widths.size(); ++i) {
            // Column 0 is frozen and not part of this strip, so width i belongs to model column i
            // + 1.
            paintTableHeaderCell(p, this, m_model->columns()[i + 1].name,
                                 QRectF(x, 0, m_widths[i], kTableRowHeight));
            x += m_widths[i];
        }
    }

private:
    void updateRange()
    {
        double total = 0;
        for (double w : m_widths)
            total += w;
        horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    std::shared_ptr<TableModel> m_model;
    std::vector<double> m_widths;
};

} // namespace

TableSideView *makeTableRows(TableGrid *grid, std::shared_ptr<TableModel> model, int firstColumn,
                             int endColumn)
{
    return new RowsView(grid, std::move(model), firstColumn, endColumn);
}

TableSideView *makeTableHeader(TableGrid *grid, std::shared_ptr<TableModel> model)
{
    return new HeaderStrip(grid, std::move(model));
}

} // namespace vo
