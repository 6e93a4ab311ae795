/*
 * Paints the banner's own surface and text from a finished geometry and resolution; it measures no
 * layout itself. Both layouts read the look from the effects in the same way: flat effects mean
 * high contrast, a signal glow the dark look, and neither the flat look with a shadow. The ground
 * comes first at full opacity or with the content, then the label and the figure at the content's
 * opacity. The command centre also paints the statistics surface and the caption, and closes with
 * the border over them. The four token pointers in the context must be set.
 */
#include "app/design_system/components/instruments/kardel_hero_painter.h"

#include "app/design_system/art/glow.h"
#include "app/design_system/components/instruments/hero_span_text.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/tokens/colors.h"
#include "app/design_system/tokens/effects.h"
#include "app/design_system/tokens/elevation.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

// The soft shadow of a raised card in the light appearance.
BoxShadow cardShadow(const VorantisElevation &e)
{
    return BoxShadow{e.cardShadowColor, 6, QPointF(0, 2), 0};
}

// The raster engine hands a fill of more than about a hundred rows to its
// thread pool; for the strip that the sweep repaints many times a second,
// waking the pool costs more than the fill. Bands of whole device rows give
// the same pixels, so a tall fill goes in bands when they fall on whole rows.
void fillInBands(QPainter &p, const QRectF &r, const QBrush &brush)
{
    constexpr double kBand = 32;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double rows = kBand * dpr;
    // Bands must begin and end on device rows, or two neighbours would both touch the row they
    // share. At a ratio of 1.25 a band is 40 rows and qualifies; at 1.1 it would be 35.2, so the
    // fill stays whole. A scaled or rotated painter also gets a single fill.
    const bool whole = rows == std::floor(rows) && r.top() * dpr == std::floor(r.top() * dpr) &&
                       p.transform().type() <= QTransform::TxTranslate;
    if (!whole || r.height() <= kBand) {
        p.fillRect(r, brush);
        return;
    }
    // The last band takes what is left: a height of 100 goes as 32, 32, 32 and 4.
    for (double y = r.top(); y < r.bottom(); y += kBand)
        p.fillRect(QRectF(r.left(), y, r.width(), std::min(kBand, r.bottom() - y)), brush);
}

void paintFigure(QPainter &p, const QRectF &box, const TextStyle &style, double scale, const QString &figure,
                 const QColor &color, const QColor &percentColor, bool splitPercent)
{
    // The dash shown without a percentage has no sign to split off, so it is painted whole even
    // when a split is asked for.
    if (!splitPercent || !figure.endsWith(QLatin1Char('%'))) {
        paintTextLine(p, box, style, figure, color, Qt::AlignLeft | Qt::AlignVCenter, scale);
        return;
    }
    const QString number = figure.chopped(1);
    const double w = paintTextLine(p, box, style, number, color, Qt::AlignLeft | Qt::AlignVCenter, scale);
    TextStyle pct = style.withSize(style.size * 0.475).withWeight(500);
    pct.opticalSize = 0;
    const QFontMetricsF big(style.font(scale));
    // Sits on the figure's baseline.
    const double baseline = box.top() + (box.height() - big.height()) / 2 + big.ascent();
    p.save();
    p.setFont(pct.font(scale));
    p.setPen(percentColor);
    p.drawText(QPointF(box.left() + w + 6, baseline), QStringLiteral("%"));
    p.restore();
}

