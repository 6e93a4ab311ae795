/*
 * Small helpers for colours, rounded boxes and single lines of text. The text functions each build
 * a short-lived PaintedText, so a width measured here and a line painted here agree as long as
 * style and scale are the same. The box function saves and restores the painter, so its pen, brush
 * and render hint don't reach the caller.
 */
#include "app/design_system/components/solvane_paint.h"

#include "app/design_system/theme/painted_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vo {

QColor withAlpha(const QColor &color, double factor)
{
    QColor c = color;
    // The factor multiplies the alpha the colour already has: 0.5 scaled by 0.5 gives 0.25.
    // Factors that would pass 1 stop at opaque.
    c.setAlphaF(std::clamp(color.alphaF() * factor, 0.0, 1.0));
    return c;
}

QColor mixColor(const QColor &a, const QColor &b, double t)
{
    // An invalid colour takes no part in the mix: the other one comes back whole, whatever t is.
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(m(a.redF(), b.redF()), m(a.greenF(), b.greenF()), m(a.blueF(), b.blueF()),
                            m(a.alphaF(), b.alphaF()));
}

bool hasFlatEffects(const VorantisEffects &effects)
{
    return !effects.alarmEmphasis.glow && !effects.alarmEmphasis.fill;
}

void paintRoundedBox(QPainter &p, const QRectF &rect, double radius, const QColor &fill, const QColor &border,
                     double borderWidth)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (fill.isValid() && fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(rect, radius, radius);
    }
    if (border.isValid() && border.alpha() > 0 && borderWidth > 0) {
        // A pen is centred on its path, so the path moves in by half the width to keep the stroke
        // inside rect. A 2 px border on radius 8 runs 1 px in with radius 7.
        const double h = borderWidth / 2;
        p.setPen(QPen(border, borderWidth));
        p.setBrush(Qt::NoBrush);
        const double r = std::max(0.0, radius - h);
        p.drawRoundedRect(rect.adjusted(h, h, -h, -h), r, r);
    }
    p.restore();
}

double textWidth(const TextStyle &style, const QString &text, double textScale)
{
    PaintedText t(style, text, {.textScale = textScale});
    return t.maxIntrinsicWidth();
}

double textHeight(const TextStyle &style, double textScale)
{
    PaintedText t(style, QStringLiteral("Hg"), {.textScale = textScale});
    t.layout();
    return t.height();
}

double paintTextLine(QPainter &p, const QRectF &box, const TextStyle &style, const QString &text,
                     const QColor &color, Qt::Alignment align, double textScale)
{
    if (box.width() <= 0)
        return 0;
    PaintedText t(style, text, {.maxLines = 1, .textScale = textScale, .elide = true});
    t.layout(box.width());
    double x = box.left();
    if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - t.width()) / 2;
    else if (align & Qt::AlignRight)
        x = box.right() - t.width();
    double y = box.top() + (box.height() - t.height()) / 2;
    if (align & Qt::AlignTop)
        y = box.top();
    t.paint(p, QPointF(x, y), color);
    return t.width();
}

} // namespace vo
