/*
 * Checks the drawn art of the design system by painting into small off-screen images and reading
 * their pixels, or by comparing colours, sizes and counts. It covers how a name picks an equipment
 * picture, tinting, the safety glyph, the beat line with its cached strip, blur and glow, and
 * measured text with inherited scale. Cached pictures and the application theme outlive a single
 * test, so the strip tests use colours of their own and the glyph test clears its theme. Where two
 * ways of drawing should look alike, both are painted and compared pixel by pixel within a
 * tolerance.
 */
#include "app/design_system/art/blur.h"
#include "app/design_system/art/equipment_art.h"
#include "app/design_system/art/glow.h"
#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/art/svg_art.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>

namespace {

using namespace vo;
using E = EquipmentType;

TEST(EquipmentArtResolve, KeywordGroupsInOrder)
{
    // Several names match more than one group and pin the order: "Compressor dryer" is a dryer,
    // "DA Tank level" a deaerator and not a tank, and "Air receiver" a tank although compressed
    // air has a type of its own. A name without a keyword, or an empty one, is genericIndustrial.
    const std::pair<const char *, E> cases[] = {
        {"Boiler Feedwater Pump 2", E::pump}, // the pump test comes before the boiler test
        {"DA Tank level", E::deaerator},
        {"Deaerator pressure", E::deaerator},
        {"da-tank 2", E::deaerator},
        {"GWH-1 outlet", E::gasWaterHeater},
        {"Domestic water heater", E::gasWaterHeater},
        {"Air Dryer dew point", E::airDryer},
        {"Compressed air header", E::airCompressor},
        {"Compressor dryer", E::airDryer},
        {"Cooling Tower fan", E::coolingTower},
        {"Palletizer line", E::conveyorPalletizer},
        {"CHW loop", E::chiller},
        {"Ice loop supply", E::chiller},
        {"Steam header", E::boiler},
        {"Hotwell", E::tankVessel},
        {"Air receiver", E::tankVessel},
        {"Line 3", E::genericIndustrial},
        {"", E::genericIndustrial},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(EquipmentArt::resolve(QString::fromUtf8(name)), expected) << name;
}

TEST(EquipmentArtResolve, OverrideKeyNamesATypeIgnoringCase)
{
    // The key is matched against type names without regard to case and beats the keywords, so
    // "Boiler 1" becomes a cooling tower.
    EXPECT_EQ(EquipmentArt::resolve("Boiler 1", QStringLiteral("COOLINGTOWER")), E::coolingTower);
    EXPECT_EQ(EquipmentArt::resolve("anything", QStringLiteral("gasWaterHeater")), E::gasWaterHeater);
    // An override that names no type falls through to the keywords.
    EXPECT_EQ(EquipmentArt::resolve("Boiler 1", QStringLiteral("furnace")), E::boiler);
    EXPECT_EQ(EquipmentArt::resolve("Boiler 1", QString()), E::boiler);
}

TEST(ArtAssets, EveryKeyHasAPicture)
{
    for (E type : kAllEquipmentTypes) {
        EXPECT_TRUE(art::exists(EquipmentArt::assetPath(type))) << equipmentTypeName(type).toStdString();
        EXPECT_TRUE(art::exists(EquipmentOrnaments::assetPath(type)))
            << EquipmentOrnaments::fileName(type).toStdString();
        EXPECT_FALSE(EquipmentOrnaments::of(type, QSizeF(128, 96)).isNull());
    }
    EXPECT_EQ(EquipmentOrnaments::fileName(E::gasWaterHeater), "gas_water_heater");
    EXPECT_EQ(EquipmentOrnaments::fileName(E::conveyorPalletizer), "conveyor_palletizer");
    QStringList keys;
    for (auto severity : {SafetySeverity::critical, SafetySeverity::warning, SafetySeverity::info}) {
        for (bool filled : {true, false}) {
            keys << safetyGlyphKey(severity, filled);
            EXPECT_TRUE(art::exists(safetyGlyphPath(severity, filled))) << keys.last().toStdString();
        }
    }
    EXPECT_EQ(keys, QStringList({"criticalFilled", "criticalHollow", "warningFilled", "warningHollow",
                                 "infoFilled", "infoHollow"}));
    EXPECT_TRUE(art::exists(vorantisMarkPath()));
    EXPECT_TRUE(art::exists(vorantisLockupPath(true)) && art::exists(vorantisLockupPath(false)));
    EXPECT_FALSE(art::exists(QStringLiteral(":/art/glyphs/missing.svg")));
    EXPECT_TRUE(art::render(QStringLiteral(":/art/glyphs/missing.svg"), QSizeF(10, 10), 1, Qt::red).isNull());
}

TEST(ArtAssets, TintReplacesEveryColourAndKeepsShape)
{
    const QColor tint = QColor::fromRgba(0xFF14A5D8);
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        EquipmentArt::paint(p, QRectF(0, 0, 64, 64), E::pump, tint);
    }
    int painted = 0;
    bool partial = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Pixels are stored multiplied by alpha, so the colour is divided out first; otherwise
            // a washed area would look darker than the tint.
            const QColor c = QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
            // Faint pixels lose their colour to rounding: at alpha 10 one stored step is worth
            // about 25 colour steps, at alpha 40 about 6, which the tolerance below allows.
            if (c.alpha() < 40)
                continue;
            ++painted;
            partial = partial || c.alpha() < 200; // the washed bodies
            EXPECT_NEAR(c.red(), tint.red(), 6);
            EXPECT_NEAR(c.green(), tint.green(), 6);
            EXPECT_NEAR(c.blue(), tint.blue(), 6);
        }
    }
    // Without a minimum count, a picture that drew nothing would pass the colour checks.
    EXPECT_GT(painted, 200);
    EXPECT_TRUE(partial);
    // Fitted: a 64×48 picture in a square box leaves the top rows empty.
    EXPECT_EQ(qAlpha(image.pixel(32, 2)), 0);
}

