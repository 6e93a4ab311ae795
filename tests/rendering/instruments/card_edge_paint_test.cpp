// The card edges are painted in pieces where they land on whole device pixels
// (straight runs filled, only the rounded corners rasterised). The pieces must
// give the picture the whole shape painted at once gives (kept tiles within
// their rounding), on whole pixels and off them, at pixel ratios 1 and 2, over
// a ground that is not flat.

#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/tokens/effects.h"

#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"

#include <QImage>
#include <QPalette>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace vo;

struct Placement {
    const char *name;
    QSizeF size;
    QPointF origin;
    double dpr;
};

const Placement kPlacements[] = {
    {"panel, whole pixels", {246, 176}, {2, 2}, 1},    {"far down the sheet", {1196, 56}, {302, 452}, 1},
    {"pixel ratio 2", {246, 176}, {2, 2}, 2},          {"narrow", {21, 40}, {4, 4}, 1},
    {"fractional origin", {246, 176}, {2.5, 3.25}, 1}, {"fractional width", {173.5, 60}, {2, 2}, 1},
    {"pixel ratio 1.5", {246, 176}, {2, 2}, 1.5},
};

// A ground of stripes, so blending mistakes show.
QImage ground(const Placement &c)
{
    const QSize px = ((c.size + QSizeF(c.origin.x(), c.origin.y()) + QSizeF(8, 8)) * c.dpr).toSize();
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(20 + (x * 7) % 40, 27 + (y * 5) % 30, 31 + ((x + y) * 3) % 50));
    image.setDevicePixelRatio(c.dpr);
    return image;
}

QImage painted(const Placement &c, const std::function<void(QPainter &)> &paint)
{
    QImage image = ground(c);
    QPainter p(&image);
    p.translate(c.origin);
    paint(p);
    return image;
}

// A panel frame of `size` as its shapes painted whole: the shadow steps, the
// surface, the border and the top highlight, clipped to the frame.
void paintWholeFrame(QPainter &p, const VorantisTheme &theme, const QSizeF &size)
{
    const auto &e = *theme.elevation;
    const QRectF card(0, 0, size.width(), size.height() - e.dialogElevation);
    p.setClipRect(QRectF(QPointF(0, 0), size)); // the frame paints nothing outside itself
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= int(e.dialogElevation); ++i) {
        p.setBrush(e.shadowColor);
        p.drawRoundedRect(card.translated(0, i), e.radiusPanel, e.radiusPanel);
    }
    p.setBrush(theme.colors->surface);
    p.drawRoundedRect(card, e.radiusPanel, e.radiusPanel);
    const double h = e.borderWidth / 2;
    p.setPen(QPen(theme.colors->border, e.borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(h, h, -h, -h), e.radiusPanel - h, e.radiusPanel - h);
    if (const auto &top = theme.effects->topHighlight) {
        QPen pen(*top, 1);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawPath(topHighlightPath(card.size(), e.radiusPanel, e.radiusPanel));
    }
}

