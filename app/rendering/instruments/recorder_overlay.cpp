/*
 * Paints the moving layers that lie over a finished chart: the pen tip, the cursor with its
 * read-out card, and the caliper between two instants. paintRecorderOverlay wraps the painter's
 * layout and series in an OverlayContext, which findDrawnPens has to fill before a helper may read
 * the primary pen. The cursor and the caliper turn the samples nearest their instants into rows of
 * text and hand them to recorderPaintReadout. That function takes its positions from
 * recorderReadoutGeometry, so the paddings in the two must be changed together.
 * recorderPenTipBounds runs the same context and tip search without painting, to tell how much a
 * breath can touch.
 */
#include "app/rendering/instruments/recorder_overlay.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/tokens/font_files.h"
#include "app/rendering/instruments/recorder_samples.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

// The value style with tabular figures as its only feature.
TextStyle readoutValueStyle(const RecorderStyle &style)
{
    // Works on a copy, so the chart's own value style keeps its features. Measuring and painting
    // the card both go through here; with two different styles the column widths would no longer
    // fit the text.
    TextStyle s = style.valueStyle;
    s.family = kInterTabularFamily;
    s.tabularFigures = true;
    s.slashedZero = false;
    s.characterVariant5 = false;
    return s;
}

void drawTextAt(QPainter &p, const TextStyle &style, const QString &text, double left, double top,
                const QColor &color)
{
    // A pixel of slack so that rounding never elides the text.
    const double w = textWidth(style, text);
    paintTextLine(p, QRectF(left, top, w + 1, textHeight(style)), style, text, color,
                  Qt::AlignLeft | Qt::AlignVCenter);
}

void drawTextRightAligned(QPainter &p, const TextStyle &style, const QString &text, double right, double top,
                          const QColor &color)
{
    const double w = textWidth(style, text);
    // The slack pixel goes to the left, so the box still ends exactly at `right`: text 30 px wide
    // with its right edge at 200 gets a box from 169 to 200.
    paintTextLine(p, QRectF(right - w - 1, top, w + 1, textHeight(style)), style, text, color,
                  Qt::AlignRight | Qt::AlignVCenter);
}

void fillCircle(QPainter &p, QPointF centre, double radius, const QColor &color)
{
    // The painter's pen and brush stay changed afterwards, so callers set their own before drawing
    // on.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
}

// A dot in the pen colour ringed in the ground, so it stands off the trace.
void dot(QPainter &p, QPointF centre, double radius, const QColor &color, const QColor &ground)
{
    fillCircle(p, centre, radius, color);
    // The ring is stroked on the circle's outline, half inside and half outside. A dot of radius
    // 4.5 thus shows its colour out to 3.75 px and the ground from there to 5.25 px.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ground, 1.5));
    p.drawEllipse(centre, radius, radius);
}

struct OverlayContext {
    // References into the caller's painter, so a context must not outlive the call that built it.
    // The callers check that layout and series exist before they dereference them.
    const RecorderPainter &rp;
    const RecorderLayout &l;
    const std::vector<RecorderSeries> &pens;
    // Indices into `pens`, in series order. `primary` is also an index into `pens`, not into this
    // list, and means something only once findDrawnPens has returned true.
    std::vector<std::size_t> drawn;
    std::size_t primary = 0;

    const std::optional<NiceScale> &scaleOf(const RecorderSeries &pen) const
    {
        // May be empty when the pen's axis has no scale; the callers then leave the pen out.
        return pen.rightAxis ? l.rightScale : l.leftScale;
    }
    // A value beyond the scale is drawn at the scale's end: on a scale from 0 to 10, a 12 sits at
    // the height of 10. Needs s.min <= s.max, as std::clamp does.
    double yOf(double v, const NiceScale &s) const { return l.yOf(std::clamp(v, s.min, s.max), s); }
    double xClamped(qint64 ms) const { return clampSafe(l.xOfMs(double(ms)), l.plot.left(), l.plot.right()); }
};

// The pens drawn and the primary one among them; false when none is drawn.
bool findDrawnPens(OverlayContext &c)
{
    // Runs parallel to c.drawn. recorderPrimaryIndex answers with a position in this list, which
    // c.drawn maps back to the series: with pens 0 and 2 drawn, an answer of 1 means pen 2.
    std::vector<const RecorderSeries *> drawn;
    for (std::size_t i = 0; i < c.pens.size(); ++i)
        if (c.pens[i].visible && !c.pens[i].isSetpoint) {
            c.drawn.push_back(i);
            drawn.push_back(&c.pens[i]);
        }
    if (drawn.empty())
        return false;
    // The optional has a value here, since recorderPrimaryIndex is empty only for an empty list,
    // and that case has returned above.
    c.primary = c.drawn[*recorderPrimaryIndex(drawn)];
    return true;
}

