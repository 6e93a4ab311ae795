#pragma once

// Glows, emphases, highlights and gradients. Light and high contrast carry no
// glows, highlights or gradients: emphasis there is solid borders and stripes.

#include "app/design_system/tokens/appearance.h"

#include <QColor>
#include <QRadialGradient>

#include <array>
#include <memory>
#include <optional>

namespace vo {

struct BoxShadow {
    QColor color;
    double blurRadius = 0;
    QPointF offset;
    double spread = 0;
    bool operator==(const BoxShadow &) const = default;
};

struct GlowSpec {
    QColor color;
    double blur = 0; // logical pixels
    GlowTechnique technique = GlowTechnique::analyticRRect;
    double opacity = 1; // 0 to 1

    bool operator==(const GlowSpec &) const = default;

    // The same glow with its opacity multiplied by k.
    GlowSpec scaled(double k) const;
    // Two shadows without offset or spread: 0.45 × opacity at `blur`, then
    // 0.25 × opacity at twice `blur` (alpha set, not multiplied by the colour's).
    std::array<BoxShadow, 2> toBoxShadows() const;
};

// A solid border side drawn inside the outline.
struct BorderSide {
    QColor color;
    double width = 1;
    bool operator==(const BorderSide &) const = default;
};

// How a component marks a state. An alarm emphasis with neither glow nor fill
// is how components recognise the high-contrast appearance.
struct EmphasisSpec {
    std::optional<GlowSpec> glow;
    std::optional<QColor> fill;
    std::optional<BorderSide> border;
    std::optional<BorderSide> stripe; // thick leading edge

    bool operator==(const EmphasisSpec &) const = default;
    bool isEmpty() const { return !glow && !fill && !border && !stripe; }
};

// A radial wash from the centre; `radius` is a fraction of the shorter side.
struct RadialGradientSpec {
    double radius = 1;
    QColor center;
    QColor edge;
    bool operator==(const RadialGradientSpec &) const = default;
    QRadialGradient toGradient(const QRectF &box) const;
};

struct VorantisEffects {
    EmphasisSpec alarmEmphasis;
    EmphasisSpec signalEmphasis;
    EmphasisSpec actionEmphasis;
    EmphasisSpec selectionEmphasis;
    std::optional<GlowSpec> alarmTextGlow;
    std::optional<GlowSpec> healthyGlow;
    BorderSide focusBorder;
    std::optional<QColor> topHighlight;
    double glowSpread = 0;
    double dimOpacity = 1;
    double intensity = 1; // scales every glow drawn; 0.6 on the wall-mount board
    QColor signalTint;
    std::optional<RadialGradientSpec> ambientGradient;

    bool operator==(const VorantisEffects &) const = default;

    // Effects do not interpolate: the receiver before the midpoint, the other from it.
    const VorantisEffects &lerp(const VorantisEffects &other, double t) const
    {
        return t < 0.5 ? *this : other;
    }

    static const VorantisEffects &dark();
    static const VorantisEffects &light();
    static const VorantisEffects &highContrast();
    // Built once, on first use, then shared.
    static std::shared_ptr<const VorantisEffects> forAppearance(AppearanceMode mode);
};

} // namespace vo
