#pragma once

// The recorder chart's base layer: plot ground, unfetched history, normal and
// threshold shading, value grid and tick labels, limit rules, the primary pen's
// deviation ribbon and setpoint, the traces with their envelopes, the reading
// line, the time axis and the value pill.
//
// A history pen can hold a million samples, far more than the plot has pixel
// columns. Traces are thinned per device-pixel column to the first, lowest,
// highest and last sample of the column (gaps and coverage breaks kept), which
// draws the same pixels as the full path. The thinned traces live in a
// RecorderTraceCache the chart owns: they are computed again only when the
// pens, the window, the plot, a scale, the coverage or the pixel ratio change,
// never for a repaint.

#include "app/design_system/tokens/typography.h"
#include "app/rendering/instruments/recorder_layout.h"
#include "app/rendering/instruments/recorder_shading.h"

#include <QColor>
#include <QLineF>
#include <QPolygonF>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vo {

struct VorantisTheme;

// Colours, opacities and text styles the recorder takes from the theme. All
// colours are opaque.
struct RecorderStyle {
    QColor ground;
    QColor grid;
    QColor axis;
    QColor ink;
    QColor inkSecondary;
    QColor inkMuted;
    QColor tipCore;
    QColor accent;
    QColor unfetched;
    QColor staleGrey;
    QColor staleInk;
    double bandOpacity = 0.3;
    QColor normalFill;
    double normalOpacity = 0.35;
    QColor limitRule;
    QColor warningInk;
    QColor alarmInk;
    QColor amber;
    TextStyle axisLabelStyle; // painted in inkSecondary
    TextStyle valueStyle;
    TextStyle captionStyle; // painted in inkMuted unless a colour is given

    bool operator==(const RecorderStyle &) const = default;

    static RecorderStyle of(const VorantisTheme &theme);
};

// A stroke of butt-capped dashes from `a` to `b`: the pattern's lengths in px
// are used in turn, starting with a dash, and the last piece is cut at `b`.
// (QPen counts dash lengths in pen widths; this counts pixels.)
// With `strips`, a level line is drawn once into a picture kept there and then
// copied, wherever the copy gives the same bytes.
class RecorderLineStrips;
void recorderDashLine(QPainter &p, QPointF a, QPointF b, const QColor &color,
                      const std::vector<double> &pattern, double width, RecorderLineStrips *strips = nullptr);
// Level lines (every piece at one height) in `pen`, drawn as QPainter::drawLines
// draws them: from a picture in `strips` wherever that gives the same bytes.
void recorderLevelLines(QPainter &p, const QPen &pen, const std::vector<QLineF> &pieces,
                        RecorderLineStrips *strips);
// The same pieces, for tests.
std::vector<QLineF> recorderDashPieces(QPointF a, QPointF b, const std::vector<double> &pattern);

// The setpoint at time t: linear between the samples around it, else the
// nearest one; none without a finite sample.
std::optional<double> recorderSetpointAt(std::span<const RecorderPoint> samples, double t);

// A stroke of a trace that has a vertex in most pixel columns, as one vertical
// span per device column: the band a pen of the given width covers there.
// Stroking such a path as an outline costs tens of milliseconds in the raster
// engine; filling one span per column costs a fraction of one, and the spans
// never overlap, so a translucent glow is blended once.
struct RecorderColumnSpans {
    int firstColumn = 0;    // device column of the first entry
    std::vector<float> top; // device px; top >= bottom: nothing in the column
    std::vector<float> bottom;
};

// The spans of a stroke of `width` logical px along the polylines, within the plot.
RecorderColumnSpans recorderColumnSpans(const std::vector<QPolygonF> &lines, const QRectF &plot, double dpr,
                                        double width);
// The spans filled in `color`, clipped to `clip` (in place of any clip the
// painter has), the partly covered end pixels at the covered share of its
// alpha. On a plain 32-bit image (no transformation, opacity or other
// composition) the pixels are written directly, to the bytes the painter's
// fills give; with `throughPainter` always through the painter, the reference
// the direct writes are checked against.
void paintRecorderColumnSpans(QPainter &p, const RecorderColumnSpans &spans, const QColor &color, double dpr,
                              const QRectF &clip, bool throughPainter = false);
// The area under a dense trace: each column filled in `brush` (a vertical
// gradient) from its highest point, rounded to a device row, down to `bottom`
// (device px). The columns are filled as the fewest full-width runs of rows
// wherever that covers the same device pixels (no transformation, a pixel
// ratio that is a power of two): one fill per run of rows instead of one per
// column, the pixels blended once each with the colour of their row. With
// `byColumn`, one fill per column: the reference the runs are checked against.
void paintRecorderArea(QPainter &p, const RecorderColumnSpans &area, double bottom, const QBrush &brush,
                       double dpr, bool byColumn = false);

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

struct RecorderPainter {
    RecorderPens series;
    QString leftUnit;
    QString rightUnit;
    RecorderStyle style;
    bool compact = false;
    bool isStale = false;
    double breath = 0; // 0 in the base layer
    std::optional<RecorderLayout> layout;
    std::optional<qint64> cursorTime;
    std::optional<qint64> pinnedTime;
    std::shared_ptr<const std::vector<RecorderHistoryTrack>> history; // compared by identity
    bool overlayOnly = false;
    bool drawPenTip = true;
    std::optional<RecorderInstrumentPresentation> instrument;
    // The coverage version the layout's domain had when this painter was made
    // (recorderCoverageVersion): fetched chunks change what is drawn without a
    // new layout.
    std::uint64_t coverageVersion = 0;
    // The thinned traces; without one they are computed for every paint.
    std::shared_ptr<RecorderTraceCache> traces;

    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const RecorderPainter &old) const;
};

std::uint64_t recorderCoverageVersion(const std::optional<RecorderLayout> &layout);

// Index of the primary pen among `pens` (the first with a setpoint or setpoint
// samples, else the first); none when `pens` is empty.
std::optional<std::size_t> recorderPrimaryIndex(const std::vector<const RecorderSeries *> &pens);

} // namespace vo