// Where the primary pen's tip sits: its last reading, unless the view has
// left the live edge.
std::optional<QPointF> penTipCentre(const OverlayContext &c)
{
    const RecorderLayout &l = c.l;
    const double span = l.viewEndMs - l.viewStartMs;
    // One percent of the window is allowed as slack: a 60 s window may end up to 600 ms before the
    // ceiling and still count as live. RecorderPainter::paint uses the same test for the reading
    // line and the value pill, so the three disappear together.
    if (l.domain && l.viewEndMs < l.domain->ceilingMs - 0.01 * span)
        return std::nullopt; // scrolled back from the live edge
    const RecorderSeries &pen = c.pens[c.primary];
    const std::optional<NiceScale> &scale = c.scaleOf(pen);
    if (!scale)
        return std::nullopt;
    const auto pts = pen.points.span();
    // Walks back over trailing samples without a value, so the tip rests on the last real reading
    // instead of vanishing in a gap.
    for (std::size_t i = pts.size(); i > 0; --i)
        if (pts[i - 1].hasValue())
            return QPointF(l.xOfMs(double(pts[i - 1].timeMs)), c.yOf(pts[i - 1].value, *scale));
    return std::nullopt;
}

void paintPenTip(const OverlayContext &c, QPainter &p)
{
    const std::optional<QPointF> at = penTipCentre(c);
    if (!at)
        return;
    const RecorderSeries &pen = c.pens[c.primary];
    const QPointF centre = *at;
    const RecorderPenTipLook look =
        recorderPenTipLook(c.rp.style, pen.color, c.rp.compact, c.rp.isStale, c.rp.breath);
    // Largest circle first, because each smaller one is painted over the middle of the one before.
    fillCircle(p, centre, look.haloRadius, look.halo);
    fillCircle(p, centre, look.ringRadius, look.ring);
    fillCircle(p, centre, look.coreRadius, look.core);
}

