// The instrument band: its geometry queries and tick thinning as tables, the
// band painted into an image (lit band against the bare track, the pointer's
// keyline, chevrons beyond the box, a hollow stale pointer, high-contrast
// outlines), when it repaints, its colours per appearance, and the pointer's
// glide on the manual animation clock.

#include "app/design_system/components/instruments/instrument_band.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/ui_context.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"
#include "tests/support/non_finite.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace {

using namespace vo;
using vo::test::colorNear;
using vo::test::pixelAt;
using vo::test::pixelsNear;

// Every band here is 200 px wide over 0..100, so x = 2 × value.
constexpr double kWidth = 200;
// The height is that of the default geometry, so the rects expected from it hold for a band built
// without a geometry argument.
const QSizeF kSize(kWidth, 4);
// The band's box inside the probe image: room around it for the chevrons.
const QPointF kOrigin(10, 4);

// The band's own colour is magenta on purpose: the painter is expected to take its colours from
// the palette by family, and a segment painted in band.color would fail the colour checks.
InstrumentSegment seg(double from, double to, InstrumentFamily family = InstrumentFamily::neutral)
{
    return {{from, to, QColor(Qt::magenta)}, family};
}

// Builds the palette from the tokens of an appearance, with no widget needed. A keyline given here
// replaces the one from the tokens; without it the token's colour stays.
InstrumentBandPalette paletteOf(AppearanceMode mode, std::optional<QColor> keyline = std::nullopt)
{
    return InstrumentBandPalette::of(VorantisColors::forAppearance(mode),
                                     mode == AppearanceMode::dark    ? VorantisDataViz::dark()
                                     : mode == AppearanceMode::light ? VorantisDataViz::light()
                                                                     : VorantisDataViz::highContrast(),
                                     keyline);
}

// Sets value and display to the same number, as when no glide is running. The two play different
// parts: display places the pointer, value decides whether the band is pegged. A test that needs
// them apart changes one afterwards.
InstrumentBandPainter band(double value, std::vector<InstrumentSegment> segments, std::optional<int> active,
                           InstrumentBandGeometry geometry = {},
                           InstrumentBandPalette palette = paletteOf(AppearanceMode::dark))
{
    InstrumentBandPainter p;
    p.min = 0;
    p.max = 100;
    p.segments = std::move(segments);
    p.activeBandIndex = active;
    p.value = p.display = value;
    p.geometry = geometry;
    p.palette = palette;
    return p;
}

// Untouched pixels are counted against this colour with a tolerance of 0, so it must differ from
// anything the band paints.
const QColor kGround(0x40, 0x10, 0x40);

