#pragma once

// The recorder's pens: each numeric field of a time-series panel becomes a pen
// with its samples, thresholds and formatter, mapped afresh from the panel and
// its frames on every build. Pens of a full-screen history view can hold a
// million samples, so the samples are one flat array of plain records shared
// between copies of a pen; copying a pen never copies its samples.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/data/models/field_config.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace vo {

class SolvaneGrafanaTheme;
struct VorantisColors;

// One sample of a pen. NaN stands for "no value": a gap in the trace, or no
// ribbon at that row. Values that are kept are always finite.
struct RecorderPoint {
    qint64 timeMs = 0; // epoch ms; local time only where it is shown
    double value = std::numeric_limits<double>::quiet_NaN();
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();

    bool hasValue() const { return !std::isnan(value); }
    bool hasMin() const { return !std::isnan(min); }
    bool hasMax() const { return !std::isnan(max); }
};

// What the pass that built a pen's samples learnt about them, kept with the
// samples so that a layout of a million of them need not walk them again.
struct RecorderPointSummary {
    bool timeOrdered = true; // times never go back in row order
    // The least and greatest time, in any order; earliest > latest when empty.
    qint64 earliestMs = std::numeric_limits<qint64>::max();
    qint64 latestMs = std::numeric_limits<qint64>::min();
    // Over the finite values, mins and maxes: lo > hi when there is none.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();

    // Takes the next sample in row order. Kept in a local while a pass runs,
    // the fields stay in registers.
    void add(const RecorderPoint &p)
    {
        timeOrdered &= p.timeMs >= latestMs;
        earliestMs = std::min(earliestMs, p.timeMs);
        latestMs = std::max(latestMs, p.timeMs);
        take(p.value);
        take(p.min);
        take(p.max);
    }

private:
    void take(double v)
    {
        // Missing (NaN) and infinite values widen nothing.
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
};

// One run of kRecorderBlockSize samples as a thinning walk sees it: where its
// times start and end, its lowest and highest value and where in the run each
// first occurs, and whether every sample holds a value in time order.
struct RecorderBlock {
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    double lo = 0;
    double hi = 0;
    std::uint16_t loAt = 0;
    std::uint16_t hiAt = 0;
    bool plain = false; // values only, times never going back
};
inline constexpr std::size_t kRecorderBlockSize = 64;
// Shorter lists are walked sample by sample: a pixel column holds a few of them.
inline constexpr std::size_t kRecorderBlocksFrom = 8192;

// The samples of a pen in frame row order: immutable, shared by every copy.
class RecorderPointList {
public:
    RecorderPointList() = default;
    // Walks the samples once for their summary.
    explicit RecorderPointList(std::vector<RecorderPoint> points);
    // For a pass that built the samples: `summary` has taken each of them, in order.
    RecorderPointList(std::vector<RecorderPoint> points, const RecorderPointSummary &summary);