void paintCursor(const OverlayContext &c, QPainter &p, qint64 cursor)
{
    const RecorderLayout &l = c.l;
    const RecorderStyle &style = c.rp.style;
    const double x = c.xClamped(cursor);
    // Drawn before the first return, so the cursor line shows even over time that has no data to
    // read.
    recorderDashLine(p, QPointF(x, l.plot.top()), QPointF(x, l.plot.bottom()), withOpacity(style.accent, 0.55), {3, 3},
                     1);
    if (l.stateAt(double(cursor)) != TimeState::value)
        return; // beyond the history or not fetched yet: nothing to read

    // Stands in for a missing history, so that the code below can loop without testing the pointer
    // again.
    static const std::vector<RecorderHistoryTrack> noHistory;
    const std::vector<RecorderHistoryTrack> &history = c.rp.history ? *c.rp.history : noHistory;
    std::vector<RecorderReadoutRow> rows;
    for (std::size_t i : c.drawn) {
        const RecorderSeries &pen = c.pens[i];
        const std::optional<NiceScale> &scale = c.scaleOf(pen);
        if (!scale)
            continue;
        const std::optional<RecorderPoint> sample = recorderNearestSample(pen, cursor);
        if (!sample || !sample->hasValue())
            continue;
        // The dot sits at the cursor's x, not at the sample's own time, which keeps the dots of
        // all pens on the dashed line.
        dot(p, QPointF(x, c.yOf(sample->value, *scale)), 4.5, pen.color, style.ground);
        // The live value is column 0, under the "now" label added below; the history cells are
        // appended after it, in line with the track labels.
        RecorderReadoutRow row{pen.color, pen.seriesShort, {recorderCursorValue(pen, sample->value)}};
        for (std::optional<QString> &cell :
             recorderHistoryCellsFor(cursor, recorderCursorValue, history, pen))
            row.values.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return;
    std::vector<QString> labels;
    // Without history the labels stay empty, and the card then uses its plain layout of one tag
    // and one value per row.
    if (!history.empty()) {
        labels.push_back(QStringLiteral("now"));
        for (const RecorderHistoryTrack &track : history)
            labels.push_back(track.label);
    }
    recorderPaintReadout(p, style, l.plot, recorderClockText(cursor), rows, x, labels);
}

void paintCaliper(const OverlayContext &c, QPainter &p, qint64 pinned, qint64 cursor)
{
    const RecorderLayout &l = c.l;
    const RecorderStyle &style = c.rp.style;
    const double xa = c.xClamped(pinned);
    const double xb = c.xClamped(cursor);
    // The cursor may lie on either side of the pinned instant; min and max keep the band's width
    // from going negative.
    const double left = std::min(xa, xb);
    p.fillRect(QRectF(left, l.plot.top(), std::max(xa, xb) - left, l.plot.height()), withOpacity(style.accent, 0.08));
    recorderDashLine(p, QPointF(xa, l.plot.top()), QPointF(xa, l.plot.bottom()), withOpacity(style.accent, 0.35),
                     {3, 3}, 1);
    recorderDashLine(p, QPointF(xb, l.plot.top()), QPointF(xb, l.plot.bottom()), withOpacity(style.accent, 0.6),
                     {3, 3}, 1);
    // Both ends must be readable for a difference. The band and the two lines are already painted
    // and stay.
    if (l.stateAt(double(pinned)) != TimeState::value || l.stateAt(double(cursor)) != TimeState::value)
        return;

    std::vector<RecorderReadoutRow> rows;
    for (std::size_t i : c.drawn) {
        const RecorderSeries &pen = c.pens[i];
        const std::optional<NiceScale> &scale = c.scaleOf(pen);
        if (!scale)
            continue;
        const std::optional<RecorderPoint> a = recorderNearestSample(pen, pinned);
        const std::optional<RecorderPoint> b = recorderNearestSample(pen, cursor);
        // A pen that lacks a reading at one end is left out whole, with neither dot nor row.
        if (!a || !b || !a->hasValue() || !b->hasValue())
            continue;
        dot(p, QPointF(xa, c.yOf(a->value, *scale)), 4, pen.color, style.ground);
        dot(p, QPointF(xb, c.yOf(b->value, *scale)), 4, pen.color, style.ground);
        // The change runs from the pinned instant to the cursor, even when the cursor is the
        // earlier one: 10 at the pin and 7 at the cursor reads as −3.
        rows.push_back({pen.color, pen.seriesShort, {recorderDeltaValue(pen, a->value, b->value)}});
    }
    if (rows.empty())
        return;
    // The header shows the size of the span without a direction, and the card follows the cursor's
    // end of the caliper.
    const qint64 span = cursor >= pinned ? cursor - pinned : pinned - cursor;
    recorderPaintReadout(p, style, l.plot, QStringLiteral("Δ ") + recorderFmtDuration(span), rows, xb);
}

} // namespace

QString recorderCursorValue(const RecorderSeries &pen, double value)
{
    // Clamped while still 64 bits wide, so an extreme setting cannot wrap in the cast to int.
    const int decimals = int(std::clamp<qint64>(pen.decimals.value_or(1), 0, 20));
    if (!pen.format)
        return QString::number(value, 'f', decimals);
    return pen.format(value, decimals);
}

QString recorderDeltaValue(const RecorderSeries &pen, double from, double to)
{
    const double d = to - from;
    // A change that is not a number reads as a rise, like zero.
    const QString sign = d < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
    // The pen's format sees only the magnitude and the sign is put in front: 12.5 to 10 gives
    // "−2.5" at one decimal. A fall too small for the decimals keeps its sign, as in "−0.0".
    return sign + recorderCursorValue(pen, std::abs(d));
}

// The lowest qint64 has no positive counterpart, so the largest value replaces it rather than
// negating it, which would overflow. As an example, 7500000 ms are 7500 s, that is 2 hours and 125
// % 60 = 5 minutes, "2h 5m"; 59999 ms read "59s".
QString recorderFmtDuration(qint64 ms)
{
    // Whole units, truncated; a negative span reads as its size.
    const qint64 total =
        ms < 0 ? (ms == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -ms) : ms;
    const qint64 seconds = total / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1h %2m").arg(h).arg(m);
    if (m < 1)
        return QStringLiteral("%1s").arg(s);
    return QStringLiteral("%1m %2s").arg(m).arg(s);
}

double recorderCardContentWidth(const std::vector<double> &columnWidths, double tagWidth)
{
    // Each column brings its own 14 px gap on its left: a tag of 20 with columns of 30 and 40
    // makes 20 + 44 + 54 = 118.
    double w = tagWidth;
    for (double c : columnWidths)
        w += c + 14;
    return w;
}

