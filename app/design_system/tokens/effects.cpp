/*
 * Builds the effect sets of the three appearances and turns glow and gradient specs into shadows
 * and Qt gradients. One maker function fills each set, forAppearance() keeps the results in a
 * static and picks one by mode, and dark(), light() and highContrast() return references into
 * them. GlowSpec and RadialGradientSpec hold plain parameters until toBoxShadows() or toGradient()
 * converts them.
 */
#include "app/design_system/tokens/effects.h"

#include "app/design_system/tokens/per_appearance.h"

#include <algorithm>

namespace vo {

namespace {

QColor effectArgb(QRgb v)
{
    return QColor::fromRgba(v);
}

// Replaces the colour's own alpha instead of scaling it, so a translucent input loses its original
// alpha. The clamp keeps out-of-range products valid for setAlphaF: 0.45 × 3 = 1.35 becomes 1.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

constexpr std::nullopt_t none = std::nullopt;

// Border and stripe have the same type, so swapping the last two arguments still compiles and
// draws the wrong mark.
EmphasisSpec emphasis(std::optional<GlowSpec> glow, std::optional<QColor> fill,
                      std::optional<BorderSide> border, std::optional<BorderSide> stripe)
{
    return EmphasisSpec{std::move(glow), std::move(fill), std::move(border), std::move(stripe)};
}

VorantisEffects makeDarkEffects()
{
    const QColor alarm = effectArgb(0xFFD63528);
    const QColor accent = effectArgb(0xFF14A5D8);
    const QColor signal = effectArgb(0xFF00CFF4);
    return VorantisEffects{
        .alarmEmphasis = emphasis(GlowSpec{alarm, 16, GlowTechnique::analyticRRect, 1.0}, effectArgb(0x1AB71C1C),
                                  BorderSide{alarm, 2}, none),
        .signalEmphasis = emphasis(GlowSpec{signal, 12, GlowTechnique::bakedSprite, 0.8}, none, none, none),
        .actionEmphasis = emphasis(GlowSpec{accent, 8, GlowTechnique::analyticRRect, 0.55}, none, none, none),
        .selectionEmphasis =
            emphasis(GlowSpec{accent, 6, GlowTechnique::analyticRRect, 0.44}, effectArgb(0x1F14A5D8), none, none),
        .alarmTextGlow = GlowSpec{alarm, 6, GlowTechnique::textShadow, 1.0},
        .healthyGlow = GlowSpec{effectArgb(0xFF22C55E), 8, GlowTechnique::bakedSprite, 0.6},
        .focusBorder = BorderSide{accent, 2},
        .topHighlight = effectArgb(0x0FFFFFFF),
        .glowSpread = 2.5,
        .dimOpacity = 0.55,
        .intensity = 1.0,
        .signalTint = effectArgb(0xFFC6EFFC),
        .ambientGradient = RadialGradientSpec{1.1, withAlpha(signal, 0.07), withAlpha(signal, 0.0)},
    };
}

// The alarm fill matters beyond its look: this set has no glow either, and an alarm emphasis
// lacking both would read as high contrast.
VorantisEffects makeLightEffects()
{
    return VorantisEffects{
        .alarmEmphasis = emphasis(none, effectArgb(0xFFFEF2F2), BorderSide{effectArgb(0xFFDC2626), 3},
                                  BorderSide{effectArgb(0xFFB91C1C), 8}),
        .signalEmphasis = EmphasisSpec(),
        .actionEmphasis = EmphasisSpec(),
        .selectionEmphasis = emphasis(none, effectArgb(0x1A00719C), BorderSide{effectArgb(0xFF00719C), 2}, none),
        .alarmTextGlow = std::nullopt,
        .healthyGlow = std::nullopt,
        .focusBorder = BorderSide{effectArgb(0xFF00719C), 2},
        .topHighlight = std::nullopt,
        .glowSpread = 0,
        .dimOpacity = 1,
        .intensity = 1.0,
        .signalTint = effectArgb(0xFF0E7490),
        .ambientGradient = std::nullopt,
    };
}

VorantisEffects makeHighContrastEffects()
{
    const QColor black = effectArgb(0xFF000000);
    // Leave glow and fill out of alarmEmphasis, since their joint absence is what identifies this
    // appearance to components.
    return VorantisEffects{
        .alarmEmphasis = emphasis(none, none, BorderSide{black, 2}, BorderSide{effectArgb(0xFFC62828), 6}),
        .signalEmphasis = EmphasisSpec(),
        .actionEmphasis = emphasis(none, none, BorderSide{black, 2}, none),
        .selectionEmphasis = emphasis(none, none, none, BorderSide{effectArgb(0xFF005A7C), 6}),
        .alarmTextGlow = std::nullopt,
        .healthyGlow = std::nullopt,
        .focusBorder = BorderSide{black, 3},
        .topHighlight = std::nullopt,
        .glowSpread = 0,
        .dimOpacity = 1,
        .intensity = 1.0,
        .signalTint = effectArgb(0xFF0A1E26),
        .ambientGradient = std::nullopt,
    };
}

} // namespace

GlowSpec GlowSpec::scaled(double k) const
{
    GlowSpec g = *this;
    // The product is not clamped here; toBoxShadows() limits the alpha later, after its own
    // weights are applied.
    g.opacity = opacity * k;
    return g;
}

std::array<BoxShadow, 2> GlowSpec::toBoxShadows() const
{
    // For the dark signal glow, blur 12 and opacity 0.8, this gives alpha 0.36 at blur 12 and 0.2
    // at blur 24.
    return {BoxShadow{withAlpha(color, 0.45 * opacity), blur, {}, 0},
            BoxShadow{withAlpha(color, 0.25 * opacity), 2 * blur, {}, 0}};
}

QRadialGradient RadialGradientSpec::toGradient(const QRectF &box) const
{
    // A 400 × 300 box with radius 1.1 gives 330, which reaches past the corners, 250 from the
    // centre.
    const double r = radius * std::min(box.width(), box.height());
    QRadialGradient g(box.center(), r);
    g.setColorAt(0, center);
    g.setColorAt(1, edge);
    return g;
}

std::shared_ptr<const VorantisEffects> VorantisEffects::forAppearance(AppearanceMode mode)
{
    // The static holds an owner of each set, which keeps the references from the named accessors
    // valid once their temporary pointer is gone.
    static const tokens::PerAppearance<VorantisEffects> instances(makeDarkEffects(), makeLightEffects(),
                                                                  makeHighContrastEffects());
    return instances.pick(mode);
}

const VorantisEffects &VorantisEffects::dark()
{
    return *forAppearance(AppearanceMode::dark);
}
const VorantisEffects &VorantisEffects::light()
{
    return *forAppearance(AppearanceMode::light);
}
const VorantisEffects &VorantisEffects::highContrast()
{
    return *forAppearance(AppearanceMode::highContrast);
}

} // namespace vo
