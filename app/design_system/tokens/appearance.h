#pragma once

// The appearance the user chose and the width classes every layout decision uses.

#include "app/core/platform/appearance_mode.h"

class QWidget;

namespace vo {

enum class SolvaneFormFactor { compact, medium, large };

// Part of the theme cache key; selects nothing else today.
enum class GlowTier { a };

// How a component draws a glow: a blurred rounded-rectangle shadow, a
// pre-rendered blurred sprite, or a text shadow.
enum class GlowTechnique { analyticRRect, bakedSprite, textShadow };

inline constexpr double kMediumFormFactorWidth = 600;
inline constexpr double kLargeFormFactorWidth = 1200;

// Width in logical pixels to its form factor; NaN is compact.
SolvaneFormFactor formFactorFor(double width);

// The form factor of the window the widget sits in (its own width when it has
// no window yet).
SolvaneFormFactor formFactorOf(const QWidget *widget);

} // namespace vo
