// Sheets of the drawn vocabulary (written for people to look at when
// VO_SNAPSHOT_DIR is set): swatches of each appearance, the glyphs, the
// equipment art and ornaments, the brand and the heartbeat line. Each sheet is
// probed where it matters: the colours painted are the tokens' colours.

#include "app/design_system/art/blur.h"
#include "app/design_system/art/equipment_art.h"
#include "app/design_system/art/glow.h"
#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/art/svg_art.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/lerp.h"

#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

using namespace vo;
using test::colorNear;
using test::over;
using test::pixelAt;

// The 38 swatches take seven rows of six, the last ending at 564, which leaves 30 before the lower
// blocks at 594. Seven rows hold 42, so a 43rd swatch would start a row at 574 and run into those
// blocks.
constexpr QSizeF kSwatchSheet(980, 974);
// The blocks under the swatches start this far down.
constexpr double kLower = 594;

// Allocates twice the size in each direction and sets a pixel ratio of 2, so callers draw in
// logical units: the 980 by 974 sheet has 1960 by 1948 pixels.
QImage canvas(QSize size, const QColor &ground)
{
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage has undefined contents, so it is filled before anything is drawn or probed.
    image.fill(ground);
    return image;
}

void text(QPainter &p, const TextStyle &style, const QString &s, QPointF at, const QColor &color)
{
    PaintedText t(style, s);
    t.layout();
    t.paint(p, at, color);
}

using Swatch = std::pair<const char *, std::optional<QColor>>;

// The order fixes the cell of each colour. The drawing code and the probes both walk this list, so
// index i means the same slot in both. The value is optional because an appearance may lack a
// slot.
std::vector<Swatch> swatchesOf(const VorantisColors &c)
{
    return {
        {"brand", c.brand},
        {"accent", c.accent},
        {"signal", c.signal},
        {"signalPale", c.signalPale},
        {"info", c.info},
        {"ok", c.ok},
        {"okDeep", c.okDeep},
        {"warning", c.warning},
        {"warningText", c.warningText},
        {"alarm", c.alarm},
        {"alarmText", c.alarmText},
        {"alarmDeep", c.alarmDeep},
        {"canvas", c.canvas},
        {"background", c.background},
        {"surface", c.surface},
        {"surfaceVariant", c.surfaceVariant},
        {"surfaceOverlay", c.surfaceOverlay},
        {"border", c.border},
        {"hairline", c.hairline},
        {"hairlineFaint", c.hairlineFaint},
        {"textPrimary", c.textPrimary},
        {"textSecondary", c.textSecondary},
        {"textTertiary", c.textTertiary},
        {"alarmTint", c.alarmTint},
        {"accentTint", c.accentTint},
        {"inactive", c.inactive},
        {"noData", c.noData},
        {"track", c.track},
        {"bandNeutral", c.bandNeutral},
        {"scaleMark", c.scaleMark},
        {"neutralFillStrong", c.neutralFillStrong},
        {"neutralFill", c.neutralFill},
        {"onAccent", c.onAccent},
        {"ink", c.ink},
        {"scrim", c.scrim},
        {"identityBlue", c.identityBlue},
        {"identityViolet", c.identityViolet},
        {"identityTeal", c.identityTeal},
    };
}

// Six columns, stepping 156 across and 74 down, which leaves gaps of 12 and 10. Index 8 is column
// 2, row 1, at (336, 130).
QRectF swatchCell(std::size_t i)
{
    return QRectF(24 + double(i % 6) * 156, 56 + double(i / 6) * 74, 144, 64);
}

// A square inset by 8 from the cell's left, top and bottom (8 + 48 + 8 = 64). For index 8 it
// starts at (344, 138), and its centre, where the test probes, is (368, 162). It ends 56 into the
// cell, so labels start at 62.
QRectF swatchChip(std::size_t i)
{
    const QRectF cell = swatchCell(i);
    return QRectF(cell.x() + 8, cell.y() + 8, 48, 48);
}

