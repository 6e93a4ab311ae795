#include "app/rendering/instruments/recorder_level_lines.h"

#include "app/rendering/instruments/recorder_trace_cache.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

std::vector<QLineF> recorderDashPieces(QPointF a, QPointF b, const std::vector<double> &pattern)
{
    std::vector<QLineF> out;
    const double len = QLineF(a, b).length();
    if (!(len > 0) || !std::isfinite(len))
        return out;
    double sum = 0;
    for (double v : pattern)
        sum += std::max(0.0, v);
    if (!(sum > 0)) {
        out.emplace_back(a, b);
        return out;
    }
    const QPointF dir = (b - a) / len;
    double pos = 0;
    for (std::size_t k = 0; pos < len; ++k) {
        const double piece = std::max(0.0, pattern[k % pattern.size()]);
        const double end = std::min(pos + piece, len);
        if (k % 2 == 0 && end > pos)
            out.emplace_back(a + dir * pos, a + dir * end);
        pos = end;
    }
    return out;
}

// A level line drawn once into a transparent picture and then copied: a wide
// chart's grid, limit and reading lines are long antialiased strokes, or
// hundreds of short ones, and the engine blends their pixels one call each.
// Only where the copy gives the very same bytes: a thin solid pen (the
// engine's cosmetic stroker, which takes the ends as given), moved by whole
// pixels (exact in floating point), on a 32-bit image without transformation,
// clip or opacity, pieces far enough apart that no pixel is blended twice. A
// pixel a stroke covers by c is then c of the colour over what is there,
// whether it lands on the image or on the picture laid over it.
class RecorderLineStrips {
public:
    struct Strip {
        std::vector<QLineF> pieces;
        QRgba64 color;
        double width = 0;
        Qt::PenCapStyle cap = Qt::FlatCap;
        QPainter::RenderHints hints;
        QPoint origin;
        QImage image;
    };
    // The most recently used first; a chart draws a dozen or so level lines.
    std::vector<Strip> kept;
    static constexpr std::size_t kKept = 32;
};

// The trace cache's accessors of its strips live here, where the strips' type
// is complete.
RecorderLineStrips &RecorderTraceCache::lineStrips()
{
    if (!m_lineStrips)
        m_lineStrips = std::make_shared<RecorderLineStrips>();
    return *m_lineStrips;
}

std::size_t RecorderTraceCache::lineStripCount() const
{
    if (!m_lineStrips)
        return 0;
    return std::size_t(std::count_if(m_lineStrips->kept.begin(), m_lineStrips->kept.end(),
                                     [](const RecorderLineStrips::Strip &s) { return !s.image.isNull(); }));
}

namespace {

constexpr int kStripMargin = 3;

const RecorderLineStrips::Strip *levelStripFor(QPainter &p, const QPen &pen,
                                               const std::vector<QLineF> &pieces, RecorderLineStrips &strips)
{
    if (pieces.empty() || pen.style() != Qt::SolidLine || !(pen.widthF() <= 1) ||
        pen.brush().style() != Qt::SolidPattern)
        return nullptr;
    const double y = pieces.front().y1();
    double left = pieces.front().x1();
    double right = left;
    double lastEnd = -std::numeric_limits<double>::infinity();
    for (const QLineF &l : pieces) {
        // Level, left to right, at least two pixels apart.
        if (l.y1() != y || l.y2() != y || !(l.x1() <= l.x2()) || !(l.x1() >= lastEnd + 2) ||
            !std::isfinite(l.x2()))
            return nullptr;
        lastEnd = l.x2();
        right = l.x2();
    }
    if (!std::isfinite(y) || !std::isfinite(left))
        return nullptr;
    const QPaintDevice *device = p.device();
    if (!device || device->devType() != QInternal::Image || p.hasClipping() || p.opacity() != 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        p.deviceTransform().type() != QTransform::TxNone || !p.paintEngine() ||
        p.paintEngine()->type() != QPaintEngine::Raster)
        return nullptr;
    const auto *target = static_cast<const QImage *>(device);
    if (target->format() != QImage::Format_ARGB32_Premultiplied || target->devicePixelRatio() != 1)
        return nullptr;
    const QPoint origin(int(std::floor(left)) - kStripMargin, int(std::floor(y)) - kStripMargin);
    const QRect box(origin, QPoint(int(std::ceil(right)) + kStripMargin, int(std::ceil(y)) + kStripMargin));
    if (origin.x() < 0 || origin.y() < 0 || !QRect(QPoint(0, 0), target->size()).contains(box))
        return nullptr;

    const QRgba64 color = pen.color().rgba64();
    std::vector<RecorderLineStrips::Strip> &kept = strips.kept;
    const auto it = std::find_if(kept.begin(), kept.end(), [&](const RecorderLineStrips::Strip &s) {
        return s.color == color && s.width == pen.widthF() && s.cap == pen.capStyle() &&
               s.hints == p.renderHints() && s.pieces == pieces;
    });
    if (it == kept.end()) {
        // The first time the line is only noted: a chart drawn once (a cold
        // build, a pan frame) strokes it directly; the picture is made when
        // the same line is drawn again.
        if (kept.size() >= RecorderLineStrips::kKept)
            kept.pop_back();
        kept.insert(kept.begin(), {pieces, color, pen.widthF(), pen.capStyle(), p.renderHints(), origin, {}});
        return nullptr;
    }
    std::rotate(kept.begin(), it, it + 1);
    RecorderLineStrips::Strip &strip = kept.front();
    if (strip.image.isNull()) {
        strip.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        strip.image.fill(Qt::transparent);
        std::vector<QLineF> moved;
        moved.reserve(pieces.size());
        for (const QLineF &l : pieces)
            moved.emplace_back(l.p1() - QPointF(origin), l.p2() - QPointF(origin));
        QPainter g(&strip.image);
        g.setRenderHints(p.renderHints());
        g.setPen(pen);
        g.drawLines(moved.data(), int(moved.size()));
    }
    return &strip;
}

} // namespace

void recorderLevelLines(QPainter &p, const QPen &pen, const std::vector<QLineF> &pieces,
                        RecorderLineStrips *strips)
{
    if (pieces.empty())
        return;
    p.setPen(pen);
    if (strips) {
        if (const RecorderLineStrips::Strip *strip = levelStripFor(p, pen, pieces, *strips)) {
            p.drawImage(strip->origin, strip->image);
            return;
        }
    }
    p.drawLines(pieces.data(), int(pieces.size()));
}

void recorderDashLine(QPainter &p, QPointF a, QPointF b, const QColor &color,
                      const std::vector<double> &pattern, double width, RecorderLineStrips *strips)
{
    recorderLevelLines(p, QPen(color, width, Qt::SolidLine, Qt::FlatCap), recorderDashPieces(a, b, pattern),
                       strips);
}

} // namespace vo
