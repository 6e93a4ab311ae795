/*
 * Draws a dashed rounded outline by cutting the dashes itself instead of using a pen's dash
 * pattern. A closed contour is built first, flattened into polylines and measured along its
 * length; each dash is then copied out as an open piece, and paint() strokes the pieces with a
 * solid pen. Dash lengths therefore stay in pixels whatever the stroke width.
 */
#include "app/features/overview/dashed_outline_painter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace vo::overview {

namespace {

// Appends the stretch of a polyline from distance `from` to `to` as an open sub-path.
void appendStretch(QPainterPath &out, const QPolygonF &line, const std::vector<double> &at, double from,
                   double to)
{
    // One moveTo per stretch: a dash that runs round a corner continues through several segments
    // as a single sub-path, so its pieces are joined.
    bool started = false;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const double a = at[std::size_t(i - 1)];
        const double b = at[std::size_t(i)];
        // Skips segments that end before the stretch, and those without length, which would divide
        // by zero in pointAt.
        if (b <= from || b == a)
            continue;
        if (a >= to)
            break;
        const QPointF p = line[i - 1];
        const QPointF q = line[i];
        // Interpolates by distance along the line: on a segment from 10 to 20, distance 14 lies
        // 0.4 of the way from p to q.
        const auto pointAt = [&](double d) { return p + (q - p) * ((d - a) / (b - a)); };
        if (!started) {
            out.moveTo(pointAt(std::max(from, a)));
            started = true;
        }
        out.lineTo(pointAt(std::min(to, b)));
    }
}

} // namespace

QPainterPath DashedOutlinePainter::outline(const QSizeF &size) const
{
    QPainterPath path;
    if (!(size.width() > 0) || !(size.height() > 0))
        return path;
    const double inset = strokeWidth / 2;
    const QRectF r(inset, inset, std::max(0.0, size.width() - strokeWidth),
                   std::max(0.0, size.height() - strokeWidth));
    // The radius cannot exceed half the shorter side. A 20 by 10 box with a 1 px stroke leaves 19
    // by 9, so a radius of 16 becomes 4.5.
    const double rr = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    // Clockwise from the end of the top-left corner, so the top edge starts the contour.
    path.moveTo(r.left() + rr, r.top());
    path.lineTo(r.right() - rr, r.top());
    // Qt counts angles anticlockwise, so the negative sweep keeps the contour clockwise.
    path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
    path.lineTo(r.right(), r.bottom() - rr);
    path.arcTo(QRectF(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
    path.lineTo(r.left() + rr, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * rr, 2 * rr, 2 * rr), 270, -90);
    path.lineTo(r.left(), r.top() + rr);
    path.arcTo(QRectF(r.left(), r.top(), 2 * rr, 2 * rr), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath DashedOutlinePainter::dashes(const QSizeF &size) const
{
    QPainterPath out;
    const QPainterPath shape = outline(size);
    if (shape.isEmpty())
        return out;
    for (const QPolygonF &contour : shape.toSubpathPolygons()) {
        // at[i] is the distance travelled from the contour's start to point i.
        std::vector<double> at(std::size_t(contour.size()), 0.0);
        for (qsizetype i = 1; i < contour.size(); ++i) {
            const QPointF d = contour[i] - contour[i - 1];
            at[std::size_t(i)] = at[std::size_t(i - 1)] + std::hypot(d.x(), d.y());
        }
        const double length = at.empty() ? 0 : at.back();
        // Dashes start every 7 px and the last is cut at the end: a length of 16 gives 0 to 4, 7
        // to 11 and 14 to 16.
        for (double start = 0; start < length; start += kOutlineDashPeriod)
            appendStretch(out, contour, at, start, std::min(start + kOutlineDash, length));
    }
    return out;
}

void DashedOutlinePainter::paint(QPainter &p, const QSizeF &size) const
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::FlatCap); // a cap would lengthen every dash
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(dashes(size));
    p.restore();
}

bool DashedOutlinePainter::shouldRepaint(const DashedOutlinePainter &old) const
{
    return old.color != color || old.strokeWidth != strokeWidth || old.radius != radius;
}

} // namespace vo::overview
