#include "app/rendering/instruments/recorder_painter.h"

#include "app/rendering/instruments/recorder_overlay.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace vo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Whether one coverage run holds each pair of consecutive samples. Samples come
// in time order, so the run found for the last pair is tried first.
class PairCover {
public:
    explicit PairCover(const std::vector<CoverageRun> &runs) : m_runs(runs) {}

    bool covers(qint64 a, qint64 b)
    {
        if (a >= b)
            return true;
        const auto n = std::ptrdiff_t(m_runs.size());
        const bool hit = m_k >= -1 && (m_k < 0 || m_runs[std::size_t(m_k)].startMs <= a) &&
                         (m_k + 1 >= n || m_runs[std::size_t(m_k + 1)].startMs > a);
        if (!hit) {
            const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), a,
                                             [](qint64 v, const CoverageRun &r) { return v < r.startMs; });
            m_k = std::ptrdiff_t(it - m_runs.begin()) - 1;
        }
        return m_k >= 0 && m_runs[std::size_t(m_k)].endMs >= b;
    }

private:
    const std::vector<CoverageRun> &m_runs;
    std::ptrdiff_t m_k = -2; // index of the last run starting at or before a; -1 none, -2 unknown
};

double clampInto(double v, const NiceScale &s)
{
    return std::clamp(v, s.min, s.max);
}

std::optional<std::size_t> lastReadingIndex(const RecorderSeries &pen)
{
    const auto pts = pen.points.span();
    for (std::size_t i = pts.size(); i > 0; --i)
        if (pts[i - 1].hasValue())
            return i - 1;
    return std::nullopt;
}

struct PlacedLabel {
    QRectF box;
    QString text;
    SafetyFamily family;
    double value;
};

void drawText(QPainter &p, const TextStyle &style, const QString &text, const QPointF &topLeft,
              const QColor &color)
{
    const double w = textWidth(style, text);
    const double h = textHeight(style);
    // A pixel of slack so that rounding never elides the text.
    paintTextLine(p, QRectF(topLeft, QSizeF(w + 1, h)), style, text, color, Qt::AlignLeft | Qt::AlignVCenter);
}

// The rest of an open column's run from sample `i`: the samples after it that
// are in time order, before `endMs` and hold values, with their extremes
// taken into the column's (the first of equal ones kept). Returns the index
// past the run. Whole blocks are read from their summaries. Kept out of line,
// so that the sample-by-sample walk around it stays tight.
[[gnu::noinline]] std::size_t extendColumnRun(std::span<const RecorderPoint> pts, std::size_t i, qint64 endMs,
                                              std::span<const RecorderBlock> blocks, double &vMin,
                                              std::size_t &iMin, double &vMax, std::size_t &iMax)
{
    // First where the run ends, then its extremes while the samples are in cache.
    qint64 prev = pts[i].timeMs;
    std::size_t j = i + 1;
    const RecorderPoint *data = pts.data();
    const std::size_t n = pts.size();
    const auto runs = [&](std::size_t k) {
        return data[k].timeMs < endMs && data[k].timeMs >= prev && data[k].value == data[k].value;
    };
    const auto extremes = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const double w = data[k].value;
            if (w < vMin) {
                vMin = w;
                iMin = k;
            }
            if (w > vMax) {
                vMax = w;
                iMax = k;
            }
        }
    };
    while (j < n && runs(j) && (blocks.empty() || j % kRecorderBlockSize != 0)) {
        prev = data[j].timeMs;
        ++j;
    }
    extremes(i + 1, j);
    if (!blocks.empty() && j % kRecorderBlockSize == 0) {
        // Whole blocks that the run holds: their times in order, below the
        // column's end, and values only, taken in sample order.
        for (std::size_t b = j / kRecorderBlockSize; b < blocks.size(); ++b) {
            const RecorderBlock &r = blocks[b];
            if (!r.plain || r.firstMs < prev || r.lastMs >= endMs)
                break;
            if (r.lo < vMin) {
                vMin = r.lo;
                iMin = j + r.loAt;
            }
            if (r.hi > vMax) {
                vMax = r.hi;
                iMax = j + r.hiAt;
            }
            prev = r.lastMs;
            j += kRecorderBlockSize;
        }
        const std::size_t from = j;
        while (j < n && runs(j)) {
            prev = data[j].timeMs;
            ++j;
        }
        extremes(from, j);
    }
    return j;
}

} // namespace

