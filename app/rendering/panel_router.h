#pragma once

// The one place that chooses how a Grafana panel is drawn, by its exact type.
// A panel whose renderer fails to build shows its frame's error state.

#include "app/data/grafana/time_range.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/components/instruments/panel_chrome.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace vo {

class SolvaneGrafanaTheme;
struct RecorderFeeds;

struct PanelBuildOptions {
    bool isStale = false; // the frames come from the cache
    std::optional<QDateTime> staleTimestamp{};
    // For recorder panels: the history feeds of the full-screen view, or null.
    std::shared_ptr<const RecorderFeeds> recorderFeeds{};
    // Built as a (hidden) child of this widget, so that a panel reads what
    // its place gives (an instrument presentation, the theme) at its build
    // instead of building again when it is placed.
    QWidget *parent = nullptr;
};

// Never fails; the caller owns the returned widget.
QWidget *buildPanel(const std::vector<DataFrame> &frames, const Panel &panel,
                    const SolvaneGrafanaTheme &theme, const TimeRange &range,
                    const PanelBuildOptions &options = {});

// Gives a widget made by buildPanel new input in place, keeping its motion and
// scroll positions, and painting as the panel built afresh from that input.
// False, leaving it as it was, when it cannot take the input (another type, a
// changed panel, or a notice of an unsupported or failed panel): the caller
// builds the panel afresh.
bool updatePanel(QWidget *built, const std::vector<DataFrame> &frames, const Panel &panel,
                 const SolvaneGrafanaTheme &theme, const TimeRange &range,
                 const PanelBuildOptions &options = {});

// The framed notice for a panel type the application does not draw.
class UnsupportedPanel : public PanelChrome {
public:
    explicit UnsupportedPanel(Panel panel, QWidget *parent = nullptr);
    const Panel &panel() const { return m_panel; }

private:
    Panel m_panel;
};

} // namespace vo