// Paints without a clip into an image with 10 px to spare left and right and 4 px above and below.
// A 200 by 4 band gives an image of 220 by 12, with the right margin starting at x 210; the
// chevron checks use these numbers.
QImage paint(const InstrumentBandPainter &painter, double width = kWidth)
{
    QImage image(int(width) + 20, int(painter.geometry.height) + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(kGround);
    QPainter p(&image);
    p.translate(kOrigin);
    painter.paint(p, QSizeF(width, painter.geometry.height));
    return image;
}

// The colour at a point given in the band's own coordinates.
QColor at(const QImage &image, double x, double y)
{
    return pixelAt(image, kOrigin + QPointF(x, y));
}

// The segments are listed by the way they fail or pass, and segmentRect is asked by index, so
// their order counts: inside, beyond the domain, NaN edge, reversed, partly beyond.
TEST(InstrumentBandGeometry, QueriesMapClampAndKeepThePointerInside)
{
    const InstrumentBandPainter p =
        band(50, {seg(0, 60), seg(120, 150), seg(kNaN, 40), seg(70, 60), seg(50, 150)}, std::nullopt);
    EXPECT_EQ(p.xFor(25, kWidth), 50);
    EXPECT_EQ(p.trackRect(kSize), QRectF(0, 0, 200, 4));
    EXPECT_EQ(p.segmentRect(0, kSize), QRectF(0, 0, 120, 4));
    EXPECT_EQ(p.segmentRect(1, kSize), std::nullopt) << "beyond the domain";
    EXPECT_EQ(p.segmentRect(2, kSize), std::nullopt) << "NaN edge";
    EXPECT_EQ(p.segmentRect(3, kSize), std::nullopt) << "reversed";
    // 50 to 150 is cut to 50 to 100, which starts at x 100 and is 100 px wide.
    EXPECT_EQ(p.segmentRect(4, kSize), QRectF(100, 0, 100, 4)) << "clamped into the domain";
    // An index past the five segments gives no rect instead of reading beyond the vector.
    EXPECT_EQ(p.segmentRect(9, kSize), std::nullopt);

    // The default pointer is 2 px wide, so its centre may go from 1 to 199. A display of 150 would
    // map to x 300 and is held at 199; -5 would map to -10 and is held at 1. In a band 2 px wide
    // both limits meet at 1.
    struct Case {
        const char *name;
        double display;
        double width;
        std::optional<double> pointerX;
    } cases[] = {
        {"inside", 50, kWidth, 100},
        {"past the max stays fully inside", 150, kWidth, 199},
        {"below the min stays fully inside", -5, kWidth, 1},
        {"no value, no pointer", kNaN, kWidth, std::nullopt},
        {"infinite, no pointer", kInf, kWidth, std::nullopt},
        {"a band no wider than the pointer centres it", 80, 2, 1},
    };
    for (const Case &c : cases) {
        InstrumentBandPainter q = p;
        q.display = c.display;
        EXPECT_EQ(q.pointerX(QSizeF(c.width, 4)), c.pointerX) << c.name;
    }

    // The caret's base is pushed inside at an end; its tip stays over the pointer.
    InstrumentBandPainter tall = band(0, {}, std::nullopt, InstrumentBandGeometry::comfortableTile());
    const QSizeF tallSize(kWidth, 14);
    EXPECT_EQ(tall.pointerRect(tallSize), QRectF(0, 0, 2, 14));
    // At value 0 the pointer's centre is held at x 1. The keyline would run from -1 to 3 and is
    // cut to 0 to 3, whereas the 6 px caret would run from -2 to 4 and is moved whole to 0 to 6.
    EXPECT_EQ(tall.keylineRect(tallSize), QRectF(0, 0, 3, 14));
    EXPECT_EQ(tall.caretRect(tallSize), QRectF(0, 0, 6, 4));
    // Point 2 of the path is the tip. It stays at x 1 although the base has moved, so the caret
    // still points at the pointer.
    EXPECT_EQ(tall.caretPath(tallSize)->at(2), QPointF(1, 4));
    tall.display = 50;
    // Away from the ends all three are centred on x 100: the caret covers 97 to 103 and the
    // keyline 98 to 102.
    EXPECT_EQ(tall.caretRect(tallSize), QRectF(97, 0, 6, 4));
    EXPECT_EQ(tall.keylineRect(tallSize), QRectF(98, 0, 4, 14));
    // A band narrower than the caret's 6 px shrinks the caret to its own 4 px.
    EXPECT_EQ(tall.caretRect(QSizeF(4, 14)), QRectF(0, 0, 4, 4));
    EXPECT_EQ(p.caretRect(kSize), std::nullopt) << "no caret height";
    tall.display = kNaN;
    EXPECT_EQ(tall.caretPath(tallSize), std::nullopt);

    // Only value changes here while display stays at 50, so pegging has to be read from the value
    // and not from where the pointer stands. An infinite value is not pegged, just as it has no
    // pointer.
    InstrumentBandPainter peg = p;
    peg.value = 101;
    EXPECT_TRUE(peg.pegHigh());
    EXPECT_FALSE(peg.pegLow());
    peg.value = -1;
    EXPECT_TRUE(peg.pegLow());
    peg.value = kInf;
    EXPECT_FALSE(peg.pegHigh());
    peg.value = 100;
    EXPECT_FALSE(peg.pegHigh()) << "the max itself is on the scale";
}

// The high-contrast variant is compared as a whole struct, so a change to another field that takes
// part in the equality fails too, not just the three set here.
TEST(InstrumentBandGeometry, ThemeVariantsAndTheGeometriesInUse)
{
    const InstrumentBandGeometry comfortable = InstrumentBandGeometry::comfortableTile();
    EXPECT_EQ(comfortable.height, 14);
    EXPECT_EQ(comfortable.caretHeight, 4);
    EXPECT_EQ(InstrumentBandGeometry::phoneTile().trackTop, 3);
    EXPECT_EQ(InstrumentBandGeometry::compactTile().markHeight, 6);

    EXPECT_EQ(comfortable.forTheme(VorantisEffects::dark()), comfortable);
    EXPECT_EQ(comfortable.forTheme(VorantisEffects::light()), comfortable);
    const InstrumentBandGeometry hc = comfortable.forTheme(VorantisEffects::highContrast());
    InstrumentBandGeometry expected = comfortable;
    expected.markWidth = 2;
    expected.pointerWidth = 3;
    expected.outlined = true;
    EXPECT_EQ(hc, expected);
}

TEST(InstrumentBandMarks, ThinningKeepsTheActiveEdgesAndTheMarksNearTheValue)
{
    // Nine segments, eight of them 10 wide and the last from 80 to 100. They share eight inner
    // boundaries, at x 20, 40 and so on to 160, two more than the six marks the results allow.
    std::vector<InstrumentSegment> eight;
    for (int v = 0; v <= 80; v += 10)
        eight.push_back(seg(v, v == 80 ? 100 : v + 10));
    // Distances are measured in pixels from the value. In the first case the boundaries lie at x
    // 50 and 52 and the value at x 100, so 50 is the farther and goes. With the value 12, at x 24,
    // and segment 8 active, its edge at x 160 stays although it is the farthest, and 120 and 140
    // go instead.
    struct Case {
        const char *name;
        double value;
        std::vector<InstrumentSegment> segments;
        std::optional<int> active;
        std::vector<double> xs;
    } cases[] = {
        {"2 px apart: the one farther from the value goes",
         50,
         {seg(0, 25), seg(25, 26, InstrumentFamily::warning), seg(26, 100)},
         std::nullopt,
         {52}},
        {"equally far: the right one goes",
         50,
         {seg(0, 49.5), seg(49.5, 50.5), seg(50.5, 100)},
         std::nullopt,
         {99}},
        {"an active edge stays even when farther",
         50,
         {seg(0, 45), seg(45, 46, InstrumentFamily::warning), seg(46, 100)},
         0,
         {90}},
        {"two active edges stay however close",
         50,
         {seg(0, 50), seg(50, 51, InstrumentFamily::alarm)},
         1,
         {100, 102}},
        {"no value measures from the centre", kNaN, {seg(30, 31)}, std::nullopt, {62}},
        {"the value at the left keeps the left one", 0, {seg(30, 31)}, std::nullopt, {60}},
        {"eight boundaries: the farthest go first", 5, eight, std::nullopt, {20, 40, 60, 80, 100, 120}},
        {"eight boundaries: active edges survive the cap", 12, eight, 8, {20, 40, 60, 80, 100, 160}},
        {"domain ends give no mark, a shared edge one", 20, {seg(0, 50), seg(50, 100)}, 0, {100}},
        {"edges beyond the domain give no mark", 20, {seg(-10, 50), seg(50, 140), seg(kNaN, kInf)}, 0, {100}},
    };
    // The vectors are compared whole, so the marks must also come out from left to right.
    for (const Case &c : cases) {
        const InstrumentBandPainter p = band(c.value, c.segments, c.active);
        EXPECT_EQ(p.markXs(kSize), c.xs) << c.name;
    }
}

// With x = 2 × value, the probes at 60, 140 and 170 stand for 30, 70 and 85: the neutral band, the
// unlit alarm band and the lit one. At y 0.5 and 3.5 they hit the first and last pixel rows, where
// an edge would be, and at y 2 the middle.
TEST(InstrumentBandPaint, LightsOnlyTheActiveLimitBandAndEdgesIt)
{
    // A keyline colour found nowhere else in the palette, so a match at x 179.5 or 182.5 can only
    // come from the keyline.
    const InstrumentBandPalette palette = paletteOf(AppearanceMode::dark, QColor(0x12, 0x34, 0x56));
    // Two alarm bands, the value in the second.
    const QImage image = paint(
        band(90.5, {seg(0, 60), seg(60, 80, InstrumentFamily::alarm), seg(80, 100, InstrumentFamily::alarm)},
             2, {}, palette));
    EXPECT_TRUE(colorNear(at(image, 60, 2), palette.neutral));
    EXPECT_TRUE(colorNear(at(image, 140, 2), palette.track)) << "the other alarm band leaves the bare track";
    EXPECT_TRUE(colorNear(at(image, 140, 0.5), palette.track)) << "and has no edge";
    EXPECT_TRUE(colorNear(at(image, 170, 2), palette.alarm));
    EXPECT_TRUE(colorNear(at(image, 170, 0.5), palette.alarmEdge));
    EXPECT_TRUE(colorNear(at(image, 170, 3.5), palette.alarmEdge));

    // The pointer at x 181 with a 1 px keyline either side in the host's surface colour.
    EXPECT_TRUE(colorNear(at(image, 180.5, 2), palette.pointer));
    EXPECT_TRUE(colorNear(at(image, 181.5, 2), palette.pointer));
    EXPECT_TRUE(colorNear(at(image, 179.5, 2), palette.keyline));
    EXPECT_TRUE(colorNear(at(image, 182.5, 2), palette.keyline));
    // One pixel further out the keyline has ended and the lit band shows again.
    EXPECT_TRUE(colorNear(at(image, 178.5, 2), palette.alarm));
    // Nothing beyond the ends without a pegged value.
    EXPECT_EQ(pixelsNear(image, QRectF(0, 0, 10, image.height()), kGround, 0), 10 * image.height());
    // Each of these counts has to equal the full area of the margin, so a single stray pixel fails
    // it.
    EXPECT_EQ(pixelsNear(image, QRectF(210, 0, 10, image.height()), kGround, 0), 10 * image.height());

    // Amber needs no edge on the dark ground; light and high contrast edge it dark.
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        const InstrumentBandPalette pal = paletteOf(mode);
        const QImage warn = paint(band(70, {seg(0, 60), seg(60, 80, InstrumentFamily::warning)}, 1, {}, pal));
        // Dark has no warning edge, so the top row must show the band's own fill. The pointer is
        // at x 140, which leaves the probes at x 130 clear of it.
        const QColor edge = mode == AppearanceMode::dark ? pal.warning : QColor(0x6E, 0x4A, 0x00);
        EXPECT_TRUE(colorNear(at(warn, 130, 0.5), edge)) << appearanceModeName(mode);
        EXPECT_TRUE(colorNear(at(warn, 130, 2), pal.warning)) << appearanceModeName(mode);
    }
}