RecorderStyle RecorderStyle::of(const VorantisTheme &theme)
{
    const VorantisColors &c = *theme.colors;
    const VorantisDataViz &d = *theme.dataViz;
    const VorantisTypography &t = *theme.typography;
    RecorderStyle s;
    s.ground = c.canvas;
    s.grid = d.grid;
    s.axis = d.gridStrong;
    s.ink = c.textPrimary;
    s.inkSecondary = c.textSecondary;
    s.inkMuted = c.textTertiary;
    s.tipCore = c.signalPale;
    s.accent = c.accent;
    s.unfetched = c.track;
    s.staleGrey = c.inactive;
    s.staleInk = c.noData;
    s.bandOpacity = d.bandOpacity;
    s.normalFill = c.scaleMark;
    s.normalOpacity = theme.highContrast ? 0.25 : (theme.isDark ? 0.35 : 0.4);
    s.limitRule = d.marker;
    s.warningInk = c.warningText;
    s.alarmInk = c.alarmText;
    s.amber = c.warning;
    s.axisLabelStyle = t.micro;
    s.valueStyle = t.mono;
    s.captionStyle = t.caption;
    return s;
}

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

const RecorderLineStrips::Strip *levelStripFor(QPainter &p, const QPen &pen, const std::vector<QLineF> &pieces,
                                               RecorderLineStrips &strips)
{
    if (pieces.empty() || pen.style() != Qt::SolidLine || !(pen.widthF() <= 1) || pen.brush().style() != Qt::SolidPattern)
        return nullptr;
    const double y = pieces.front().y1();
    double left = pieces.front().x1();
    double right = left;
    double lastEnd = -std::numeric_limits<double>::infinity();
    for (const QLineF &l : pieces) {
        // Level, left to right, at least two pixels apart.
        if (l.y1() != y || l.y2() != y || !(l.x1() <= l.x2()) || !(l.x1() >= lastEnd + 2) || !std::isfinite(l.x2()))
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
        return s.color == color && s.width == pen.widthF() && s.cap == pen.capStyle() && s.hints == p.renderHints() &&
               s.pieces == pieces;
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
    recorderLevelLines(p, QPen(color, width, Qt::SolidLine, Qt::FlatCap), recorderDashPieces(a, b, pattern), strips);
}

std::optional<double> recorderSetpointAt(std::span<const RecorderPoint> samples, double t)
{
    // B: the first finite sample after t; A: the last finite one at or before it.
    const auto after =
        std::upper_bound(samples.begin(), samples.end(), t,
                         [](double v, const RecorderPoint &p) { return v < double(p.timeMs); });
    const RecorderPoint *a = nullptr;
    const RecorderPoint *b = nullptr;
    for (auto it = after; it != samples.end(); ++it)
        if (std::isfinite(it->value)) {
            b = &*it;
            break;
        }
    for (auto it = after; it != samples.begin();) {
        --it;
        if (std::isfinite(it->value)) {
            a = &*it;
            break;
        }
    }
    if (!a)
        return b ? std::optional<double>(b->value) : std::nullopt;
    if (!b)
        return a->value;
    if (b->timeMs > a->timeMs) {
        const double f = (t - double(a->timeMs)) / double(b->timeMs - a->timeMs);
        return a->value + (b->value - a->value) * f;
    }
    return a->value;
}

void recorderTrace(std::span<const RecorderPoint> pts, RecorderTraceField field, bool band,
                   const RecorderLayout &layout, const NiceScale &scale, double dpr, const Coverage *coverage,
                   bool thin, std::vector<QPolygonF> &out, std::span<const RecorderBlock> blocks)
{
    const double left = layout.plot.left();
    const double kx = layout.plot.width() / (layout.viewEndMs - layout.viewStartMs);
    const double vs = layout.viewStartMs;
    const double bottom = layout.plot.bottom();
    const double ky = layout.plot.height() / (scale.max - scale.min);
    const int columns = int(std::ceil(layout.plot.width() * dpr));
    const auto valueOf = [&](const RecorderPoint &p) {
        if (band && !(p.min < p.max))
            return kNaN;
        return field == RecorderTraceField::value ? p.value
               : field == RecorderTraceField::min ? p.min
                                                  : p.max;
    };
    const auto xOf = [&](const RecorderPoint &p) { return left + (double(p.timeMs) - vs) * kx; };
    const auto yOf = [&](double v) { return bottom - (clampInto(v, scale) - scale.min) * ky; };

    std::optional<PairCover> cover;
    if (coverage)
        cover.emplace(coverage->runs());
    QPolygonF cur;
    const auto endSegment = [&] {
        if (!cur.isEmpty()) {
            out.push_back(std::move(cur));
            cur = QPolygonF();
        }
    };
    const auto push = [&](std::size_t i) { cur.append(QPointF(xOf(pts[i]), yOf(valueOf(pts[i])))); };

    // The open column: its first, lowest, highest and last sample.
    bool open = false;
    int col = 0;
    std::size_t iFirst = 0, iMin = 0, iMax = 0, iLast = 0;
    double vMin = 0, vMax = 0;
    const auto flush = [&] {
        if (!open)
            return;
        std::size_t idx[4] = {iFirst, iMin, iMax, iLast};
        std::sort(idx, idx + 4);
        for (int k = 0; k < 4; ++k)
            if (k == 0 || idx[k] != idx[k - 1])
                push(idx[k]);
        open = false;
    };

    const bool fast = thin && !band && field == RecorderTraceField::value && !cover;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const RecorderPoint &p = pts[i];
        if (cover && i > 0 && !cover->covers(pts[i - 1].timeMs, p.timeMs)) {
            flush();
            endSegment();
        }
        const double v = valueOf(p);
        if (!std::isfinite(v)) {
            flush();
            endSegment();
            continue;
        }
        if (!thin) {
            push(i);
            continue;
        }
        // Everything left or right of the plot shares one column on each side.
        const double cx = (xOf(p) - left) * dpr;
        const int c = cx < 0 ? -1 : cx >= columns ? columns : int(cx);
        if (open && c == col) {
            if (v < vMin) {
                vMin = v;
                iMin = i;
            }
            if (v > vMax) {
                vMax = v;
                iMax = i;
            }
            iLast = i;
        } else {
            flush();
            open = true;
            col = c;
            iFirst = iMin = iMax = iLast = i;
            vMin = vMax = v;
        }
        // The rest of the column in a tight loop while the samples stay in time
        // order, hold values and need no coverage test; anything else goes
        // back to the sample-by-sample walk above.
        if (fast) {
            const double tEnd = c < 0          ? vs
                                : c >= columns ? std::numeric_limits<double>::infinity()
                                               : vs + (double(c + 1) / dpr) / kx;
            const qint64 endMs = c >= columns ? std::numeric_limits<qint64>::max() : qint64(std::ceil(tEnd));
            const std::size_t j = extendColumnRun(pts, i, endMs, blocks, vMin, iMin, vMax, iMax);
            if (j > i + 1) {
                iLast = j - 1;
                i = j - 1;
            }
        }
    }
    flush();
    endSegment();
}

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

