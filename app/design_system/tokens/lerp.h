#pragma once

// Interpolation helpers shared by the token families while the theme animates
// from one appearance to another.

#include <QColor>

#include <algorithm>
#include <optional>

namespace vo::tokens {

inline double lerpDouble(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Linear on alpha, red, green and blue (in floating point, so no channel is
// rounded mid-animation).
inline QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    const auto ch = [t](float x, float y) { return std::clamp(float(x + (y - x) * t), 0.0f, 1.0f); };
    return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()),
                            ch(a.alphaF(), b.alphaF()));
}

inline QColor scaleAlpha(QColor c, double factor)
{
    c.setAlphaF(std::clamp(float(c.alphaF() * factor), 0.0f, 1.0f));
    return c;
}

// A colour present on one side only keeps its RGB and fades by its side's weight.
inline std::optional<QColor> lerpOptionalColor(const std::optional<QColor> &a, const std::optional<QColor> &b,
                                               double t)
{
    if (a && b)
        return lerpColor(*a, *b, t);
    if (a)
        return scaleAlpha(*a, 1.0 - t);
    if (b)
        return scaleAlpha(*b, t);
    return std::nullopt;
}

} // namespace vo::tokens