// The sheet's ground at a point: the background, under the ambient wash where
// the appearance has one.
QColor groundAt(const VorantisTheme &theme, QPointF at)
{
    const QColor background = theme.colors->background;
    const auto &wash = theme.effects->ambientGradient;
    if (!wash)
        return background;
    const QRectF box(QPointF(0, 0), kSwatchSheet);
    // This has to follow the geometry of the gradient that swatchSheet paints, as the expected
    // ground colours come from here. The radius is a fraction of the shorter side, 974.
    const double r = wash->radius * std::min(box.width(), box.height());
    // Beyond the radius the edge colour holds, hence the cap at 1. With a radius of 1, the corner
    // (970, 964) is about 677 from the centre (490, 487), so t is about 0.69.
    const double t = std::min(1.0, QLineF(box.center(), at).length() / r);
    // The wash may be translucent, so it is laid over the background just as the sheet does.
    return over(tokens::lerpColor(wash->center, wash->edge, t), background);
}

// Draws the blocks at fixed logical positions, from the ground up. SwatchSheetPerAppearance
// repeats many of these numbers for its probes, so moving a block means moving its probe as well.
QImage swatchSheet(AppearanceMode mode)
{
    const ThemePtr theme = vorantisTheme(mode);
    const VorantisColors &c = *theme->colors;
    const VorantisTypography &type = *theme->typography;
    const VorantisEffects &fx = *theme->effects;
    const VorantisElevation &el = *theme->elevation;
    QImage image = canvas(kSwatchSheet.toSize(), c.background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(QPointF(0, 0), kSwatchSheet);
    // Goes on after the canvas fill and before the blocks, since it covers the whole sheet.
    if (fx.ambientGradient)
        p.fillRect(sheet, fx.ambientGradient->toGradient(sheet));
    text(p, type.title, QStringLiteral("Vorantis \u2014 %1").arg(appearanceModeName(mode)), {24, 16},
         c.textPrimary);

    const auto swatches = swatchesOf(c);
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        const QRectF cell = swatchCell(i);
        QPainterPath shape;
        shape.addRoundedRect(cell, el.radiusChip, el.radiusChip);
        p.fillPath(shape, c.surface);
        const QRectF chip = swatchChip(i);
        // An absent slot leaves the cell's surface showing, which is the colour the test then
        // expects at the chip's centre.
        if (swatches[i].second)
            p.fillRect(chip, *swatches[i].second);
        // The painter has no brush, so the next two calls draw outlines only and leave the chip's
        // fill as it is.
        p.setPen(QPen(c.border, el.borderWidth));
        p.drawRect(chip);
        p.drawPath(shape);
        text(p, type.caption, QString::fromLatin1(swatches[i].first), {cell.x() + 62, cell.y() + 10},
             c.textPrimary);
        // The ARGB form keeps the alpha, so a translucent slot shows its own value here and not
        // the blended colour seen in the chip.
        text(p, type.mono,
             swatches[i].second ? swatches[i].second->name(QColor::HexArgb).toUpper()
                                : QStringLiteral("absent"),
             {cell.x() + 62, cell.y() + 30}, c.textSecondary);
    }

    // Type specimen.
    double y = kLower;
    // The pointers refer to styles inside the theme, which the local ThemePtr keeps alive.
    const std::pair<const char *, const TextStyle *> styles[] = {
        {"display 1234.5", &type.display},          {"figureLarge 0.875 bar", &type.figureLarge},
        {"title Boiler feedwater", &type.title},    {"body Pump 2 is running normally", &type.body},
        {"overline SECTION LABEL", &type.overline}, {"meta 9:05 AM \u00B7 3m ago", &type.meta},
        {"caption Last updated", &type.caption},    {"mono 0O10 il1 2026-03-14", &type.mono},
    };
    for (const auto &[s, style] : styles) {
        // Some of these strings hold a middle dot, which takes several bytes, so they are read as
        // UTF-8; the swatch names are plain ASCII and can be read as Latin-1.
        PaintedText t(*style, QString::fromUtf8(s));
        t.layout();
        t.paint(p, {24, y}, c.textPrimary);
        // The step depends on the height of the line just laid out, so layout() has to run before
        // it.
        y += t.height() + 4;
    }

    // Fills with their readable foregrounds and graded text.
    double x = 520;
    // Six pills of width 68 at steps of 74 run from 520 to 958. The test loops over the same
    // colours in the same order.
    for (const QColor &fill : {c.alarm, c.warning, c.ok, c.accent, c.info, c.brand}) {
        const QRectF pill(x, kLower + 10, 68, 28);
        QPainterPath shape;
        shape.addRoundedRect(pill, el.radiusChip, el.radiusChip);
        p.fillPath(shape, fill);
        p.setPen(readableForeground(fill, c.onAccent, c.ink));
        p.setFont(type.pill.font());
        p.drawText(pill, Qt::AlignCenter, QStringLiteral("ALARM"));
        p.setPen(textGradeOf(fill, c.surface));
        p.drawText(QRectF(x, kLower + 46, 68, 20), Qt::AlignCenter, QStringLiteral("graded"));
        x += 74;
    }

    // Alarm emphasis as cards draw it: glow, fill, border, stripe.
    const QRectF card(520, kLower + 90, 200, 90);
    const EmphasisSpec &alarm = fx.alarmEmphasis;
    // The glow goes first so that the card's surface covers whatever part of it falls inside the
    // card.
    if (alarm.glow)
        art::paintGlow(p, card, el.radiusCard, *alarm.glow, fx.intensity);
    QPainterPath cardShape;
    cardShape.addRoundedRect(card, el.radiusCard, el.radiusCard);
    p.fillPath(cardShape, c.surface);
    // Painted over the surface, not in place of it, so a translucent fill blends with the surface;
    // the probe expects exactly that blend.
    if (alarm.fill)
        p.fillPath(cardShape, *alarm.fill);
    if (alarm.border) {
        p.setPen(QPen(alarm.border->color, alarm.border->width));
        p.drawPath(cardShape);
    }
    if (alarm.stripe) {
        // The clip gives the stripe the card's rounded corners. Without the restore, the glyph,
        // the texts and the chart would be clipped to the card as well.
        p.save();
        p.setClipPath(cardShape);
        p.fillRect(QRectF(card.x(), card.y(), alarm.stripe->width, card.height()), alarm.stripe->color);
        p.restore();
    }
    paintSafetyGlyph(p, QRectF(card.x() + 20, card.y() + 20, 28, 28), SafetySeverity::critical, true,
                     c.alarmText);
    text(p, type.title, QStringLiteral("Boiler 1 trip"), {card.x() + 60, card.y() + 22}, c.textPrimary);
    text(p, type.meta, QStringLiteral("9:05 AM \u00B7 3m ago"), {card.x() + 60, card.y() + 46},
         c.textSecondary);
    if (fx.topHighlight) {
        // The line runs only along the straight part of the top edge, starting and ending one
        // corner radius in. The half-unit offset makes a line of width 1 fill the first unit below
        // the edge.
        p.setPen(QPen(*fx.topHighlight, 1));
        p.drawLine(QPointF(card.x() + el.radiusCard, card.y() + 0.5),
                   QPointF(card.right() - el.radiusCard, card.y() + 0.5));
    }

    // Data visualisation: track, bands, grid, marker.
    const VorantisDataViz &dv = *theme->dataViz;
    const QRectF chart(740, kLower + 90, 210, 90);
    for (int i = 0; i <= 4; ++i) {
        p.setPen(QPen(i % 2 ? dv.grid : dv.gridStrong, 1));
        p.drawLine(QPointF(chart.left(), chart.top() + i * chart.height() / 4),
                   QPointF(chart.right(), chart.top() + i * chart.height() / 4));
    }
    QColor band = c.warning;
    band.setAlphaF(dv.bandOpacity);
    // Spans 10 to 24 below the chart's top, so the grid line at 22.5 lies under it. The band's
    // probe at 16 keeps clear of that line.
    p.fillRect(QRectF(chart.left(), chart.top() + 10, chart.width(), 14), band);
    p.setPen(QPen(dv.gaugeTrack, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(chart.left() + 6, chart.bottom() - 12),
               QPointF(chart.right() - 6, chart.bottom() - 12));
    // Drawn after the track so that it shows on top where they cross. It reaches below the track,
    // which gives the test a spot with marker alone.
    p.setPen(QPen(dv.marker, 2));
    p.drawLine(QPointF(chart.center().x(), chart.bottom() - 22),
               QPointF(chart.center().x(), chart.bottom() - 2));

    // Heartbeat line across the bottom.
    KardelLinePainter k{0.8, 3, c.accent, fx.glowSpread > 0 ? 4.0 : 0.0, 0.1};
    // The origin stays moved, so anything drawn after this would be shifted too. The line's box
    // covers (24, 804) to (954, 944).
    p.translate(24, kLower + 210);
    k.paint(p, QSizeF(930, 140));
    return image;
}

TEST(DesignSnapshots, SwatchSheetPerAppearance)
{
    // Comes before any text is drawn, as the sheet's styles ask for fonts by family.
    loadBundledFonts();
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        SCOPED_TRACE(appearanceModeName(mode));
        const ThemePtr theme = vorantisTheme(mode);
        const VorantisColors &c = *theme->colors;
        const VorantisEffects &fx = *theme->effects;
        const VorantisDataViz &dv = *theme->dataViz;
        const QImage sheet = swatchSheet(mode);
        test::saveSnapshot(sheet, QStringLiteral("design_swatches_%1").arg(appearanceModeName(mode)));

        // Every swatch shows its slot, over the cell's surface where it is translucent.
        const auto swatches = swatchesOf(c);
        for (std::size_t i = 0; i < swatches.size(); ++i) {
            // The same rule as the drawing: a present colour over the cell's surface, or the bare
            // surface when the slot is absent.
            const QColor expected = swatches[i].second ? over(*swatches[i].second, c.surface) : c.surface;
            EXPECT_TRUE(colorNear(pixelAt(sheet, swatchChip(i).center()), expected)) << swatches[i].first;
        }
        // Lies outside the heartbeat line's box, which ends at (954, 944), and clear of the other
        // blocks, so only the ground shows here.
        const QPointF corner(970, 964);
        EXPECT_TRUE(colorNear(pixelAt(sheet, corner), groundAt(*theme, corner))) << "the background";

        double x = 520;
        for (const QColor &fill : {c.alarm, c.warning, c.ok, c.accent, c.info, c.brand}) {
            // A point 5 in from the left at the pill's mid-height (604 + 14 = 618), where rounded
            // ends cut nothing away and the centred label should not reach.
            EXPECT_TRUE(colorNear(pixelAt(sheet, {x + 5, kLower + 24}), fill)) << "pill at " << x;
            x += 74;
        }

        // The alarm card: its fill, its stripe where the appearance has one, a glow only where it has one.
        const QRectF card(520, kLower + 90, 200, 90);
        const EmphasisSpec &alarm = fx.alarmEmphasis;
        // The point (708, 762) is far from the stripe on the left and from the glyph and texts
        // near the top, so it shows the fill alone.
        EXPECT_TRUE(colorNear(pixelAt(sheet, card.bottomRight() - QPointF(12, 12)),
                              alarm.fill ? over(*alarm.fill, c.surface) : c.surface))
            << "alarm card fill";
        if (alarm.stripe) {
            // Half the stripe's width in, at mid-height, so neither the stripe's edge nor the
            // card's rounded corners affect the colour.
            EXPECT_TRUE(colorNear(pixelAt(sheet, {card.left() + alarm.stripe->width / 2, card.center().y()}),
                                  alarm.stripe->color))
                << "alarm stripe";
        }
        // The point (620, 680) is just outside the card, where a glow would spread and the ground
        // is otherwise bare.
        const QPointF aboveCard(card.center().x(), card.top() - 4);
        const QColor ground = groundAt(*theme, aboveCard);
        // Only the red channel is compared, and by more than 8: a ground with red 20 needs at
        // least 29 here. Without a glow the point must match the ground.
        if (alarm.glow)
            EXPECT_GT(pixelAt(sheet, aboveCard).red(), ground.red() + 8) << "the alarm glow";
        else
            EXPECT_TRUE(colorNear(pixelAt(sheet, aboveCard), ground)) << "no glow";

        // Data visualisation: the track, the marker, and a threshold band at the band opacity.
        const QRectF chart(740, kLower + 90, 210, 90);
        // At x 800 the track is clear of the marker, which stands at 845.
        EXPECT_TRUE(colorNear(pixelAt(sheet, {800, chart.bottom() - 12}), dv.gaugeTrack)) << "gauge track";
        // The track covers 15 to 9 above the chart's bottom, so 5 above it meets the marker only.
        EXPECT_TRUE(colorNear(pixelAt(sheet, {chart.center().x(), chart.bottom() - 5}), dv.marker))
            << "marker";
        const QPointF inBand(800, chart.top() + 16);
        QColor band = c.warning;
        band.setAlphaF(float(dv.bandOpacity));
        // The band is translucent and lies on the bare ground here, so the expected colour depends
        // on the wash at this very point.
        EXPECT_TRUE(colorNear(pixelAt(sheet, inBand), over(band, groundAt(*theme, inBand))))
            << "threshold band";
    }
}

