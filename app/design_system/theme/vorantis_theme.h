#pragma once

// The application theme: the seven token families of one appearance, built
// once per appearance and shared.

#include "app/design_system/tokens/tokens.h"

#include <QFont>
#include <QPalette>

#include <memory>

namespace vo {

enum class TargetPlatform { desktopLinux };

// How a modal surface is drawn: dialogs are rounded all round with a hairline
// outline; bottom sheets round only their top corners and have no outline.
struct ModalSurfaceStyle {
    QColor background;
    double elevation = 0;
    double topRadius = 0;
    double bottomRadius = 0;
    std::optional<BorderSide> outline;
    bool operator==(const ModalSurfaceStyle &) const = default;
};

struct VorantisTheme {
    AppearanceMode mode = AppearanceMode::dark;
    bool isDark = true;
    bool highContrast = false;

    // Shared, immutable families; a theme without one fails loudly when a
    // widget asks for it.
    std::shared_ptr<const VorantisColors> colors;
    std::shared_ptr<const VorantisEffects> effects;
    std::shared_ptr<const VorantisTypography> typography;
    std::shared_ptr<const VorantisSpacing> spacing;
    std::shared_ptr<const VorantisElevation> elevation;
    std::shared_ptr<const VorantisMotion> motion;
    std::shared_ptr<const VorantisDataViz> dataViz;

    // The Qt palette and font plain Qt widgets (editors, scroll bars, tool tips)
    // draw with, derived from the tokens.
    QPalette palette() const;
    QFont defaultFont() const;

    ModalSurfaceStyle dialogStyle() const;
    ModalSurfaceStyle bottomSheetStyle() const;
};

using ThemePtr = std::shared_ptr<const VorantisTheme>;

struct ThemeCacheKey {
    AppearanceMode mode;
    GlowTier glowTier;
    SolvaneFormFactor formFactor;
    TargetPlatform platform;
    bool operator==(const ThemeCacheKey &) const = default;
};

// The theme of an appearance; equal modes always give the identical object.
// `dark` and `system` are two objects sharing the same token families.
ThemePtr vorantisTheme(AppearanceMode mode);

// The wall-mount board's theme: every family of `theme` but the effects, whose
// copy has intensity 0.6. Cached per source theme for as long as it lives; a
// theme without effects is returned as it is.
ThemePtr wallMountOverlay(const ThemePtr &theme);

// A theme between two others while the appearance animates.
ThemePtr lerpTheme(const ThemePtr &from, const ThemePtr &to, double t);

} // namespace vo
