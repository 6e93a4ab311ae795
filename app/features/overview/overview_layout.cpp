/*
 * Derives the overview's margins and column counts from the page width, lays items out in rows of
 * equal columns, and words the note on the trends. columnRowCells does the arithmetic without
 * widgets. ColumnRowsLayout::arrange turns its cells into pixels, both to measure a height and to
 * place the items, so the two follow the same rules.
 */
#include "app/features/overview/overview_screen.h"

#include "app/data/grafana/time_range.h"
#include "app/design_system/components/controls/time_range_control.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vo::overview {

CommandCenterMetrics commandCenterMetricsFor(double width, const VorantisSpacing &spacing)
{
    CommandCenterMetrics m;
    // An infinite, NaN or negative width becomes 0, which keeps the values below finite.
    const double w = std::isfinite(width) ? std::max(0.0, width) : 0.0;
    m.formFactor = formFactorFor(w);
    m.gutter = spacing.gutterFor(m.formFactor);
    // The gutter wins until the page outgrows the maximum width; after that the spare space is
    // halved to centre the content. With a maximum of 1600 and a gutter of 24, a page of 2000 gets
    // insets of 200 and a content width of 1600.
    m.horizontalInset = std::max(m.gutter, (w - spacing.overviewMaxWidth) / 2);
    m.contentWidth = std::max(0.0, w - 2 * m.horizontalInset);
    m.pagePadding = QMarginsF(m.horizontalInset, spacing.xs, m.horizontalInset, m.gutter);
    // Column counts go by the whole page width, not by contentWidth.
    m.groupColumns = w >= 1900 ? 3 : w >= kLargeFormFactorWidth ? 2 : 1;
    m.trendColumns = w >= 1900 ? 4 : w >= kLargeFormFactorWidth ? 2 : 1;
    m.groupGap = spacing.lg;
    return m;
}

// The last cell of a row stretches to the right edge. With width 1000, gap 20 and 3 columns, a
// cell is (1000 - 40) / 3 = 320 and the columns start at 0, 340 and 680. A fourth item is alone in
// its row and gets all 1000; a fifth starts at 340 and gets 660.
std::vector<ColumnRowCell> columnRowCells(int count, int columns, double width, double gap)
{
    std::vector<ColumnRowCell> cells;
    if (count <= 0)
        return cells;
    cells.reserve(std::size_t(count));
    width = std::max(0.0, width);
    if (columns <= 1) {
        for (int i = 0; i < count; ++i)
            cells.push_back({i, 0, width});
        return cells;
    }
    // Clamped because the gaps alone can exceed a narrow width.
    const double cell = std::max(0.0, (width - (columns - 1) * gap) / columns);
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const double x = column * (cell + gap);
        const bool lastOfRow = column == columns - 1 || i == count - 1;
        cells.push_back({row, x, lastOfRow ? std::max(0.0, width - x) : cell});
    }
    return cells;
}

ColumnRowsLayout::ColumnRowsLayout(int columns, double gap, QWidget *parent)
    : QLayout(parent), m_columns(std::max(1, columns)), m_gap(gap)
{
    // arrange() fills the whole rectangle and takes no margins into account, so they are set to
    // zero.
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and must delete them here, as QLayout does not do it for a subclass.
// Deleting an item leaves its widget alone.
ColumnRowsLayout::~ColumnRowsLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ColumnRowsLayout::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    invalidate();
}

void ColumnRowsLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ColumnRowsLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end has to
    // be answered this way.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *ColumnRowsLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize ColumnRowsLayout::sizeHint() const
{
    // The height depends on the width, so the hint assumes the parent's current width, or 400
    // without a parent.
    const int w = parentWidget() ? std::max(parentWidget()->width(), 1) : 400;
    return QSize(w, heightForWidth(w));
}

QSize ColumnRowsLayout::minimumSize() const
{
    return QSize(0, 0);
}

int ColumnRowsLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void ColumnRowsLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the height used; items move only when apply is true. Hidden items are left out before
// the cells are computed, so the shown ones close up.
int ColumnRowsLayout::arrange(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    const std::vector<ColumnRowCell> cells =
        columnRowCells(int(shown.size()), m_columns, rect.width(), m_gap);
    const auto heightOf = [](QLayoutItem *item, int w) {
        return item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
    };
    int y = rect.y();
    std::size_t i = 0;
    while (i < cells.size()) {
        const int row = cells[i].row;
        std::size_t end = i;
        int rowHeight = 0;
        for (; end < cells.size() && cells[end].row == row; ++end)
            rowHeight = std::max(rowHeight, heightOf(shown[int(end)], int(std::round(cells[end].width))));
        if (apply) {
            for (std::size_t k = i; k < end; ++k) {
                // Both edges are rounded, not the width, so that cells which touch share a pixel
                // edge. With width 1000, 3 columns and no gap, the edges are 0, 333, 667 and 1000,
                // giving widths of 333, 334 and 333.
                const int x0 = rect.x() + int(std::round(cells[k].x));
                const int x1 = rect.x() + int(std::round(cells[k].x + cells[k].width));
                const int h = heightOf(shown[int(k)], x1 - x0);
                shown[int(k)]->setGeometry(QRect(x0, y, x1 - x0, h)); // aligned to the row's top
            }
        }
        // Rows follow each other without a vertical gap; m_gap separates columns only.
        y += rowHeight;
        i = end;
    }
    return y - rect.y();
}

QString trendNoteFor(const TimeRange &range, int chartSlotCount)
{
    const QString count = QString::number(chartSlotCount) + QStringLiteral(" time-series");
    const std::optional<QString> id = standardPresetIdForSpan(range.durationMs());
    // A span that matches no standard preset has no short label, so the note is the count alone,
    // such as "3 time-series".
    if (!id)
        return count;
    for (const TimeRangePreset &preset : standardTimeRangePresets())
        if (preset.id == *id)
            return preset.shortLabel + QStringLiteral(" · ") + count;
    return count;
}

} // namespace vo::overview