TEST(DesignSnapshots, GlyphsArtAndBrand)
{
    loadBundledFonts();
    const QList<char16_t> namedIcons = {
        icons::bellOff, icons::check,        icons::chevronDown, icons::chevronRight, icons::chevronUp,
        icons::clock,   icons::externalLink, icons::panel,       icons::logOut,       icons::boardExit,
        icons::search,  icons::mute,         icons::attention};
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        SCOPED_TRACE(appearanceModeName(mode));
        const VorantisColors &c = VorantisColors::forAppearance(mode);
        QImage image = canvas(QSize(900, 560), c.surface);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Remembers where the large filled glyphs were drawn and in which colour, so the checks
        // below need no second copy of the layout.
        QList<std::pair<QRectF, QColor>> filledGlyphs;
        double x = 20;
        for (auto severity : {SafetySeverity::critical, SafetySeverity::warning, SafetySeverity::info}) {
            for (bool filled : {true, false}) {
                for (double size : {16.0, 24.0, 48.0}) {
                    // Centres each size in a row 48 high: a size of 16 starts at y 36. A set of
                    // three sizes takes 112, so the 18 glyphs end before x 692.
                    const QRectF box(x, 20 + (48 - size) / 2, size, size);
                    paintSafetyGlyph(p, box, severity, filled, safetyGlyphColor(severity, c));
                    if (filled && size == 48)
                        filledGlyphs.push_back({box, safetyGlyphColor(severity, c)});
                    x += size + 8;
                }
            }
        }
        for (std::size_t i = 0; i < std::size(kAllEquipmentTypes); ++i) {
            // Six columns; index 7 lands at (165, 200). Two rows fit, so up to 12 types: a third
            // would start at 310 and run into the brand mark at 330.
            const QRectF box(20 + (i % 6) * 145, 90 + (i / 6) * 110, 128, 96);
            EquipmentArt::paint(p, box, kAllEquipmentTypes[i], i % 2 ? c.textSecondary : c.alarmText);
            p.setPen(c.textTertiary);
            // Extends the box 14 downwards and aligns to the bottom, which puts the name below the
            // art.
            p.drawText(box.adjusted(0, 0, 0, 14), Qt::AlignBottom | Qt::AlignHCenter,
                       equipmentTypeName(kAllEquipmentTypes[i]));
        }
        const QRectF markBox(20, 330, 64, 64);
        art::paint(p, markBox, vorantisMarkPath(), std::nullopt);
        // The flag is true for neither light nor high contrast, so of the modes looped over here
        // only dark passes true.
        art::paint(p, QRectF(100, 346, 300, 28),
                   vorantisLockupPath(mode != AppearanceMode::light && mode != AppearanceMode::highContrast),
                   std::nullopt);
        for (std::size_t i = 0; i < std::size(kAllEquipmentTypes); ++i) {
            const QImage ornament = EquipmentOrnaments::of(kAllEquipmentTypes[i], QSizeF(72, 54), 2);
            // All ornaments share one row at steps of 78, so 11 fit within the width of 900.
            p.drawImage(QRectF(20 + i * 78, 420, 72, 54), ornament);
        }
        double ix = 20;
        for (char16_t icon : namedIcons) {
            icons::paintIcon(p, QRectF(ix, 500, 32, 32), icon, 20, c.textPrimary);
            ix += 40;
        }
        // Finishes painting before the image is saved and its pixels are read.
        p.end();
        test::saveSnapshot(image, QStringLiteral("design_art_%1").arg(appearanceModeName(mode)));

        // Right of the icon row, whose 13 cells end at x 532, and below its bottom edge at 532, so
        // nothing has been drawn here.
        EXPECT_TRUE(colorNear(pixelAt(image, {880, 545}), c.surface)) << "the ground";
        for (const auto &[box, color] : filledGlyphs)
            EXPECT_GT(test::pixelsNear(image, box, color, 8), 400)
                << "safety glyph in " << color.name().toStdString();
        // Each icon is drawn (the icon font is bundled and its glyphs exist) in its colour.
        ix = 20;
        for (char16_t icon : namedIcons) {
            // Steps through the cells exactly as the drawing loop did. The colour match is looser
            // than for the safety glyphs and a few pixels are enough.
            EXPECT_GT(test::pixelsNear(image, QRectF(ix, 500, 32, 32), c.textPrimary, 24), 10)
                << "icon U+" << QString::number(icon, 16).toUpper().toStdString();
            ix += 40;
        }
        // The area in device pixels: 64 × 64 × 4 = 16384.
        const int markArea = int(markBox.width() * markBox.height() * 4);
        // Counts what differs from the surface, so the test need not know the mark's own colours.
        // More than an eighth, 2048 pixels, has to be covered.
        EXPECT_GT(markArea - test::pixelsNear(image, markBox, c.surface, 4), markArea / 8)
            << "the brand mark";
    }
}