TEST(InstrumentBandPaint, ChevronsStandBeyondTheEndsOfAPeggedBand)
{
    const InstrumentBandPalette palette = paletteOf(AppearanceMode::dark);
    // These rects are in image coordinates, margins included, unlike the points given to at().
    const QRectF beyondLeft(0, 0, 10, 12);
    const QRectF beyondRight(210, 0, 10, 12);

    // The chevron's colour is matched with a wide tolerance and any count above zero will do,
    // since a small slanted shape is mostly blended edge pixels.
    QImage high = paint(band(130, {seg(0, 100)}, 0));
    EXPECT_GT(pixelsNear(high, beyondRight, palette.pointer, 60), 0);
    EXPECT_EQ(pixelsNear(high, beyondLeft, palette.pointer, 60), 0);
    // The pointer is held with its centre at x 199 and covers 198 to 200, so this probe falls on
    // its left pixel.
    EXPECT_TRUE(colorNear(at(high, 198.5, 2), palette.pointer)) << "the pointer rests at the right end";

    QImage low = paint(band(-10, {seg(0, 100)}, std::nullopt));
    EXPECT_GT(pixelsNear(low, beyondLeft, palette.pointer, 60), 0);
    EXPECT_EQ(pixelsNear(low, beyondRight, palette.pointer, 60), 0);

    // A stale band has to change the chevron along with the pointer: the grey must be there and
    // the normal pointer colour gone.
    InstrumentBandPainter stale = band(130, {seg(0, 100)}, 0);
    stale.stale = true;
    QImage greyed = paint(stale);
    EXPECT_GT(pixelsNear(greyed, beyondRight, palette.stalePointer, 60), 0);
    EXPECT_EQ(pixelsNear(greyed, beyondRight, palette.pointer, 60), 0);
}

