#pragma once

// Gaussian blur of a premultiplied image, for glows and underglows (three box
// passes, which is close enough to a true Gaussian at these radii).

#include <QImage>

namespace vo::art {

// Blurs in place; sigma is in the image's own pixels. Nothing happens for sigma <= 0.
void gaussianBlur(QImage &image, double sigma);

} // namespace vo::art