TEST(DesignSnapshots, WidgetsRenderUnderATheme)
{
    // The application theme is set before the widgets are made and cleared at the end, so that it
    // does not carry over into later tests.
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const VorantisColors &c = VorantisColors::dark();
    QWidget row;
    row.resize(340, 64);
    // Makes the plain widget fill itself from its palette, which is how the theme's background
    // gets into the picture.
    row.setAutoFillBackground(true);
    auto *glyph = new SafetyGlyph(SafetySeverity::warning, true, 32, &row);
    glyph->setGeometry(8, 16, 32, 32);
    auto *mark = new VorantisMark(48, &row);
    mark->setGeometry(56, 8, 48, 48);
    auto *lockup = new VorantisLockup(&row);
    // Placed by its own size hint, so its width follows the lockup's proportions and not a number
    // kept here.
    lockup->setGeometry(QRect(QPoint(116, 18), lockup->sizeHint()));
    auto *pump = EquipmentArt::of(EquipmentType::pump, c.textSecondary, 40.0, &row);
    pump->setGeometry(270, 12, 56, 40);
    const QImage shot = test::snapshot(&row, QStringLiteral("design_widgets_dark"));
    EXPECT_GT(lockup->sizeHint().width(), 100);
    // The row's ground is the theme's background; the glyph and the pump are drawn in their token colours.
    EXPECT_TRUE(colorNear(pixelAt(shot, {334, 60}), c.background));
    EXPECT_GT(
        test::pixelsNear(shot, QRectF(glyph->geometry()), safetyGlyphColor(SafetySeverity::warning, c), 8),
        200);
    EXPECT_GT(test::pixelsNear(shot, QRectF(pump->geometry()), c.textSecondary, 24), 20);
    setApplicationTheme(nullptr);
}

} // namespace