TEST(InstrumentBandPaint, StalePointerIsHollowAndTheCaretGreyed)
{
    const InstrumentBandPalette palette = paletteOf(AppearanceMode::highContrast, QColor(0x12, 0x34, 0x56));
    // High contrast: a 3 px pointer centred at 180.5, hollow inside its 1 px stroke.
    InstrumentBandPainter p = band(90.25, {seg(0, 100)}, 0, InstrumentBandGeometry().highContrast(), palette);
    p.stale = true;
    QImage image = paint(p);
    EXPECT_TRUE(colorNear(at(image, 179.5, 2), palette.stalePointer));
    EXPECT_TRUE(colorNear(at(image, 181.5, 2), palette.stalePointer));
    EXPECT_TRUE(colorNear(at(image, 180.5, 2), palette.keyline));
    p.stale = false;
    image = paint(p);
    EXPECT_TRUE(colorNear(at(image, 180.5, 2), palette.pointer));

    const InstrumentBandPalette dark = paletteOf(AppearanceMode::dark);
    InstrumentBandPainter tall = band(50, {seg(0, 100)}, 0, InstrumentBandGeometry::comfortableTile(), dark);
    tall.stale = true;
    image = paint(tall);
    // In the top row the caret is at its widest, 97 to 103, while the pointer covers only 99 to
    // 101. At x 98.5 the probe therefore reads the caret and not the pointer.
    EXPECT_TRUE(colorNear(at(image, 98.5, 0.5), dark.stalePointer)) << "caret";
    tall.stale = false;
    image = paint(tall);
    EXPECT_TRUE(colorNear(at(image, 98.5, 0.5), dark.pointer)) << "caret";
}

