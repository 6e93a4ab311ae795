#pragma once

// The plant-health banner's own paint on any QPainter: its card (or, in the
// signature layout, its ground), the "PLANT HEALTH" label and the figure, and
// in the command centre the statistics panel's surface and the caption under
// the trace. The trace, the verdict, the details link and the statistics are
// widgets of their own, painted over it.

#include "app/design_system/components/instruments/kardel_hero_geometry.h"
#include "app/design_system/components/instruments/kardel_hero_state.h"

#include <QRect>
#include <QSizeF>

#include <optional>

class QPainter;

namespace vo {

struct VorantisColors;
struct VorantisEffects;
struct VorantisElevation;
struct VorantisTypography;

struct KardelHeroPaint {
    const VorantisColors *colors = nullptr;
    const VorantisEffects *effects = nullptr;
    const VorantisTypography *typography = nullptr;
    const VorantisElevation *elevation = nullptr;
    QSizeF size;
    KardelHeroLayout layout = KardelHeroLayout::commandCenter;
    HeroResolution resolution;
    std::optional<QString> caption; // in the geometry's caption box
    double textScale = 1;
    double contentOpacity = 1; // below 1 while the hero wakes
    // The part being repainted: the sweep repaints a strip under the trace
    // many times a second, and a fill of the whole card would cost as much as
    // the card each time (the raster engine splits a large fill over threads
    // before it clips it), so large fills keep to it.
    QRect dirty;
};

void paintKardelHero(QPainter &p, const KardelHeroPaint &ctx, const KardelHeroGeometry &geometry);

// Whether the appearance lets the signal glow (the dark one does).
bool heroSignalGlows(const VorantisEffects &effects);

} // namespace vo
