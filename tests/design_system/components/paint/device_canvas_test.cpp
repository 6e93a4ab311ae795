// Rounded rectangles covered pixel by pixel on a device canvas, against the
// area the same rectangles cover of each pixel.

#include "app/design_system/components/paint/device_canvas.h"

#include "tests/support/pixel_probe.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <vector>

namespace device_canvas_test {

using namespace vo;

struct Box {
    QRectF rect;
    double radius;
    QColor color;
};

TEST(DeviceCanvas, RoundedRectanglesCoverWhatTheShapeCovers)
{
    const QColor ground(24, 27, 31);
    const QColor red(224, 60, 50), green(40, 180, 90), glass(90, 140, 250, 120);
    struct Case {
        const char *name;
        double dpr;
        QPointF origin;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {"whole pixels", 1, {0, 0}, {{{10, 10, 40, 14}, 2, red}}},
        {"fractional edges", 1, {0.3, 0.6}, {{{10.4, 9.7, 23.35, 13.2}, 2, red}}},
        {"ratio 2", 2, {3.25, 1.5}, {{{10.4, 9.7, 23.35, 13.2}, 2, green}}},
        {"ratio 1.5", 1.5, {0, 0}, {{{7.3, 8.1, 30.6, 11.4}, 2, green}}},
        // Narrower than two radii: the corners shrink to half the width.
        {"narrow", 1, {0.5, 0}, {{{12.2, 6, 2.6, 14}, 2, red}, {{20, 6, 1, 14}, 2, red}}},
        // Side by side and translucent over both, painted in order.
        {"neighbours",
         1,
         {0, 0.4},
         {{{5, 5, 12.6, 10}, 2, red}, {{17.6, 5, 9.1, 10}, 2, green}, {{14, 8, 20, 10}, 3, glass}}},
    };
    for (const Case &c : cases) {
        const QSize size = (QSizeF(60, 36) * c.dpr).toSize();
        QImage ours(size, QImage::Format_ARGB32_Premultiplied);
        ours.setDevicePixelRatio(c.dpr);
        ours.fill(ground);
        {
            QPainter p(&ours);
            p.translate(c.origin);
            auto canvas = DeviceCanvas::over(p, QRectF(0, 0, 50, 30));
            ASSERT_TRUE(canvas) << c.name;
            for (const Box &b : c.boxes)
                canvas->fillRoundedRect(b.rect, b.radius, b.color);
            canvas->paintOnto(p);
        }
        // Each shape's own area, then the next over it (a translucent one
        // shows what it covers): shapes one at a time, as the canvas paints.
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(ground);
        for (const Box &b : c.boxes) {
            QImage coverage = test::areaSampled(size, c.dpr, Qt::transparent, [&](QPainter &p) {
                p.translate(c.origin);
                QPainterPath path;
                path.addRoundedRect(b.rect, b.radius, b.radius);
                p.fillPath(path, b.color);
            });
            coverage.setDevicePixelRatio(1);
            QPainter(&expected).drawImage(QPoint(0, 0), coverage);
        }
        // Both sides sample a corner's pixels on a grid: a few levels apart there.
        EXPECT_LE(test::largestDifference(ours, expected), 12) << c.name;
    }
}

TEST(DeviceCanvas, OnlyUnderAPlainScale)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    EXPECT_FALSE(DeviceCanvas::over(p, QRectF()));
    p.rotate(10);
    EXPECT_FALSE(DeviceCanvas::over(p, QRectF(0, 0, 10, 10)));
    p.resetTransform();
    p.scale(2, 1);
    EXPECT_FALSE(DeviceCanvas::over(p, QRectF(0, 0, 10, 10)));
    p.resetTransform();
    p.scale(2, 2);
    p.translate(3.5, 1.25);
    const auto canvas = DeviceCanvas::over(p, QRectF(0, 0, 10, 10));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->image().size(), QSize(20, 21)); // 7 … 27, and 2.5 … 22.5 to whole pixels
}

} // namespace device_canvas_test
