#include "app/design_system/tokens/elevation.h"

#include "app/design_system/tokens/lerp.h"

namespace vo {

VorantisElevation VorantisElevation::lerp(const VorantisElevation &o, double t) const
{
    const auto l = [t](double a, double b) { return tokens::lerpDouble(a, b, t); };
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
    return r;
}

std::shared_ptr<const VorantisElevation> VorantisElevation::shared(AppearanceMode mode)
{
    static const auto dark = [] {
        VorantisElevation e;
        e.borderColor = QColor::fromRgba(0x29FFFFFF);
        return std::make_shared<const VorantisElevation>(e);
    }();
    static const auto light = [] {
        VorantisElevation e;
        e.dialogElevation = 2;
        e.borderColor = QColor::fromRgba(0xFFC9D2CF);
        return std::make_shared<const VorantisElevation>(e);
    }();
    static const auto highContrast = [] {
        VorantisElevation e;
        e.borderWidth = 2;
        e.borderColor = QColor::fromRgba(0xFF000000);
        e.emphasisBorderWidth = 6;
        return std::make_shared<const VorantisElevation>(e);
    }();
    switch (mode) {
    case AppearanceMode::light:
        return light;
    case AppearanceMode::highContrast:
        return highContrast;
    case AppearanceMode::dark:
    case AppearanceMode::system:
        break;
    }
    return dark;
}

const VorantisElevation &VorantisElevation::dark() { return *shared(AppearanceMode::dark); }
const VorantisElevation &VorantisElevation::light() { return *shared(AppearanceMode::light); }
const VorantisElevation &VorantisElevation::highContrast() { return *shared(AppearanceMode::highContrast); }

} // namespace vo
