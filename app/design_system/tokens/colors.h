#pragma once

// The colour palette: one constant instance per appearance. Every colour a
// widget paints comes from here (or from another token family).

#include "app/design_system/tokens/appearance.h"

#include <QColor>

#include <memory>
#include <optional>

namespace vo {

// What a hidden part of a report's picture becomes, in every appearance:
// opaque black, so nothing of what was under it remains.
inline const QColor kErasedPixel{0, 0, 0};
// Behind a page over the whole window while it fades: black at 87 %.
inline const QColor kPageBarrier{0, 0, 0, 222};
// Behind a dialog or a bottom sheet: black at 54 %, as the toolkit's own.
inline const QColor kDialogBarrier{0, 0, 0, 138};
// Behind a dialog that brings its own transition: black at 50 %, as the toolkit's general dialog.
inline const QColor kGeneralDialogBarrier{0, 0, 0, 128};

struct VorantisColors {
    QColor brand;          // brand green; primary of the colour scheme
    QColor accent;         // selected items, primary buttons, links, heartbeat line
    QColor signal;         // bright trace (plant-health trace, first recorder pen)
    QColor signalPale;     // pale trace
    QColor info;           // informational blue
    QColor ok;             // normal, healthy, succeeded
    QColor okDeep;         // healthy fills and borders
    QColor warning;        // warning amber: marks, dots, fills
    QColor warningText;    // warning colour for text on surfaces
    QColor alarm;          // alarm red: marks, dots, fills; error of the colour scheme
    QColor alarmText;      // alarm colour for text on surfaces
    QColor alarmDeep;      // deep alarm red
    QColor canvas;         // deepest background (recorder, annotation canvas)
    QColor background;     // screen background
    QColor surface;        // card surface
    QColor surfaceVariant; // chips, tiles, banners, rows; hover colour
    QColor surfaceOverlay; // dialogs and bottom sheets
    QColor border;         // card and control borders
    QColor hairline;       // dividers, dialog outline
    std::optional<QColor> hairlineFaint;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;              // also idle marks
    QColor alarmTint;                 // background of an alarmed stat
    std::optional<QColor> accentTint; // fill of a selected item
    QColor inactive;                  // inactive, stale or unruled marks
    QColor noData;                    // no-data marks and texts
    QColor track;                     // empty track
    QColor bandNeutral;               // neutral band of instrument bands
    QColor scaleMark;                 // scale marks of bands and the recorder
    QColor neutralFillStrong;
    QColor neutralFill;
    QColor onAccent; // foreground on filled colours
    QColor ink;      // dark foreground for light fills
    QColor scrim;    // dims the screen behind dialogs and sheets
    // The identity palette of avatars follows accent and brand with these three.
    QColor identityBlue;
    QColor identityViolet;
    QColor identityTeal;

    bool operator==(const VorantisColors &) const = default;

    // Slot by slot; a slot absent on one side fades by that side's weight.
    VorantisColors lerp(const VorantisColors &other, double t) const;

    // The constant palettes. `dark` also serves `system` (the same instance), so
    // callers may tell the appearances apart by identity.
    static const VorantisColors &dark();
    static const VorantisColors &light();
    static const VorantisColors &highContrast();
    static const VorantisColors &forAppearance(AppearanceMode mode);
    static std::shared_ptr<const VorantisColors> shared(AppearanceMode mode);
};

} // namespace vo
