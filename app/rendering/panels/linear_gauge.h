#pragma once

// A linear gauge: a rounded track along an axis, coloured bands beside it, a
// bar from the axis minimum to the value and thin marks across the track.
// Painted from a plain description so it can be drawn and checked anywhere.

#include <QColor>
#include <QRectF>

#include <vector>

class QPainter;

namespace vo {

struct LinearGaugeBand {
    double start = 0;
    double end = 0;
    QColor color; // opacity already applied
    bool operator==(const LinearGaugeBand &) const = default;
};

struct LinearGaugePaintContext {
    bool vertical = false; // the minimum at the bottom
    double min = 0;
    double max = 100;
    double value = 0;        // where the bar ends; at or below min draws no bar
    bool showPointer = true; // false: a bare track
    QColor track;
    QColor pointer;
    QColor marker;
    std::vector<LinearGaugeBand> bands;
    std::vector<double> marks; // axis values
    double thickness = 14;     // track and bar
    double bandThickness = 6;
    double bandGap = 2; // between the track and its bands
    double markLength = 18;
    double markWidth = 2;
};

// The track's rectangle in `box`: centred across the box together with the
// bands when there are any, shrunk to fit a box thinner than track and bands.
QRectF linearGaugeTrackRect(const QRectF &box, const LinearGaugePaintContext &ctx);

// The position of an axis value along the track, in box coordinates (x for a
// horizontal gauge, y for a vertical one); clamped to the axis. An axis whose
// min is not below its max puts every value at its minimum end.
double linearGaugePosition(const QRectF &box, const LinearGaugePaintContext &ctx, double value);

// Paints the gauge into `box`. Bands are drawn below a horizontal track and to
// the right of a vertical one.
void paintLinearGauge(QPainter &p, const QRectF &box, const LinearGaugePaintContext &ctx);

} // namespace vo
