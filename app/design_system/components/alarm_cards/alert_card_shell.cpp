#include "app/design_system/components/alarm_cards/alert_card.h"

#include "app/design_system/art/glow.h"
#include "app/design_system/components/alarm_cards/alert_card_body.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

using alert_card::SeverityColors;
using alert_card::severityColors;

// `top` composited over the opaque `ground`.
QColor blendOver(const QColor &top, const QColor &ground)
{
    QColor solid = top;
    solid.setAlphaF(1.0f);
    return mixColor(ground, solid, top.alphaF());
}

} // namespace

AlertShellLook alertShellLook(const AlertShellPaint &ctx)
{
    const auto &c = *ctx.theme->colors;
    const auto &fx = *ctx.theme->effects;
    const auto &e = *ctx.theme->elevation;
    const EmphasisSpec &em = fx.alarmEmphasis;
    const SeverityColors sev = severityColors(ctx.severity, c);
    const bool critical = ctx.severity == AlertSeverity::critical;
    const bool firing = ctx.lifecycle == AlertLifecycle::firing;
    const bool acknowledged = ctx.lifecycle == AlertLifecycle::acknowledged;
    const bool resolved = ctx.lifecycle == AlertLifecycle::resolved;
    // Only a critical card shows the erupt.
    const double ramp = critical && ctx.erupting ? ctx.erupt.ramp : 1;
    const double borderIn = critical && ctx.erupting ? ctx.erupt.borderIn : 1;

    AlertShellLook look;
    look.radius = e.radiusCard;
    look.fill = c.surface;
    if (!resolved && critical && em.fill) {
        QColor f = *em.fill;
        f.setAlphaF(float(f.alphaF() * (acknowledged ? 0.7 : 1.0) * ramp));
        look.fill = blendOver(f, c.surface);
    }
    look.borderWidth = 1;
    if (critical && firing && em.border) {
        look.border = borderIn < 1 ? withAlpha(em.border->color, borderIn) : em.border->color;
        look.borderWidth = em.border->width;
    } else if ((critical && acknowledged) || (ctx.severity == AlertSeverity::warning && firing)) {
        look.border = sev.color;
    } else {
        look.border = c.hairline;
    }
    look.stripe = resolved ? c.inactive : sev.color;
    look.stripeWidth = critical && firing && em.stripe ? em.stripe->width : e.emphasisBorderWidth;
    look.contentOpacity = resolved ? 0.72 : 1;
    if (!resolved && (ctx.blooms || ctx.deGlowing) && em.glow) {
        const double swell = ctx.blooms ? ctx.swell : 1;
        look.glow = em.glow->scaled(fx.intensity * ramp * swell);
        look.glowOpacity = ctx.breath * (ctx.deGlowing ? 1 - std::clamp(ctx.deGlow, 0.0, 1.0) : 1);
    }
    return look;
}

void paintAlertShell(QPainter &p, const AlertShellPaint &ctx)
{
    const AlertShellLook look = alertShellLook(ctx);
    const QRectF box(QPointF(0, 0), ctx.size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, look.radius, look.radius);
    p.setClipPath(clip);
    p.fillRect(box, look.fill);
    p.fillRect(QRectF(0, 0, look.stripeWidth, box.height()), look.stripe);
    p.setClipping(false);
    const double b = look.borderWidth;
    paintRoundedBox(p, box, look.radius, QColor(), look.border, b);
    p.restore();
}

double alertGlowMargin(const AlertShellLook &look)
{
    return look.glow ? art::glowMargin(2 * look.glow->blur) : 0;
}

namespace {

// One shadow of the glow around a card of `size`, its colour opaque, as an
// image with the blur's margin on every side. Along an edge a blurred rounded
// rectangle is the same all the way, so the blur is done once at a size that
// does not depend on the card's (the corners and one middle line) and the
// middle line is stretched: a card resized blurs nothing new. The assembled
// image is kept too, so a frame is one plain draw at some opacity.
QImage shadowImage(const QSizeF &size, double radius, const QColor &color, double blurRadius, qreal dpr)
{
    static QCache<QString, QImage> cache(48 * 1024); // cost in KiB
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(color.rgba64(), 0, 16)
                            .arg(blurRadius)
                            .arg(dpr);
    if (const QImage *hit = cache.object(key))
        return *hit;
    const double margin = art::glowMargin(blurRadius);
    const double core = std::ceil(2 * (radius + margin) + 2);
    const QSizeF spriteSize(std::min(size.width(), core), std::min(size.height(), core));
    const QImage sprite = art::glowSprite(spriteSize, radius, color, blurRadius, dpr);
    if (sprite.isNull())
        return {};
    // Cuts along one axis: the start, the stretched middle line and the end.
    struct Cuts {
        double src[4];
        double dst[4];
    };
    auto cuts = [&](double spriteLen, double targetLen) {
        const double s = spriteLen + 2 * margin;
        const double t = targetLen + 2 * margin;
        if (t <= s + 1e-9)
            return Cuts{{0, s / 2, s / 2, s}, {0, s / 2, s / 2, s}};
        const double a = std::floor(s / 2) - 1;
        return Cuts{{0, a, a + 1, s}, {0, a, t - (s - a - 1), t}};
    };
    const Cuts x = cuts(spriteSize.width(), size.width());
    const Cuts y = cuts(spriteSize.height(), size.height());
    QImage image(QSize(int(std::ceil((size.width() + 2 * margin) * dpr)),
                       int(std::ceil((size.height() + 2 * margin) * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const QRectF src(x.src[i] * dpr, y.src[j] * dpr, (x.src[i + 1] - x.src[i]) * dpr,
                                 (y.src[j + 1] - y.src[j]) * dpr);
                const QRectF dst(x.dst[i] * dpr, y.dst[j] * dpr, (x.dst[i + 1] - x.dst[i]) * dpr,
                                 (y.dst[j + 1] - y.dst[j]) * dpr);
                if (!src.isEmpty() && !dst.isEmpty())
                    p.drawImage(dst, sprite, src);
            }
        }
    }
    image.setDevicePixelRatio(dpr);
    cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

} // namespace

void paintAlertGlow(QPainter &p, const QRectF &card, const AlertShellLook &look)
{
    if (!look.glow || look.glowOpacity <= 0)
        return;
    // The opaque card covers the glow's middle: only the band around it is drawn.
    p.save();
    const double r = look.radius;
    const double m = alertGlowMargin(look);
    const QRect inner = card.adjusted(r, r, -r, -r).toAlignedRect().adjusted(1, 1, -1, -1);
    const QRect outer = card.adjusted(-m, -m, m, m).toAlignedRect();
    if (inner.isValid())
        p.setClipRegion(QRegion(outer).subtracted(QRegion(inner)), Qt::IntersectClip);
    // Each shadow is drawn from the sprite of its opaque colour, its alpha
    // becoming the opacity: one blur per shadow, whatever the strength.
    for (BoxShadow s : look.glow->toBoxShadows()) {
        const double alpha = s.color.alphaF();
        s.color.setAlpha(255);
        const double opacity = std::clamp(look.glowOpacity * alpha, 0.0, 1.0);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QImage image = shadowImage(card.size(), look.radius, s.color, s.blurRadius, dpr);
        if (image.isNull() || opacity <= 0)
            continue;
        const double margin = art::glowMargin(s.blurRadius);
        p.setOpacity(opacity);
        p.drawImage(card.topLeft() - QPointF(margin, margin), image);
    }
    p.restore();
}

} // namespace vo
