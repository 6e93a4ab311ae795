/*
 * Blurs with three box passes whose widths are chosen to match a Gaussian's spread. gaussianBlur
 * works in place on four channels, in buffers of its own; blurredInColor blurs one coverage
 * channel in planes kept per thread and lays the colour on afterwards. In both, a box runs over
 * the rows from a to b, then over the columns from b back to a, so the result ends in a however
 * many boxes are skipped. Running sums keep the work per pixel the same at every radius.
 */
#include "app/design_system/art/blur.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <vector>

namespace vo::art {

namespace {
// Counts the calls of both blur functions that get past their early returns.
std::atomic<std::uint64_t> s_blurCount{0};
} // namespace

std::uint64_t blurCount()
{
    // Relaxed is enough, as the counter orders no other memory.
    return s_blurCount.load(std::memory_order_relaxed);
}

namespace {

// Box sizes whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxesForGauss(double sigma)
{
    // A box w wide has variance (w * w - 1) / 12; three equal boxes add up to sigma squared at
    // this width, about 4.12 for sigma 2.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(ideal));
    // Only an odd box has a middle pixel; an even one would shift the picture by half a pixel. For
    // sigma 2, 4 becomes 3 and wu is 5.
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    // How many of the three boxes take the smaller width to come near the wanted variance: for
    // sigma 2 this is 1.5, rounded to 2, so the boxes are 3, 3 and 5.
    const double mIdeal = (12 * sigma * sigma - 3 * wl * wl - 12 * wl - 9) / (-4.0 * wl - 4);
    const int m = int(std::round(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < m ? wl : wu;
    return sizes;
}

// One running-sum box pass over rows (horizontal) or columns, on 4 channels.
void boxPass(std::vector<float> &src, std::vector<float> &dst, int w, int h, int r, bool horizontal)
{
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    const float inv = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) { return horizontal ? (line * w + i) * 4 : (i * w + line) * 4; };
        float acc[4] = {0, 0, 0, 0};
        // Starts the sum one pixel short of the first window, as the loop below adds pixel i + r
        // itself. With r = 2 this sums pixels 0 and 1; pixel 0 then adds 2, and pixel 3 adds 5 and
        // drops 0.
        for (int i = -r - 1; i < r; ++i) {
            if (i >= 0 && i < len)
                for (int c = 0; c < 4; ++c)
                    acc[c] += src[at(i) + c];
        }
        for (int i = 0; i < len; ++i) {
            const int in = i + r;
            const int out = i - r - 1;
            for (int c = 0; c < 4; ++c) {
                if (in < len)
                    acc[c] += src[at(in) + c];
                if (out >= 0)
                    acc[c] -= src[at(out) + c];
                dst[at(i) + c] = acc[c] * inv;
            }
        }
    }
}

// One box pass over the rows of a single-channel plane.
void boxRows(const std::vector<float> &src, std::vector<float> &dst, int w, int h, int r)
{
    // The divisor stays the full box width at the edges, so what lies outside counts as zero: with
    // r = 1, a row of 90s gives 60 at its first pixel.
    const float inv = 1.0f / float(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        const float *in = &src[std::size_t(y) * w];
        float *out = &dst[std::size_t(y) * w];
        float acc = 0;
        // A radius may exceed the row's width; the bound keeps the sum inside the row.
        for (int i = 0; i < std::min(r, w); ++i)
            acc += in[i];
        for (int x = 0; x < w; ++x) {
            if (x + r < w)
                acc += in[x + r];
            if (x - r - 1 >= 0)
                acc -= in[x - r - 1];
            out[x] = acc * inv;
        }
    }
}

// The same over the columns, a whole row of running sums at a time so that
// memory is read in order.
void boxColumns(const std::vector<float> &src, std::vector<float> &dst, int w, int h, int r)
{
    const float inv = 1.0f / float(2 * r + 1);
    // One running sum for each column, moved down together row by row.
    std::vector<float> acc(std::size_t(w), 0.0f);
    for (int y = 0; y < std::min(r, h); ++y) {
        const float *in = &src[std::size_t(y) * w];
        for (int x = 0; x < w; ++x)
            acc[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        if (y + r < h) {
            const float *in = &src[std::size_t(y + r) * w];
            for (int x = 0; x < w; ++x)
                acc[x] += in[x];
        }
        if (y - r - 1 >= 0) {
            const float *gone = &src[std::size_t(y - r - 1) * w];
            for (int x = 0; x < w; ++x)
                acc[x] -= gone[x];
        }
        float *out = &dst[std::size_t(y) * w];
        for (int x = 0; x < w; ++x)
            out[x] = acc[x] * inv;
    }
}

// Glows are made on the UI thread, a few in a row when a screen first
// paints: the planes are kept between calls instead of being mapped and
// cleared afresh each time (both are fully written before they are read).
thread_local std::vector<float> planeA, planeB;

} // namespace

// The planes are thread_local, so this reaches only those of the calling thread.
void releaseBlurPlanes()
{
    planeA = {};
    planeB = {};
}

QImage blurredInColor(const QImage &coverage, double sigma, const QColor &color)
{
    if (coverage.isNull())
        return {};
    s_blurCount.fetch_add(1, std::memory_order_relaxed);
    const QImage mask =
        coverage.format() == QImage::Format_Alpha8 ? coverage : coverage.convertToFormat(QImage::Format_Alpha8);
    const int w = mask.width();
    const int h = mask.height();
    const std::size_t n = std::size_t(w) * h;
    // Both planes change size together, so testing one is enough. They may be longer than n after
    // a larger glow; only the first n values are used.
    if (planeA.size() < n) {
        planeA.resize(n);
        planeB.resize(n);
    }
    std::vector<float> &a = planeA;
    std::vector<float> &b = planeB;
    for (int y = 0; y < h; ++y) {
        // Scan lines of a QImage are padded to four bytes while the plane is packed, so rows are
        // copied one by one.
        const uchar *line = mask.constScanLine(y);
        float *p = &a[std::size_t(y) * w];
        for (int x = 0; x < w; ++x)
            p[x] = line[x];
    }
    // With sigma at or below zero the sharp coverage is still filled with the colour.
    if (sigma > 0)
        for (int box : boxesForGauss(sigma)) {
            const int r = (box - 1) / 2;
            if (r <= 0)
                continue;
            boxRows(a, b, w, h, r);
            boxColumns(b, a, w, h, r);
        }
    // Premultiplied: every channel is the colour's share of the blurred coverage.
    const QRgb rgba = color.rgba();
    // Folds the colour's alpha and both divisions by 255 into one factor. Full coverage with alpha
    // 128 and red 200 gives alpha 128 and red 200 * 128 / 255, rounded to 100.
    const float k = float(qAlpha(rgba)) / (255.0f * 255.0f);
    const float ca = 255.0f * k, cr = float(qRed(rgba)) * k, cg = float(qGreen(rgba)) * k,
                cb = float(qBlue(rgba)) * k;
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const float *p = &a[std::size_t(y) * w];
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Adding and subtracting floats leaves small rounding errors, which can push a sum
            // just outside the range.
            const float v = std::clamp(p[x], 0.0f, 255.0f);
            const auto c = [v](float share) { return std::clamp(int(std::lround(v * share)), 0, 255); };
            const int alpha = c(ca);
            // A premultiplied channel may not exceed its alpha, so each is capped by it.
            line[x] = qRgba(std::min(c(cr), alpha), std::min(c(cg), alpha), std::min(c(cb), alpha), alpha);
        }
    }
    // A new QImage starts at ratio 1; without this the glow would be drawn at the wrong size on a
    // scaled screen.
    out.setDevicePixelRatio(mask.devicePixelRatio());
    // A rare large glow does not keep its planes.
    constexpr std::size_t kKeptPlane = std::size_t(1) << 20;
    if (planeA.size() > kKeptPlane) {
        planeA = {};
        planeB = {};
    }
    return out;
}

void gaussianBlur(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    s_blurCount.fetch_add(1, std::memory_order_relaxed);
    // The caller's image keeps this format afterwards. Averaging premultiplied values stops the
    // colour of transparent pixels from bleeding into the blur.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    std::vector<float> a(std::size_t(w) * h * 4);
    std::vector<float> b(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float *p = &a[(std::size_t(y) * w + x) * 4];
            p[0] = qAlpha(line[x]);
            p[1] = qRed(line[x]);
            p[2] = qGreen(line[x]);
            p[3] = qBlue(line[x]);
        }
    }
    for (int box : boxesForGauss(sigma)) {
        const int r = (box - 1) / 2;
        if (r <= 0)
            continue;
        boxPass(a, b, w, h, r, true);
        boxPass(b, a, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float *p = &a[(std::size_t(y) * w + x) * 4];
            const auto c = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int alpha = c(p[0]);
            // The channels are summed apart and may drift apart slightly, so colour is capped by
            // alpha again.
            line[x] =
                qRgba(std::min(c(p[1]), alpha), std::min(c(p[2]), alpha), std::min(c(p[3]), alpha), alpha);
        }
    }
}

} // namespace vo::art
