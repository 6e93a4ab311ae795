#pragma once

// The recorder's traces as the plot draws them. A history pen can hold a
// million samples, far more than the plot has pixel columns. Traces are
// thinned per device-pixel column to the first, lowest, highest and last
// sample of the column (gaps and coverage breaks kept), which draws the same
// pixels as the full path. The thinned traces live in a RecorderTraceCache the
// chart owns: they are computed again only when the pens, the window, the
// plot, a scale, the coverage or the pixel ratio change, never for a repaint.

#include "app/rendering/instruments/recorder_column_spans.h"
#include "app/rendering/instruments/recorder_layout.h"

#include <QPolygonF>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vo {

class RecorderLineStrips;

// The setpoint at time t: linear between the samples around it, else the
// nearest one; none without a finite sample.
std::optional<double> recorderSetpointAt(std::span<const RecorderPoint> samples, double t);

// One pen's trace, thinned, in logical px.
struct RecorderPenTrace {
    std::vector<QPolygonF> segments;  // broken at gaps and coverage breaks
    std::vector<QPolygonF> envelopes; // closed outlines of the min/max band
    bool drawn = false;               // the pen's side has a scale
    // Dense traces (at least one vertex per two device columns) are stroked
    // as column spans: the line, and the glow for the primary pen.
    bool dense = false;
    RecorderColumnSpans line;
    RecorderColumnSpans glow;
    RecorderColumnSpans area; // top: the highest point of the trace in the column
};

struct RecorderRibbonQuad {
    QPolygonF quad;
    double weight = 0; // 0 on the setpoint .. 1 at the tolerance
};

// The thinned geometry of every drawn pen, computed once per change of its key.
class RecorderTraceCache {
public:
    // Not thinned, every sample becomes a vertex: the reference the thinned
    // traces are checked against.
    explicit RecorderTraceCache(bool thin = true) : m_thin(thin) {}

    struct Key {
        const void *pens = nullptr;
        double viewStartMs = 0;
        double viewEndMs = 0;
        QRectF plot;
        std::optional<NiceScale> leftScale;
        std::optional<NiceScale> rightScale;
        double dpr = 1;
        const void *coverage = nullptr;
        std::uint64_t coverageVersion = 0;
        bool hasDomain = false;
        bool operator==(const Key &) const = default;
    };

    // Indexed like the pens; pens that are not drawn have an empty trace.
    const std::vector<RecorderPenTrace> &traces() const { return m_traces; }
    const std::vector<QPolygonF> &setpointLine() const { return m_setpoint; }
    const std::vector<RecorderRibbonQuad> &ribbon() const { return m_ribbon; }

    // Computes again only when the key differs from the last one. `primary` is
    // the index of the primary pen in `pens`.
    void update(const RecorderPens &pens, std::size_t primary, const RecorderLayout &layout, double dpr);
    // How many times the geometry was computed (for tests and benchmarks).
    int builds() const { return m_builds; }
    // The pictures of the chart's level lines (grid, limits, reading line).
    RecorderLineStrips &lineStrips();
    void releaseLineStrips() { m_lineStrips.reset(); }
    // How many level-line pictures are kept (for tests); a line is drawn into
    // one when it is drawn the second time.
    std::size_t lineStripCount() const;

private:
    std::shared_ptr<RecorderLineStrips> m_lineStrips;
    std::optional<Key> m_key;
    std::vector<RecorderPenTrace> m_traces;
    std::vector<QPolygonF> m_setpoint;
    std::vector<RecorderRibbonQuad> m_ribbon;
    int m_builds = 0;
    bool m_thin = true;
};

enum class RecorderTraceField { value, min, max };

// The polyline of one field of the samples in logical px, values clamped into
// the scale. A sample without a finite value breaks it, and so does a pair of
// samples that no one coverage run holds. Thinned (`thin`), each device-pixel
// column keeps its first, lowest, highest and last sample, in time order.
// With `band`, a sample counts only when its min lies below its max.
// `blocks`, the runs of the same samples (RecorderPointList::blocks), let a
// thinned walk of values take whole runs at once; the result is the same.
void recorderTrace(std::span<const RecorderPoint> pts, RecorderTraceField field, bool band,
                   const RecorderLayout &layout, const NiceScale &scale, double dpr, const Coverage *coverage,
                   bool thin, std::vector<QPolygonF> &out, std::span<const RecorderBlock> blocks = {});

} // namespace vo
