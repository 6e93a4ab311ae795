#include "tests/support/pixel_probe.h"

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
    const QPoint p(int(std::floor(logical.x() * dpr)), int(std::floor(logical.y() * dpr)));
    if (!image.rect().contains(p))
        return QColor();
    return image.pixelColor(p);
}

QColor pixelAt(const QImage &image, const QWidget *root, const QWidget *widget, QPointF local)
{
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
    const QRect box = QRectF(logical.topLeft() * dpr, logical.size() * dpr).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (channelDistance(image.pixelColor(x, y), color) <= tolerance)
                ++count;
    return count;
}

} // namespace vo::test
