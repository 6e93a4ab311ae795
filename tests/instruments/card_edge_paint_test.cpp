// The card edges are painted in pieces where they land on whole device pixels
// (straight runs filled, only the rounded corners rasterised). The pieces must
// give exactly the picture the whole shape painted at once gives, on whole
// pixels and off them, at pixel ratios 1 and 2, over a ground that is not flat.

#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/components/solvane_selection_chrome.h"
#include "app/design_system/tokens/effects.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace vo;

// Compares pictures pixel by pixel: each case is painted once by the component's own function and
// once as a single plain QPainter call, and the two images must be equal. Both start from a fresh
// copy of the same striped ground, made to fit the placement. A placement gives the size and
// origin in logical units and the pixel ratio that turns them into device pixels. The loops cross
// these placements with colours and corner radii.
struct Placement {
    const char *name;
    QSizeF size;
    QPointF origin;
    double dpr;
};

// Whole and broken device pixels are both covered. At ratio 1.5 the box itself lands evenly, from
// 3 and 369 by 264 in size, but a line one unit wide covers one and a half pixels.
const Placement kPlacements[] = {
    {"panel, whole pixels", {246, 176}, {2, 2}, 1},
    {"far down the sheet", {1196, 56}, {302, 452}, 1},
    {"pixel ratio 2", {246, 176}, {2, 2}, 2},
    {"narrow", {21, 40}, {4, 4}, 1},
    {"fractional origin", {246, 176}, {2.5, 3.25}, 1},
    {"fractional width", {173.5, 60}, {2, 2}, 1},
    {"pixel ratio 1.5", {246, 176}, {2, 2}, 1.5},
};

// A ground of stripes, so blending mistakes show.
QImage ground(const Placement &c)
{
    // Leaves 8 units beyond the far edges, so paint that spills over is caught too. The first
    // panel gives 256 by 186 pixels, and at ratio 2 it gives 512 by 372.
    const QSize px = ((c.size + QSizeF(c.origin.x(), c.origin.y()) + QSizeF(8, 8)) * c.dpr).toSize();
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(20 + (x * 7) % 40, 27 + (y * 5) % 30, 31 + ((x + y) * 3) % 50));
    // From here a painter on the image works in logical units, while the loop above counted device
    // pixels.
    image.setDevicePixelRatio(c.dpr);
    return image;
}

QImage painted(const Placement &c, const std::function<void(QPainter &)> &paint)
{
    QImage image = ground(c);
    QPainter p(&image);
    // Moves the origin so that the paint function can draw its shape from (0, 0) in every
    // placement.
    p.translate(c.origin);
    paint(p);
    return image;
}

TEST(CardEdgePaint, TopHighlightMatchesOneStrokeOfTheLine)
{
    // The first colour has an alpha of 15 out of 255, so a pixel covered twice would come out
    // brighter; the opaque one makes a gap stand out.
    for (const QColor colour : {QColor::fromRgba(0x0FFFFFFF), QColor::fromRgba(0xFF3A6FD8)}) {
        VorantisEffects fx;
        fx.topHighlight = colour;
        // Radius 0 has no curve at all, and two corners of 12.5 need 25 units, more than the
        // narrow box's width of 21.
        for (const double radius : {8.0, 4.0, 0.0, 12.5}) {
            for (const Placement &c : kPlacements) {
                const QImage pieces = painted(c, [&](QPainter &p) { paintTopHighlight(p, c.size, radius, fx); });
                const QImage whole = painted(c, [&](QPainter &p) {
                    p.setRenderHint(QPainter::Antialiasing);
                    QPen pen(colour, 1);
                    // Round caps reach half a pen width past the ends of the path, and the pieces
                    // have to reproduce that as well.
                    pen.setCapStyle(Qt::RoundCap);
                    p.setPen(pen);
                    p.drawPath(topHighlightPath(c.size, radius, radius));
                });
                EXPECT_EQ(pieces, whole) << c.name << ", radius " << radius << ", colour " << qPrintable(colour.name(QColor::HexArgb));
            }
        }
    }
}

TEST(CardEdgePaint, RoundedFillMatchesOneFillOfTheShape)
{
    for (const QColor colour : {QColor::fromRgba(0xFF22252B), QColor::fromRgba(0x29FFFFFF), QColor::fromRgba(0x0A000000)}) {
        // 30 is more than half of the narrow box's sides, 10.5 and 20. drawRoundedRect limits each
        // radius to half the side, and the pieces must agree with that.
        for (const double radius : {8.0, 6.0, 0.5, 12.5, 30.0}) {
            for (const Placement &c : kPlacements) {
                const QRectF box(QPointF(0, 0), c.size);
                const QImage pieces = painted(c, [&](QPainter &p) { paintRoundedBox(p, box, radius, colour); });
                const QImage whole = painted(c, [&](QPainter &p) {
                    p.setRenderHint(QPainter::Antialiasing);
                    // The default pen would add an outline that the filled box does not have.
                    p.setPen(Qt::NoPen);
                    p.setBrush(colour);
                    p.drawRoundedRect(box, radius, radius);
                });
                EXPECT_EQ(pieces, whole) << c.name << ", radius " << radius << ", colour "
                                         << qPrintable(colour.name(QColor::HexArgb));
            }
        }
    }
    // Under a clip and at half opacity the box still paints as one fill.
    const Placement c = kPlacements[0];
    const QRectF box(QPointF(0, 0), c.size);
    for (const double opacity : {1.0, 0.5}) {
        // The clip keeps x from 3 to 103 and y from 1 to 61, so it cuts through the top left
        // corner and leaves the other corners out. Both pictures use the same setup.
        const auto setUp = [&](QPainter &p) {
            p.setClipRect(QRectF(3, 1, 100, 60));
            p.setOpacity(opacity);
        };
        const QImage pieces = painted(c, [&](QPainter &p) {
            setUp(p);
            paintRoundedBox(p, box, 8, QColor::fromRgba(0xC0303540));
        });
        // At half opacity the colour's alpha of 192 acts as about 96, so overlapping pieces would
        // show as darker or lighter seams.
        const QImage whole = painted(c, [&](QPainter &p) {
            setUp(p);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xC0303540));
            p.drawRoundedRect(box, 8, 8);
        });
        EXPECT_EQ(pieces, whole) << "opacity " << opacity;
    }
}

} // namespace
