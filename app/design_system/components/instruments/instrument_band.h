#pragma once

// The thin scale under an instrument's value: a rounded track, the reading's
// threshold segments, ticks at the band edges, a pointer at the value and an
// open chevron beyond an end when the value is off the domain. Dark cockpit:
// neutral segments always show, a warning or alarm segment only while it
// holds the value. The band has no text; its host announces the reading.
//
// Also the strip of edge labels under the band of the tall tile forms.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/instruments/instrument_reading.h"

#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace vo {

struct VorantisColors;
struct VorantisDataViz;
struct VorantisEffects;

struct InstrumentBandGeometry {
    double height = 4;       // painted height
    double trackHeight = 4;  // thickness of the track and its segments
    double trackTop = 0;     // from the top of the band to the top of the track
    double caretHeight = 0;  // 0: no caret above the pointer
    double markWidth = 1;    // boundary tick
    double markHeight = 4;   // centred on the track
    double pointerWidth = 2; // the bar at the value
    double pegSize = 4;      // chevron height; its depth is half of it
    double keylineWidth = 1; // gap beside the pointer
    bool outlined = false;   // outline the segment runs

    bool operator==(const InstrumentBandGeometry &) const = default;

    // The geometries the hosts choose from. A bank row uses the default.
    static InstrumentBandGeometry comfortableTile();
    static InstrumentBandGeometry phoneTile();
    static InstrumentBandGeometry compactTile(); // every other tile form with a band

    // Wider marks and pointer and outlined runs; heights unchanged.
    InstrumentBandGeometry highContrast() const;
    // The high-contrast variant under flat effects, else this one.
    InstrumentBandGeometry forTheme(const VorantisEffects &effects) const;
    InstrumentBandGeometry forTheme(const QWidget *widget) const;
};

struct InstrumentBandPalette {
    QColor track;
    QColor neutral;
    QColor warning;
    std::optional<QColor> warningEdge; // none where it would equal the fill
    QColor alarm;
    QColor alarmEdge;
    QColor mark;
    QColor pointer;
    QColor keyline; // the surface the band sits on
    QColor stalePointer;
    QColor runOutline;

    bool operator==(const InstrumentBandPalette &) const = default;

    // keylineColor: the host's surface; none means the card surface.
    static InstrumentBandPalette of(const VorantisColors &colors, const VorantisDataViz &dataViz,
                                    std::optional<QColor> keylineColor = std::nullopt);
    static InstrumentBandPalette of(const QWidget *widget, std::optional<QColor> keylineColor = std::nullopt);
};

// An edge of a segment strictly inside the domain; edges of the active band
// are protected from thinning.
struct InstrumentBandBoundary {
    bool isProtected = false;
    double x = 0;
    bool operator==(const InstrumentBandBoundary &) const = default;
};

// Paints one reading; every rectangle is computed on demand from the fields.
// Positions are for a band whose box starts at the painter's origin.
struct InstrumentBandPainter {
    double min = 0;
    double max = 1;
    std::vector<InstrumentSegment> segments;
    std::optional<int> activeBandIndex;
    double value = 0;   // the reading's value
    double display = 0; // where the pointer stands now (it glides)
    InstrumentBandGeometry geometry;
    InstrumentBandPalette palette;
    bool stale = false;

    // None unless the reading has a domain with min < max.
    static std::optional<InstrumentBandPainter> of(const InstrumentReading &reading, double display,
                                                   const InstrumentBandGeometry &geometry,
                                                   const InstrumentBandPalette &palette);

    double xFor(double v, double width) const;
    QRectF trackRect(QSizeF size) const;
    std::optional<QRectF> segmentRect(int index, QSizeF size) const;
    std::optional<double> pointerX(QSizeF size) const;
    std::optional<QRectF> pointerRect(QSizeF size) const;
    std::optional<QRectF> keylineRect(QSizeF size) const;
    std::optional<QRectF> caretRect(QSizeF size) const;
    // A downward triangle whose tip sits over the pointer.
    std::optional<QPolygonF> caretPath(QSizeF size) const;
    std::vector<double> markXs(QSizeF size) const;
    bool pegHigh() const;
    bool pegLow() const;

    // Chevrons reach 2 px plus half the peg size beyond either end of the box.
    void paint(QPainter &p, QSizeF size) const;
    bool shouldRepaint(const InstrumentBandPainter &old) const;
};

// The band as its host holds it: the reading, the geometry, the keyline
// colour and the pointer's glide. The host paints it into a box of its own
// and repaints on every frame of the glide.
class InstrumentBand {
public:
    explicit InstrumentBand(std::function<void()> onFrame);

    // A new value glides from where the pointer stands over 250 ms; with
    // animations off, a new domain or no value on either side it jumps.
    void setReading(InstrumentReading reading);
    void setGeometry(const InstrumentBandGeometry &geometry) { m_geometry = geometry; }
    void setKeylineColor(std::optional<QColor> color) { m_keylineColor = color; }

    const InstrumentReading &reading() const { return m_reading; }
    const InstrumentBandGeometry &geometry() const { return m_geometry; }
    // Where the pointer stands now.
    double display() const;
    bool isGliding() const { return m_glide.isRunning(); }

    // The height the band takes in the host's theme.
    double height(const QWidget *host) const;
    // The painter for the host's theme; none without a domain.
    std::optional<InstrumentBandPainter> painter(const QWidget *host) const;
    // The painted box is `width` × height(host), at `topLeft`.
    void paint(QPainter &p, QPointF topLeft, double width, const QWidget *host) const;

private:
    InstrumentReading m_reading;
    bool m_hasReading = false;
    InstrumentBandGeometry m_geometry;
    std::optional<QColor> m_keylineColor;
    ControlAnimation m_glide;
};

struct PlacedMarkLabel {
    InstrumentMarkLabel mark;
    double left = 0;  // in the strip
    double width = 0; // as measured
    bool operator==(const PlacedMarkLabel &) const = default;
};

// The width of a text on one line.
using MarkLabelMeasure = std::function<double(const QString &)>;

// The labels of the band's edges (domain ends and limits) that fit the strip:
// on a collision the more safety-relevant limit wins, then the one nearer the
// normal range. A strip that would hold a single label holds none.
class InstrumentMarkLabels {
public:
    InstrumentMarkLabels(InstrumentReading reading, double height);

    static std::vector<PlacedMarkLabel> place(const InstrumentReading &reading,
                                              const MarkLabelMeasure &measure, double width);
    // How far the value lies from the nearest neutral segment; +inf without one.
    static double distanceFromNormal(const InstrumentReading &reading, double value);
    // One line in the label style at the widget's text scale.
    static MarkLabelMeasure measureFor(const QWidget *widget);

    double height() const { return m_height; }
    // The strip is `width` × height() at `topLeft`. Labels are not clipped: one
    // wider than the strip runs past its right end.
    void paint(QPainter &p, QPointF topLeft, double width, const QWidget *host) const;
    void paint(QPainter &p, QPointF topLeft, double width, const QWidget *host,
               const MarkLabelMeasure &measure) const;

private:
    InstrumentReading m_reading;
    double m_height;
};

} // namespace vo
