#pragma once

// Legibility of text on the coloured fills the application draws (status
// tiles, chips, gauges, badges, pills), by the WCAG 2.x contrast measure.

#include <QColor>

namespace vo {

// WCAG relative luminance of the sRGB colour; alpha is ignored.
double relativeLuminance(const QColor &color);

// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter; 1 for equal colours, 21 for black on white.
double contrastRatio(const QColor &a, const QColor &b);

// `preferred` when it reaches 3:1 against the background, else `fallback`.
// Callers pass onAccent (white) and ink (black).
QColor readableForeground(const QColor &background, const QColor &preferred, const QColor &fallback);

// A colour of the same hue that reaches 4.5:1 against the background, found by
// stepping its HSL lightness by 0.025 (darker on light grounds, lighter on dark
// ones) for at most 40 steps; the best attempt when none reaches it. Called per
// table cell while painting, so results are memoised (at most 512 pairs, the
// memo emptied wholesale beyond that).
QColor textGradeOf(const QColor &color, const QColor &background);

// The number of memoised pairs (for tests and diagnostics).
int textGradeMemoSize();
void clearTextGradeMemo();

} // namespace vo