void paintHeroCommandCenter(QPainter &p, const KardelHeroPaint &ctx, const KardelHeroGeometry &g)
{
    const VorantisColors &c = *ctx.colors;
    const VorantisEffects &fx = *ctx.effects;
    const VorantisTypography &t = *ctx.typography;
    const VorantisElevation &e = *ctx.elevation;
    const double scale = ctx.textScale;
    const bool highContrast = hasFlatEffects(fx);
    const bool flat = !highContrast && !heroSignalGlows(fx);
    const HeroResolution &r = ctx.resolution;
    const QRectF card(QPointF(0, 0), ctx.size);
    const double radius = e.radiusCard;
    QPainterPath clip;
    clip.addRoundedRect(card, radius, radius);

    // The shadow falls outside the card, so it has to be painted before the clip is set.
    if (flat)
        art::paintBoxShadow(p, card, radius, cardShadow(e));
    p.save();
    p.setClipPath(clip);
    const QRectF fill = card.intersected(QRectF(ctx.dirty));
    p.fillRect(fill, c.surface);
    // Set after the surface fill, so the card itself stays opaque while its gradient, panel and
    // text fade in.
    p.setOpacity(ctx.contentOpacity);
    // The gradient spans the whole card although the fill covers just the dirty part; built from
    // the dirty part, a repainted strip would not match its surroundings.
    if (fx.ambientGradient)
        fillInBands(p, fill, fx.ambientGradient->toGradient(card));
    if (g.statsPanel) {
        // As a column the panel follows the painted size, so it reaches the card's bottom edge
        // even when that size is taller than the computed layout.
        const QRectF panel = g.stripStats
                                 ? *g.statsPanel
                                 : QRectF(g.statsPanel->left(), 0, g.statsPanel->width(), ctx.size.height());
        p.fillRect(panel, c.surfaceVariant);
        p.setPen(QPen(c.hairline, e.hairlineWidth));
        if (g.stripStats)
            p.drawLine(QPointF(panel.left(), panel.top() + 0.5), QPointF(panel.right(), panel.top() + 0.5));
        else
            p.drawLine(QPointF(panel.left() + 0.5, panel.top()), QPointF(panel.left() + 0.5, panel.bottom()));
    }
    paintTextLine(p, g.label, t.overline, QStringLiteral("PLANT HEALTH"), c.textSecondary,
                  Qt::AlignLeft | Qt::AlignVCenter, scale);
    const QColor figureColor =
        heroSignalGlows(fx) ? withAlpha(r.figureColor, r.figureOpacity) : r.figureColor;
    paintFigure(p, g.figure, t.display, scale, r.figure, figureColor, c.textSecondary, true);
    if (g.caption) {
        // A caption box in the geometry requires a caption in the context, which is dereferenced
        // here.
        hero_text::SpanText ct({{*ctx.caption, t.pill}}, scale, 2);
        ct.layout(g.caption->width());
        ct.paint(p, g.caption->topLeft(), c.textSecondary);
    }
    p.restore();

    // Painted after the restore, so neither the clip nor the content's opacity affects the border.
    paintRoundedBox(p, card.adjusted(0.5, 0.5, -0.5, -0.5), radius, QColor(), c.border,
                    highContrast ? 2 : e.borderWidth);
    paintTopHighlight(p, card.size(), radius, fx);
}

void paintHeroSignature(QPainter &p, const KardelHeroPaint &ctx, const KardelHeroGeometry &g)
{
    const VorantisColors &c = *ctx.colors;
    const VorantisEffects &fx = *ctx.effects;
    const VorantisTypography &t = *ctx.typography;
    const double scale = ctx.textScale;
    const bool highContrast = hasFlatEffects(fx);
    const bool flat = !highContrast && !heroSignalGlows(fx);
    const HeroResolution &r = ctx.resolution;
    const VorantisElevation &e = *ctx.elevation;
    const QRectF box(QPointF(0, 0), ctx.size);
    // A gradient takes precedence over the card looks. With a glow but no gradient no ground is
    // painted, and the text lies on whatever is behind the banner.
    if (fx.ambientGradient) {
        fillInBands(p, box.intersected(QRectF(ctx.dirty)), fx.ambientGradient->toGradient(box));
    } else if (highContrast) {
        // Insetting by half the pen width keeps the whole stroke inside the banner.
        const double w = e.borderWidth; // 2 in high contrast
        paintRoundedBox(p, box.adjusted(w / 2, w / 2, -w / 2, -w / 2), e.radiusPanel, c.surface, c.border, w);
    } else if (flat) {
        const double radius = e.radiusHero;
        art::paintBoxShadow(p, box, radius, cardShadow(e));
        paintRoundedBox(p, box.adjusted(0.5, 0.5, -0.5, -0.5), radius, c.surface, c.border, e.borderWidth);
    }
    p.save();
    p.setOpacity(ctx.contentOpacity);
    paintTextLine(p, g.label, t.overline, QStringLiteral("PLANT HEALTH"), c.textSecondary,
                  Qt::AlignLeft | Qt::AlignVCenter, scale);
    const QColor figureColor =
        heroSignalGlows(fx) ? withAlpha(r.figureColor, r.figureOpacity) : r.figureColor;
    paintFigure(p, g.figure, t.display.withSize(g.figureSize), scale, r.figure, figureColor, figureColor,
                false);
    p.restore();
}

} // namespace

bool heroSignalGlows(const VorantisEffects &fx)
{
    return fx.signalEmphasis.glow.has_value();
}

void paintKardelHero(QPainter &p, const KardelHeroPaint &ctx, const KardelHeroGeometry &geometry)
{
    if (ctx.layout == KardelHeroLayout::commandCenter)
        paintHeroCommandCenter(p, ctx, geometry);
    else
        paintHeroSignature(p, ctx, geometry);
}

} // namespace vo
