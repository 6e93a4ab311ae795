/*
 * Lays out and paints a choice among labelled segments and reports taps on them. The container
 * makes one cell per segment; a cell's activation passes its value to the callback, and the
 * selection moves only when setSelected is called. The column count comes from the widest label
 * and feeds both heightForWidth and resizeEvent, so the promised height matches the rows placed
 * later.
 */
#include "app/design_system/components/controls/solvane_segmented.h"

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>

#include <cmath>

namespace vo {
namespace {

constexpr double kRowHeight = 40;

} // namespace

// With a width of 208 and a widest label of 70, three columns leave 200 / 3 − 2 ≈ 64.7, too
// little, while two leave 98, so the answer is 2. The 2 is the one-pixel side inset resizeEvent
// gives both sides of a segment.
int segmentedColumns(double width, double widestLabel, int count)
{
    if (!std::isfinite(width))
        return count;
    for (int n = count; n >= 2; --n)
        if ((width - 8) / n - 2 >= widestLabel)
            return n;
    return 1;
}

// A tap target of 48 gives 8; one of 40 gives the floor of 3.
double segmentedRowGap(double minTapTarget) { return std::max(3.0, minTapTarget - kRowHeight); }

SolvaneSegmentCell::SolvaneSegmentCell(const SolvaneSegment &segment, QWidget *parent)
    : SolvaneControl(parent), m_segment(segment), m_anim([this] { update(); })
{
    setObjectName(QStringLiteral("solvane-segment-") + segment.value);
    setAccessibleName(segment.label);
    setAccessibleSelected(this, false);
    setRingOffset(1);
    setRingRadius(voElevation(this).radiusControl - 3);
}

void SolvaneSegmentCell::setSelected(bool selected)
{
    // The label's weight switches at once, while the colours follow the animation from the old
    // state to the new.
    m_selected = selected;
    setAccessibleSelected(this, selected);
    m_anim.animateTo(selected ? 1 : 0, voMotion(this).fast);
}

QRectF SolvaneSegmentCell::segmentRect() const { return QRectF(rect()).marginsRemoved(m_insets); }

void SolvaneSegmentCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    const double t = m_anim.value();
    const QRectF r = segmentRect();
    const double radius = elevation().radiusControl - 3;
    paintRoundedBox(p, r, radius, withAlpha(c.accent, 0.16 * t), withAlpha(c.accent, t), elevation().hairlineWidth);
    const TextStyle style = typography().caption.withWeight(m_selected ? 600 : 500);
    paintTextLine(p, r, style, m_segment.label, mixColor(c.textSecondary, c.accent, t), Qt::AlignCenter,
                  TextScale::of(this));
}

SolvaneSegmented::SolvaneSegmented(const QList<SolvaneSegment> &segments, QWidget *parent)
    : ThemedWidget(parent), m_segments(segments)
{
    setObjectName(QStringLiteral("solvane-segmented"));
    setAccessibleRole(this, QAccessible::Grouping);
    moveFocusWithArrows(this);
    useHeightForWidth(this);
    for (const auto &segment : segments) {
        auto *cell = new SolvaneSegmentCell(segment, this);
        // Copied into the lambda, which outlives this loop; the callback is looked up at tap time,
        // so it may be set after construction.
        const QString value = segment.value;
        cell->setOnActivate([this, value] {
            if (m_onChanged)
                m_onChanged(value);
        });
        m_cells.push_back(cell);
    }
}

void SolvaneSegmented::setSelected(const QString &value)
{
    m_selected = value;
    for (auto *cell : m_cells)
        cell->setSelected(cell->segment().value == value);
}

double SolvaneSegmented::widestLabel() const
{
    double w = 0;
    // Measured at 600, the selected weight, so that selecting a segment cannot change the column
    // count.
    for (const auto &s : m_segments)
        w = std::max(w, textWidth(typography().caption.withWeight(600), s.label, TextScale::of(this)));
    return w;
}

int SolvaneSegmented::columnsFor(double width) const
{
    return std::max(1, segmentedColumns(width, widestLabel(), int(m_segments.size())));
}

int SolvaneSegmented::heightForWidth(int width) const
{
    const int n = columnsFor(width);
    // Rounds up: five segments in two columns need three rows. An empty list still counts as one
    // row.
    const int rows = std::max(1, int((m_segments.size() + n - 1) / n));
    const double v = segmentedRowGap(spacing().minTapTarget);
    return int(std::ceil(rows * kRowHeight + 2 * spacing().xs + (rows - 1) * v));
}

QSize SolvaneSegmented::sizeHint() const
{
    const double w = m_segments.size() * (widestLabel() + 2 + 2 * spacing().md) + 8;
    return sizeAtWidth(this, int(std::ceil(w)));
}

void SolvaneSegmented::resizeEvent(QResizeEvent *)
{
    m_columns = columnsFor(width());
    const int n = m_columns;
    const int rows = std::max(1, int((m_segments.size() + n - 1) / n));
    const double v = segmentedRowGap(spacing().minTapTarget);
    const double colW = (width() - 2 * spacing().xs) / n;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / n;
        const int col = i % n;
        const double top = row == 0 ? spacing().xs : v / 2;
        const double bottom = row == rows - 1 ? spacing().xs : v / 2;
        // Cells meet halfway through the gap: row 0 ends at xs + 40 + v / 2, exactly where row 1
        // starts, so no strip between rows misses a tap.
        const double y = spacing().xs + row * (kRowHeight + v) - top;
        // The cell, insets included, is the tap target.
        const double left = col == 0 ? spacing().xs : 0;
        const double right = col == n - 1 ? spacing().xs : 0;
        const QRectF cell(spacing().xs + col * colW - left, y, colW + left + right,
                          kRowHeight + top + bottom);
        m_cells[i]->setGeometry(cell.toAlignedRect());
        // The insets take the tap margin back off, so the painted segment stays 40 high whatever
        // the gap.
        m_cells[i]->setInsets(QMarginsF(left + 1, top, right + 1, bottom));
    }
}

void SolvaneSegmented::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()), elevation().radiusControl, colors().surfaceVariant, colors().hairline, elevation().hairlineWidth);
}

} // namespace vo

#include "moc_solvane_segmented.cpp"
