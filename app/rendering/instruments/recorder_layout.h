#pragma once

// The recorder's geometry: where the plot lies in the chart box, which time
// window shows, the value scales of both axes, and the conversions between
// time, value and pixels that the painter and the gestures share. Also the
// rules for axis ticks and the texts of time labels.

#include "app/rendering/instruments/pan_chunk.h"
#include "app/rendering/instruments/recorder_series.h"
#include "app/rendering/nice_scale.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vo {

struct TextStyle;

// The pens of a chart in legend order. The chart hands over the same object
// while the pens are unchanged: painters and caches compare it by identity.
using RecorderPens = std::shared_ptr<const std::vector<RecorderSeries>>;

// Whether the recorder holds data for an instant.
enum class TimeState { value, beyond, pending };

struct RecorderTickLabel {
    double value = 0;
    QString text;
    bool operator==(const RecorderTickLabel &) const = default;
};

// A requested time window, epoch ms.
struct RecorderWindow {
    double startMs = 0;
    double endMs = 0;
};

// Bounds that may cross: a short strip or a small box can leave `hi` below `lo`.
// Then `lo` wins instead of the undefined result std::clamp gives.
double clampSafe(double v, double lo, double hi);

class RecorderLayout {
public:
    QRectF plot;
    double viewStartMs = 0;
    double viewEndMs = 1;
    double extentStartMs = 0;
    double extentEndMs = 1;
    std::optional<NiceScale> leftScale;
    std::optional<NiceScale> rightScale;
    double leftGutter = 0;
    double timeBand = 0;
    std::optional<PanDomain> domain;

    // Null when nothing can be drawn: no visible pen that is not a setpoint pen,
    // no samples (without a domain), a domain whose floor is not before its
    // ceiling, or a plot of 4 px or less either way. `bottomReserve` is height
    // kept free under the time band (the navigator's, in the full-screen form).
    static std::optional<RecorderLayout> of(const std::vector<RecorderSeries> &pens, const QSizeF &size,
                                            bool compact, const std::optional<PanDomain> &domain,
                                            const TextStyle &axisLabelStyle, const QString &leftUnit,
                                            double bottomReserve, const QString &rightUnit,
                                            const std::optional<RecorderWindow> &window);

    // No clamping in either: times and values outside the window or scale map
    // outside the plot.
    std::optional<double> yOf(double v, const std::optional<NiceScale> &scale) const;
    double yOf(double v, const NiceScale &scale) const;
    double xOfMs(double ms) const;
    // The instant under x, clamped into the window, to the millisecond.
    qint64 timeAtX(double x) const;
    // The same, extrapolated for drags that leave the plot.
    double timeAtXUnclamped(double x) const;
    TimeState stateAt(double ms) const;

    // The scale of one axis over a window, or none when no pen of that side has
    // a finite value there. Hidden pens count; setpoint pens do not.
    static std::optional<NiceScale> axisScale(const std::vector<RecorderSeries> &pens, bool rightSide,
                                              double startMs, double endMs);
    // Ticks from min to max inclusive, texts in the first visible pen's format.
    static std::vector<RecorderTickLabel> axisTickLabels(const std::vector<RecorderSeries> &pens,
                                                         const NiceScale &scale, bool rightSide,
                                                         const QString &unitSuffix);

    bool operator==(const RecorderLayout &) const;
};

// How many time intervals fit a plot `width` px wide, 5 down to 1, given the
// width of the widest label for n intervals.
int fitTimeTicks(const std::function<double(int)> &widest, double width);
// The instant of tick i of n over the window, truncated to whole ms.
qint64 recorderTimeTick(double viewStartMs, double viewEndMs, int i, int n);
// The text of a time label in local time, by the span of the view.
QString recorderAxisLabel(qint64 ms, double spanMs);
// The cursor clock in local time: "07:05:09".
QString recorderClockText(qint64 ms);

} // namespace vo
