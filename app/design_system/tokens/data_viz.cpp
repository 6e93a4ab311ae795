/*
 * Supplies the chart and gauge tokens for each appearance and blends two sets while the theme
 * changes. shared() builds the three sets on its first call and picks one by mode; dark(), light()
 * and highContrast() go through it, so they return references into the same instances.
 */
#include "app/design_system/tokens/data_viz.h"

#include "app/design_system/tokens/lerp.h"
#include "app/design_system/tokens/per_appearance.h"

namespace vo {

VorantisDataViz VorantisDataViz::lerp(const VorantisDataViz &o, double t) const
{
    using tokens::lerpColor;
    return VorantisDataViz{
        .gaugeTrack = lerpColor(gaugeTrack, o.gaugeTrack, t),
        .bandOpacity = tokens::lerpDouble(bandOpacity, o.bandOpacity, t),
        .marker = lerpColor(marker, o.marker, t),
        .grid = lerpColor(grid, o.grid, t),
        .gridStrong = lerpColor(gridStrong, o.gridStrong, t),
    };
}

std::shared_ptr<const VorantisDataViz> VorantisDataViz::shared(AppearanceMode mode)
{
    const auto c = [](QRgb v) { return QColor::fromRgba(v); };
    // Values follow the declaration order: gauge track, band opacity, marker, grid, strong grid.
    // The static keeps an owner of each set, so references stay valid after the returned pointer
    // is gone.
    static const tokens::PerAppearance<VorantisDataViz> instances(
        VorantisDataViz{c(0xFF617381), 0.3, c(0xFF9DAAB6), c(0xFF252C33), c(0xFF383F45)},
        VorantisDataViz{c(0xFF8A8A8A), 0.35, c(0xFF4E5B58), c(0xFFE2E8E6), c(0xFFC9D2CF)},
        VorantisDataViz{c(0xFF5C5C5C), 1.0, c(0xFF000000), c(0xFF000000), c(0xFF000000)});
    return instances.pick(mode);
}

const VorantisDataViz &VorantisDataViz::dark()
{
    return *shared(AppearanceMode::dark);
}
const VorantisDataViz &VorantisDataViz::light()
{
    return *shared(AppearanceMode::light);
}
const VorantisDataViz &VorantisDataViz::highContrast()
{
    return *shared(AppearanceMode::highContrast);
}

} // namespace vo