RecorderReadoutGeometry recorderReadoutGeometry(const RecorderStyle &style, const QRectF &plot,
                                                const QString &header,
                                                const std::vector<RecorderReadoutRow> &rows, double anchorX,
                                                const std::vector<QString> &columnLabels)
{
    const TextStyle valueStyle = readoutValueStyle(style);
    const double valueHeight = textHeight(valueStyle);
    const double tagHeight = textHeight(style.axisLabelStyle);
    RecorderReadoutGeometry g;
    g.headerHeight = textHeight(style.captionStyle);
    const double headerWidth = textWidth(style.captionStyle, header);
    // The header sets the least width; rows or columns can only widen the card.
    double content = headerWidth;
    for (const RecorderReadoutRow &row : rows)
        g.tagWidth = std::max(g.tagWidth, textWidth(style.axisLabelStyle, row.tag));
    std::vector<double> widths;
    if (!columnLabels.empty()) {
        for (std::size_t i = 0; i < columnLabels.size(); ++i) {
            double w = textWidth(style.axisLabelStyle, columnLabels[i]);
            // Rows may be shorter than the label list, and empty cells do not count towards the
            // column's width.
            for (const RecorderReadoutRow &row : rows)
                if (i < row.values.size() && row.values[i])
                    w = std::max(w, textWidth(valueStyle, *row.values[i]));
            widths.push_back(w);
        }
        // The comparison columns go last first; the live column always stays.
        while (widths.size() > 1 && recorderCardContentWidth(widths, g.tagWidth) + 16 > plot.width())
            widths.pop_back();
        // At least one column is kept, even if it alone is wider than the plot. With a plot of
        // 150, a tag of 20 and three columns of 40, the card needs 182 + 16 = 198; without the
        // last column it needs 144, so two stay.
        g.keptColumns = widths.size();
        content = std::max(content, recorderCardContentWidth(widths, g.tagWidth));
        g.labelBand = textHeight(style.axisLabelStyle) + 3;
    } else {
        for (const RecorderReadoutRow &row : rows) {
            const double value =
                !row.values.empty() && row.values[0] ? textWidth(valueStyle, *row.values[0]) : 0;
            // Without columns each row is measured by its own tag, as its value is aligned to the
            // card's edge and not to the other rows.
            content = std::max(content, textWidth(style.axisLabelStyle, row.tag) + 12 + value);
        }
    }
    double rowsHeight = 0;
    for (const RecorderReadoutRow &row : rows) {
        // A row without values is only as tall as its tag.
        const bool anyValue =
            std::any_of(row.values.begin(), row.values.end(), [](const auto &v) { return v.has_value(); });
        const double h = std::max(tagHeight, anyValue ? valueHeight : 0.0);
        g.rowHeights.push_back(h);
        rowsHeight += h + 3;
    }
    // The 16 is 8 px of padding on each side. The height below holds 6 px at the top and bottom, 3
    // px under the header and 3 px after each row, the same steps recorderPaintReadout takes.
    const double width = content + 16;
    const double height = g.headerHeight + 12 + 3 + g.labelBand + rowsHeight;
    // Right of the anchor, flipped to its left near the plot's right edge.
    double left = anchorX + 14;
    if (left + width > plot.right())
        left = anchorX - 14 - width;
    // The flipped card can stick out on the left of a narrow plot, so it is pulled back inside
    // after the side is chosen.
    left = clampSafe(left, plot.left(), plot.right() - width);
    const double top = clampSafe(plot.top() + 8, plot.top(), plot.bottom() - height);
    g.card = QRectF(left, top, width, height);
    // Running right edge of the columns. With the card at 100, a tag of 20 and columns of 30 and
    // 40 it starts at 128 and yields 172 and 226, which leaves 8 px to a card edge at 234.
    double right = left + 8 + g.tagWidth;
    for (double w : widths) {
        right += w + 14;
        g.columnRights.push_back(right);
    }
    return g;
}

