#pragma once

// The geometry of the settings screens as plain functions of the width they
// get, so the layout decisions can be checked without building widgets.

#include "app/design_system/tokens/spacing.h"

#include <QString>

namespace vo {

// The page gutter: 32 from 1200, 24 from 600, else 16.
double gutterFor(const VorantisSpacing &spacing, double width);
// The detail pane of the two-pane layout: the smaller of 960 and what is left
// of the width after the gutters, the index pane and the gap between them.
double detailWidthFor(const VorantisSpacing &spacing, double width);
// The inset of the content inside a pane: 24 from 1200, else 20.
double panePaddingFor(const VorantisSpacing &spacing, double width);
// Above and below the two panes: 24 from 1200, else 16.
double paneOuterInsetFor(const VorantisSpacing &spacing, double width);

enum class SettingsLayout { twoPane, hub, section, child };

// Two panes once the index, the gap and the narrowest detail pane fit between
// the gutters; otherwise one page for what the screen was opened at.
SettingsLayout settingsLayoutFor(const VorantisSpacing &spacing, double width, bool hasSection,
                                 bool hasChild);

// Two body columns only where allowed, from 720 wide, and when both columns hold blocks.
bool settingsBodyTwoColumns(const VorantisSpacing &spacing, bool allowed, double width, bool hasStart,
                            bool hasEnd);

// A section header is compact below 600.
bool settingsHeaderCompact(double width);

// "All appearance settings": the row of a quick block that leads to its page.
QString settingsQuickAllLabel(const QString &sectionTitle);

// What the back link announces: "Back to Settings".
QString settingsBackLinkName(const QString &label);

} // namespace vo
