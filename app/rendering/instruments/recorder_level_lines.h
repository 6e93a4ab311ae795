#pragma once

// The recorder's level lines (value grid, limit rules, the reading line) and
// dashed strokes. A long antialiased level line costs the raster engine one
// blend per pixel each time; drawn into a kept picture once, it is copied on
// later paints wherever the copy gives the very same bytes.

#include <QLineF>
#include <QPointF>

#include <vector>

class QColor;
class QPainter;
class QPen;

namespace vo {

// The pictures of a chart's level lines; a RecorderTraceCache holds them.
class RecorderLineStrips;

// A stroke of butt-capped dashes from `a` to `b`: the pattern's lengths in px
// are used in turn, starting with a dash, and the last piece is cut at `b`.
// (QPen counts dash lengths in pen widths; this counts pixels.)
// With `strips`, a level line is drawn once into a picture kept there and then
// copied, wherever the copy gives the same bytes.
void recorderDashLine(QPainter &p, QPointF a, QPointF b, const QColor &color,
                      const std::vector<double> &pattern, double width, RecorderLineStrips *strips = nullptr);
// Level lines (every piece at one height) in `pen`, drawn as QPainter::drawLines
// draws them: from a picture in `strips` wherever that gives the same bytes.
void recorderLevelLines(QPainter &p, const QPen &pen, const std::vector<QLineF> &pieces,
                        RecorderLineStrips *strips);
// The same pieces, for tests.
std::vector<QLineF> recorderDashPieces(QPointF a, QPointF b, const std::vector<double> &pattern);

} // namespace vo
