/*
 * Draws soft shadows by filling a rounded rectangle in an image, blurring it and drawing the
 * result. paintGlow turns a glow into box shadows and hands each to paintBoxShadow, which places
 * and fades the sprite that glowSprite renders or finds in its cache. Sprite and placement both
 * take their padding from glowMargin, so the two must stay in step.
 */
#include "app/design_system/art/glow.h"

#include "app/design_system/art/blur.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vo::art {

// Zero or less means no blur; a radius of 24 gives 24 * 0.57735 + 0.5, about 14.36.
double blurSigma(double blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// Three sigmas, past which a Gaussian has all but faded: radius 24 gives ceil(43.07) = 44.
double glowMargin(double blurRadius)
{
    return std::ceil(3 * blurSigma(blurRadius));
}

QImage glowSprite(const QSizeF &size, double cornerRadius, const QColor &color, double blurRadius, qreal dpr)
{
    if (size.isEmpty() || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return {};
    static QCache<QString, QImage> cache(16 * 1024); // cost in KiB
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(color.rgba64(), 0, 16)
                            .arg(blurRadius)
                            .arg(dpr);
    if (const QImage *hit = cache.object(key))
        return *hit;
    const double margin = glowMargin(blurRadius);
    const QSizeF full(size.width() + 2 * margin, size.height() + 2 * margin);
    QImage image(QSize(int(std::ceil(full.width() * dpr)), int(std::ceil(full.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(margin, margin), size), cornerRadius, cornerRadius);
        p.fillPath(shape, color);
    }
    // The image is in device pixels, so sigma is scaled by dpr. The ratio is set only after
    // painting; set earlier, it would add to p.scale() and double the scaling.
    gaussianBlur(image, blurSigma(blurRadius) * dpr);
    image.setDevicePixelRatio(dpr);
    // The cache owns this copy and deletes it at once if it costs more than the whole budget, so
    // the local image is returned.
    cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

void paintBoxShadow(QPainter &painter, const QRectF &rect, double cornerRadius, const BoxShadow &shadow,
                    double opacity)
{
    if (opacity <= 0 || shadow.color.alpha() == 0)
        return;
    const QRectF r =
        rect.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread).translated(shadow.offset);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage sprite = glowSprite(r.size(), cornerRadius, shadow.color, shadow.blurRadius, dpr);
    if (sprite.isNull())
        return;
    const double margin = glowMargin(shadow.blurRadius);
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    // Steps back by the sprite's padding: with r at (8, 12) and a margin of 44 the sprite starts
    // at (-36, -32).
    painter.drawImage(r.topLeft() - QPointF(margin, margin), sprite);
    painter.restore();
}

void paintGlow(QPainter &painter, const QRectF &rect, double cornerRadius, const GlowSpec &glow,
               double intensity, double opacity)
{
    for (const BoxShadow &s : glow.scaled(intensity).toBoxShadows())
        paintBoxShadow(painter, rect, cornerRadius, s, opacity);
}

} // namespace vo::art
