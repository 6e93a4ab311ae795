/*
 * Supplies the corner radii, border widths and shadow colours per appearance and blends two sets
 * during a theme change. shared() derives all three sets from one common base on its first call,
 * and the named accessors return references into those instances.
 */
#include "app/design_system/tokens/elevation.h"

#include "app/design_system/tokens/lerp.h"
#include "app/design_system/tokens/per_appearance.h"

namespace vo {

VorantisElevation VorantisElevation::lerp(const VorantisElevation &o, double t) const
{
    const auto l = [t](double a, double b) { return tokens::lerpDouble(a, b, t); };
    // Starts from the defaults, so a new field needs its own line below; without one it jumps to
    // its default during a blend. From dark to high contrast at t = 0.25, emphasisBorderWidth is 3
    // + (6 - 3) × 0.25 = 3.75.
    VorantisElevation r;
    r.dialogElevation = l(dialogElevation, o.dialogElevation);
    r.radiusPanel = l(radiusPanel, o.radiusPanel);
    r.radiusCard = l(radiusCard, o.radiusCard);
    r.radiusRow = l(radiusRow, o.radiusRow);
    r.radiusControl = l(radiusControl, o.radiusControl);
    r.radiusChip = l(radiusChip, o.radiusChip);
    r.radiusSheet = l(radiusSheet, o.radiusSheet);
    r.radiusHero = l(radiusHero, o.radiusHero);
    r.borderWidth = l(borderWidth, o.borderWidth);
    r.borderColor = tokens::lerpColor(borderColor, o.borderColor, t);
    r.emphasisBorderWidth = l(emphasisBorderWidth, o.emphasisBorderWidth);
    r.radiusBottomSheet = l(radiusBottomSheet, o.radiusBottomSheet);
    r.radiusMenu = l(radiusMenu, o.radiusMenu);
    r.radiusSurface = l(radiusSurface, o.radiusSurface);
    r.hairlineWidth = l(hairlineWidth, o.hairlineWidth);
    r.menuShadowDepth = l(menuShadowDepth, o.menuShadowDepth);
    r.shadowColor = tokens::lerpColor(shadowColor, o.shadowColor, t);
    r.cardShadowColor = tokens::lerpColor(cardShadowColor, o.cardShadowColor, t);
    return r;
}

std::shared_ptr<const VorantisElevation> VorantisElevation::shared(AppearanceMode mode)
{
    static const tokens::PerAppearance<VorantisElevation> instances = [] {
        // Whatever goes into common must be set before the copies below are taken. borderColor
        // stays unset here, so each appearance has to assign its own; a default QColor is invalid.
        VorantisElevation common;
        common.shadowColor = QColor::fromRgba(0x0A000000);
        common.cardShadowColor = QColor::fromRgba(0x14000000);
        VorantisElevation dark = common;
        // White at alpha 0x29, about 16 %, so the border lightens the surface under it.
        dark.borderColor = QColor::fromRgba(0x29FFFFFF);
        VorantisElevation light = common;
        light.dialogElevation = 2;
        light.borderColor = QColor::fromRgba(0xFFC9D2CF);
        VorantisElevation highContrast = common;
        highContrast.borderWidth = 2;
        highContrast.borderColor = QColor::fromRgba(0xFF000000);
        highContrast.emphasisBorderWidth = 6;
        return tokens::PerAppearance<VorantisElevation>(dark, light, highContrast);
    }();
    return instances.pick(mode);
}

const VorantisElevation &VorantisElevation::dark()
{
    return *shared(AppearanceMode::dark);
}
const VorantisElevation &VorantisElevation::light()
{
    return *shared(AppearanceMode::light);
}
const VorantisElevation &VorantisElevation::highContrast()
{
    return *shared(AppearanceMode::highContrast);
}

} // namespace vo
