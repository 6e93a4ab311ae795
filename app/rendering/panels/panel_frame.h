#pragma once

// What the panels share around their own bodies: the frame options a dashboard
// panel gives, and the panel's reading drawn as an instrument.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/components/panel_chrome.h"
#include "app/rendering/grafana_theme.h"

#include <QDateTime>

#include <optional>
#include <vector>

class QWidget;

namespace vo {

struct InstrumentPresentation;

// Title, links and staleness of the panel's frame.
PanelChromeOptions panelChromeOptionsOf(const Panel &panel, bool isStale = false,
                                        std::optional<QDateTime> staleTimestamp = std::nullopt);

// The panel's reading as an instrument, in the form the height of its cell gives.
QWidget *instrumentBodyFor(const InstrumentPresentation &scope, const VorantisColors &palette,
                           const std::vector<DataFrame> &frames, const Panel &panel,
                           const SolvaneGrafanaTheme &theme, bool isStale,
                           const std::optional<QDateTime> &staleTimestamp);

} // namespace vo
