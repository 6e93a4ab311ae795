#include "app/rendering/instruments/recorder_column_spans.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vo {

RecorderColumnSpans recorderColumnSpans(const std::vector<QPolygonF> &lines, const QRectF &plot, double dpr,
                                        double width)
{
    RecorderColumnSpans out;
    const int c0 = int(std::floor(plot.left() * dpr));
    const int c1 = int(std::ceil(plot.right() * dpr)); // exclusive
    if (c1 <= c0)
        return out;
    out.firstColumn = c0;
    out.top.assign(std::size_t(c1 - c0), std::numeric_limits<float>::infinity());
    out.bottom.assign(std::size_t(c1 - c0), -std::numeric_limits<float>::infinity());
    const double r = width * dpr / 2;
    const auto widen = [&](int c, double lo, double hi) {
        float &t = out.top[std::size_t(c - c0)];
        float &b = out.bottom[std::size_t(c - c0)];
        t = std::min(t, float(lo - r));
        b = std::max(b, float(hi + r));
    };
    for (const QPolygonF &line : lines) {
        if (line.size() == 1) {
            const double x = line[0].x() * dpr;
            const double y = line[0].y() * dpr;
            for (int c = std::max(c0, int(std::floor(x - r))); c < std::min(c1, int(std::floor(x + r)) + 1);
                 ++c)
                widen(c, y, y);
            continue;
        }
        for (qsizetype i = 1; i < line.size(); ++i) {
            double ax = line[i - 1].x() * dpr, ay = line[i - 1].y() * dpr;
            double bx = line[i].x() * dpr, by = line[i].y() * dpr;
            if (ax > bx) {
                std::swap(ax, bx);
                std::swap(ay, by);
            }
            const int first = std::max(c0, int(std::floor(ax - r)));
            const int last = std::min(c1 - 1, int(std::floor(bx + r)));
            const double dx = bx - ax;
            for (int c = first; c <= last; ++c) {
                // The part of the edge within reach of the column's pixels.
                const double xl = std::max(ax, c - r);
                const double xr = std::min(bx, c + 1 + r);
                if (xl > xr)
                    continue;
                double yl = ay, yr = by;
                if (dx > 0) {
                    yl = ay + (by - ay) * (xl - ax) / dx;
                    yr = ay + (by - ay) * (xr - ax) / dx;
                }
                widen(c, std::min(yl, yr), std::max(yl, yr));
            }
        }
    }
    // Nothing outside the plot.
    const float top = float(plot.top() * dpr);
    const float bottom = float(plot.bottom() * dpr);
    for (std::size_t k = 0; k < out.top.size(); ++k) {
        out.top[k] = std::max(out.top[k], top);
        out.bottom[k] = std::min(out.bottom[k], bottom);
    }
    return out;
}

namespace {

// The device pixels a solid fill may touch when the painter draws straight
// onto a 32-bit premultiplied image at `dpr` device pixels per pixel, a power
// of two (so every edge maps to device pixels exactly), with no other
// transformation, full opacity and source-over, clipped to `clip` alone (as
// setClipRect gives it): the clip in device pixels, rounded as the raster
// engine rounds it. None otherwise.
std::optional<QRect> directFillArea(QPainter &p, const QRectF &clip, double dpr)
{
    const QPaintDevice *device = p.device();
    int exponent = 0;
    if (!device || device->devType() != QInternal::Image || std::frexp(dpr, &exponent) != 0.5 ||
        p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        p.deviceTransform() != QTransform::fromScale(dpr, dpr) || !p.paintEngine() ||
        p.paintEngine()->type() != QPaintEngine::Raster)
        return std::nullopt;
    const auto *image = static_cast<const QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != dpr)
        return std::nullopt;
    // setClipRect hands the engine the corners x, y and x + w, y + h.
    const double right = clip.x() + clip.width();
    const double bottom = clip.y() + clip.height();
    const QRectF edges(clip.x() * dpr, clip.y() * dpr, (right - clip.x()) * dpr, (bottom - clip.y()) * dpr);
    const int x1 = qRound(edges.x());
    const int y1 = qRound(edges.y());
    const int x2 = qRound(edges.right());
    const int y2 = qRound(edges.bottom());
    return QRect(x1, y1, x2 - x1, y2 - y1).normalized() & QRect(QPoint(0, 0), image->size());
}

// A solid fill's blend of the premultiplied `color` over a premultiplied
// pixel, to the byte: the colour plus what is there times its remaining
// transparency, each channel rounded from 255ths.
inline quint32 overPixel(quint32 dest, quint32 color, quint32 inverseAlpha)
{
    constexpr quint64 kLanes = 0x00ff00ff00ff00ffULL;
    quint64 t = ((quint64(dest) | (quint64(dest) << 24)) & kLanes) * inverseAlpha;
    t = ((t + ((t >> 8) & kLanes) + 0x0080008000800080ULL) >> 8) & kLanes;
    return color + (quint32(t) | quint32(t >> 24));
}

} // namespace