TEST(SafetyGlyphWidget, DefaultsToTheSeverityColourAndName)
{
    // The theme is set for the whole application, so the last line of the test clears it again for
    // the tests that follow.
    setApplicationTheme(vorantisTheme(AppearanceMode::light));
    SafetyGlyph glyph(SafetySeverity::warning, true, 24);
    EXPECT_EQ(glyph.effectiveColor(), VorantisColors::light().warningText);
    EXPECT_EQ(glyph.accessibleName(), "warning");
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&glyph);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Graphic);

    // With no colour set, the colour follows the severity. setColor further down overrides that,
    // so the default has to be tested before it.
    glyph.setSeverity(SafetySeverity::critical);
    EXPECT_EQ(glyph.effectiveColor(), VorantisColors::light().alarmText);
    glyph.setSemanticLabel(QStringLiteral("Boiler trip"));
    EXPECT_EQ(glyph.accessibleName(), "Boiler trip");
    glyph.setColor(QColor(Qt::black));
    EXPECT_EQ(glyph.effectiveColor(), QColor(Qt::black));
    EXPECT_EQ(glyph.sizeHint(), QSize(24, 24));

    SafetyGlyph info(SafetySeverity::info, false, 16);
    EXPECT_EQ(info.effectiveColor(), VorantisColors::light().info);
    setApplicationTheme(nullptr);
}

TEST(KardelLine, PointsPerPixelWithinBounds)
{
    // The count follows the width at one segment per pixel, held between 2 and 2000; a width that
    // is not a number gives the minimum.
    EXPECT_EQ(KardelLinePainter::segmentCount(1), 2);
    EXPECT_EQ(KardelLinePainter::segmentCount(640), 640);
    EXPECT_EQ(KardelLinePainter::segmentCount(5000), 2000);
    EXPECT_EQ(KardelLinePainter::segmentCount(std::nan("")), 2);
    KardelLinePainter k;
    // A path has one point more than it has segments: 2 + 1 = 3 here and 2000 + 1 = 2001 below.
    EXPECT_EQ(k.path(QSizeF(1, 40)).elementCount(), 3);
    EXPECT_EQ(k.path(QSizeF(5000, 40)).elementCount(), 2001);
}

