/*
 * Computes and paints a straight gauge from a plain description, keeping no state between calls.
 * The track and its bands form one group across the box, and a single scale factor shrinks
 * thickness, gap, bands and mark length together when the box is too thin. Bands, bar and marks
 * all take their places from linearGaugePosition, so they agree on where a value lies. Painting
 * runs from track to bands to bar to marks, each over the one before.
 */
#include "app/rendering/panels/linear_gauge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

// How much of the box's cross extent the track and bands take, 1 when they fit.
double crossScale(const QRectF &box, const LinearGaugePaintContext &ctx, double group)
{
    const double room = ctx.vertical ? box.width() : box.height();
    // The negated comparisons also catch NaN. A scale of 0 collapses the track, and fillRounded
    // then draws nothing.
    if (!(group > 0) || !(room > 0))
        return 0;
    // With the default sizes the group is 14 + 2 + 6 = 22, so a room of 11 gives 0.5 and a room of
    // 40 gives 1.
    return std::min(1.0, room / group);
}

double groupExtent(const LinearGaugePaintContext &ctx)
{
    // The gap counts only when there are bands, so a bare track is centred on its own.
    return ctx.thickness + (ctx.bands.empty() ? 0 : ctx.bandGap + ctx.bandThickness);
}

double fractionOf(const LinearGaugePaintContext &ctx, double value)
{
    // This guards the division below against an empty axis and sends NaN and infinite values to
    // the minimum end.
    if (!(ctx.min < ctx.max) || !std::isfinite(value))
        return 0;
    return std::clamp((value - ctx.min) / (ctx.max - ctx.min), 0.0, 1.0);
}

void fillRounded(QPainter &p, const QRectF &r, const QColor &color)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // Half the shorter side makes the ends fully round. A bar shorter than the track is thick gets
    // a smaller radius.
    const double radius = std::min(r.width(), r.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}

} // namespace

QRectF linearGaugeTrackRect(const QRectF &box, const LinearGaugePaintContext &ctx)
{
    const double group = groupExtent(ctx);
    const double k = crossScale(box, ctx, group);
    const double t = ctx.thickness * k;
    if (ctx.vertical) {
        // The whole group is centred, not the track. In a box 40 wide with a group of 22 the track
        // starts 9 from the left and the bands follow it.
        const double left = box.center().x() - group * k / 2;
        return QRectF(left, box.top(), t, box.height());
    }
    const double top = box.center().y() - group * k / 2;
    return QRectF(box.left(), top, box.width(), t);
}

double linearGaugePosition(const QRectF &box, const LinearGaugePaintContext &ctx, double value)
{
    const QRectF track = linearGaugeTrackRect(box, ctx);
    const double f = fractionOf(ctx, value);
    // Screen y grows downwards, so a vertical value is measured up from the bottom. On an axis of
    // 0 to 100, 25 lies 50 above the bottom of a track 200 high.
    return ctx.vertical ? track.bottom() - f * track.height() : track.left() + f * track.width();
}

void paintLinearGauge(QPainter &p, const QRectF &box, const LinearGaugePaintContext &ctx)
{
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    const double group = groupExtent(ctx);
    const double k = crossScale(box, ctx, group);
    const QRectF track = linearGaugeTrackRect(box, ctx);
    const bool axis = ctx.min < ctx.max;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, track, ctx.track);

    // Bands and marks need an axis to stand on.
    if (axis) {
        const double bandOffset = (ctx.thickness + ctx.bandGap) * k;
        const double bandSize = ctx.bandThickness * k;
        for (const LinearGaugeBand &b : ctx.bands) {
            const double a = linearGaugePosition(box, ctx, b.start);
            const double e = linearGaugePosition(box, ctx, b.end);
            // On a vertical gauge the higher value has the smaller y. The minimum and the absolute
            // difference give a rectangle of positive size whichever end comes first.
            const QRectF r =
                ctx.vertical ? QRectF(track.left() + bandOffset, std::min(a, e), bandSize, std::abs(e - a))
                             : QRectF(std::min(a, e), track.top() + bandOffset, std::abs(e - a), bandSize);
            p.fillRect(r, b.color);
        }
    }
    if (ctx.showPointer && axis) {
        // A value at or below min is clamped to the minimum end, so the bar has no length and
        // fillRounded skips it.
        const double at = linearGaugePosition(box, ctx, ctx.value);
        const QRectF bar = ctx.vertical
                               ? QRectF(track.left(), at, track.width(), track.bottom() - at)
                               : QRectF(track.left(), track.top(), at - track.left(), track.height());
        fillRounded(p, bar, ctx.pointer);
    }
    if (axis) {
        const double len = ctx.markLength * k;
        const QPointF c = track.center();
        for (double m : ctx.marks) {
            // Positions are clamped to the axis, so without this test a mark outside the range
            // would appear at one of the ends. Marks exactly on an end are left out too.
            if (!(m > ctx.min && m < ctx.max))
                continue;
            const double at = linearGaugePosition(box, ctx, m);
            const QRectF r = ctx.vertical
                                 ? QRectF(c.x() - len / 2, at - ctx.markWidth / 2, len, ctx.markWidth)
                                 : QRectF(at - ctx.markWidth / 2, c.y() - len / 2, ctx.markWidth, len);
            p.fillRect(r, ctx.marker);
        }
    }
    p.restore();
}

} // namespace vo
