#pragma once

// A Grafana "gauge" panel: the radial gauge with its threshold bands in the
// panel frame, sized to the room it gets, or, under an instrument
// presentation, the panel's reading as an instrument.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/components/instruments/solvane_gauge.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panels/panel_frame.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace vo {

// The gauge for the frames: the first non-time field, its last number, the
// panel's defaults only (no overrides). Size is left at its default.
SolvaneGaugeProps gaugePropsFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                const SolvaneGrafanaTheme &theme, const VorantisColors &palette,
                                bool isStale);

// Colour of a gauge value or band; grey when the text is not a colour.
QColor gaugeColorOf(const QString &text);

// The size that fits a room of width × height (infinite or NaN: unbounded) at
// type scale `scale`, given the narrowest width of the value line.
struct GaugeFit {
    SolvaneGaugeSize size = SolvaneGaugeSize::l;
    double padX = 12;
    double padY = 12;
    bool operator==(const GaugeFit &) const = default;
};
GaugeFit gaugeFitFor(double width, double height, double scale, double minInlineWidth);

class GaugePanel : public SingleValuePanel {
    Q_OBJECT
public:
    GaugePanel(Panel panel, std::vector<DataFrame> frames, SolvaneGrafanaTheme theme, bool isStale,
               std::optional<QDateTime> staleTimestamp, QWidget *parent = nullptr);

protected:
    QWidget *plainBody() override;
    bool updatePlainBody(QWidget *body) override;
};

} // namespace vo
