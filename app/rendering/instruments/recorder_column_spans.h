#pragma once

// A stroke of a trace that has a vertex in most pixel columns, as one vertical
// span per device column: the band a pen of the given width covers there.
// Stroking such a path as an outline costs tens of milliseconds in the raster
// engine; filling one span per column costs a fraction of one, and the spans
// never overlap, so a translucent glow is blended once.

#include <QPolygonF>
#include <QRectF>

#include <vector>

class QBrush;
class QColor;
class QPainter;

namespace vo {

struct RecorderColumnSpans {
    int firstColumn = 0;    // device column of the first entry
    std::vector<float> top; // device px; top >= bottom: nothing in the column
    std::vector<float> bottom;
};

// The spans of a stroke of `width` logical px along the polylines, within the plot.
RecorderColumnSpans recorderColumnSpans(const std::vector<QPolygonF> &lines, const QRectF &plot, double dpr,
                                        double width);
// The spans filled in `color`, clipped to `clip` (in place of any clip the
// painter has), the partly covered end pixels at the covered share of its
// alpha. On a plain 32-bit image (no transformation, opacity or other
// composition) the pixels are written directly, to the bytes the painter's
// fills give; with `throughPainter` always through the painter, the reference
// the direct writes are checked against.
void paintRecorderColumnSpans(QPainter &p, const RecorderColumnSpans &spans, const QColor &color, double dpr,
                              const QRectF &clip, bool throughPainter = false);
// The area under a dense trace: each column filled in `brush` (a vertical
// gradient) from its highest point, rounded to a device row, down to `bottom`
// (device px). The columns are filled as the fewest full-width runs of rows
// wherever that covers the same device pixels (no transformation, a pixel
// ratio that is a power of two): one fill per run of rows instead of one per
// column, the pixels blended once each with the colour of their row. With
// `byColumn`, one fill per column: the reference the runs are checked against.
void paintRecorderArea(QPainter &p, const RecorderColumnSpans &area, double bottom, const QBrush &brush,
                       double dpr, bool byColumn = false);

} // namespace vo