TEST(InstrumentBandPaint, HighContrastOutlinesNeutralRunsAsOneAndLimitBandsAlone)
{
    InstrumentBandPalette palette = paletteOf(AppearanceMode::highContrast);
    // Hide the ticks so the seams between segments show.
    palette.mark = Qt::transparent;
    const InstrumentBandGeometry g = InstrumentBandGeometry().highContrast();
    // The seams are at x 80, 120 and 160. At 80 two neutral segments meet and no outline may show;
    // at 120 the last pixel of the neutral run and the first of the warning band must both be
    // outline, as each shape closes its own.
    const QImage image = paint(band(50,
                                    {seg(0, 40), seg(40, 60), seg(60, 80, InstrumentFamily::warning),
                                     seg(80, 100, InstrumentFamily::alarm)},
                                    1, g, palette));
    EXPECT_TRUE(colorNear(at(image, 60, 0.5), palette.runOutline));
    EXPECT_TRUE(colorNear(at(image, 60, 2), palette.neutral));
    EXPECT_TRUE(colorNear(at(image, 80.5, 2), palette.neutral)) << "no seam inside a neutral run";
    EXPECT_TRUE(colorNear(at(image, 119.5, 2), palette.runOutline)) << "the run ends";
    EXPECT_TRUE(colorNear(at(image, 120.5, 2), palette.runOutline)) << "the unlit warning band starts";
    EXPECT_TRUE(colorNear(at(image, 140, 2), palette.track)) << "unlit inside its outline";
    EXPECT_TRUE(colorNear(at(image, 140, 0.5), palette.runOutline));

    // Marks are 2 px wide, pointer 3 px.
    palette.mark = QColor(0x00, 0x80, 0x00);
    // The mark at 60 is centred on x 120 and covers 119 to 121. The value 10.25 puts the pointer's
    // centre at 20.5, so it covers 19 to 22. Both line up with whole pixels.
    const QImage marked = paint(band(10.25, {seg(0, 60), seg(60, 100)}, 0, g, palette));
    // The window is 12 px wide and takes the two middle rows, leaving out the outline in the top
    // and bottom rows. The count is thus width times two rows: 4 for the mark, and 6 for the
    // pointer in the next check.
    EXPECT_EQ(pixelsNear(marked, QRectF(kOrigin + QPointF(114, 1), QSizeF(12, 2)), palette.mark, 3), 2 * 2);
    EXPECT_EQ(pixelsNear(marked, QRectF(kOrigin + QPointF(14, 1), QSizeF(12, 2)), palette.pointer, 3), 3 * 2);
}

// Goes through the domains that give no painter: a missing max, a max equal to the min, NaN and
// infinity. The reading that ends at 10 shows that the same call succeeds once the domain is
// finite and not empty.
TEST(InstrumentBandPaint, NothingWithoutADomainOrWidth)
{
    InstrumentReading reading;
    reading.value = 5;
    reading.min = 0;
    const InstrumentBandGeometry g;
    const InstrumentBandPalette pal = paletteOf(AppearanceMode::dark);
    EXPECT_FALSE(InstrumentBandPainter::of(reading, 5, g, pal));
    reading.max = 0;
    EXPECT_FALSE(InstrumentBandPainter::of(reading, 5, g, pal));
    reading.max = kNaN;
    EXPECT_FALSE(InstrumentBandPainter::of(reading, 5, g, pal));
    reading.max = kInf;
    EXPECT_FALSE(InstrumentBandPainter::of(reading, 5, g, pal)) << "open-ended";
    reading.max = 10;
    ASSERT_TRUE(InstrumentBandPainter::of(reading, 5, g, pal));

    // A width of 0 still gives an image of 20 px, all margin, and every pixel of it must be left
    // as ground.
    const QImage empty = paint(band(50, {seg(0, 100)}, 0), 0);
    EXPECT_EQ(pixelsNear(empty, QRectF(0, 0, empty.width(), empty.height()), kGround, 0),
              empty.width() * empty.height());
    // No value: the scale and ticks still show, with no pointer and no chevron.
    const QImage none = paint(band(kNaN, {seg(0, 50), seg(50, 100)}, std::nullopt));
    EXPECT_TRUE(colorNear(at(none, 50, 2), pal.neutral));
    EXPECT_GT(pixelsNear(none, QRectF(kOrigin + QPointF(99, 0), QSizeF(2, 4)), pal.mark, 60), 0);
    // The window is the whole 220 by 12 image, so this rules out the chevrons in the margins as
    // well as the pointer.
    EXPECT_EQ(pixelsNear(none, QRectF(0, 0, 220, 12), pal.pointer, 3), 0);
}

