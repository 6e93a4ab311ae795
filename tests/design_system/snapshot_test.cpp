// Sheets of the drawn vocabulary for people to look at (written when
// VO_SNAPSHOT_DIR is set): swatches of each appearance, the glyphs, the
// equipment art and ornaments, the brand and the heartbeat line.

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

#include "tests/support/snapshot.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

using namespace vo;

QImage canvas(QSize size, const QColor &ground)
{
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(ground);
    return image;
}

void text(QPainter &p, const TextStyle &style, const QString &s, QPointF at, const QColor &color)
{
    PaintedText t(style, s);
    t.layout();
    t.paint(p, at, color);
}

QImage swatchSheet(AppearanceMode mode)
{
    const ThemePtr theme = vorantisTheme(mode);
    const VorantisColors &c = *theme->colors;
    const VorantisTypography &type = *theme->typography;
    const VorantisEffects &fx = *theme->effects;
    const VorantisElevation &el = *theme->elevation;
    QImage image = canvas(QSize(980, 900), c.background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (fx.ambientGradient)
        p.fillRect(QRectF(0, 0, 980, 900), fx.ambientGradient->toGradient(QRectF(0, 0, 980, 900)));
    text(p, type.title, QStringLiteral("Vorantis \u2014 %1").arg(appearanceModeName(mode)), {24, 16},
         c.textPrimary);

    const std::vector<std::pair<const char *, std::optional<QColor>>> swatches = {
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
    };
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        const QRectF cell(24 + (i % 6) * 156, 56 + (i / 6) * 74, 144, 64);
        QPainterPath shape;
        shape.addRoundedRect(cell, el.radiusChip, el.radiusChip);
        p.fillPath(shape, c.surface);
        const QRectF chip(cell.x() + 8, cell.y() + 8, 48, 48);
        if (swatches[i].second)
            p.fillRect(chip, *swatches[i].second);
        p.setPen(QPen(c.border, el.borderWidth));
        p.drawRect(chip);
        p.drawPath(shape);
        text(p, type.caption, QString::fromLatin1(swatches[i].first), {cell.x() + 62, cell.y() + 10},
             c.textPrimary);
        text(p, type.mono,
             swatches[i].second ? swatches[i].second->name(QColor::HexArgb).toUpper()
                                : QStringLiteral("absent"),
             {cell.x() + 62, cell.y() + 30}, c.textSecondary);
    }

    // Type specimen.
    double y = 520;
    const std::pair<const char *, const TextStyle *> styles[] = {
        {"display 1234.5", &type.display},          {"figureLarge 0.875 bar", &type.figureLarge},
        {"title Boiler feedwater", &type.title},    {"body Pump 2 is running normally", &type.body},
        {"overline SECTION LABEL", &type.overline}, {"meta 9:05 AM \u00B7 3m ago", &type.meta},
        {"caption Last updated", &type.caption},    {"mono 0O10 il1 2026-03-14", &type.mono},
    };
    for (const auto &[s, style] : styles) {
        PaintedText t(*style, QString::fromUtf8(s));
        t.layout();
        t.paint(p, {24, y}, c.textPrimary);
        y += t.height() + 4;
    }

    // Fills with their readable foregrounds and graded text.
    double x = 520;
    for (const QColor &fill : {c.alarm, c.warning, c.ok, c.accent, c.info, c.brand}) {
        const QRectF pill(x, 530, 68, 28);
        QPainterPath shape;
        shape.addRoundedRect(pill, el.radiusChip, el.radiusChip);
        p.fillPath(shape, fill);
        p.setPen(readableForeground(fill, c.onAccent, c.ink));
        p.setFont(type.pill.font());
        p.drawText(pill, Qt::AlignCenter, QStringLiteral("ALARM"));
        p.setPen(textGradeOf(fill, c.surface));
        p.drawText(QRectF(x, 566, 68, 20), Qt::AlignCenter, QStringLiteral("graded"));
        x += 74;
    }

    // Alarm emphasis as cards draw it: glow, fill, border, stripe.
    const QRectF card(520, 610, 200, 90);
    const EmphasisSpec &alarm = fx.alarmEmphasis;
    if (alarm.glow)
        art::paintGlow(p, card, el.radiusCard, *alarm.glow, fx.intensity);
    QPainterPath cardShape;
    cardShape.addRoundedRect(card, el.radiusCard, el.radiusCard);
    p.fillPath(cardShape, c.surface);
    if (alarm.fill)
        p.fillPath(cardShape, *alarm.fill);
    if (alarm.border) {
        p.setPen(QPen(alarm.border->color, alarm.border->width));
        p.drawPath(cardShape);
    }
    if (alarm.stripe) {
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
        p.setPen(QPen(*fx.topHighlight, 1));
        p.drawLine(QPointF(card.x() + el.radiusCard, card.y() + 0.5),
                   QPointF(card.right() - el.radiusCard, card.y() + 0.5));
    }

    // Data visualisation: track, bands, grid, marker.
    const VorantisDataViz &dv = *theme->dataViz;
    const QRectF chart(740, 610, 210, 90);
    for (int i = 0; i <= 4; ++i) {
        p.setPen(QPen(i % 2 ? dv.grid : dv.gridStrong, 1));
        p.drawLine(QPointF(chart.left(), chart.top() + i * chart.height() / 4),
                   QPointF(chart.right(), chart.top() + i * chart.height() / 4));
    }
    QColor band = c.warning;
    band.setAlphaF(dv.bandOpacity);
    p.fillRect(QRectF(chart.left(), chart.top() + 10, chart.width(), 14), band);
    p.setPen(QPen(dv.gaugeTrack, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(chart.left() + 6, chart.bottom() - 12),
               QPointF(chart.right() - 6, chart.bottom() - 12));
    p.setPen(QPen(dv.marker, 2));
    p.drawLine(QPointF(chart.center().x(), chart.bottom() - 22),
               QPointF(chart.center().x(), chart.bottom() - 2));

    // Heartbeat line across the bottom.
    KardelLinePainter k{0.8, 3, c.accent, fx.glowSpread > 0 ? 4.0 : 0.0, 0.1};
    p.translate(24, 730);
    k.paint(p, QSizeF(930, 140));
    return image;
}

TEST(DesignSnapshots, SwatchSheetPerAppearance)
{
    loadBundledFonts();
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        const QImage sheet = swatchSheet(mode);
        EXPECT_FALSE(sheet.isNull());
        test::saveSnapshot(sheet, QStringLiteral("design_swatches_%1").arg(appearanceModeName(mode)));
    }
}

