#pragma once

// Glows drawn as blurred rounded rectangles. The blurred sprite of each
// (size, corner radius, colour, blur) is cached, so a breathing glow only
// changes the opacity it is drawn with.

#include "app/design_system/tokens/effects.h"

#include <QImage>
#include <QRectF>

class QPainter;

namespace vo::art {

// The blur sigma of a shadow's blur radius (the usual 1/√3 conversion).
double blurSigma(double blurRadius);

// A rounded rectangle of `size` filled with `color`, blurred, with room for the
// blur around it (the sprite is larger than `size` by margin() on each side).
QImage glowSprite(const QSizeF &size, double cornerRadius, const QColor &color, double blurRadius, qreal dpr);
double glowMargin(double blurRadius);

// One shadow behind `rect`.
void paintBoxShadow(QPainter &painter, const QRectF &rect, double cornerRadius, const BoxShadow &shadow,
                    double opacity = 1.0);

// Both shadows of a glow, its opacity scaled by the effects' intensity.
void paintGlow(QPainter &painter, const QRectF &rect, double cornerRadius, const GlowSpec &glow,
               double intensity = 1.0, double opacity = 1.0);

} // namespace vo::art
