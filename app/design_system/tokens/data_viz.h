#pragma once

// Chart and gauge tokens.

#include "app/design_system/tokens/appearance.h"

#include <QColor>

#include <memory>

namespace vo {

struct VorantisDataViz {
    QColor gaugeTrack;      // track of gauges and bar gauges
    double bandOpacity = 0; // threshold bands drawn on a track
    QColor marker;          // marks, ticks, needles
    QColor grid;            // minor grid lines
    QColor gridStrong;      // major grid lines

    bool operator==(const VorantisDataViz &) const = default;

    VorantisDataViz lerp(const VorantisDataViz &other, double t) const;

    static const VorantisDataViz &dark();
    static const VorantisDataViz &light();
    static const VorantisDataViz &highContrast();
    static std::shared_ptr<const VorantisDataViz> shared(AppearanceMode mode);
};

} // namespace vo
