#pragma once

// A Grafana "bargauge" panel: one bar per number field and reducer, each a
// linear gauge from the field's minimum to its maximum with its threshold
// bands beside the track, stacked or side by side, scrolling when the bars
// cannot keep a readable size. Under an instrument presentation the same
// readings show as one instrument, or as an instrument bank for several.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/grafana_compat/display_value.h"
#include "app/grafana_compat/field_reducers.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panels/panel_frame.h"
#include "app/rendering/readings/band_domain.h"

#include <boost/json/object.hpp>

#include <QColor>
#include <QDateTime>
#include <QStringList>

#include <optional>
#include <vector>

namespace vo {

struct BargaugeOptions {
    QStringList calcIds{QStringLiteral("lastNotNull")}; // accepted ids, in order, repeats kept
    int limit = 25;
    bool vertical = false;
    double gap = 10; // 2 for the "lcd" display mode
    bool operator==(const BargaugeOptions &) const = default;
};
BargaugeOptions bargaugeOptionsFor(const boost::json::object &options);

// One bar: its display value, the configuration it was computed with, and its
// name (none for a panel's only bar).
struct BarValue {
    DisplayValue value;
    FieldConfigDefaults config;
    std::optional<QString> title;
};
std::vector<BarValue> bargaugeValuesFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                        const SolvaneGrafanaTheme &theme);

// The number clamped to [min, max]; min when it is not finite or the axis is empty.
double bargaugeClampToAxis(double value, double min, double max);

// The axis of a bar's configuration: [0, 100] where it sets no ends.
std::pair<double, double> bargaugeAxisOf(const FieldConfigDefaults &config);

// Bar colour: the display value's colour, grey when unreadable, the fallback when none.
QColor bargaugeColorOf(const DisplayValue &value, const QColor &fallback);

struct BargaugeBand {
    double start = 0;
    double end = 0;
    QColor color; // opaque
    bool active = false;
    bool operator==(const BargaugeBand &) const = default;
};
// The threshold bands of [min, max] (none when min is not below max) and which
// one holds the number: every band half-open but the top one.
std::vector<BargaugeBand> bargaugeBandsFor(const std::optional<ThresholdsConfig> &thresholds, double min,
                                           double max, double number, const ColorOfName &colorOf);
// Distinct step values strictly inside (min, max), ascending.
std::vector<double> bargaugeBoundariesFor(const std::optional<ThresholdsConfig> &thresholds, double min,
                                          double max);

enum class BarAnatomy { standalone, titleAbove, titleLeft, titleBelow };

// How n bars share a body. `extent` is a bar's height (horizontal) or width
// (vertical) along the list; NaN when the bars take their natural height.
struct BargaugeListLayout {
    bool scrolls = false;
    double extent = 0;
    BarAnatomy anatomy = BarAnatomy::titleAbove;
    bool operator==(const BargaugeListLayout &) const = default;
};
// Stacked bars in a body `height` high (infinite: unbounded) at type scale s.
BargaugeListLayout bargaugeHorizontalLayoutFor(int bars, double height, double inset, double gap,
                                               double scale);
// Bars side by side in a body `width` wide, each at least `minWidth`.
BargaugeListLayout bargaugeVerticalLayoutFor(int bars, double width, double inset, double gap,
                                             double minWidth);

// The shared name and value columns of side-by-side rows over the inner width.
struct BarRowColumns {
    double nameWidth = 0;
    double valueWidth = 0;
    bool operator==(const BarRowColumns &) const = default;
};
BarRowColumns bargaugeRowColumnsFor(double innerWidth, const std::vector<double> &titleWidths, bool anyTitle,
                                    const std::vector<double> &valueWidths);

// The gap between the value line and the gauge, and the gauge's box height.
struct BarStack {
    double gap = 0;
    double track = 0;
    bool operator==(const BarStack &) const = default;
};
BarStack bargaugeStandaloneStackFor(double height, double inset, double scale);
BarStack bargaugeTitleAboveStackFor(double height, double inset, double scale);

class BargaugePanel : public SingleValuePanel {
    Q_OBJECT
public:
    BargaugePanel(Panel panel, std::vector<DataFrame> frames, SolvaneGrafanaTheme theme, bool isStale,
                  std::optional<QDateTime> staleTimestamp, QWidget *parent = nullptr);

    // The rows the panel shows as instruments; at least 1.
    static int instrumentRowCount(const Panel &panel, const std::vector<DataFrame> &frames);

protected:
    QWidget *plainBody() override;
    QWidget *instrumentBody(const InstrumentPresentation &scope) override;
    bool updatePlainBody(QWidget *body) override;
    bool updateInstrumentBody(QWidget *body) override;
};

} // namespace vo