    std::size_t size() const { return m_data ? m_data->points.size() : 0; }
    bool empty() const { return size() == 0; }
    const RecorderPoint &operator[](std::size_t i) const { return m_data->points[i]; }
    std::span<const RecorderPoint> span() const
    {
        return m_data ? std::span<const RecorderPoint>(m_data->points) : std::span<const RecorderPoint>();
    }
    const RecorderPoint *begin() const { return span().data(); }
    const RecorderPoint *end() const { return span().data() + size(); }
    const RecorderPointSummary &summary() const;
    // The samples' runs, worked out on first use and then kept with them, so
    // that thinning a long pen again (a new window, size or scale) reads a
    // summary per run; empty for a short list.
    std::span<const RecorderBlock> blocks() const;
    // The same storage (or both empty): what a painter compares to tell that nothing changed.
    bool sameAs(const RecorderPointList &o) const { return m_data == o.m_data || (empty() && o.empty()); }

private:
    struct Data {
        std::vector<RecorderPoint> points;
        RecorderPointSummary summary;
        mutable std::once_flag blocksOnce;
        mutable std::vector<RecorderBlock> blocks;
    };
    static std::shared_ptr<const Data> dataOf(std::vector<RecorderPoint> points,
                                              const RecorderPointSummary &summary);
    std::shared_ptr<const Data> m_data;
};

// One threshold of a pen in absolute units; no value on the base step (minus infinity).
struct RecorderThreshold {
    std::optional<double> value;
    QColor color;
};

// Formats a value of the pen's unit with the given decimals (none: the unit's own rule).
using RecorderFormat = std::function<QString(double value, std::optional<int> decimals)>;

// One pen. Compared by identity, not by value.
struct RecorderSeries {
    QString name;        // displayName, else the field name; comparison tracks match pens by it
    QString seriesShort; // custom "seriesShort", else displayName, else the field name
    RecorderPointList points;
    QColor color;
    std::optional<QString> unit;
    QString valueText; // the latest reading formatted, or "—"
    QColor valueColor;
    std::optional<qint64> decimals;
    bool rightAxis = false;
    std::vector<RecorderThreshold> thresholds; // in the config's step order
    std::optional<double> setpoint;
    std::optional<RecorderPointList> setpointSamples; // a setpoint pen's samples, paired to this pen
    std::optional<double> deadband;
    bool isSetpoint = false;
    std::optional<double> configMin;
    std::optional<double> configMax;
    std::optional<double> dataMin; // over values and the ribbon
    std::optional<double> dataMax;
    bool visible = true;
    RecorderFormat format;
    std::optional<FieldConfigDefaults> config;
    // Not in the panel: whether the pen has ribbon fields at all, and the index of
    // its last sample with a value, found during the mapping's one pass.
    bool hasRibbon = false;
    std::optional<std::size_t> lastIndex;

    // The last point in row order that has a value.
    std::optional<RecorderPoint> last() const;
    // The values that are neither missing nor infinite nor NaN, in row order.
    std::vector<double> finiteValues() const;
    RecorderSeries withSetpointSamples(RecorderPointList samples) const;
};

// A comparison track drawn under the live pens, `offset` back in time.
struct RecorderHistoryTrack {
    QString label;
    std::chrono::milliseconds offset{0};
    std::vector<RecorderSeries> series;
};

struct RecorderMapping {
    std::vector<RecorderSeries> series;
    QString leftUnit; // unit suffixes for the two axes, possibly empty
    QString rightUnit;

    // Rows whose time is not a number, not finite, or beyond ±8.64e15 ms make no
    // point; a custom "seriesShort" that is not text is ignored. `penColors` must
    // not be empty (recorderPenRamp gives four).
    static RecorderMapping fromPanel(const std::vector<DataFrame> &frames, const QColor &fallbackColor,
                                     const Panel &panel, const std::vector<QColor> &penColors,
                                     const SolvaneGrafanaTheme &theme);
};

// The four pen colours of a palette; the first is always the palette's signal cyan.
std::vector<QColor> recorderPenRamp(const VorantisColors &palette);

bool recorderLegendVisible(const Panel &panel, const std::vector<RecorderSeries> &pens);
bool recorderLegendShowsLast(const Panel &panel);

// The pen whose limits and setpoint the recorder features; null when there are no pens.
const RecorderSeries *primaryRecorderPen(const std::vector<RecorderSeries> &pens);

// Helpers of the mapping, open to tests and to the pan source.
namespace recorder_series {

// A threshold colour text, else the fallback.
QColor parseColor(const QString &text, const QColor &fallback);
// The colour of the latest reading; never the lowest threshold's colour.
QColor activePillColor(const std::vector<RecorderThreshold> &thresholds, const QColor &fallback,
                       double value);
// The sample spacing most pens share, when it occurs more than twice; seeds the history chunks.
std::optional<qint64> seedBucketMs(const std::vector<RecorderSeries> &pens);

} // namespace recorder_series

} // namespace vo
