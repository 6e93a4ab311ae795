/*
 * Draws the strip's text line and exit button, and measures the button. Painting and measuring
 * share the glyph size, the gap and the label font, so a change to one must be made in the other
 * or the content no longer fits its box.
 */
#include "app/features/overview/wall_board_paint.h"

#include "app/design_system/icons/icon_font.h"
#include "app/design_system/tokens/colors.h"
#include "app/design_system/tokens/spacing.h"
#include "app/design_system/tokens/typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo::overview {

namespace {

constexpr char16_t kExitGlyph = 0xE11B;
constexpr double kExitGlyphSize = 20;
constexpr int kExitMinSide = 48;

} // namespace

void paintBoardLine(QPainter &p, const QSizeF &size, const QString &text, const QFont &font,
                    const QColor &color, bool elide)
{
    p.setPen(color);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QString shown = elide ? fm.elidedText(text, Qt::ElideRight, size.width()) : text;
    // drawText takes the baseline: at height 56, with a 20 px line and an ascent of 15, it lies at
    // 18 + 15 = 33.
    p.drawText(QPointF(0, (size.height() - fm.height()) / 2 + fm.ascent()), shown);
}

void paintExitBoard(QPainter &p, const ExitBoardPaint &ctx)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = ctx.colors->textSecondary;
    // Filled first, or it would cover the glyph and the label.
    if (ctx.highlighted)
        p.fillRect(QRect(QPoint(), ctx.size), ctx.colors->surfaceOverlay);
    const QFont font = ctx.typography->labelStrong.font(ctx.textScale);
    const QFontMetricsF fm(font);
    const double gap = ctx.spacing->sm;
    const double contentW = kExitGlyphSize + gap + fm.horizontalAdvance(ctx.label);
    // Goes negative when the box is narrower than its content, which then overhangs both sides
    // equally.
    double x = (ctx.size.width() - contentW) / 2;
    icons::paintIcon(p, QRectF(x, (ctx.size.height() - kExitGlyphSize) / 2, kExitGlyphSize, kExitGlyphSize),
                     kExitGlyph, kExitGlyphSize, c);
    x += kExitGlyphSize + gap;
    p.setFont(font);
    p.setPen(c);
    p.drawText(QPointF(x, (ctx.size.height() - fm.height()) / 2 + fm.ascent()), ctx.label);
}

QSize exitBoardSize(const VorantisTypography &typography, const VorantisSpacing &spacing, double textScale,
                    const QString &label)
{
    const QFontMetricsF fm(typography.labelStrong.font(textScale));
    // Rounded up so that a fractional text width still fits.
    const int w = int(std::ceil(kExitGlyphSize + spacing.sm + fm.horizontalAdvance(label) + 2 * spacing.md));
    return {std::max(w, kExitMinSide), kExitMinSide};
}

} // namespace vo::overview
