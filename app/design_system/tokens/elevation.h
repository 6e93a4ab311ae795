#pragma once

// Shadows, corner radii and border widths.

#include "app/design_system/tokens/appearance.h"

#include <QColor>

#include <memory>

namespace vo {

struct VorantisElevation {
    double dialogElevation = 0;
    double radiusPanel = 8;    // dashboard panels, stat cards
    double radiusCard = 16;    // cards, grouped sections
    double radiusRow = 10;     // setting rows, icon tiles
    double radiusControl = 10; // buttons, tool buttons
    double radiusChip = 8;     // chips, pills, badges
    double radiusSheet = 24;   // dialogs, top corners of bottom sheets
    double radiusHero = 20;    // hero blocks
    double borderWidth = 1;
    QColor borderColor;
    double emphasisBorderWidth = 3; // severity edge of an alert card, selected rail item
    double radiusBottomSheet = 28;  // top corners of the modal layer's bottom sheet
    double radiusMenu = 4;          // menu panels
    double radiusSurface = 12;      // card surfaces: list, group, stat and command cards, nudges
    double hairlineWidth = 1;       // dividers and hairline outlines; 1 in every appearance
    double menuShadowDepth = 4;     // a menu's drop shadow: this many 1-wide layers
    QColor shadowColor;             // one layer of a drop shadow
    QColor cardShadowColor;         // a raised card's soft shadow (offset 0, 2; blur 6), light only

    bool operator==(const VorantisElevation &) const = default;

    VorantisElevation lerp(const VorantisElevation &other, double t) const;

    static const VorantisElevation &dark();
    static const VorantisElevation &light();
    static const VorantisElevation &highContrast();
    static std::shared_ptr<const VorantisElevation> shared(AppearanceMode mode);
};

} // namespace vo
