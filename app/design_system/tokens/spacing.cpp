/*
 * Chooses gutters by form factor, blends two spacing sets and hands out the shared ones. Spacing
 * has just two instances: a regular one built from the member defaults, used for dark, light and
 * system, and a high-contrast one that sets its own minimum tap target. shared() creates both on
 * its first call, and regular() and highContrast() return references to them.
 */
#include "app/design_system/tokens/spacing.h"

#include "app/design_system/tokens/lerp.h"

namespace vo {

double VorantisSpacing::gutterFor(SolvaneFormFactor formFactor) const
{
    // With no default label, compilers can warn when a form factor is added without a case here.
    // Compact, like a value outside the enumerators, leaves the switch and gets gutterCompact.
    switch (formFactor) {
    case SolvaneFormFactor::large:
        return gutterLarge;
    case SolvaneFormFactor::medium:
        return gutterMedium;
    case SolvaneFormFactor::compact:
        break;
    }
    return gutterCompact;
}

VorantisSpacing VorantisSpacing::lerp(const VorantisSpacing &o, double t) const
{
    // lerpDouble neither rounds nor clamps: 8 to 12 at t = 0.25 gives 9, and t = 1.25 would run
    // past the end to 13.
    const auto l = [t](double a, double b) { return tokens::lerpDouble(a, b, t); };
    // Each field is blended on its own line, and their order has no effect. A field added to the
    // struct but not here would keep its default instead of following either side.
    VorantisSpacing r;
    r.xs = l(xs, o.xs);
    r.md = l(md, o.md);
    r.sm = l(sm, o.sm);
    r.lg = l(lg, o.lg);
    r.blockGap = l(blockGap, o.blockGap);
    r.xl = l(xl, o.xl);
    r.cardPadding = l(cardPadding, o.cardPadding);
    r.heroPadding = l(heroPadding, o.heroPadding);
    r.gutterCompact = l(gutterCompact, o.gutterCompact);
    r.gutterMedium = l(gutterMedium, o.gutterMedium);
    r.gutterLarge = l(gutterLarge, o.gutterLarge);
    r.contentMaxWidth = l(contentMaxWidth, o.contentMaxWidth);
    r.overviewMaxWidth = l(overviewMaxWidth, o.overviewMaxWidth);
    r.dashboardMaxWidth = l(dashboardMaxWidth, o.dashboardMaxWidth);
    r.titleBarHeight = l(titleBarHeight, o.titleBarHeight);
    r.gridGap = l(gridGap, o.gridGap);
    r.titleBarHeightCompact = l(titleBarHeightCompact, o.titleBarHeightCompact);
    r.minTapTarget = l(minTapTarget, o.minTapTarget);
    r.controlHeight = l(controlHeight, o.controlHeight);
    r.listPaneWidth = l(listPaneWidth, o.listPaneWidth);
    r.detailMinWidth = l(detailMinWidth, o.detailMinWidth);
    r.detailMaxWidth = l(detailMaxWidth, o.detailMaxWidth);
    r.readableMaxWidth = l(readableMaxWidth, o.readableMaxWidth);
    r.columnedMinWidth = l(columnedMinWidth, o.columnedMinWidth);
    r.avatarLarge = l(avatarLarge, o.avatarLarge);
    r.dialogMaxWidth = l(dialogMaxWidth, o.dialogMaxWidth);
    r.dialogMaxHeight = l(dialogMaxHeight, o.dialogMaxHeight);
    r.dialogWideMaxWidth = l(dialogWideMaxWidth, o.dialogWideMaxWidth);
    r.sheetHandleArea = l(sheetHandleArea, o.sheetHandleArea);
    r.sheetHandleWidth = l(sheetHandleWidth, o.sheetHandleWidth);
    r.sheetHandleHeight = l(sheetHandleHeight, o.sheetHandleHeight);
    r.headerHeight = l(headerHeight, o.headerHeight);
    r.headerHeightCompact = l(headerHeightCompact, o.headerHeightCompact);
    r.headerDividerHeight = l(headerDividerHeight, o.headerDividerHeight);
    r.railWidthExpanded = l(railWidthExpanded, o.railWidthExpanded);
    r.railWidthMedium = l(railWidthMedium, o.railWidthMedium);
    r.railItemMinHeight = l(railItemMinHeight, o.railItemMinHeight);
    r.bottomNavContentHeight = l(bottomNavContentHeight, o.bottomNavContentHeight);
    r.bottomNavItemWidth = l(bottomNavItemWidth, o.bottomNavItemWidth);
    r.navGlyph = l(navGlyph, o.navGlyph);
    r.navBadgeMinSide = l(navBadgeMinSide, o.navBadgeMinSide);
    r.shellRailWidth = l(shellRailWidth, o.shellRailWidth);
    r.iconButton = l(iconButton, o.iconButton);
    r.pageIcon = l(pageIcon, o.pageIcon);
    r.dashboardListMaxWidth = l(dashboardListMaxWidth, o.dashboardListMaxWidth);
    r.splashLineWidth = l(splashLineWidth, o.splashLineWidth);
    r.splashLineHeight = l(splashLineHeight, o.splashLineHeight);
    r.splashMark = l(splashMark, o.splashMark);
    r.reportLineHeight = l(reportLineHeight, o.reportLineHeight);
    r.avatar = l(avatar, o.avatar);
    r.brandColumnMaxWidth = l(brandColumnMaxWidth, o.brandColumnMaxWidth);
    r.brandMark = l(brandMark, o.brandMark);
    r.escalationSideColumn = l(escalationSideColumn, o.escalationSideColumn);
    r.listCardMinHeight = l(listCardMinHeight, o.listCardMinHeight);
    return r;
}

std::shared_ptr<const VorantisSpacing> VorantisSpacing::shared(AppearanceMode mode)
{
    // Both statics are built on the first call, whatever the mode, and own their sets from then
    // on.
    static const auto regular = std::make_shared<const VorantisSpacing>();
    static const auto highContrast = [] {
        VorantisSpacing s;
        // The sole departure from the defaults, so a blend between the two shared sets moves this
        // value alone.
        s.minTapTarget = 48;
        return std::make_shared<const VorantisSpacing>(s);
    }();
    // Dark, light and system get the same pointer, so its address tells high contrast from the
    // rest but not dark from light.
    return mode == AppearanceMode::highContrast ? highContrast : regular;
}

const VorantisSpacing &VorantisSpacing::regular()
{
    // Any mode but high contrast would return the same object here.
    return *shared(AppearanceMode::dark);
}
const VorantisSpacing &VorantisSpacing::highContrast()
{
    return *shared(AppearanceMode::highContrast);
}

} // namespace vo
