#pragma once
// The bars of a bargauge panel's plain presentation: stacked or side by side
// in a scroll area, which scrolls only when the bars cannot keep a readable size.
#include "app/rendering/panels/bargauge_panel.h"

#include <vector>

class QScrollArea;
class QWidget;

namespace vo {

class SolvaneGrafanaTheme;

QWidget *makeBargaugeBody(std::vector<BarValue> values, const SolvaneGrafanaTheme &theme,
                          const BargaugeOptions &options, double emptyMin, double emptyMax, bool stale);
// The scroll area of a body makeBargaugeBody made.
QScrollArea *bargaugeBodyScroll(QWidget *body);
// New values for the bars of such a body; false when `body` is none or the
// values need a new body.
bool setBargaugeBodyValues(QWidget *body, std::vector<BarValue> values, const SolvaneGrafanaTheme &theme,
                           bool stale);

} // namespace vo