TEST(KardelLine, ShapeOfOneBeat)
{
    KardelLinePainter k;
    k.amplitude = 1;
    k.cycles = 1;
    // At 1000 px wide there are 1000 segments, so element i lies at x = i, and with a height of
    // 100 the baseline is at y = 50.
    const QPainterPath p = k.path(QSizeF(1000, 100));
    int top = 0;
    for (int i = 1; i < p.elementCount(); ++i) {
        if (p.elementAt(i).y < p.elementAt(top).y)
            top = i;
    }
    EXPECT_NEAR(p.elementAt(top).x, 360, 1); // the R peak at 36 % of the width
    EXPECT_NEAR(p.elementAt(top).y, 0, 1e-9);
    EXPECT_EQ(KardelLinePainter::ecg(0.05), 0);
    EXPECT_NEAR(KardelLinePainter::ecg(0.16), 0.15, 1e-9);  // P wave top
    EXPECT_NEAR(KardelLinePainter::ecg(0.33), -0.1, 1e-9);  // Q
    EXPECT_NEAR(KardelLinePainter::ecg(0.39), -0.25, 1e-9); // S
    EXPECT_NEAR(KardelLinePainter::ecg(0.65), 0.3, 1e-9);   // T wave top
    EXPECT_EQ(KardelLinePainter::bump(-1), 0);
    EXPECT_EQ(KardelLinePainter::bump(0.5), 1);

    // Amplitude 0 is a flat line through the middle; phase shifts the beat.
    k.amplitude = 0;
    const QPainterPath flat = k.path(QSizeF(200, 50));
    for (int i = 0; i < flat.elementCount(); ++i)
        ASSERT_EQ(flat.elementAt(i).y, 25);
    k.amplitude = 1;
    k.phase = 0.5;
    const QPainterPath shifted = k.path(QSizeF(1000, 100));
    // Half a phase moves the beat right by half the width: the peak at 360 is now at 360 + 500 =
    // 860.
    EXPECT_NEAR(shifted.elementAt(860).y, 0, 1e-9);
    KardelLinePainter other = k;
    EXPECT_FALSE(other.shouldRepaint(k));
    other.glow = 4;
    EXPECT_TRUE(other.shouldRepaint(k));
}

TEST(KardelLine, GlowPaintsAHaloAroundTheStroke)
{
    KardelLinePainter k;
    k.color = QColor::fromRgba(0xFF14A5D8);
    k.amplitude = 0;
    // Changes the shared painter's glow on each call and returns the alpha at one point. The line
    // lies at y = 20, so its stroke ends near y = 21 and only a halo can reach y = 26.
    const auto coverage = [&](double glow) {
        k.glow = glow;
        QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        k.paint(p, QSizeF(100, 40));
        p.end();
        return qAlpha(image.pixel(50, 26)); // 6 px below a 2 px line
    };
    EXPECT_EQ(coverage(0), 0);
    EXPECT_GT(coverage(4), 0);
}

// A moving loading line shifts one picture: what it draws matches the line
// painted afresh at each phase, and the picture is drawn once per look.
TEST(KardelLine, AStripDrawsEveryPhaseAsTheLineItself)
{
    // A look no other test draws, so no picture of it is cached yet.
    KardelLinePainter k{.amplitude = 0.42, .cycles = 1.6, .color = QColor::fromRgba(0xFF14A5D7), .glow = 6};
    // The images drawn below leave 20 px on each side of this box, 220 + 40 by 28 + 40, so the
    // glow has room around it.
    const QSizeF box(220, 28);
    const auto draw = [&](const std::function<void(QPainter &)> &paint) {
        QImage image(260, 68, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        p.translate(20, 20);
        paint(p);
        return image;
    };
    // One strip serves all the phases, since its render count afterwards must show a single
    // picture. The phase 1.3 covers a shift of more than a whole turn.
    KardelLineStrip strip;
    for (const double phase : {0.0, 0.25, 0.5, 0.9, 1.3}) {
        k.phase = phase;
        const QImage direct = draw([&](QPainter &p) { k.paint(p, box); });
        const QImage shifted = draw([&](QPainter &p) { strip.paint(p, k, box); });
        int off = 0, worst = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 20; x < 240; ++x) { // the box's width: the glow past its ends may differ
                const QRgb a = direct.pixel(x, y), b = shifted.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                worst = std::max(worst, d);
                // Counts pixels with a channel more than 24 steps off. The box's columns hold 220
                // × 68 = 14960 pixels, so the limit of 150 is about 1 %.
                off += d > 24;
            }
        // The picture moves by whole pixels: the spike is sampled a fraction of a
        // pixel apart, nothing more (under 1 % of the pixels).
        EXPECT_LE(off, 150) << "phase " << phase << ", worst " << worst << ", off " << off;
    }
    EXPECT_EQ(strip.renders(), 1);
    k.color = QColor(Qt::red);
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    strip.paint(p, k, box);
    EXPECT_EQ(strip.renders(), 2) << "a new look draws the picture again";
    p.end();
    // Another line of the same look and size reuses the picture.
    KardelLineStrip other;
    // An image takes one painter at a time, so the first had to end before this one begins.
    QPainter q(&image);
    other.paint(q, k, box);
    EXPECT_EQ(other.renders(), 0);
}

