#include "app/design_system/components/sparkline_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

// Samples across each device column. Vertical coverage is exact at each; an
// edge that runs up a column is resolved to an eighth of a pixel.
constexpr int kSamples = 8;
// Larger than any sparkline's box: beyond it the caller's stroke is as good.
constexpr qint64 kMaxPixels = qint64(4096) * 2048;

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

uint channel(double v)
{
    return uint(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

} // namespace

bool capsuleSpan(QPointF a, QPointF b, double r, double x, double &lo, double &hi)
{
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    const auto disk = [&](QPointF c) {
        const double d = x - c.x();
        const double h2 = r * r - d * d;
        if (h2 < 0)
            return;
        const double h = std::sqrt(h2);
        lo = std::min(lo, c.y() - h);
        hi = std::max(hi, c.y() + h);
    };
    disk(a);
    disk(b);
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    if (dx > 0 && len2 > 0) {
        // The band along the segment: within r of its line, and between the
        // perpendiculars through its ends.
        const double along = a.y() + dy * (x - a.x()) / dx;
        const double half = r * std::sqrt(len2) / dx;
        double bandLo = along - half;
        double bandHi = along + half;
        const double u0 = -(x - a.x()) * dx; // (y - a.y) * dy must lie in [u0, u0 + len2]
        if (dy > 0) {
            bandLo = std::max(bandLo, a.y() + u0 / dy);
            bandHi = std::min(bandHi, a.y() + (u0 + len2) / dy);
        } else if (dy < 0) {
            bandLo = std::max(bandLo, a.y() + (u0 + len2) / dy);
            bandHi = std::min(bandHi, a.y() + u0 / dy);
        } else if (x < a.x() || x > b.x()) {
            bandHi = bandLo - 1; // a level segment's band ends at its ends
        }
        if (bandHi >= bandLo) {
            // The capsule is convex: its parts on the line make one span.
            lo = std::min(lo, bandLo);
            hi = std::max(hi, bandHi);
        }
    }
    return hi >= lo;
}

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
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxPixels)
        return std::nullopt;

    std::vector<float> stroke(std::size_t(width) * std::size_t(height), 0.f);
    std::vector<float> fill(stroke.size(), 0.f);
    std::vector<float> fillStarts(std::size_t(height) + 1, 0.f);
    const float weight = 1.f / kSamples;
    const double floor_ = bottom - y0; // the fill's lower edge, in buffer rows

    for (auto &run : runs) {
        for (QPointF &p : run)
            p -= QPointF(x0, y0);
        const double runLeft = run.front().x();
        const double runRight = run.back().x();
        const int c0 = std::max(0, int(std::floor(runLeft - r)));
        const int c1 = std::min(width, int(std::ceil(runRight + r)));
        std::size_t first = 0; // the first segment that can reach the sample
        std::size_t under = 0; // the segment under the sample, for the fill
        for (int c = c0; c < c1; ++c) {
            float *strokeColumn = stroke.data() + c;
            std::fill(fillStarts.begin(), fillStarts.end(), 0.f);
            bool filled = false;
            for (int k = 0; k < kSamples; ++k) {
                const double x = c + (k + 0.5) / kSamples;
                while (first + 2 < run.size() && run[first + 1].x() + r < x)
                    ++first;
                double lo = std::numeric_limits<double>::infinity(), hi = -lo;
                for (std::size_t i = first; i + 1 < run.size() && run[i].x() - r <= x; ++i) {
                    double a, b;
                    if (capsuleSpan(run[i], run[i + 1], r, x, a, b)) {
                        lo = std::min(lo, a);
                        hi = std::max(hi, b);
                    }
                }
                addSpan(strokeColumn, width, height, lo, hi, weight);

                if (x < runLeft || x > runRight)
                    continue;
                while (under + 2 < run.size() && run[under + 1].x() < x)
                    ++under;
                const QPointF &a = run[under];
                const QPointF &b = run[under + 1];
                const double t = b.x() > a.x() ? (x - a.x()) / (b.x() - a.x()) : 0;
                const double edge = std::max(0.0, a.y() + (b.y() - a.y()) * t);
                const double end = std::min(floor_, double(height));
                if (!(end > edge))
                    continue;
                // The top row takes its part; the rows under it fill whole down
                // to the last, which takes its part (a running sum below).
                const int row = int(std::floor(edge));
                const int last = int(std::floor(end));
                if (row == last) {
                    fill[std::size_t(row) * width + c] += float(end - edge) * weight;
                    continue;
                }
                fill[std::size_t(row) * width + c] += float(row + 1 - edge) * weight;
                fillStarts[std::size_t(row) + 1] += weight;
                fillStarts[std::size_t(last)] -= weight;
                if (last < height)
                    fill[std::size_t(last) * width + c] += float(end - last) * weight;
                filled = true;
            }
            if (!filled)
                continue;
            float running = 0;
            for (int row = 0; row < height; ++row) {
                running += fillStarts[std::size_t(row)];
                fill[std::size_t(row) * width + c] += running;
            }
        }
    }

    // Fill, then the line over it, per pixel; the gradient's colour is the
    // one at each row's centre.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const double la = in.line.alphaF();
    const double lr = in.line.redF() * la, lg = in.line.greenF() * la, lb = in.line.blueF() * la;
    const double fa = in.fillTop.alphaF();
    const double span = bottom - top;
    for (int row = 0; row < height; ++row) {
        const double centre = y0 + row + 0.5;
        const double t = span > 0 ? std::clamp((centre - top) / span, 0.0, 1.0) : 1.0;
        const double a = fa * (1 - t);
        const double fr = in.fillTop.redF() * a, fg = in.fillTop.greenF() * a, fb = in.fillTop.blueF() * a;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(row));
        const float *strokeRow = stroke.data() + std::size_t(row) * width;
        const float *fillRow = fill.data() + std::size_t(row) * width;
        for (int x = 0; x < width; ++x) {
            const double f = std::min(1.f, fillRow[x]);
            const double l = std::min(1.f, strokeRow[x]);
            if (f <= 0 && l <= 0) {
                out[x] = 0;
                continue;
            }
            const double keep = 1 - la * l;
            out[x] = qRgba(int(channel(lr * l + fr * f * keep)), int(channel(lg * l + fg * f * keep)),
                           int(channel(lb * l + fb * f * keep)), int(channel(la * l + a * f * keep)));
        }
    }
    return SparklineRaster{std::move(image), QPoint(x0, y0)};
}

} // namespace vo