TEST(DesignSnapshots, GlyphsArtAndBrand)
{
    loadBundledFonts();
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        const VorantisColors &c = VorantisColors::forAppearance(mode);
        QImage image = canvas(QSize(900, 560), c.surface);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        double x = 20;
        for (auto severity : {SafetySeverity::critical, SafetySeverity::warning, SafetySeverity::info}) {
            for (bool filled : {true, false}) {
                for (double size : {16.0, 24.0, 48.0}) {
                    paintSafetyGlyph(p, QRectF(x, 20 + (48 - size) / 2, size, size), severity, filled,
                                     safetyGlyphColor(severity, c));
                    x += size + 8;
                }
            }
        }
        for (std::size_t i = 0; i < std::size(kAllEquipmentTypes); ++i) {
            const QRectF box(20 + (i % 6) * 145, 90 + (i / 6) * 110, 128, 96);
            EquipmentArt::paint(p, box, kAllEquipmentTypes[i], i % 2 ? c.textSecondary : c.alarmText);
            p.setPen(c.textTertiary);
            p.drawText(box.adjusted(0, 0, 0, 14), Qt::AlignBottom | Qt::AlignHCenter,
                       equipmentTypeName(kAllEquipmentTypes[i]));
        }
        art::paint(p, QRectF(20, 330, 64, 64), vorantisMarkPath(), std::nullopt);
        art::paint(p, QRectF(100, 346, 300, 28),
                   vorantisLockupPath(mode != AppearanceMode::light && mode != AppearanceMode::highContrast),
                   std::nullopt);
        for (std::size_t i = 0; i < std::size(kAllEquipmentTypes); ++i) {
            const QImage ornament = EquipmentOrnaments::of(kAllEquipmentTypes[i], QSizeF(72, 54), 2);
            p.drawImage(QRectF(20 + i * 78, 420, 72, 54), ornament);
        }
        double ix = 20;
        for (char16_t icon : {icons::bellOff, icons::check, icons::chevronDown, icons::chevronRight,
                              icons::chevronUp, icons::clock, icons::externalLink, icons::panel,
                              icons::boardExit, icons::mute, icons::attention}) {
            icons::paintIcon(p, QRectF(ix, 500, 32, 32), icon, 20, c.textPrimary);
            ix += 40;
        }
        p.end();
        test::saveSnapshot(image, QStringLiteral("design_art_%1").arg(appearanceModeName(mode)));
    }
}

TEST(DesignSnapshots, WidgetsRenderUnderATheme)
{
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    QWidget row;
    row.resize(340, 64);
    row.setAutoFillBackground(true);
    auto *glyph = new SafetyGlyph(SafetySeverity::warning, true, 32, &row);
    glyph->setGeometry(8, 16, 32, 32);
    auto *mark = new VorantisMark(48, &row);
    mark->setGeometry(56, 8, 48, 48);
    auto *lockup = new VorantisLockup(&row);
    lockup->setGeometry(QRect(QPoint(116, 18), lockup->sizeHint()));
    auto *pump = EquipmentArt::of(EquipmentType::pump, VorantisColors::dark().textSecondary, 40.0, &row);
    pump->setGeometry(270, 12, 56, 40);
    const QImage shot = test::snapshot(&row, QStringLiteral("design_widgets_dark"));
    EXPECT_FALSE(shot.isNull());
    EXPECT_GT(lockup->sizeHint().width(), 100);
    setApplicationTheme(nullptr);
}

} // namespace
