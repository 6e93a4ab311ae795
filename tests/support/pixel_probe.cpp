/*
 * Maps logical points to device pixels through the image's device pixel ratio and compares colours
 * by their worst channel, so one tolerance bounds red, green, blue and alpha alike. A point
 * outside the image gives an invalid colour, which colorNear reports in its own words. areaSampled
 * makes a reference picture that largestDifference can hold against a painter's result.
 */
#include "tests/support/pixel_probe.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vo::test {

namespace {

QString describe(const QColor &c)
{
    return c.name(QColor::HexArgb).toUpper();
}

int channelDistance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

} // namespace

QColor pixelAt(const QImage &image, QPointF logical)
{
    const double dpr = image.devicePixelRatio();
    // Floor picks the pixel that contains the point: at ratio 2, x = 3.4 becomes 6.8 and so column
    // 6. Plain truncation would pull -0.4 into column 0 instead of leaving it outside.
    const QPoint p(int(std::floor(logical.x() * dpr)), int(std::floor(logical.y() * dpr)));
    if (!image.rect().contains(p))
        return QColor();
    return image.pixelColor(p);
}

QColor pixelAt(const QImage &image, const QWidget *root, const QWidget *widget, QPointF local)
{
    // Only the widget's whole-pixel origin is mapped; the fraction in local is added afterwards
    // and so survives.
    const QPointF offset = widget == root ? QPointF() : QPointF(widget->mapTo(root, QPoint(0, 0)));
    return pixelAt(image, offset + local);
}

QColor over(const QColor &top, const QColor &ground)
{
    const double a = top.alphaF();
    const auto mix = [a](double t, double g) { return t * a + g * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), ground.redF())), float(mix(top.greenF(), ground.greenF())),
                            float(mix(top.blueF(), ground.blueF())), 1.0f);
}

::testing::AssertionResult colorNear(const QColor &actual, const QColor &expected, int tolerance)
{
    // An invalid colour reads as black in its channels, so without this check it would pass for
    // black.
    if (!actual.isValid())
        return ::testing::AssertionFailure() << "no pixel there (outside the image)";
    const int d = channelDistance(actual, expected);
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << describe(actual).toStdString() << " is not " << describe(expected).toStdString()
           << " (off by " << d << ", tolerance " << tolerance << ")";
}

int pixelsNear(const QImage &image, const QRectF &logical, const QColor &color, int tolerance)
{
    const double dpr = image.devicePixelRatio();
    // The box grows outward to whole pixels: at ratio 1, x = 0.5 with width 2 covers columns 0 to
    // 2. Clipping keeps the reads inside the image, and an empty box counts nothing.
    const QRect box = QRectF(logical.topLeft() * dpr, logical.size() * dpr).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (channelDistance(image.pixelColor(x, y), color) <= tolerance)
                ++count;
    return count;
}

QImage areaSampled(QSize size, double dpr, const QColor &ground, const std::function<void(QPainter &)> &paint,
                   int factor)
{
    QImage fine(size * factor, QImage::Format_ARGB32_Premultiplied);
    // With the ratio scaled as well, paint uses the same logical coordinates as on the final
    // image: dpr 2 and factor 8 give 16.
    fine.setDevicePixelRatio(dpr * factor);
    fine.fill(ground);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&fine);
        paint(p);
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    const int n = factor * factor;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The channels are premultiplied, so a transparent pixel adds no colour to the sums
            // and the means form a premultiplied pixel again.
            int sums[4] = {};
            for (int fy = 0; fy < factor; ++fy) {
                const QRgb *row = reinterpret_cast<const QRgb *>(fine.constScanLine(y * factor + fy));
                for (int fx = 0; fx < factor; ++fx) {
                    const QRgb v = row[x * factor + fx];
                    sums[0] += qRed(v), sums[1] += qGreen(v), sums[2] += qBlue(v), sums[3] += qAlpha(v);
                }
            }
            // Adding half of n rounds to nearest: with n = 64, a sum of 96 gives 2, not 1.
            const auto mean = [n](int sum) { return (sum + n / 2) / n; };
            line[x] = qRgba(mean(sums[0]), mean(sums[1]), mean(sums[2]), mean(sums[3]));
        }
    }
    return out;
}

int largestDifference(const QImage &a, const QImage &b)
{
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Different sizes count as the largest possible difference, so no tolerance below 255 accepts
    // them.
    if (p.size() != q.size())
        return 255;
    int worst = 0;
    for (int y = 0; y < p.height(); ++y) {
        const QRgb *l = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        const QRgb *r = reinterpret_cast<const QRgb *>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x)
            worst = std::max({worst, std::abs(qRed(l[x]) - qRed(r[x])), std::abs(qGreen(l[x]) - qGreen(r[x])),
                              std::abs(qBlue(l[x]) - qBlue(r[x])), std::abs(qAlpha(l[x]) - qAlpha(r[x]))});
    }
    return worst;
}

} // namespace vo::test
