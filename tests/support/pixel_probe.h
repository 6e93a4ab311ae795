#pragma once

// Reading colours back from rendered snapshots: a pixel at a logical point,
// what a translucent colour looks like over a ground, and a comparison with
// room for antialiasing.

#include <QColor>
#include <QImage>
#include <QPointF>

#include <gtest/gtest.h>

#include <functional>

class QPainter;
class QWidget;

namespace vo::test {

// The pixel under the logical point (device pixel ratio applied).
QColor pixelAt(const QImage &image, QPointF logical);
// The same for a point given in `widget`'s coordinates, on an image rendered
// from `root` (an ancestor of `widget`, or the widget itself).
QColor pixelAt(const QImage &image, const QWidget *root, const QWidget *widget, QPointF local);

// `top` painted over an opaque `ground` (source-over).
QColor over(const QColor &top, const QColor &ground);

// Every channel within `tolerance` (0 to 255) of the expected opaque colour.
::testing::AssertionResult colorNear(const QColor &actual, const QColor &expected, int tolerance = 3);

// The number of pixels inside the logical rectangle within `tolerance` of `color`.
int pixelsNear(const QImage &image, const QRectF &logical, const QColor &color, int tolerance);

// A picture antialiased by area: `paint` draws, without antialiasing, on an
// image `factor` times finer than `size` device pixels (filled with `ground`,
// at `dpr` times `factor`), and each factor x factor block is averaged. What a
// shape covers of each pixel, exactly enough to judge an antialiasing painter.
QImage areaSampled(QSize size, double dpr, const QColor &ground, const std::function<void(QPainter &)> &paint,
                   int factor = 8);

// The largest channel difference (alpha included) between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b);

} // namespace vo::test