void paintRecorderColumnSpans(QPainter &p, const RecorderColumnSpans &spans, const QColor &color, double dpr,
                              const QRectF &clip, bool throughPainter)
{
    // Device pixels: whole rows at the colour, the partly covered end rows at
    // the covered share of its alpha; one fill per piece of a column, either
    // written straight into the image, blended as the engine blends a solid
    // fill, or through the painter.
    const double alpha = color.alphaF();
    QColor partial = color;
    const std::optional<QRect> direct = throughPainter ? std::nullopt : directFillArea(p, clip, dpr);
    uchar *bits = nullptr;
    qsizetype stride = 0;
    const auto premultiplied = [](const QColor &c) { return qPremultiply(c.rgba64()).toArgb32(); };
    quint32 whole = 0;
    if (direct) {
        auto *image = static_cast<QImage *>(p.device());
        bits = image->bits(); // the painter holds it unshared: no copy
        stride = image->bytesPerLine();
        whole = premultiplied(color);
    } else {
        p.save();
        p.setClipRect(clip);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    const double unit = 1 / dpr;
    const auto fill = [&](int column, int row, int rows, double coverage) {
        if (rows <= 0 || coverage <= 0)
            return;
        if (coverage < 1)
            partial.setAlphaF(float(alpha * coverage));
        if (!direct) {
            p.fillRect(QRectF(column * unit, row * unit, unit, rows * unit), coverage < 1 ? partial : color);
            return;
        }
        if (column < direct->left() || column > direct->right())
            return;
        const quint32 c = coverage < 1 ? premultiplied(partial) : whole;
        const quint32 inverse = 255 - qAlpha(c);
        const int last = std::min(row + rows - 1, direct->bottom());
        for (int y = std::max(row, direct->top()); y <= last; ++y) {
            auto *px = reinterpret_cast<quint32 *>(bits + y * stride) + column;
            *px = inverse == 0 ? c : overPixel(*px, c, inverse);
        }
    };
    for (std::size_t k = 0; k < spans.top.size(); ++k) {
        const double t = spans.top[k];
        const double b = spans.bottom[k];
        if (!(t < b))
            continue;
        const int column = spans.firstColumn + int(k);
        const int rt = int(std::floor(t));
        const int rb = int(std::floor(b));
        if (rt == rb) {
            fill(column, rt, 1, b - t);
            continue;
        }
        fill(column, rt, 1, rt + 1 - t);
        fill(column, rt + 1, rb - rt - 1, 1);
        fill(column, rb, 1, b - rb);
    }
    if (!direct)
        p.restore();
}

void paintRecorderArea(QPainter &p, const RecorderColumnSpans &area, double bottom, const QBrush &brush,
                       double dpr, bool byColumn)
{
    const double unit = 1 / dpr;
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A column's fill reaches from its rounded top to `bottom`. With a pixel
    // ratio that is a power of two and no other transformation, every edge
    // maps to device px exactly, so the column covers the rows [top, bottom
    // rounded) and any rectangle of whole device px covers just its own.
    int mantissaExp = 0;
    const bool exact = !byColumn && std::frexp(dpr, &mantissaExp) == 0.5 &&
                       p.deviceTransform() == QTransform::fromScale(dpr, dpr);
    if (!exact) {
        for (std::size_t k = 0; k < area.top.size(); ++k) {
            if (!(area.top[k] <= area.bottom[k]))
                continue;
            const double top = std::round(area.top[k]);
            if (top < bottom)
                p.fillRect(
                    QRectF((area.firstColumn + int(k)) * unit, top * unit, unit, (bottom - top) * unit),
                    brush);
        }
        p.setRenderHint(QPainter::Antialiasing, aa);
        return;
    }
    // The columns' rows cut into slabs as wide as they reach: a stack of the
    // slabs still open, each higher (a smaller top row) than the one below,
    // closed where a column stops short of it.
    const int end = qRound(bottom); // the row past the last filled one
    struct Open {
        int first; // index of the slab's first column
        int top;   // its first row
    };
    std::vector<Open> open;
    const auto fill = [&](int first, int last, int top, int bottomRow) {
        if (bottomRow > top)
            p.fillRect(QRectF((area.firstColumn + first) * unit, top * unit, (last - first) * unit,
                              (bottomRow - top) * unit),
                       brush);
    };
    const int n = int(area.top.size());
    for (int k = 0; k <= n; ++k) {
        int top = end;
        if (k < n && area.top[std::size_t(k)] <= area.bottom[std::size_t(k)]) {
            const double rounded = std::round(area.top[std::size_t(k)]);
            if (rounded < bottom)
                top = int(std::min<double>(rounded, end));
        }
        int first = k;
        while (!open.empty() && open.back().top < top) {
            const Open o = open.back();
            open.pop_back();
            const int below = open.empty() ? end : open.back().top;
            fill(o.first, k, o.top, std::min(top, below));
            first = o.first;
        }
        if (top < end && (open.empty() || open.back().top > top))
            open.push_back({first, top});
    }
    p.setRenderHint(QPainter::Antialiasing, aa);
}

} // namespace vo