// A dashboard's loading lines come in more sizes than the shared pictures
// keep: each line still draws its picture once, however many frames follow,
// and a line of a size another line shows takes that line's picture.
TEST(KardelLine, EachOfManySizesOnScreenIsDrawnOnce)
{
    const KardelLinePainter look{
        .amplitude = 0.42, .cycles = 1.6, .color = QColor::fromRgba(0xFF2E7D5B), .glow = 6};
    QImage image(400, 80, QImage::Format_ARGB32_Premultiplied);
    std::vector<KardelLineStrip> lines(30);
    for (int frame = 0; frame < 4; ++frame) {
        QPainter p(&image);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            KardelLinePainter k = look;
            k.phase = 0.1 * frame;
            lines[i].paint(p, k, QSizeF(120 + 7 * double(i), 28));
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].renders(), 1) << "line " << i;
    KardelLineStrip sameAsFirst;
    QPainter p(&image);
    sameAsFirst.paint(p, look, QSizeF(120, 28));
    EXPECT_EQ(sameAsFirst.renders(), 0);
}

TEST(Blur, SpreadsAlphaAndKeepsItsTotal)
{
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The 5 × 5 square has a total alpha of 25 × 255 = 6375, and 18 px of empty border, six times
    // the blur's 3, keep nearly all of it inside the image.
    for (int y = 18; y <= 22; ++y)
        for (int x = 18; x <= 22; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    const auto total = [](const QImage &im) {
        qint64 sum = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                sum += qAlpha(im.pixel(x, y));
        return sum;
    };
    const qint64 before = total(image);
    art::gaussianBlur(image, 3);
    EXPECT_GT(qAlpha(image.pixel(20, 26)), 0);
    EXPECT_LT(qAlpha(image.pixel(20, 20)), 255);
    EXPECT_NEAR(double(total(image)), double(before), before * 0.03);
    const QRgb centre = image.pixel(20, 20);
    EXPECT_LE(qRed(centre), qAlpha(centre)); // still premultiplied
}

// A one-colour glow blurred through its coverage alone looks like the shape
// painted in that colour and blurred on all four channels, near the edges of
// the image too.
TEST(Blur, OneColourGlowMatchesTheFullBlur)
{
    const QColor half = QColor::fromRgba(qRgba(0x00, 0xCF, 0xF4, 0x80));
    // Takes a paint device and a colour, so the very same stroke goes into the colour image and
    // the coverage image.
    const auto draw = [](QPaintDevice &device, const QColor &color) {
        QPainter p(&device);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath line(QPointF(2, 30));
        line.lineTo(QPointF(30, 4));
        line.lineTo(QPointF(75, 33));
        p.strokePath(line, QPen(color, 2));
    };
    for (const double sigma : {1.5, 6.0}) {
        QImage full(77, 35, QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        draw(full, half);
        art::gaussianBlur(full, sigma);

        QImage coverage(77, 35, QImage::Format_Alpha8);
        coverage.fill(0);
        // Opaque black leaves only coverage in the alpha image. The colour and its half opacity
        // come in through blurredInColor, so drawing with half here would apply that opacity
        // twice.
        draw(coverage, Qt::black);
        const QImage glow = art::blurredInColor(coverage, sigma, half);

        ASSERT_EQ(glow.size(), full.size());
        ASSERT_EQ(glow.format(), QImage::Format_ARGB32_Premultiplied);
        int worst = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const QRgb a = full.pixel(x, y), b = glow.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        // Only rounding apart: the four-channel blur rounds the colour before blurring.
        EXPECT_LE(worst, 2) << "sigma " << sigma;
        // The point (16, 17) is the middle of the first stroke, from (2, 30) to (30, 4); two empty
        // images would agree too, and this rules them out.
        EXPECT_GT(qAlpha(glow.pixel(16, 17)), 0);
    }
}

TEST(Glow, SpriteIsCachedAndFadesOutsideTheShape)
{
    const QColor red = QColor::fromRgba(0xFFD63528);
    const QImage a = art::glowSprite(QSizeF(100, 40), 16, red, 16, 1);
    const QImage b = art::glowSprite(QSizeF(100, 40), 16, red, 16, 1);
    EXPECT_EQ(a.cacheKey(), b.cacheKey()); // the very same pixels, not a second blur
    const int m = int(art::glowMargin(16));
    EXPECT_EQ(a.size(), QSize(100 + 2 * m, 40 + 2 * m));
    // The sprite's shape starts at (m, m). Its middle must be stronger than a point 6 px above its
    // top edge, which in turn must still glow.
    EXPECT_GT(qAlpha(a.pixel(m + 50, m + 20)), qAlpha(a.pixel(m + 50, m - 6)));
    EXPECT_GT(qAlpha(a.pixel(m + 50, m - 6)), 0);
    EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0);

    // Painting a glow at opacity 0 leaves the canvas untouched.
    QImage canvas(200, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    const GlowSpec glow{red, 16, GlowTechnique::analyticRRect, 1.0};
    // Opacity 0 is painted first, while the canvas is still clear; the point read is 10 px above
    // the rectangle.
    art::paintGlow(p, QRectF(50, 40, 100, 40), 16, glow, 1.0, 0.0);
    EXPECT_EQ(qAlpha(canvas.pixel(100, 30)), 0);
    art::paintGlow(p, QRectF(50, 40, 100, 40), 16, glow);
    p.end();
    EXPECT_GT(qAlpha(canvas.pixel(100, 30)), 0);
}

TEST(PaintedTextMeasure, ScaleLinesAndElision)
{
    const TextStyle body = VorantisTypography::scaled(1.0).body;
    const QString text = QStringLiteral("Boiler feedwater pressure low");

    PaintedText one(body, text);
    one.layout();
    EXPECT_EQ(one.lineCount(), 1);
    EXPECT_GT(one.width(), 50);
    EXPECT_NEAR(one.width(), one.maxIntrinsicWidth(), 0.5);

    PaintedText larger(body, text, {.textScale = 1.5});
    larger.layout();
    EXPECT_GT(larger.width(), one.width() * 1.3);

    PaintedText wrapped(body, text);
    // At 1 / 2.5 of the width the text needs at least 2.5 lines, so three or more.
    wrapped.layout(one.width() / 2.5);
    EXPECT_GE(wrapped.lineCount(), 3);
    EXPECT_LE(wrapped.width(), one.width() / 2.5 + 0.5);
    EXPECT_NEAR(wrapped.height(), one.height() * wrapped.lineCount(), 1);

    PaintedText capped(body, text, {.maxLines = 1, .elide = true});
    capped.layout(one.width() / 2);
    EXPECT_EQ(capped.lineCount(), 1);
    EXPECT_TRUE(capped.didExceedMaxLines());
    EXPECT_LE(capped.width(), one.width() / 2 + 0.5);

    PaintedText fits(body, text, {.maxLines = 2});
    fits.layout();
    EXPECT_FALSE(fits.didExceedMaxLines());

    // A scaled subtree measures with its scale.
    QWidget board;
    // The scale is set on the parent only; the tile finds it through its ancestors and measures
    // like the text given 1.5 directly.
    auto *tile = new QWidget(&board);
    TextScale::provide(&board, 1.5);
    PaintedText inBoard = PaintedText::forWidget(tile, body, text);
    inBoard.layout();
    EXPECT_NEAR(inBoard.width(), larger.width(), 0.5);
    EXPECT_EQ(TextScale::of(new QWidget), 1.0);
}

TEST(TextScale, NearestScaleWinsAndOneShutsTheEnclosingScaleOut)
{
    QWidget board;
    auto *body = new QWidget(&board);
    auto *card = new QWidget(body);
    auto *title = new QWidget(card);
    TextScale::provide(&board, 1.3);
    EXPECT_DOUBLE_EQ(TextScale::of(title), 1.3);

    // A card at its own size inside the scaled body.
    TextScale::provide(card, 1.0);
    // A scale of 1 is a real value and not a removal: it hides the 1.3 from the card's subtree,
    // while body above it keeps 1.3.
    EXPECT_DOUBLE_EQ(TextScale::of(title), 1.0);
    EXPECT_DOUBLE_EQ(TextScale::of(body), 1.3);

    // Removing is explicit; a value that is no scale removes too.
    TextScale::remove(card);
    EXPECT_DOUBLE_EQ(TextScale::of(title), 1.3);
    for (const double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        // Gives the card a scale first, so the bad value has one to remove; otherwise 1.3 would
        // show even if the bad value were ignored.
        TextScale::provide(card, 1.1);
        TextScale::provide(card, bad);
        EXPECT_DOUBLE_EQ(TextScale::of(title), 1.3) << bad;
    }
    // A null widget is accepted by both calls; there is nothing to compare, only that they return.
    TextScale::remove(nullptr);
    TextScale::provide(nullptr, 2.0);
}

} // namespace
