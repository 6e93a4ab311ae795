// The dashed outline: 4 px dashes 7 px apart along the inset rounded
// rectangle, the last one cut at the contour's end, nothing for an empty size.

#include "app/features/overview/dashed_outline_painter.h"
#include "tests/support/snapshot.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace vo::overview {
namespace {

// Paints at `size` on an image that may differ from it. An empty size cannot make a usable image,
// so it falls back to 40 × 40 while the painter still receives the empty size.
QImage painted(const DashedOutlinePainter &painter, QSize size, QSize image = {})
{
    QImage img(image.isValid() ? image : (size.isEmpty() ? QSize(40, 40) : size),
               QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this the checks for untouched pixels would
    // mean nothing.
    img.fill(Qt::transparent);
    QPainter p(&img);
    painter.paint(p, QSizeF(size));
    p.end();
    return img;
}

// Counts a pixel as drawn when it is more than half opaque, so faint antialiased fringes are
// ignored.
bool inked(const QImage &img, int x, int y)
{
    return qAlpha(img.pixel(x, y)) > 128;
}

// A 2 px stroke centred on y = 1 fills pixel rows 0 and 1, so both are checked. The loop covers 15
// periods, x 17 to 121, which stays on the straight part of the 200 px wide edge.
TEST(DashedOutline, TopEdgeAlternatesFourPxDashesAndThreePxGaps)
{
    const DashedOutlinePainter painter{QColor(200, 200, 200), 2, 16};
    const QImage img = painted(painter, {200, 80});
    vo::test::saveSnapshot(img, QStringLiteral("breach_band_dashed_outline"));
    // The contour starts where the top-left corner ends: x = 1 (half the stroke) + 16.
    for (int x = 17; x < 17 + 7 * 15; ++x) {
        // Pixels 17 to 20 are inked, 21 to 23 are not, and 24 starts the next dash.
        const bool dash = (x - 17) % 7 < 4;
        EXPECT_EQ(inked(img, x, 0), dash) << "x " << x;
        EXPECT_EQ(inked(img, x, 1), dash) << "x " << x;
    }
    // Inside the outline nothing is drawn.
    EXPECT_FALSE(inked(img, 100, 40));
}

TEST(DashedOutline, DashesFollowTheContourAndTheLastEndsAtItsEnd)
{
    const DashedOutlinePainter painter{QColor(200, 200, 200), 1, 16};
    const QSizeF size(151, 73);
    // Measured along the drawn (flattened) contour.
    double length = 0;
    // Turns the curved corners into short straight lines, so the lengths add up like those of the
    // dashes, which are measured the same way below.
    const QPolygonF contour = painter.outline(size).toSubpathPolygons().value(0);
    for (int i = 1; i < contour.size(); ++i)
        length += QLineF(contour[i - 1], contour[i]).length();
    ASSERT_NEAR(length, painter.outline(size).length(), 1.0);
    const QPainterPath dashes = painter.dashes(size);
    const QList<QPolygonF> pieces = dashes.toSubpathPolygons();
    ASSERT_EQ(pieces.size(), int(std::ceil(length / kOutlineDashPeriod)));
    double inked = 0;
    for (const QPolygonF &piece : pieces)
        for (int i = 1; i < piece.size(); ++i)
            inked += std::hypot(piece[i].x() - piece[i - 1].x(), piece[i].y() - piece[i - 1].y());
    // Here the contour is about 316.5 px long: 45 whole periods take 315, leaving a tail of about
    // 1.5. That makes 46 pieces and about 45 * 4 + 1.5 = 181.5 px of ink.
    const double whole = std::floor(length / kOutlineDashPeriod);
    const double tail = std::min(kOutlineDash, length - whole * kOutlineDashPeriod);
    EXPECT_NEAR(inked, whole * kOutlineDash + tail, 0.01);
    // Starts and ends where the contour does.
    EXPECT_EQ(pieces.front().first(), QPointF(16.5, 0.5));
    // Holds because this size leaves a tail shorter than a dash; with a longer tail the last dash
    // would stop before the contour's end.
    EXPECT_LT(QLineF(pieces.back().last(), QPointF(16.5, 0.5)).length(), 0.01);
}

// Covers a zero width, a zero height and a negative width. Any alpha above zero fails here, which
// is stricter than inked.
TEST(DashedOutline, EmptySizeDrawsNothing)
{
    const DashedOutlinePainter painter{QColor(200, 200, 200), 2, 16};
    for (const QSize size : {QSize(0, 40), QSize(40, 0), QSize(-5, 40)}) {
        const QImage img = painted(painter, size, QSize(40, 40));
        bool any = false;
        for (int y = 0; y < img.height() && !any; ++y)
            for (int x = 0; x < img.width() && !any; ++x)
                any = qAlpha(img.pixel(x, y)) != 0;
        EXPECT_FALSE(any) << size.width() << "x" << size.height();
        EXPECT_TRUE(painter.dashes(QSizeF(size)).isEmpty());
    }
}

// The new painter is asked about the old one. Each case differs from base in one thing only: the
// colour by a single step of red, then the stroke width, then the corner radius.
TEST(DashedOutline, RepaintsOnlyWhenItsLookChanges)
{
    const DashedOutlinePainter base{QColor(120, 120, 120), 1, 16};
    EXPECT_FALSE(base.shouldRepaint(base));
    EXPECT_TRUE((DashedOutlinePainter{QColor(121, 120, 120), 1, 16}).shouldRepaint(base));
    EXPECT_TRUE((DashedOutlinePainter{QColor(120, 120, 120), 2, 16}).shouldRepaint(base));
    EXPECT_TRUE((DashedOutlinePainter{QColor(120, 120, 120), 1, 10}).shouldRepaint(base));
}

} // namespace
} // namespace vo::overview
