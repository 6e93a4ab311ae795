#include "app/design_system/components/paint/sparkline_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

// Samples across each device column. Vertical coverage is exact at each; an
// edge that runs up a column is resolved to an eighth of a pixel.
constexpr int kSamples = 8;
// Larger than any sparkline's box: beyond it the caller's stroke is as good.
constexpr qint64 kMaxRasterPixels = qint64(4096) * 2048;

// Adds [lo, hi] (device rows, clipped to the buffer) to one column, weighted.
void addSpan(float *column, int stride, int rows, double lo, double hi, float weight)
{
    lo = std::max(lo, 0.0);
    hi = std::min(hi, double(rows));
    if (!(hi > lo))
        return;
    const int first = int(std::floor(lo));
    const int last = std::min(rows - 1, int(std::ceil(hi)) - 1);
    for (int row = first; row <= last; ++row) {
        const double covered = std::min(hi, row + 1.0) - std::max(lo, double(row));
        column[std::ptrdiff_t(row) * stride] += float(covered) * weight;
    }
}

// A segment of the line, ready to give the span of its band (the stroke
// without the round ends) on any vertical.
struct Segment {
    double ax, ay, dx, dy, len2, slope, half, invDy;

    static Segment between(QPointF a, QPointF b, double r)
    {
        Segment s{a.x(), a.y(), b.x() - a.x(), b.y() - a.y(), 0, 0, 0, 0};
        s.len2 = s.dx * s.dx + s.dy * s.dy;
        if (s.dx > 0) {
            s.slope = s.dy / s.dx;
            s.half = r * std::sqrt(s.len2) / s.dx;
        }
        s.invDy = s.dy != 0 ? 1 / s.dy : 0;
        return s;
    }

    // Widens [lo, hi] by the band's span at x, if the band reaches it.
    void band(double x, double &lo, double &hi) const
    {
        if (!(dx > 0))
            return;
        const double along = ay + slope * (x - ax);
        double bandLo = along - half;
        double bandHi = along + half;
        // Between the perpendiculars through the ends: (y - ay) * dy in [u0, u0 + len2].
        const double u0 = -(x - ax) * dx;
        if (dy > 0) {
            bandLo = std::max(bandLo, ay + u0 * invDy);
            bandHi = std::min(bandHi, ay + (u0 + len2) * invDy);
        } else if (dy < 0) {
            bandLo = std::max(bandLo, ay + (u0 + len2) * invDy);
            bandHi = std::min(bandHi, ay + u0 * invDy);
        } else if (x < ax || x > ax + dx) {
            return;
        }
        if (bandHi >= bandLo) {
            lo = std::min(lo, bandLo);
            hi = std::max(hi, bandHi);
        }
    }
};

} // namespace

