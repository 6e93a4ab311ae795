/*
 * Fills rounded rectangles directly into a premultiplied image in device pixels, working out the
 * cover of edge pixels itself, and draws the result back through the painter. A canvas comes from
 * over(), which returns nothing when the transform or the area is unsuitable, so callers need
 * another way to paint. Fills map logical rectangles through the transform stored then, and
 * paintOnto() returns the pixels to the same device position. The scratch vectors are shared
 * between fills, so one canvas can't be filled from two threads at once.
 */
#include "app/design_system/components/paint/device_canvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vo {

namespace {

// 4,194,304 pixels, or 16 MiB for one image at four bytes a pixel.
constexpr qint64 kMaxCanvasPixels = qint64(4096) * 1024;
// Samples across a pixel column a rounded corner passes through; at each the
// vertical cover is exact.
constexpr int kColumnSamples = 8;

bool plainScale(const QTransform &t)
{
    // Rules out rotation, shear, mirroring and unequal scales. The rest of the code relies on
    // this: rectangles stay upright and m11 alone scales the radii.
    return t.type() <= QTransform::TxScale && t.m11() > 0 && std::abs(t.m11() - t.m22()) < 1e-9;
}

// The part of [a, a + 1] inside [lo, hi].
double overlap(double a, double lo, double hi)
{
    // For pixel 4 and a span from 4.25 to 10 this is 5 - 4.25 = 0.75. A pixel beyond the span
    // gives a negative difference, clamped to 0.
    return std::clamp(std::min(a + 1, hi) - std::max(a, lo), 0.0, 1.0);
}

} // namespace

DeviceCanvas::DeviceCanvas(QImage image, const QTransform &device, QPoint origin)
    : m_image(std::move(image)), m_device(device), m_origin(origin)
{}