// Where two pictures differ: the count of pixels, the first one and the largest step.
std::string differences(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "sizes differ";
    int count = 0, largest = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            if (count++ == 0)
                first = QPoint(x, y);
            for (const int d :
                 {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                largest = std::max(largest, std::abs(d));
        }
    if (count == 0)
        return "none";
    return std::to_string(count) + " pixels, first at " + std::to_string(first.x()) + "," +
           std::to_string(first.y()) + ", by up to " + std::to_string(largest);
}

// The border's corners and the top highlight's ends are kept tiles, stroked
// once: laid over what is under them, an edge pixel may round up to two levels
// away from the one stroke (measured: two).
constexpr int kTileRounding = 2;

TEST(CardEdgePaint, TopHighlightMatchesOneStrokeOfTheLine)
{
    for (const QColor colour : {QColor::fromRgba(0x0FFFFFFF), QColor::fromRgba(0xFF3A6FD8)}) {
        VorantisEffects fx;
        fx.topHighlight = colour;
        for (const double radius : {8.0, 4.0, 0.0, 12.5}) {
            for (const Placement &c : kPlacements) {
                const QImage pieces =
                    painted(c, [&](QPainter &p) { paintTopHighlight(p, c.size, radius, fx); });
                const QImage whole = painted(c, [&](QPainter &p) {
                    p.setRenderHint(QPainter::Antialiasing);
                    QPen pen(colour, 1);
                    pen.setCapStyle(Qt::RoundCap);
                    p.setPen(pen);
                    p.drawPath(topHighlightPath(c.size, radius, radius));
                });
                EXPECT_LE(test::largestDifference(pieces, whole), kTileRounding)
                    << c.name << ", radius " << radius << ", colour "
                    << qPrintable(colour.name(QColor::HexArgb)) << ": " << differences(pieces, whole);
            }
        }
    }
}

TEST(CardEdgePaint, RoundedFillMatchesOneFillOfTheShape)
{
    for (const QColor colour :
         {QColor::fromRgba(0xFF22252B), QColor::fromRgba(0x29FFFFFF), QColor::fromRgba(0x0A000000)}) {
        for (const double radius : {8.0, 6.0, 0.5, 12.5, 30.0}) {
            for (const Placement &c : kPlacements) {
                const QRectF box(QPointF(0, 0), c.size);
                const QImage pieces =
                    painted(c, [&](QPainter &p) { paintRoundedBox(p, box, radius, colour); });
                const QImage whole = painted(c, [&](QPainter &p) {
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(colour);
                    p.drawRoundedRect(box, radius, radius);
                });
                EXPECT_LE(test::largestDifference(pieces, whole), kTileRounding)
                    << c.name << ", radius " << radius << ", colour "
                    << qPrintable(colour.name(QColor::HexArgb)) << ": " << differences(pieces, whole);
            }
        }
    }
    // Under a clip and at half opacity the box still paints as one fill.
    const Placement c = kPlacements[0];
    const QRectF box(QPointF(0, 0), c.size);
    for (const double opacity : {1.0, 0.5}) {
        const auto setUp = [&](QPainter &p) {
            p.setClipRect(QRectF(3, 1, 100, 60));
            p.setOpacity(opacity);
        };
        const QImage pieces = painted(c, [&](QPainter &p) {
            setUp(p);
            paintRoundedBox(p, box, 8, QColor::fromRgba(0xC0303540));
        });
        const QImage whole = painted(c, [&](QPainter &p) {
            setUp(p);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xC0303540));
            p.drawRoundedRect(box, 8, 8);
        });
        EXPECT_TRUE(pieces == whole) << "opacity " << opacity << ": " << differences(pieces, whole);
    }
}

// The whole frame of a panel, in every appearance and at both pixel ratios:
// shadow, surface, border and top highlight as one fill and one stroke each.
class CardEdgeFrame : public test::ControlsTest, public ::testing::WithParamInterface<AppearanceMode> {};

TEST_P(CardEdgeFrame, PanelFrameMatchesItsShapesPaintedWhole)
{
    const ThemePtr theme = vorantisTheme(GetParam());
    setTheme(window.get(), theme);
    PanelChromeOptions options;
    options.showTitle = false;
    auto *chrome = new PanelChrome(std::move(options), nullptr, window.get());
    for (const Placement &c : {kPlacements[0], kPlacements[1], kPlacements[2], kPlacements[3]}) {
        chrome->setGeometry(QRect(QPoint(0, 0), c.size.toSize()));
        const QImage pieces =
            painted(c, [&](QPainter &p) { chrome->render(&p, QPoint(), QRegion(), QWidget::DrawChildren); });
        const QImage whole = painted(c, [&](QPainter &p) {
            paintWholeFrame(p, *theme, c.size);
        });
        EXPECT_LE(test::largestDifference(pieces, whole), kTileRounding)
            << c.name << ": " << differences(pieces, whole);
    }

    // On a sheet that fills its background: the sheet shows around the card,
    // the card's inside is its surface alone.
    QWidget sheet(window.get());
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, QColor(17, 19, 23));
    sheet.setPalette(palette);
    sheet.resize(300, 240);
    chrome->setParent(&sheet);
    chrome->setGeometry(QRect(7, 9, 246, 176));
    chrome->show();
    const Placement c{"on a sheet", {300, 240}, {0, 0}, 1};
    const QImage onSheet = painted(c, [&](QPainter &p) { sheet.render(&p); });
    const QImage expected = painted(c, [&](QPainter &p) {
        p.fillRect(QRect(0, 0, 300, 240), QColor(17, 19, 23));
        p.translate(7, 9);
        paintWholeFrame(p, *theme, QSizeF(246, 176));
    });
    EXPECT_LE(test::largestDifference(onSheet, expected), kTileRounding)
        << "on a sheet: " << differences(onSheet, expected);
    chrome->setParent(nullptr);
    delete chrome;
}

INSTANTIATE_TEST_SUITE_P(AllAppearances, CardEdgeFrame,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast));

} // namespace