std::optional<SparklineRaster> rasterizeSparkline(const SparklineRasterInput &in, const QTransform &device)
{
    if (!in.runs || device.type() > QTransform::TxScale || device.m11() <= 0 ||
        std::abs(device.m11() - device.m22()) > 1e-9)
        return std::nullopt;
    const double s = device.m11();
    const double r = in.strokeWidth / 2 * s;
    const double bottom = device.map(QPointF(0, in.bottom)).y();
    const double top = device.map(QPointF(0, 0)).y();

    // The runs in device pixels, and the box they and their fills reach.
    std::vector<std::vector<QPointF>> runs;
    double left = std::numeric_limits<double>::infinity(), right = -left, high = left, low = -left;
    for (const auto &run : *in.runs) {
        if (run.size() < 2)
            continue;
        auto &mapped = runs.emplace_back();
        mapped.reserve(run.size());
        for (const QPointF &p : run) {
            const QPointF d = device.map(p);
            if (!std::isfinite(d.x()) || !std::isfinite(d.y()))
                return std::nullopt;
            mapped.push_back(d);
            high = std::min(high, d.y());
            low = std::max(low, d.y());
        }
        left = std::min(left, mapped.front().x());
        right = std::max(right, mapped.back().x());
    }
    if (runs.empty())
        return std::nullopt;
    const int x0 = int(std::floor(left - r));
    const int x1 = int(std::ceil(right + r));
    const int y0 = int(std::floor(high - r));
    const int y1 = int(std::ceil(std::max(low + r, bottom)));
    const int width = x1 - x0;
    const int height = y1 - y0;
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxRasterPixels)
        return std::nullopt;

    std::vector<float> stroke(std::size_t(width) * std::size_t(height), 0.f);
    std::vector<float> fillCover(stroke.size(), 0.f);
    const float weight = 1.f / kSamples;
    const double floor_ = bottom - y0; // the fill's lower edge, in buffer rows

    std::vector<Segment> segments;
    for (auto &run : runs) {
        for (QPointF &p : run)
            p -= QPointF(x0, y0);
        segments.clear();
        segments.reserve(run.size() - 1);
        for (std::size_t i = 0; i + 1 < run.size(); ++i)
            segments.push_back(Segment::between(run[i], run[i + 1], r));
        const double runLeft = run.front().x();
        const double runRight = run.back().x();
        const int c0 = std::max(0, int(std::floor(runLeft - r)));
        const int c1 = std::min(width, int(std::ceil(runRight + r)));
        const double r2 = r * r;
        std::size_t first = 0; // the first point that can reach the sample
        std::size_t under = 0; // the segment under the sample, for the fill
        for (int c = c0; c < c1; ++c) {
            float *strokeColumn = stroke.data() + c;
            for (int k = 0; k < kSamples; ++k) {
                const double x = c + (k + 0.5) / kSamples;
                while (first + 1 < run.size() && run[first + 1].x() + r < x)
                    ++first;
                // The stroke is the union of the segments' bands and the
                // points' round ends; its extent on this vertical is the
                // extent of their spans.
                double lo = std::numeric_limits<double>::infinity(), hi = -lo;
                for (std::size_t i = first; i < run.size() && run[i].x() - r <= x; ++i) {
                    const double d = x - run[i].x();
                    const double h2 = r2 - d * d;
                    if (h2 >= 0) {
                        const double h = std::sqrt(h2);
                        lo = std::min(lo, run[i].y() - h);
                        hi = std::max(hi, run[i].y() + h);
                    }
                    if (i + 1 < run.size())
                        segments[i].band(x, lo, hi);
                }
                addSpan(strokeColumn, width, height, lo, hi, weight);
            }
            // The area under the line, from the line at the column's middle:
            // the stroke covers the fill's top edge, so one sample a column
            // does, its width cut at the run's ends.
            const double cover = std::min(c + 1.0, runRight) - std::max(double(c), runLeft);
            if (!(cover > 0))
                continue;
            const double x = std::clamp(c + 0.5, runLeft, runRight);
            while (under + 2 < run.size() && run[under + 1].x() < x)
                ++under;
            const QPointF &a = run[under];
            const QPointF &b = run[under + 1];
            const double t = b.x() > a.x() ? (x - a.x()) / (b.x() - a.x()) : 0;
            addSpan(fillCover.data() + c, width, height, a.y() + (b.y() - a.y()) * t, floor_, float(cover));
        }
    }

    // Fill, then the line over it, per pixel; the gradient's colour is the
    // one at each row's centre. Premultiplied channels, 0 … 255.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const float la = float(in.line.alphaF());
    const float line[4] = {float(in.line.redF()) * la * 255, float(in.line.greenF()) * la * 255,
                           float(in.line.blueF()) * la * 255, la * 255};
    const double span = bottom - top;
    const auto pack = [](const float *v) {
        const auto c = [](float x) { return uint(std::clamp(x + 0.5f, 0.f, 255.f)); };
        return qRgba(int(c(v[0])), int(c(v[1])), int(c(v[2])), int(c(v[3])));
    };
    for (int row = 0; row < height; ++row) {
        const double centre = y0 + row + 0.5;
        const double t = span > 0 ? std::clamp((centre - top) / span, 0.0, 1.0) : 1.0;
        const float a = float(in.fillTop.alphaF() * (1 - t));
        const float fill[4] = {float(in.fillTop.redF()) * a * 255, float(in.fillTop.greenF()) * a * 255,
                               float(in.fillTop.blueF()) * a * 255, a * 255};
        const QRgb wholeFill = pack(fill);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(row));
        const float *strokeRow = stroke.data() + std::size_t(row) * width;
        const float *fillRow = fillCover.data() + std::size_t(row) * width;
        for (int x = 0; x < width; ++x) {
            const float f = std::min(1.f, fillRow[x]);
            const float l = std::min(1.f, strokeRow[x]);
            if (l <= 0) {
                out[x] = f >= 1 ? wholeFill
                         : f <= 0
                             ? 0
                             : [&] {
                                   const float v[4] = {fill[0] * f, fill[1] * f, fill[2] * f, fill[3] * f};
                                   return pack(v);
                               }();
                continue;
            }
            const float keep = f * (1 - la * l);
            const float v[4] = {line[0] * l + fill[0] * keep, line[1] * l + fill[1] * keep,
                                line[2] * l + fill[2] * keep, line[3] * l + fill[3] * keep};
            out[x] = pack(v);
        }
    }
    return SparklineRaster{std::move(image), QPoint(x0, y0)};
}

} // namespace vo