// Each case changes one thing in a copy and asks the copy, as the new painter, whether it must
// repaint over the old one. An input left out of the comparison would leave a stale picture on
// screen, so a field added to the painter needs a case here.
TEST(InstrumentBandPainter, RepaintsOnlyWhenAnInputDiffers)
{
    const InstrumentBandPainter a = band(50, {seg(0, 60), seg(60, 100, InstrumentFamily::alarm)}, 0);
    struct Case {
        const char *name;
        std::function<void(InstrumentBandPainter &)> change;
        bool repaint;
    } cases[] = {
        {"nothing", [](auto &) {}, false},
        {"keyline width only", [](auto &p) { p.geometry.keylineWidth = 2; }, false},
        {"display", [](auto &p) { p.display = 51; }, true},
        {"value", [](auto &p) { p.value = 51; }, true},
        {"stale", [](auto &p) { p.stale = true; }, true},
        {"active band", [](auto &p) { p.activeBandIndex = 1; }, true},
        {"domain", [](auto &p) { p.max = 120; }, true},
        {"segment colour", [](auto &p) { p.segments[1].band.color = Qt::red; }, true},
        {"segment family", [](auto &p) { p.segments[1].family = InstrumentFamily::warning; }, true},
        {"one more segment", [](auto &p) { p.segments.push_back(seg(0, 1)); }, true},
        {"geometry", [](auto &p) { p.geometry.outlined = true; }, true},
        {"palette", [](auto &p) { p.palette.keyline = Qt::red; }, true},
    };
    for (const Case &c : cases) {
        InstrumentBandPainter b = a;
        c.change(b);
        EXPECT_EQ(b.shouldRepaint(a), c.repaint) << c.name;
    }
    // NaN does not equal itself, so a plain comparison would repaint a band without a value each
    // time it is asked. The value and the display are compared with that in mind. NaN inside a
    // segment is not, and the outcome there is an extra repaint, not a missed one.
    InstrumentBandPainter none = a;
    none.value = none.display = kNaN;
    EXPECT_FALSE(InstrumentBandPainter(none).shouldRepaint(none)) << "NaN values count as the same";
    none.segments[0].band.from = kNaN;
    EXPECT_TRUE(InstrumentBandPainter(none).shouldRepaint(none)) << "a segment holding NaN always repaints";
}

// The colours are written out as numbers instead of being read from the tokens, so a changed token
// shows up here. The optional last field tells that dark has no warning edge.
TEST(InstrumentBandPalette, TakesItsColoursFromTheTokens)
{
    struct Case {
        AppearanceMode mode;
        QRgb track, neutral, mark, keyline, stale;
        std::optional<QRgb> warningEdge;
    } cases[] = {
        {AppearanceMode::dark, 0xFF2C3842, 0xFF5E6C76, 0xFF9DAAB6, 0xFF121A21, 0xFF8A97A2, std::nullopt},
        {AppearanceMode::light, 0xFFD5DCD9, 0xFF76817D, 0xFF4E5B58, 0xFFFFFFFF, 0xFF5B6664, 0xFF6E4A00},
        {AppearanceMode::highContrast, 0xFFE0E0E0, 0xFF575757, 0xFF000000, 0xFFFFFFFF, 0xFF333333,
         0xFF6E4A00},
    };
    for (const Case &c : cases) {
        const InstrumentBandPalette p = paletteOf(c.mode);
        const char *name = appearanceModeName(c.mode);
        EXPECT_EQ(p.track.rgba(), c.track) << name;
        EXPECT_EQ(p.neutral.rgba(), c.neutral) << name;
        EXPECT_EQ(p.mark.rgba(), c.mark) << name;
        EXPECT_EQ(p.keyline.rgba(), c.keyline) << name;
        EXPECT_EQ(p.stalePointer.rgba(), c.stale) << name;
        // Turns the optional colour into an optional number, so that a missing edge and a wrong
        // edge both fail the one comparison.
        EXPECT_EQ(p.warningEdge ? std::optional(p.warningEdge->rgba()) : std::nullopt, c.warningEdge) << name;
    }
    // A keyline handed in by the host wins over the token's.
    EXPECT_EQ(paletteOf(AppearanceMode::dark, QColor(Qt::red)).keyline, QColor(Qt::red));
}