void recorderPaintReadout(QPainter &p, const RecorderStyle &style, const QRectF &plot, const QString &header,
                          const std::vector<RecorderReadoutRow> &rows, double anchorX,
                          const std::vector<QString> &columnLabels)
{
    const RecorderReadoutGeometry g =
        recorderReadoutGeometry(style, plot, header, rows, anchorX, columnLabels);
    const QRectF &card = g.card;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // Ground first, nearly opaque, so that the traces do not disturb the text; the accent tint and
    // the border follow on the same shape.
    p.setBrush(withOpacity(style.ground, 0.96));
    p.drawRoundedRect(card, style.readoutRadius, style.readoutRadius);
    p.setBrush(withOpacity(style.accent, 0.06));
    p.drawRoundedRect(card, style.readoutRadius, style.readoutRadius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(style.axis, style.hairline));
    p.drawRoundedRect(card, style.readoutRadius, style.readoutRadius);

    const TextStyle valueStyle = readoutValueStyle(style);
    const double left = card.left() + 8;
    drawTextAt(p, style.captionStyle, header, left, card.top() + 6, style.inkMuted);
    double y = card.top() + 6 + g.headerHeight + 3;
    // Must be the same test as in recorderReadoutGeometry, which fills keptColumns and
    // columnRights only when there are labels.
    const bool columns = !columnLabels.empty();
    if (columns) {
        for (std::size_t i = 0; i < g.keptColumns; ++i)
            drawTextRightAligned(p, style.axisLabelStyle, columnLabels[i], g.columnRights[i], y,
                                 style.inkMuted);
        y += g.labelBand;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RecorderReadoutRow &row = rows[r];
        drawTextAt(p, style.axisLabelStyle, row.tag, left, y, style.inkSecondary);
        if (columns) {
            // Cells of dropped columns are skipped, and a short row leaves its remaining columns
            // blank.
            for (std::size_t i = 0; i < g.keptColumns && i < row.values.size(); ++i)
                if (row.values[i])
                    drawTextRightAligned(p, valueStyle, *row.values[i], g.columnRights[i], y, row.color);
        } else if (!row.values.empty() && row.values[0]) {
            drawTextRightAligned(p, valueStyle, *row.values[0], card.right() - 8, y, row.color);
        }
        // rowHeights holds one entry per row in the same order, so the two lists are walked
        // together.
        y += g.rowHeights[r] + 3;
    }
    p.restore();
}

RecorderPenTipLook recorderPenTipLook(const RecorderStyle &style, const QColor &penColor, bool compact,
                                      bool isStale, double breath)
{
    // A breath outside 0..1 (or not a number) must not blow the halo up.
    const double phase = isStale || !std::isfinite(breath) ? 0.0 : std::clamp(breath, 0.0, 1.0);
    const QColor c = isStale ? style.staleGrey : penColor;
    RecorderPenTipLook look;
    // Over a breath the halo grows from 9 to 10.35 px (8 to 9.2 when compact) while its opacity
    // falls from 0.12 to 0.06. A stale pen has phase 0 and stands still.
    look.haloRadius = (compact ? 8 : 9) * (1 + 0.15 * phase);
    look.halo = withOpacity(c, (1 - 0.5 * phase) * 0.12);
    look.ringRadius = compact ? 5.5 : 6.5;
    look.ring = withOpacity(c, 0.28);
    look.coreRadius = compact ? 3 : 3.5;
    look.core = isStale ? style.staleInk : mixColor(withOpacity(c, 1), withOpacity(style.tipCore, 1), 0.35);
    return look;
}

std::optional<QRectF> recorderPenTipBounds(const RecorderPainter &rp)
{
    if (!rp.series || !rp.layout || !rp.drawPenTip)
        return std::nullopt;
    // The empty list and the 0 are placeholders until findDrawnPens fills them.
    OverlayContext c{rp, *rp.layout, *rp.series, {}, 0};
    if (!findDrawnPens(c))
        return std::nullopt;
    const std::optional<QPointF> centre = penTipCentre(c);
    if (!centre)
        return std::nullopt;
    // The halo at its widest breath, and room for its antialiased edge.
    const double r = recorderPenTipLook(rp.style, QColor(), rp.compact, false, 1).haloRadius + 2;
    // A tip that is not compact gives 10.35 + 2 = 12.35 px, so a square 24.7 px wide around the
    // reading.
    return QRectF(centre->x() - r, centre->y() - r, 2 * r, 2 * r);
}

void paintRecorderOverlay(const RecorderPainter &rp, QPainter &p)
{
    if (!rp.series || !rp.layout)
        return;
    OverlayContext c{rp, *rp.layout, *rp.series, {}, 0};
    if (!findDrawnPens(c))
        return;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The tip comes first, so the caliper or cursor lies over it.
    if (rp.drawPenTip)
        paintPenTip(c, p);
    // A pinned instant without a cursor paints nothing, since the caliper needs both ends.
    if (rp.pinnedTime && rp.cursorTime)
        paintCaliper(c, p, *rp.pinnedTime, *rp.cursorTime);
    else if (rp.cursorTime)
        paintCursor(c, p, *rp.cursorTime);
    p.restore();
}

} // namespace vo