void RecorderTraceCache::update(const RecorderPens &pens, std::size_t primary, const RecorderLayout &l,
                                double dpr)
{
    const Coverage *coverage = l.domain && l.domain->coverage ? l.domain->coverage.get() : nullptr;
    Key key{pens.get(),
            l.viewStartMs,
            l.viewEndMs,
            l.plot,
            l.leftScale,
            l.rightScale,
            dpr,
            coverage,
            coverage ? coverage->version() : 0,
            l.domain.has_value()};
    if (m_key && *m_key == key)
        return;
    m_key = key;
    ++m_builds;
    m_traces.assign(pens ? pens->size() : 0, RecorderPenTrace{});
    m_setpoint.clear();
    m_ribbon.clear();
    if (!pens)
        return;
    // Without a coverage object every pair counts as covered.
    for (std::size_t i = 0; i < pens->size(); ++i) {
        const RecorderSeries &pen = (*pens)[i];
        const auto &scale = pen.rightAxis ? l.rightScale : l.leftScale;
        if (!pen.visible || pen.isSetpoint || !scale)
            continue;
        RecorderPenTrace &t = m_traces[i];
        t.drawn = true;
        const auto pts = pen.points.span();
        // The runs only serve a thinned walk that needs no coverage test.
        const auto blocks = m_thin && !coverage ? pen.points.blocks() : std::span<const RecorderBlock>();
        recorderTrace(pts, RecorderTraceField::value, false, l, *scale, dpr, coverage, m_thin, t.segments,
                      blocks);
        std::size_t vertices = 0;
        for (const QPolygonF &s : t.segments)
            vertices += std::size_t(s.size());
        t.dense = double(vertices) * 2 >= l.plot.width() * dpr;
        if (t.dense) {
            t.line = recorderColumnSpans(t.segments, l.plot, dpr, i == primary ? 2.5 : 1.6);
            if (i == primary) {
                t.glow = recorderColumnSpans(t.segments, l.plot, dpr, 6.5);
                t.area = recorderColumnSpans(t.segments, l.plot, dpr, 0);
            }
        }
        if (pen.hasRibbon) {
            std::vector<QPolygonF> upper, lower;
            recorderTrace(pts, RecorderTraceField::max, true, l, *scale, dpr, coverage, m_thin, upper);
            recorderTrace(pts, RecorderTraceField::min, true, l, *scale, dpr, coverage, m_thin, lower);
            // Both edges break at the same samples, so they pair up band by band.
            for (std::size_t k = 0; k < upper.size() && k < lower.size(); ++k) {
                QPolygonF outline = upper[k];
                outline.reserve(upper[k].size() + lower[k].size());
                for (auto it = lower[k].crbegin(); it != lower[k].crend(); ++it)
                    outline.append(*it);
                t.envelopes.push_back(std::move(outline));
            }
        }
    }

    // The primary pen's setpoint line and deviation ribbon.
    if (primary >= pens->size())
        return;
    const RecorderSeries &pen = (*pens)[primary];
    const auto &scaleOpt = pen.rightAxis ? l.rightScale : l.leftScale;
    if (!scaleOpt)
        return;
    const NiceScale &scale = *scaleOpt;
    const bool hasSamples = pen.setpointSamples && !pen.setpointSamples->empty();
    if (hasSamples)
        recorderTrace(pen.setpointSamples->span(), RecorderTraceField::value, false, l, scale, dpr, nullptr,
                      m_thin, m_setpoint);
    const bool fixedSetpoint = pen.setpoint && std::isfinite(*pen.setpoint);
    if (!hasSamples && !fixedSetpoint)
        return;
    const double tolerance =
        std::abs(pen.deadband && *pen.deadband > 0 ? *pen.deadband : 0.06 * (scale.max - scale.min));
    if (!(tolerance > 0))
        return;
    struct Edge {
        double x, yv, ysp, dev;
    };
    std::optional<Edge> anchor, pending;
    const auto quad = [&](const Edge &a, const Edge &b) {
        const double w = std::clamp(((a.dev + b.dev) / 2) / tolerance, 0.0, 1.0);
        QPolygonF q;
        q << QPointF(a.x, a.yv) << QPointF(b.x, b.yv) << QPointF(b.x, b.ysp) << QPointF(a.x, a.ysp);
        m_ribbon.push_back({std::move(q), w});
    };
    const double minStep = m_thin ? 1.0 / dpr : 0.0;
    for (const RecorderPoint &p : pen.points) {
        std::optional<double> sp;
        if (p.hasValue())
            sp =
                hasSamples ? recorderSetpointAt(pen.setpointSamples->span(), double(p.timeMs)) : pen.setpoint;
        if (!p.hasValue() || !sp || !std::isfinite(*sp)) {
            if (anchor && pending)
                quad(*anchor, *pending);
            anchor.reset();
            pending.reset();
            continue;
        }
        const Edge e{l.xOfMs(double(p.timeMs)), l.yOf(clampInto(p.value, scale), scale),
                     l.yOf(clampInto(*sp, scale), scale), std::abs(p.value - *sp)};
        if (!anchor) {
            anchor = e;
            continue;
        }
        // Thinned: one quad per device pixel of width at most.
        if (e.x - anchor->x >= minStep) {
            quad(*anchor, e);
            anchor = e;
            pending.reset();
        } else {
            pending = e;
        }
    }
    if (anchor && pending)
        quad(*anchor, *pending);
}