// Holds what the glide tests share: a reading with a single neutral segment over the whole domain,
// and a counter for the calls the band makes to its callback.
class InstrumentBandGlide : public vo::test::ControlsTest {
protected:
    // Changing max changes the domain and the segment with it, which is how the tests bring about
    // a jump.
    InstrumentReading reading(double value, double max = 100)
    {
        InstrumentReading r;
        r.value = value;
        r.min = 0;
        r.max = max;
        r.segments = {seg(0, max)};
        r.activeBandIndex = 0;
        return r;
    }
    int frames = 0;
};

TEST_F(InstrumentBandGlide, EasesOutOverAQuarterSecondFromWherePointerStands)
{
    InstrumentBand b([this] { ++frames; });
    b.setReading(reading(10));
    EXPECT_EQ(b.display(), 10) << "the first reading shows at once";
    // Setting a reading starts the glide but does not move the pointer: display stays at 10 until
    // the clock is stepped.
    b.setReading(reading(90));
    EXPECT_EQ(b.display(), 10);
    // Cleared so that only calls made during the step are counted.
    frames = 0;
    step(125);
    // Half of the 250 ms has passed, and easeOutCubic(0.5) is 1 - 0.5 × 0.5 × 0.5 = 0.875. Of the
    // 80 to cover, 70 are done, so the pointer stands at 80.
    EXPECT_NEAR(b.display(), 10 + 80 * 0.875, 1e-9) << "easeOutCubic(0.5)";
    EXPECT_GT(frames, 0);
    ASSERT_TRUE(b.painter(window.get()));
    EXPECT_NEAR(b.painter(window.get())->display, 80, 1e-9);
    // The painter carries the new value at once while its display still follows, so what depends
    // on the value does not wait for the pointer.
    EXPECT_EQ(b.painter(window.get())->value, 90);

    // A new value mid-glide sets off again from where the pointer is.
    b.setReading(reading(0));
    EXPECT_NEAR(b.display(), 80, 1e-9);
    step(125);
    EXPECT_NEAR(b.display(), 80 - 80 * 0.875, 1e-9);
    // The same value again (the host rebuilt) does not restart the run.
    b.setReading(reading(0));
    // This completes the 250 ms of the run that began at 80. Had the repeated reading started a
    // new run from 10, the pointer would now stand at 1.25 and still be gliding.
    step(125);
    EXPECT_EQ(b.display(), 0);
    EXPECT_FALSE(b.isGliding());
}

TEST_F(InstrumentBandGlide, JumpsOnANewDomainNoValueOrWithAnimationsOff)
{
    InstrumentBand b([this] { ++frames; });
    b.setReading(reading(10));
    b.setReading(reading(50));
    step(100);
    // The glide from 10 to 50 is still running here. A position on the old scale means nothing on
    // the new one, so the new domain ends the run and the pointer goes straight to 70.
    b.setReading(reading(70, 200));
    EXPECT_EQ(b.display(), 70) << "domain changed";
    EXPECT_FALSE(b.isGliding());

    b.setReading(reading(kNaN, 200));
    EXPECT_TRUE(std::isnan(b.display()));
    b.setReading(reading(30, 200));
    EXPECT_EQ(b.display(), 30) << "from no value";

    UiContext::current().setAnimationsDisabled(true);
    b.setReading(reading(150, 200));
    EXPECT_EQ(b.display(), 150);
    // Turned on again because the steps below need the glide.
    UiContext::current().setAnimationsDisabled(false);

    // A value every 100 ms keeps the pointer moving, never jumping.
    double before = b.display();
    // Each value arrives after 100 of the 250 ms, when the eased share is 1 - 0.6 × 0.6 × 0.6 =
    // 0.784. The first run goes from 150 towards 40 and gets to about 63.8, and the next one sets
    // off from there. Every step must come nearer to its value without reaching it.
    for (double v : {40.0, 60.0, 20.0, 180.0}) {
        b.setReading(reading(v, 200));
        step(100);
        const double now = b.display();
        EXPECT_LT(std::abs(now - v), std::abs(before - v)) << v;
        EXPECT_NE(now, v) << "still on its way";
        before = now;
    }

    // No domain: nothing to paint, the height is still taken.
    InstrumentReading bare = reading(5);
    bare.max.reset();
    b.setReading(bare);
    EXPECT_FALSE(b.painter(window.get()));
    // The height comes from the geometry and not from the reading, so a host's layout stays the
    // same when the domain goes missing.
    EXPECT_EQ(b.height(window.get()), 4);
}

