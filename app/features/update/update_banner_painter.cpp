/*
 * Paints the update banner from plain values: the caller gives the theme, the card rectangle, two
 * strings and the width to keep free for its buttons. paintUpdateBanner draws the glass card
 * first, then the badge and the two text lines on top of it. updateBannerCardHeight uses the same
 * text styles and metrics, so a card sized by it fits what is painted later; a change to one needs
 * the same change in the other.
 */
#include "app/features/update/update_banner_painter.h"

#include "app/design_system/art/glow.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"

#include <QPainter>

namespace vo {

namespace {

constexpr char16_t kUpdateGlyph = 0xE412;

TextStyle titleStyle(const VorantisTypography &t)
{
    return t.body.withSize(13 * t.scale).withWeight(600);
}
TextStyle textStyle(const VorantisTypography &t)
{
    return t.body.withSize(12 * t.scale).withWeight(500);
}

} // namespace

GlassCardLook glassCardLook(const VorantisColors &c)
{
    GlassCardLook look;
    look.fill = c.surfaceOverlay;
    look.border = withAlpha(c.accent, 0.35);
    // The drop shadow is the scrim's black at 45 %, whatever the scrim's own opacity.
    QColor shade = c.scrim;
    shade.setAlphaF(0.45);
    // The first shadow is centred, so it glows evenly around the card; the second is moved 12 down
    // and falls below it.
    look.shadows = {BoxShadow{withAlpha(c.accent, 0.16), 44, QPointF(0, 0), -10},
                    BoxShadow{shade, 28, QPointF(0, 12), 0}};
    return look;
}

void paintGlassCard(QPainter &p, const QRectF &rect, const VorantisTheme &theme)
{
    const GlassCardLook look = glassCardLook(*theme.colors);
    for (const BoxShadow &s : look.shadows)
        art::paintBoxShadow(p, rect, look.radius, s);
    paintRoundedBox(p, rect, look.radius, look.fill, look.border, theme.elevation->hairlineWidth);
}

void paintIconBadge(QPainter &p, const QRectF &rect, char16_t glyph, double glyphSize,
                    const VorantisTheme &theme)
{
    const VorantisColors &c = *theme.colors;
    paintRoundedBox(p, rect, 0.28 * rect.width(), withAlpha(c.accent, 0.12), withAlpha(c.accent, 0.30),
                    theme.elevation->hairlineWidth);
    icons::paintIcon(p, rect, glyph, glyphSize, c.accent);
}

// With the 34 badge as the tallest part the card is 14 + 34 + 14 = 62 high; taller text or buttons
// raise it.
double updateBannerCardHeight(const VorantisTheme &theme, double actionsHeight)
{
    using M = UpdateBannerMetrics;
    const auto &t = *theme.typography;
    const double lines = textHeight(titleStyle(t)) + M::lineGap + textHeight(textStyle(t));
    return M::padTop + std::max({M::badge, lines, actionsHeight}) + M::padBottom;
}

void paintUpdateBanner(QPainter &p, const UpdateBannerPaint &ctx)
{
    using M = UpdateBannerMetrics;
    const auto &c = *ctx.theme->colors;
    const auto &t = *ctx.theme->typography;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintGlassCard(p, ctx.card, *ctx.theme);

    const QRectF inner = ctx.card.adjusted(M::padLeft, M::padTop, -M::padRight, -M::padBottom);
    const QRectF badge(inner.left(), inner.center().y() - M::badge / 2, M::badge, M::badge);
    paintIconBadge(p, badge, kUpdateGlyph, M::badgeGlyph, *ctx.theme);

    const TextStyle title = titleStyle(t);
    const TextStyle text = textStyle(t);
    const double titleH = textHeight(title);
    const double textH = textHeight(text);
    const double x = badge.right() + M::gap;
    // A card too narrow for its badge and buttons leaves no room for text: the width stops at 0
    // instead of turning negative.
    const double width = std::max(0.0, inner.right() - ctx.actionsWidth - x);
    // The two lines are centred as one block, gap included, so they stay level with the badge.
    const double top = inner.center().y() - (titleH + M::lineGap + textH) / 2;
    paintTextLine(p, QRectF(x, top, width, titleH), title, ctx.title, c.textPrimary);
    paintTextLine(p, QRectF(x, top + titleH + M::lineGap, width, textH), text, ctx.text, c.textSecondary);
    p.restore();
}

} // namespace vo
