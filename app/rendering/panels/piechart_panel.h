#pragma once

// A Grafana "piechart" panel: a doughnut of slices named by a text column (or
// one per number field), with value labels outside and a legend whose entries
// hide and show their slices. It looks the same under an instrument
// presentation.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/grafana_compat/field_reducers.h"
#include "app/rendering/grafana_theme.h"

#include <boost/json/object.hpp>

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vo {

struct PieSlice {
    QString label; // legend entry
    double value = 0;
    QString text; // formatted value, the slice's label
    QColor color;
    bool operator==(const PieSlice &) const = default;
};

struct PiechartOptions {
    bool showLegend = true;
    bool legendRight = false; // else below the chart
    bool showLabels = false;
    ReducerID calc = ReducerID::lastNotNull;
    int limit = 25;
    bool operator==(const PiechartOptions &) const = default;
};

PiechartOptions piechartOptionsFor(const boost::json::object &options);

// A palette entry's colour; grey when it cannot be read.
QColor piechartColorOf(const QString &text);

// The slices of the first frame with a text and a number field (at most
// `limit`), else one per number field of every frame, reduced by `calc`.
std::vector<PieSlice> piechartSlicesFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                        const SolvaneGrafanaTheme &theme, ReducerID calc, int limit);

// The angle of each slice in degrees, clockwise from twelve o'clock. Hidden
// slices and values that are not positive take no angle; with nothing
// positive every span is zero.
struct PieArc {
    double start = 0;
    double span = 0;
    bool operator==(const PieArc &) const = default;
};
std::vector<PieArc> piechartArcsFor(const std::vector<PieSlice> &slices, const std::vector<bool> &hidden);

// Where the doughnut and its outside labels go in `rect`: radii 80 % and 50 %
// of the room's half side, each label on a connector line from its slice's
// middle. Labels of `labelWidths` (by slice; none where 0 or missing) and
// `labelHeight` stay inside the room: the doughnut shrinks until they do (to
// half its size at most), and a label that still reaches past an edge is
// moved inside it. A label that would overlap one placed before is left out.
struct PieLabel {
    std::size_t slice = 0;
    QPointF from, elbow, end; // the connector line
    QRectF box;               // the text
    bool rightSide = true;
};
struct PiechartGeometry {
    QPointF centre;
    double outer = 0;
    double inner = 0;
    std::vector<PieLabel> labels;
};
PiechartGeometry piechartGeometryFor(const QRectF &rect, const std::vector<PieArc> &arcs,
                                     const std::vector<double> &labelWidths, double labelHeight);

struct PiechartPaintContext {
    std::vector<PieSlice> slices;
    std::vector<bool> hidden; // by slice; missing entries are shown
    bool showLabels = false;
    QColor outline; // between slices
    QColor ring;    // the empty doughnut
    QColor labelColor;
    QFont labelFont;
};

// Paints the doughnut centred in `rect` as piechartGeometryFor places it,
// labels outside on connector lines.
void paintPiechart(QPainter &p, const QRectF &rect, const PiechartPaintContext &ctx);

// Where legend entries of the given widths go in a room of `room`, or nothing
// when the legend would not fit beside or below a chart of useful size.
struct PiechartLegendLayout {
    std::vector<QRectF> entries;
    QRectF chart;
};
std::optional<PiechartLegendLayout> piechartLegendLayoutFor(const std::vector<double> &entryWidths,
                                                            double entryHeight, const QRectF &room,
                                                            bool right);

class PiechartPanel : public PanelChrome {
    Q_OBJECT
public:
    PiechartPanel(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
                  bool isStale, std::optional<QDateTime> staleTimestamp, QWidget *parent = nullptr);
    ~PiechartPanel() override;

    // New frames, theme or staleness for the same panel, taken in place,
    // keeping the slices hidden from the legend; false when the panel differs.
    bool updateInput(const std::vector<DataFrame> &frames, const Panel &panel,
                     const SolvaneGrafanaTheme &theme, bool isStale, std::optional<QDateTime> staleTimestamp);

private:
    std::unique_ptr<Panel> m_panel;
};

} // namespace vo