// A sheet of bands in each appearance for people to look at.
class InstrumentBandSnapshots : public vo::test::ControlsTest,
                                public ::testing::WithParamInterface<AppearanceMode> {};

TEST_P(InstrumentBandSnapshots, EveryStateInEveryGeometry)
{
    setTheme(window.get(), vorantisTheme(GetParam()));
    const VorantisColors &colors = voColors(window.get());
    struct Row {
        const char *name;
        double value;
        bool stale;
    } rows[] = {{"normal", 40, false},    {"warning", 70, false},   {"alarm", 92, false},
                {"stale", 40, true},      {"no data", kNaN, false}, {"pegged high", 130, false},
                {"pegged low", -8, false}};
    struct Column {
        const char *name;
        InstrumentBandGeometry geometry;
    } columns[] = {{"bank row", {}},
                   {"comfortable", InstrumentBandGeometry::comfortableTile()},
                   {"phone", InstrumentBandGeometry::phoneTile()},
                   {"compact", InstrumentBandGeometry::compactTile()}};
    constexpr double kColumn = 230;
    constexpr double kRow = 40;
    // 1030 by 310 logical pixels, held at twice that size. With the device pixel ratio of 2 set
    // next, all drawing below uses logical coordinates. 110 px on the left are for the row names
    // and 30 px at the top for the column names.
    QImage sheet(QSize(int(110 + 4 * kColumn), int(30 + 7 * kRow)) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(colors.surface);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(voType(window.get()).micro.font());
    p.setPen(colors.textSecondary);
    for (int c = 0; c < 4; ++c)
        p.drawText(QPointF(110 + c * kColumn, 16), QString::fromLatin1(columns[c].name));
    for (int r = 0; r < 7; ++r) {
        p.setPen(colors.textSecondary);
        p.drawText(QPointF(8, 30 + r * kRow + 14), QString::fromLatin1(rows[r].name));
        for (int c = 0; c < 4; ++c) {
            InstrumentReading reading;
            reading.value = rows[r].value;
            reading.min = 0;
            reading.max = 100;
            reading.segments = {seg(0, 20, InstrumentFamily::warning), seg(20, 60),
                                seg(60, 80, InstrumentFamily::warning),
                                seg(80, 100, InstrumentFamily::alarm)};
            // activeBandIndexOf takes plain bands, so they are copied out of the segments in the
            // same order; the index it returns then fits both lists.
            std::vector<GaugeBand> bands;
            for (const InstrumentSegment &s : reading.segments)
                bands.push_back(s.band);
            // A pegged value lies in no band, so it is first brought to the nearer end: 130
            // becomes 100 and lights the alarm band, -8 becomes 0 and lights the first warning
            // band.
            reading.activeBandIndex = activeBandIndexOf(bands, std::clamp(reading.value, 0.0, 100.0));
            reading.stale = rows[r].stale;
            // A new band for each cell shows its first reading at once, with no glide, so the
            // callback has nothing to do. Reusing one would start a glide from the previous cell's
            // value.
            InstrumentBand band([] {});
            band.setGeometry(columns[c].geometry);
            band.setReading(reading);
            // The band is 190 px wide in a 230 px column, which leaves room for the chevrons of
            // neighbouring cells.
            band.paint(p, QPointF(110 + c * kColumn, 30 + r * kRow + 4), kColumn - 40, window.get());
        }
    }
    // The painter must be finished with the image before it is saved and probed.
    p.end();
    vo::test::saveSnapshot(sheet, QStringLiteral("instrument-band-%1").arg(appearanceModeName(GetParam())));
    // The alarm row lights its band; the normal row leaves it bare.
    const InstrumentBandPalette palette = InstrumentBandPalette::of(window.get());
    // The place of value 86 on the first column's scale, 110 + 0.86 × 190 = 273.4. It is in the
    // alarm band but clear of the pointer, which stands at 284.8 for the value 92.
    const double alarmX = 110 + 0.86 * (kColumn - 40);
    EXPECT_TRUE(colorNear(pixelAt(sheet, {alarmX, 30 + 2 * kRow + 4 + 2}), palette.alarm));
    // The same x in the first row, whose value of 40 leaves the alarm band unlit; the last 4 + 2
    // lead to the middle of the 4 px band.
    EXPECT_TRUE(colorNear(pixelAt(sheet, {alarmX, 30 + 0 * kRow + 4 + 2}), palette.track));
}

// The last argument names each run after its appearance instead of a number. GoogleTest wants such
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Appearances, InstrumentBandSnapshots,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast),
                         [](const auto &info) { return std::string(appearanceModeName(info.param)); });

} // namespace
