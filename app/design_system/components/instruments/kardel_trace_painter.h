#pragma once

// The plant-health trace: a flat baseline across the shown time window, one
// heartbeat stamped wherever the health worsened (coloured by how bad it got),
// and a live beat with a dot at the right end while the data is current. The
// same painter in core-only mode gives the bright layer the hero's sweep
// reveals. Painting is cached per set of inputs: the trace is only drawn again
// when one of them differs.

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vo {

enum class HealthSampleLevel { alarm, warning, healthy, unknown };
QString debugText(HealthSampleLevel level); // "HealthSampleLevel.alarm"

// The health level from `at` on (the overview stamps one per alert start).
struct HealthSample {
    QDateTime at;
    HealthSampleLevel level = HealthSampleLevel::unknown;
    bool operator==(const HealthSample &) const = default;
};

// A timeline in time order. Producers hand over the same object while the
// timeline is unchanged: the trace compares it by identity.
using HealthSamples = std::shared_ptr<const std::vector<HealthSample>>;

enum class TraceStampSeverity { warning, alarm };
QString debugText(TraceStampSeverity severity); // "TraceStampSeverity.alarm"

// One stamped beat: where on the trace (0 to 1 of its width) and how bad.
struct TraceStamp {
    double position = 0;
    TraceStampSeverity severity = TraceStampSeverity::warning;
    bool operator==(const TraceStamp &) const = default;
};
size_t qHash(const TraceStamp &stamp, size_t seed = 0);

struct KardelTracePalette {
    QColor line;         // halos, and the line without a glow
    QColor core;         // the line under a glow and in core-only mode
    QColor alarmStamp;   // beats stamped for alarms
    QColor warningStamp; // beats stamped for warnings
    QColor liveDot;      // the dot at the live end
    QColor muted;        // what alarmMix blends towards
    bool operator==(const KardelTracePalette &) const = default;
};
size_t qHash(const KardelTracePalette &palette, size_t seed = 0);

struct KardelTracePainter {
    HealthSamples samples;
    QDateTime from;
    QDateTime to;
    KardelTracePalette palette;
    bool live = false;
    double alarmMix = 0; // 0: own colours, 1: all muted
    bool frozen = false; // neither stamps nor the live beat
    bool glow = false;
    double complexWidth = 48; // px of one beat
    double trackOpacity = 1;
    double haloOpacityScale = 1;
    bool coreOnly = false;
    std::optional<QColor> paperGrid;
    double strokeWidth = 2.5;

    // Samples by identity, every other input by value (a NaN always differs).
    bool shouldRepaint(const KardelTracePainter &old) const;

    // The beats to stamp for the timeline on a trace `width` px wide: one per
    // rise in level, close ones (under 32 px apart in a chain) merged into one
    // beat of the worst severity where that severity first appears.
    static std::vector<TraceStamp> computeStamps(const std::vector<HealthSample> &samples,
                                                 const QDateTime &from, const QDateTime &to, double width);
    // The beat's height at a fraction t of its width, in units of its amplitude (up positive).
    static double complexY(double t);
    // One beat: 25 to 401 points whatever the width.
    static QPainterPath complexPath(double x0, double width, double baseY, double amplitude);

    // Draws the trace over (0, 0, size); halos spill above and below the box.
    void paint(QPainter &painter, const QSizeF &size) const;
};

// The trace rendered once per set of inputs, size and pixel ratio, with room
// for the halos above and below (`bleed` px on each side).
class KardelTraceImage {
public:
    explicit KardelTraceImage(double bleed = 0) : m_bleed(bleed) {}

    // The image for these inputs: the cached one when nothing differs.
    const QImage &render(const KardelTracePainter &painter, const QSizeF &size, qreal dpr);
    double bleed() const { return m_bleed; }
    int renderCount() const { return m_renders; }
    void clear();

private:
    double m_bleed;
    std::optional<KardelTracePainter> m_for;
    QSizeF m_size;
    qreal m_dpr = 0;
    QImage m_image;
    int m_renders = 0;
};

// The sweep's frame: a 48 px window of the core-only trace centred at t × W,
// at 35 % strength, fading to nothing at its edges. Only that strip is
// rendered; the main trace below is left alone.
class KardelSweepFrame {
public:
    static constexpr double kHalfWindow = 24;

    // Renders the strip for t (0 to 1) from the core-only image (of logical
    // width `width`); returns its left edge in logical px.
    double render(const QImage &core, double width, double t);
    const QImage &strip() const { return m_strip; }

private:
    QImage m_strip;
    std::vector<uint> m_weights; // per column, 0 to 256 × 0x59 / 255
};

} // namespace vo
