/*
 * Decides the settings layout from plain numbers: a width and the spacing tokens go in, a size, a
 * layout or a yes or no comes out. Nothing is stored, so the functions can be called in any order.
 * The gutter feeds both the detail width and the choice of layout.
 */
#include "app/features/settings/screens/settings_metrics.h"

#include <algorithm>

namespace vo {

namespace {
constexpr double kMediumFrom = 600;
constexpr double kLargeFrom = 1200;
} // namespace

double gutterFor(const VorantisSpacing &spacing, double width)
{
    if (width >= kLargeFrom)
        return spacing.gutterLarge;
    if (width >= kMediumFrom)
        return spacing.gutterMedium;
    return spacing.gutterCompact;
}

double detailWidthFor(const VorantisSpacing &spacing, double width)
{
    // Has no lower bound of its own. It uses the same sum as settingsLayoutFor, which picks two
    // panes only when at least detailMinWidth is left here, so the two must change together.
    return std::min(spacing.detailMaxWidth,
                    width - 2 * gutterFor(spacing, width) - spacing.listPaneWidth - spacing.lg);
}

double panePaddingFor(const VorantisSpacing &spacing, double width)
{
    return width >= kLargeFrom ? spacing.xl : spacing.heroPadding;
}

double paneOuterInsetFor(const VorantisSpacing &spacing, double width)
{
    return width >= kLargeFrom ? spacing.xl : spacing.lg;
}

SettingsLayout settingsLayoutFor(const VorantisSpacing &spacing, double width, bool hasSection, bool hasChild)
{
    const double needed = spacing.listPaneWidth + spacing.lg + spacing.detailMinWidth;
    if (width - 2 * gutterFor(spacing, width) >= needed)
        return SettingsLayout::twoPane;
    // Without a section the hub is shown, even if hasChild is set.
    if (!hasSection)
        return SettingsLayout::hub;
    return hasChild ? SettingsLayout::child : SettingsLayout::section;
}

bool settingsBodyTwoColumns(const VorantisSpacing &spacing, bool allowed, double width, bool hasStart,
                            bool hasEnd)
{
    return allowed && width >= spacing.readableMaxWidth && hasStart && hasEnd;
}

bool settingsHeaderCompact(double width)
{
    // The section header passes its own width, not the window's; exactly 600 is not compact.
    return width < kMediumFrom;
}

QString settingsQuickAllLabel(const QString &sectionTitle)
{
    return QStringLiteral("All ") + sectionTitle.toLower() + QStringLiteral(" settings");
}

QString settingsBackLinkName(const QString &label)
{
    return QStringLiteral("Back to ") + label;
}

} // namespace vo