std::uint64_t recorderCoverageVersion(const std::optional<RecorderLayout> &layout)
{
    return layout && layout->domain && layout->domain->coverage ? layout->domain->coverage->version() : 0;
}

std::optional<std::size_t> recorderPrimaryIndex(const std::vector<const RecorderSeries *> &pens)
{
    if (pens.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < pens.size(); ++i)
        if (pens[i]->setpoint || (pens[i]->setpointSamples && !pens[i]->setpointSamples->empty()))
            return i;
    return 0;
}

bool RecorderPainter::shouldRepaint(const RecorderPainter &old) const
{
    const auto view = [](const std::optional<RecorderLayout> &l) {
        return l ? std::make_tuple(l->viewStartMs, l->viewEndMs, l->leftScale, l->rightScale, l->plot)
                 : std::make_tuple(0.0, 0.0, std::optional<NiceScale>(), std::optional<NiceScale>(),
                                   QRectF());
    };
    const auto bounds = [](const std::optional<RecorderLayout> &l) {
        return l && l->domain ? std::make_pair(l->domain->floorMs, l->domain->ceilingMs)
                              : std::make_pair(0.0, 0.0);
    };
    // A NaN breath or window never compares equal, so it always repaints.
    return overlayOnly != old.overlayOnly || !(breath == old.breath) || isStale != old.isStale ||
           series != old.series || leftUnit != old.leftUnit || rightUnit != old.rightUnit ||
           compact != old.compact || instrument != old.instrument || cursorTime != old.cursorTime ||
           pinnedTime != old.pinnedTime || layout.has_value() != old.layout.has_value() ||
           !(view(layout) == view(old.layout)) || bounds(layout) != bounds(old.layout) ||
           style != old.style || history != old.history || coverageVersion != old.coverageVersion ||
           drawPenTip != old.drawPenTip;
}