std::optional<DeviceCanvas> DeviceCanvas::over(const QPainter &p, const QRectF &area)
{
    const QTransform t = p.deviceTransform();
    if (!plainScale(t) || area.isEmpty())
        return std::nullopt;
    // Rounded outwards so that partly covered edge pixels have room: 10.3 to 20.6 becomes 10 to
    // 21.
    const QRect device = t.mapRect(area).toAlignedRect();
    // Multiplied in 64 bits, as the product of two large sides could overflow an int.
    if (device.isEmpty() || qint64(device.width()) * device.height() > kMaxCanvasPixels)
        return std::nullopt;
    QImage image(device.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the fills blend with what is already there.
    image.fill(Qt::transparent);
    return DeviceCanvas(std::move(image), t, device.topLeft());
}

void DeviceCanvas::fillRoundedRect(const QRectF &rect, double radius, const QColor &color)
{
    if (color.alpha() == 0)
        return;
    const QRectF r = m_device.mapRect(rect).translated(-m_origin);
    // Written as a negation so that NaN sizes are turned away as well.
    if (!(r.width() > 0) || !(r.height() > 0))
        return;
    // Each radius shrinks to half its side on its own: a narrow bar gets
    // elliptical corners.
    const double rx = std::clamp(radius * m_device.m11(), 0.0, r.width() / 2);
    // A radius of 8 on a bar 6 by 40 gives rx = 3 and ry = 8.
    const double ry = std::clamp(radius * m_device.m11(), 0.0, r.height() / 2);
    const bool rounded = rx > 0 && ry > 0;
    const int x0 = std::max(0, int(std::floor(r.left())));
    const int x1 = std::min(m_image.width(), int(std::ceil(r.right())));
    const int y0 = std::max(0, int(std::floor(r.top())));
    const int y1 = std::min(m_image.height(), int(std::ceil(r.bottom())));
    const QRgb premultiplied = qPremultiply(color.rgba());
    const double innerLeft = r.left() + rx, innerRight = r.right() - rx;
    const double innerTop = r.top() + ry, innerBottom = r.bottom() - ry;
    // Columns that cross a corner are sampled across their width; at each
    // sample the shape spans the rectangle's height less the corner's inset
    // at both ends.
    const int columns = x1 - x0;
    // Scratch kept between a canvas's rectangles: a lane has dozens.
    std::vector<double> &insets = m_insets;
    std::vector<char> &cornerColumn = m_cornerColumns;
    // The column count is negative when the rectangle lies wholly beside the image; the size is
    // then taken as 0.
    insets.assign(std::size_t(std::max(0, columns)) * kColumnSamples, -1.0); // -1: off the shape
    cornerColumn.assign(std::size_t(std::max(0, columns)), 0);
    for (int x = x0; x < x1; ++x) {
        if (!rounded || (x >= innerLeft && x + 1 <= innerRight))
            continue;
        cornerColumn[std::size_t(x - x0)] = 1;
        for (int k = 0; k < kColumnSamples; ++k) {
            // Samples sit at the middle of each eighth, from x + 1/16 to x + 15/16.
            const double at = x + (k + 0.5) / kColumnSamples;
            if (at < r.left() || at > r.right())
                continue;
            // Runs from 0 where the corner begins to 1 at the outer side. The ellipse then gives
            // the inset: d = 0.6 with ry = 10 yields 10 * (1 - 0.8) = 2. The max() keeps rounding
            // from putting a negative number under the root.
            const double d = (at < innerLeft ? innerLeft - at : at > innerRight ? at - innerRight : 0) / rx;
            insets[std::size_t(x - x0) * kColumnSamples + std::size_t(k)] =
                ry * (1 - std::sqrt(std::max(0.0, 1 - d * d)));
        }
    }
    const uint alpha = uint(qAlpha(premultiplied));
    const auto coverWith = [&](double cover) {
        // A cover of 0.5 becomes 128 of 255. All four channels are scaled alike, as premultiplied
        // colour requires.
        const uint a = uint(cover * 255 + 0.5);
        return a >= 255 ? premultiplied
                        : qRgba(int(uint(qRed(premultiplied)) * a / 255),
                                int(uint(qGreen(premultiplied)) * a / 255),
                                int(uint(qBlue(premultiplied)) * a / 255), int(alpha * a / 255));
    };
    // Source-over for premultiplied pixels; adding 127 rounds to the nearest value. A white source
    // at alpha 128 over opaque white gives 128 + 127 = 255.
    const auto blend = [](QRgb &dst, QRgb src) {
        const uint keep = 255 - uint(qAlpha(src));
        if (keep == 255)
            return;
        dst = keep == 0 ? src
                        : qRgba(int(qRed(src) + (uint(qRed(dst)) * keep + 127) / 255),
                                int(qGreen(src) + (uint(qGreen(dst)) * keep + 127) / 255),
                                int(qBlue(src) + (uint(qBlue(dst)) * keep + 127) / 255),
                                int(qAlpha(src) + (uint(qAlpha(dst)) * keep + 127) / 255));
    };
    // Whole pixels inside the rectangle's sides, and those clear of the corners' columns.
    const int wholeLeft = std::max(x0, int(std::ceil(r.left())));
    const int wholeRight = std::min(x1, int(std::floor(r.right())));
    // With a left side at 2.25 and rx = 4, whole pixels start at 3, but those clear of the corner
    // start at 7.
    const int clearLeft = rounded ? std::max(wholeLeft, int(std::ceil(innerLeft))) : wholeLeft;
    const int clearRight = rounded ? std::min(wholeRight, int(std::floor(innerRight))) : wholeRight;
    // The rows between the corners, whole pixels high, are all alike: their
    // side pixels are worked out once.
    std::vector<std::pair<int, QRgb>> &sides = m_sides;
    sides.clear();
    for (int x = x0; x < wholeLeft; ++x)
        sides.emplace_back(x, coverWith(overlap(x, r.left(), r.right())));
    // The max() keeps a column from being listed twice. A rectangle from 2.2 to 2.8 has wholeLeft
    // 3 and wholeRight 2, and column 2 was already added above.
    for (int x = std::max(wholeLeft, wholeRight); x < x1; ++x)
        sides.emplace_back(x, coverWith(overlap(x, r.left(), r.right())));
    const QRgb whole = coverWith(1);
    // bits() detaches an image that shares its data, so it is called once, before the rows.
    uchar *bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    for (int y = y0; y < y1; ++y) {
        auto *line = reinterpret_cast<QRgb *>(bits + stride * y);
        const double cy = overlap(y, r.top(), r.bottom());
        const bool cornerRow = rounded && (y < innerTop || y + 1 > innerBottom);
        // Rows that are fully covered and clear of the corners take this short way; partly covered
        // top and bottom rows and corner rows go on below.
        if (!cornerRow && cy >= 1) {
            if (alpha == 255)
                std::fill(line + wholeLeft, line + std::max(wholeLeft, wholeRight), whole);
            else
                for (int x = wholeLeft; x < wholeRight; ++x)
                    blend(line[x], whole);
            for (const auto &[x, src] : sides)
                blend(line[x], src);
            continue;
        }
        // One cover along the row's middle: its height in the pixel row.
        const int spanLeft = cornerRow ? clearLeft : wholeLeft;
        // When the corners meet in the middle the span becomes empty rather than reversed, and the
        // columns are left to edge().
        const int spanRight = std::max(spanLeft, cornerRow ? clearRight : wholeRight);
        const QRgb middle = coverWith(cy);
        if (qAlpha(middle) == 255)
            std::fill(line + spanLeft, line + spanRight, middle);
        else
            for (int x = spanLeft; x < spanRight; ++x)
                blend(line[x], middle);
        const auto edge = [&](int x) {
            if (!cornerRow || !cornerColumn[std::size_t(x - x0)]) {
                // Away from the corners the cover is width times height: half a column in half a
                // row gives 0.25.
                blend(line[x], coverWith(overlap(x, r.left(), r.right()) * cy));
                return;
            }
            // Averages the height covered at the eight samples. Those off the shape add nothing
            // but still count in the divisor, so four full samples give 0.5.
            double cover = 0;
            const double *inset = insets.data() + std::size_t(x - x0) * kColumnSamples;
            for (int k = 0; k < kColumnSamples; ++k)
                if (inset[k] >= 0)
                    cover += std::clamp(std::min(r.bottom() - inset[k], y + 1.0) -
                                            std::max(r.top() + inset[k], double(y)),
                                        0.0, 1.0);
            blend(line[x], coverWith(cover / kColumnSamples));
        };
        for (int x = x0; x < spanLeft; ++x)
            edge(x);
        for (int x = spanRight; x < x1; ++x)
            edge(x);
    }
}

void DeviceCanvas::paintOnto(QPainter &p) const
{
    drawDevicePixels(p, m_image, m_origin);
}

// The image is taken by value, so the ratio is set on this copy and not on the canvas's own image.
void drawDevicePixels(QPainter &p, QImage image, QPoint origin)
{
    const QTransform t = p.deviceTransform();
    const double scale = t.m11();
    // With the ratio equal to the painter's scale, one image pixel lands on one device pixel and
    // nothing is resampled. The position is mapped back to logical units: origin 150, offset 50
    // and scale 2 give 50, which the painter maps to 150 again.
    image.setDevicePixelRatio(scale);
    p.drawImage(QPointF((origin.x() - t.dx()) / scale, (origin.y() - t.dy()) / scale), image);
}

} // namespace vo
