#pragma once

// Lengths in logical pixels. One instance for every appearance but high
// contrast, which only raises the minimum target side.

#include "app/design_system/tokens/appearance.h"

#include <memory>

namespace vo {

struct VorantisSpacing {
    double xs = 4;        // base step; multiples of it are the most used gaps
    double md = 12;       // panel bodies, steppers
    double sm = 8;        // grid and list gaps
    double lg = 16;       // between blocks of a screen or sheet
    double blockGap = 16; // between blocks inside a card
    double xl = 24;
    double cardPadding = 16;
    double heroPadding = 20;
    double gutterCompact = 16;
    double gutterMedium = 24;
    double gutterLarge = 32;
    double contentMaxWidth = 1600; // list pages (alerts, team)
    double overviewMaxWidth = 2400;
    double dashboardMaxWidth = 2400;
    double titleBarHeight = 36; // panel title bar, minimum
    double gridGap = 4;         // between dashboard panels
    double titleBarHeightCompact = 20;
    double minTapTarget = 44;  // 48 in high contrast
    double controlHeight = 48; // buttons, switch rows, tabs
    double listPaneWidth = 280;
    double detailMinWidth = 560;
    double detailMaxWidth = 960;
    double readableMaxWidth = 720;
    double columnedMinWidth = 960;
    double avatarLarge = 48;

    // Sizes of particular components.
    double dialogMaxWidth = 560;     // widest dialog of the modal layer
    double dialogMaxHeight = 640;    // tallest dialog of the modal layer
    double dialogWideMaxWidth = 720; // the site switcher's dialog on large windows
    double sheetHandleArea = 20;     // band above a bottom sheet's content that holds its handle
    double sheetHandleWidth = 32;
    double sheetHandleHeight = 4;
    double headerHeight = 64; // header bar, its 1-wide bottom border included
    double headerHeightCompact = 56;
    double headerDividerHeight = 16; // the divider after the brand lockup
    double railWidthExpanded = 220;  // navigation rail
    double railWidthMedium = 88;
    double railItemMinHeight = 56;      // an item of the medium rail, at least
    double bottomNavContentHeight = 63; // bottom navigation, without its 1-wide top border
    double bottomNavItemWidth = 80;     // natural width of one bottom-navigation item
    double navGlyph = 24;               // glyph of rail and bottom-navigation items
    double navBadgeMinSide = 18;
    double shellRailWidth = 168;         // the app shell's branch rail
    double iconButton = 40;              // side of an icon-only button (a dialog's close button)
    double pageIcon = 40;                // icon heading an error or empty page
    double dashboardListMaxWidth = 1120; // widest content of the dashboards home grid
    double splashLineWidth = 220;        // heartbeat line of the splash screen
    double splashLineHeight = 44;
    double splashMark = 64;            // the brand mark above it
    double reportLineHeight = 36;      // the still heartbeat while a report reads the screen
    double avatar = 40;                // avatars of member, rota, session and site rows
    double brandColumnMaxWidth = 360;  // the column of the sign-in and beta-access pages
    double brandMark = 56;             // the brand mark heading that column
    double escalationSideColumn = 340; // the escalation page's timeline and facts cards
    double listCardMinHeight = 64;     // a list card, and the placeholder standing for one

    bool operator==(const VorantisSpacing &) const = default;

    double gutterFor(SolvaneFormFactor formFactor) const;
    VorantisSpacing lerp(const VorantisSpacing &other, double t) const;

    static const VorantisSpacing &regular();
    static const VorantisSpacing &highContrast();
    static std::shared_ptr<const VorantisSpacing> shared(AppearanceMode mode);
};

} // namespace vo
