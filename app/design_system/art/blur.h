#pragma once

// Gaussian blur of a premultiplied image, for glows and underglows (three box
// passes, which is close enough to a true Gaussian at these radii).

#include <QColor>
#include <QImage>

#include <cstdint>

namespace vo::art {

// Blurs in place; sigma is in the image's own pixels. Nothing happens for sigma <= 0.
void gaussianBlur(QImage &image, double sigma);

// The glow of a one-colour shape: `coverage` (Format_Alpha8) blurred by sigma
// and filled with `color` (its alpha included), as a premultiplied image of the
// same size. Blurs one channel instead of four, which is what a glow of a
// single colour needs.
QImage blurredInColor(const QImage &coverage, double sigma, const QColor &color);

// How many blurs were made since start: a breathing glow should add none.
std::uint64_t blurCount();

// Gives back the working planes that blurredInColor keeps between the glows
// a screen makes as it first paints (the UI thread's).
void releaseBlurPlanes();

} // namespace vo::art