void RecorderPainter::paint(QPainter &p, const QSizeF &) const
{
    if (overlayOnly) {
        paintRecorderOverlay(*this, p);
        return;
    }
    if (!series || !layout)
        return;
    const RecorderLayout &l = *layout;
    const std::vector<RecorderSeries> &pens = *series;
    std::vector<std::size_t> drawnIdx;
    std::vector<const RecorderSeries *> drawn;
    for (std::size_t i = 0; i < pens.size(); ++i)
        if (pens[i].visible && !pens[i].isSetpoint) {
            drawnIdx.push_back(i);
            drawn.push_back(&pens[i]);
        }
    if (drawn.empty())
        return;
    const std::size_t primary = drawnIdx[*recorderPrimaryIndex(drawn)];
    const RecorderSeries &pp = pens[primary];
    const std::optional<NiceScale> &primaryScale = pp.rightAxis ? l.rightScale : l.leftScale;

    std::shared_ptr<RecorderTraceCache> local;
    RecorderTraceCache *cache = traces.get();
    if (!cache) {
        local = std::make_shared<RecorderTraceCache>();
        cache = local.get();
    }
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    cache->update(series, primary, l, dpr);

    const QRectF plot = l.plot;
    const double span = l.viewEndMs - l.viewStartMs;
    const bool hideEdge = l.domain && l.viewEndMs < l.domain->ceilingMs - 0.01 * span;
    const std::optional<std::size_t> lastIdx = lastReadingIndex(pp);
    const auto yIn = [&](double v, const NiceScale &s) { return l.yOf(clampInto(v, s), s); };

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);

    // 1. Ground.
    p.fillRect(plot, style.ground);

    // 2. Unfetched history: beyond the domain filled, gaps in the coverage hatched.
    if (l.domain) {
        p.save();
        p.setClipRect(plot);
        const auto bandRect = [&](double a, double b) -> std::optional<QRectF> {
            a = std::clamp(a, l.viewStartMs, l.viewEndMs);
            b = std::clamp(b, l.viewStartMs, l.viewEndMs);
            const double xa = l.xOfMs(a);
            const double xb = l.xOfMs(b);
            if (a < b && xb - xa >= 0.25)
                return QRectF(xa, plot.top(), xb - xa, plot.height());
            return std::nullopt;
        };
        const double floor = l.domain->floorMs;
        const double ceiling = l.domain->ceilingMs;
        if (const auto r = bandRect(l.viewStartMs, floor))
            p.fillRect(*r, style.unfetched);
        if (const auto r = bandRect(ceiling, l.viewEndMs))
            p.fillRect(*r, style.unfetched);
        p.setPen(QPen(style.inkMuted, 1));
        for (double edge : {floor, ceiling})
            if (edge > l.viewStartMs && edge < l.viewEndMs) {
                const double x = l.xOfMs(edge);
                p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            }
        const double lo = std::max(l.viewStartMs, floor);
        const double hi = std::min(l.viewEndMs, ceiling);
        if (lo < hi) {
            const qint64 a = qint64(std::llround(lo));
            const qint64 b = qint64(std::llround(hi));
            const std::vector<CoverageRun> gaps =
                l.domain->coverage ? l.domain->coverage->gapsIn(a, b) : std::vector<CoverageRun>{{a, b}};
            p.setPen(QPen(style.unfetched, 1));
            std::vector<QLineF> lines;
            for (const CoverageRun &gap : gaps) {
                const auto r = bandRect(double(gap.startMs), double(gap.endMs));
                if (!r)
                    continue;
                // 45° lines 7 px apart on multiples of 7, so neighbouring gaps continue each other.
                lines.clear();
                const double h = r->height();
                for (double x0 = std::floor(r->left() / 7) * 7 - h; x0 < r->right(); x0 += 7)
                    lines.emplace_back(QPointF(x0, r->bottom()), QPointF(x0 + h, r->top()));
                p.save();
                p.setClipRect(*r, Qt::IntersectClip);
                p.drawLines(lines.data(), int(lines.size()));
                p.restore();
            }
        }
        p.restore();
    }

    // 3. Normal shading.
    const RecorderBandShading *shading = instrument && instrument->shading ? &*instrument->shading : nullptr;
    if (shading && primaryScale) {
        const QColor fill = withOpacity(style.normalFill, style.normalOpacity);
        for (const RecorderNormalBand &band : shading->normal) {
            const double low = clampInto(band.low, *primaryScale);
            const double high = clampInto(band.high, *primaryScale);
            if (!(low < high))
                continue;
            const double yTop = l.yOf(high, *primaryScale);
            const double yBottom = l.yOf(low, *primaryScale);
            p.fillRect(QRectF(plot.left(), yTop, plot.width(), yBottom - yTop), fill);
        }
    }

    // 4. Value grid and tick labels; the right axis has labels only.
    const double labelHeight = textHeight(style.axisLabelStyle);
    if (l.leftScale) {
        const auto ticks = RecorderLayout::axisTickLabels(pens, *l.leftScale, false, leftUnit);
        const QPen gridPen(style.grid, 0.8);
        p.setPen(gridPen);
        for (const RecorderTickLabel &t : ticks) {
            const double y = yIn(t.value, *l.leftScale);
            recorderLevelLines(p, gridPen, {QLineF(QPointF(plot.left(), y), QPointF(plot.right(), y))},
                               &cache->lineStrips());
        }
        for (const RecorderTickLabel &t : ticks) {
            const double y = yIn(t.value, *l.leftScale);
            paintTextLine(p, QRectF(0, y - labelHeight / 2, std::max(0.0, plot.left() - 6), labelHeight),
                          style.axisLabelStyle, t.text, style.inkSecondary,
                          Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    if (l.rightScale) {
        for (const RecorderTickLabel &t :
             RecorderLayout::axisTickLabels(pens, *l.rightScale, true, rightUnit))
            drawText(p, style.axisLabelStyle, t.text,
                     QPointF(plot.right() + 4, yIn(t.value, *l.rightScale) - labelHeight / 2),
                     style.inkSecondary);
    }

    // 5. Threshold bands of the primary pen, without instrument shading.
    if (!instrument && primaryScale && !pp.thresholds.empty()) {
        const NiceScale &s = *primaryScale;
        std::vector<RecorderThreshold> sorted = pp.thresholds;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const RecorderThreshold &a, const RecorderThreshold &b) {
                             return a.value.value_or(-std::numeric_limits<double>::infinity()) <
                                    b.value.value_or(-std::numeric_limits<double>::infinity());
                         });
        const std::optional<double> r =
            lastIdx ? std::optional<double>(pp.points[*lastIdx].value) : std::nullopt;
        for (std::size_t j = 1; j < sorted.size(); ++j) {
            const double lower = sorted[j].value.value_or(s.min);
            const bool lastBand = j + 1 == sorted.size();
            const double upper = lastBand || !sorted[j + 1].value ? s.max : *sorted[j + 1].value;
            const bool active = r && *r >= lower && (lastBand || *r < upper);
            const double yTop = yIn(upper, s);
            const double yBottom = yIn(lower, s);
            p.fillRect(QRectF(plot.left(), yTop, plot.width(), yBottom - yTop),
                       withOpacity(sorted[j].color, active ? 0.22 : style.bandOpacity * 0.14));
            recorderDashLine(p, QPointF(plot.left(), yBottom), QPointF(plot.right(), yBottom),
                             withOpacity(sorted[j].color, active ? 0.9 : 0.5), {4, 3}, 1.5);
        }
    }

    // 6. Limit rules of the instrument shading; the most severe label wins a
    // clash. The labels are painted after the traces (10a), which would
    // otherwise write over them.
    std::vector<PlacedLabel> limitLabels;
    if (shading && primaryScale) {
        const NiceScale &s = *primaryScale;
        std::vector<PlacedLabel> labels;
        for (const RecorderLimitRule &rule : shading->rules) {
            if (rule.value < s.min || rule.value > s.max)
                continue;
            const double y = l.yOf(rule.value, s);
            recorderDashLine(p, QPointF(plot.left(), y), QPointF(plot.right(), y), style.limitRule, {4, 3},
                             1, &cache->lineStrips());
            const double h = labelHeight;
            if (h > plot.height())
                continue;
            const double w = textWidth(style.axisLabelStyle, rule.label);
            double top = rule.above ? y - 2 - h : y + 2;
            if (plot.height() < h || top < plot.top())
                top = plot.top();
            else if (top > plot.bottom() - h)
                top = plot.bottom() - h;
            labels.push_back({QRectF(plot.right() - 4 - w, top, w, h), rule.label, rule.family, rule.value});
        }
        std::stable_sort(labels.begin(), labels.end(), [](const PlacedLabel &a, const PlacedLabel &b) {
            if (a.family != b.family)
                return int(a.family) > int(b.family);
            return a.value < b.value;
        });
        std::vector<QRectF> placed;
        for (const PlacedLabel &label : labels) {
            const QRectF &c = label.box;
            const bool clash = std::any_of(placed.begin(), placed.end(), [&](const QRectF &o) {
                return c.top() < o.bottom() + 2 && o.top() < c.bottom() + 2;
            });
            if (clash)
                continue;
            placed.push_back(c);
            limitLabels.push_back(label);
        }
    }

    // 7. Deviation ribbon.
    if (primaryScale && !cache->ribbon().empty()) {
        p.save();
        p.setClipRect(plot);
        p.setPen(Qt::NoPen);
        for (const RecorderRibbonQuad &q : cache->ribbon()) {
            p.setBrush(withOpacity(mixColor(style.inkMuted, style.amber, q.weight), 0.10 + 0.16 * q.weight));
            p.drawPolygon(q.quad);
        }
        p.restore();
    }

    // 8. Setpoint: the paired setpoint pen's line, else the fixed setpoint dashed.
    if (primaryScale) {
        const NiceScale &s = *primaryScale;
        const bool hasSamples = pp.setpointSamples && !pp.setpointSamples->empty();
        const double captionHeight = textHeight(style.captionStyle);
        if (hasSamples) {
            p.save();
            p.setClipRect(plot);
            p.setPen(QPen(withOpacity(style.inkSecondary, 0.85), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
            for (const QPolygonF &line : cache->setpointLine())
                p.drawPolyline(line);
            p.restore();
            const auto sps = pp.setpointSamples->span();
            for (std::size_t i = sps.size(); i > 0; --i)
                if (std::isfinite(sps[i - 1].value)) {
                    const double y = yIn(sps[i - 1].value, s) - 9;
                    drawText(p, style.captionStyle, QStringLiteral("SP"),
                             QPointF(plot.left() + 6, y - captionHeight / 2), style.inkSecondary);
                    break;
                }
        } else if (pp.setpoint && std::isfinite(*pp.setpoint)) {
            const double y = yIn(*pp.setpoint, s);
            recorderDashLine(p, QPointF(plot.left(), y), QPointF(plot.right(), y), style.inkSecondary, {8, 5},
                             1.5);
            const QString text =
                QStringLiteral("SP ") +
                QString::number(*pp.setpoint, 'f', int(std::clamp<qint64>(pp.decimals.value_or(0), 0, 20))) +
                leftUnit;
            drawText(p, style.captionStyle, text, QPointF(plot.left() + 6, y - 8 - captionHeight / 2),
                     style.inkSecondary);
        }
    }

    // 9. Traces, last pen first so that the first lies on top.
    for (std::size_t k = drawn.size(); k > 0; --k) {
        const std::size_t i = drawnIdx[k - 1];
        const RecorderPenTrace &t = cache->traces()[i];
        if (!t.drawn || t.segments.empty())
            continue;
        const bool isPrimary = i == primary;
        const QColor color = isStale ? style.staleGrey : pens[i].color;
        p.save();
        p.setClipRect(plot);
        if (!isStale && !t.envelopes.empty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(color, 0.18));
            for (const QPolygonF &e : t.envelopes)
                p.drawPolygon(e);
        }
        if (isPrimary && !isStale) {
            QLinearGradient g(0, plot.top(), 0, plot.bottom());
            g.setColorAt(0, withOpacity(color, 0.14));
            g.setColorAt(1, withOpacity(color, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            QPolygonF area;
            if (t.dense) // from the column's highest point down; the stroke covers the edge
                paintRecorderArea(p, t.area, plot.bottom() * dpr, QBrush(g), dpr);
            for (const QPolygonF &seg : t.dense ? std::vector<QPolygonF>() : t.segments) {
                area.clear();
                area.reserve(seg.size() + 2);
                area.append(QPointF(seg.first().x(), plot.bottom()));
                area += seg;
                area.append(QPointF(seg.last().x(), plot.bottom()));
                p.drawPolygon(area);
            }
            p.setBrush(Qt::NoBrush);
            if (!t.dense) {
                p.setPen(QPen(withOpacity(color, 0.16), 6.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                for (const QPolygonF &seg : t.segments)
                    p.drawPolyline(seg);
            }
        }
        p.setBrush(Qt::NoBrush);
        if (!t.dense) {
            p.setPen(QPen(color, isPrimary ? 2.5 : 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            for (const QPolygonF &seg : t.segments)
                p.drawPolyline(seg);
        }
        p.restore();
        // A dense trace's glow and line, clipped to the plot as well.
        if (t.dense) {
            if (isPrimary && !isStale)
                paintRecorderColumnSpans(p, t.glow, withOpacity(color, 0.16), dpr, plot);
            paintRecorderColumnSpans(p, t.line, color, dpr, plot);
        }
    }

    // 10. Reading line.
    std::optional<QPointF> reading;
    if (primaryScale && lastIdx) {
        const RecorderPoint &last = pp.points[*lastIdx];
        reading = QPointF(l.xOfMs(double(last.timeMs)), yIn(last.value, *primaryScale));
    }
    if (reading && !hideEdge)
        recorderDashLine(p, QPointF(plot.left(), reading->y()), *reading, withOpacity(style.inkSecondary, 0.3), {2, 3},
                         1, &cache->lineStrips());

    // 10a. The limit labels of step 6, above the traces.
    for (const PlacedLabel &label : limitLabels)
        drawText(p, style.axisLabelStyle, label.text, label.box.topLeft(), style.inkSecondary);

    // 11. Time axis: as many labels as fit, both window edges labelled.
    {
        const TextStyle &ts = style.axisLabelStyle;
        const auto labelsFor = [&](int n) {
            std::vector<QString> texts;
            for (int i = 0; i <= n; ++i)
                texts.push_back(recorderAxisLabel(recorderTimeTick(l.viewStartMs, l.viewEndMs, i, n), span));
            return texts;
        };
        const int n = fitTimeTicks(
            [&](int k) {
                double w = 0;
                for (const QString &t : labelsFor(k))
                    w = std::max(w, textWidth(ts, t));
                return w;
            },
            plot.width());
        const std::vector<QString> texts = labelsFor(n);
        const double yCentre = plot.bottom() + l.timeBand / 2 + 2;
        for (int i = 0; i <= n; ++i) {
            const double w = textWidth(ts, texts[std::size_t(i)]);
            const double xc = clampSafe(l.xOfMs(double(recorderTimeTick(l.viewStartMs, l.viewEndMs, i, n))),
                                        plot.left(), plot.right());
            const double left = clampSafe(xc - w / 2, plot.left(), std::max(plot.left(), plot.right() - w));
            drawText(p, ts, texts[std::size_t(i)], QPointF(left, yCentre - labelHeight / 2),
                     style.inkSecondary);
        }
    }

    // 12. Value pill at the end of the primary pen.
    if (reading && !hideEdge) {
        QColor color = pp.valueColor;
        if (isStale)
            color = style.staleGrey;
        else if (instrument)
            color = instrument->endpointFamily == SafetyFamily::alarm     ? style.alarmInk
                    : instrument->endpointFamily == SafetyFamily::warning ? style.warningInk
                                                                          : style.ink;
        TextStyle ts;
        ts.family = kInterTabularFamily;
        ts.size = style.valueStyle.size;
        ts.weight = 600;
        ts.tabularFigures = true;
        const double w = textWidth(ts, pp.valueText) + 12;
        const double h = textHeight(ts) + 6;
        const double left = std::max(reading->x() - w - 8, plot.left() + 2);
        const double top = plot.bottom() - h - 1 >= plot.top() + 1
                               ? std::clamp(reading->y() - h / 2, plot.top() + 1, plot.bottom() - h - 1)
                               : plot.top() + 1;
        const QRectF box(left, top, w, h);
        p.setPen(QPen(withOpacity(color, 0.5), 1));
        p.setBrush(mixColor(style.ground, withOpacity(color, 1), 0.16));
        p.drawRoundedRect(box, 6, 6);
        drawText(p, ts, pp.valueText, QPointF(left + 6, top + 3), isStale ? style.staleInk : color);
    }

    p.restore();
}

} // namespace vo
