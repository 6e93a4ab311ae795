#pragma once

// The bar above every branch: the active site's name (a button to the site
// switcher when the user has more than one site), how fresh the data is, and on the
// overview and dashboards branches the shared time range with its refresh.

#include "app/data/grafana/time_range.h"
#include "app/design_system/components/controls/solvane_header.h"
#include "app/design_system/components/controls/time_range_control.h"

#include <QPointer>

#include <optional>

namespace reactive {
class Container;
}

namespace vo {

// The presets the header offers (and the alert history takes some of).
const QList<TimeRangePreset> &shellTimeRangePresets();

// The id of the first preset whose length equals the range's span, in whole
// milliseconds; none for any other span. Relative or absolute does not matter.
std::optional<QString> activePresetId(const TimeRange &range);

// Whether a branch shows the time range (overview and dashboards).
bool branchShowsTimeRange(int branch);

// Compact below 760 px of window width or on a compact window; else by form factor.
TimeRangeControlVariant timeRangeVariantFor(double windowWidth);

class ShellHeader final : public SolvaneHeader {
    Q_OBJECT
public:
    ShellHeader(reactive::Container &container, int branch, QWidget *parent = nullptr);

    int branch() const { return m_branch; }
    void setBranch(int branch);
    // Follows the window's width: the compact bar and the control's variant.
    void syncToWindow();
    // Builds the time-range control afresh, for a header shown again after the board hid it.
    void rebuildTimeRange();
    // None on the branches without the time range.
    TimeRangeControl *timeRangeControl() const { return m_timeRange; }

    // The refresh action: a range that spans a preset moves to end now with the
    // same span; a custom range stays. Then the alerts and the site's
    // dashboards reload.
    static void refresh(reactive::Container &container);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncTimeRange();

    reactive::Container &m_container;
    int m_branch;
    std::optional<TimeRangeControlVariant> m_variant;
    std::optional<bool> m_compactShown;
    bool m_syncing = false;
    QPointer<TimeRangeControl> m_timeRange;
};

} // namespace vo
