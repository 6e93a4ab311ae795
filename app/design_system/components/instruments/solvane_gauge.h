#pragma once

// A process value on a 270° radial dial: threshold bands as a thin outer ring,
// the value as an arc on an inner track, value and unit in the centre, the
// range's ends at the foot and a chevron when the value is off the range. The
// smallest size, and any slot too low for the centred value, fall back to an
// inline form: a small dial beside a one-line value.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/instruments/band_math.h"
#include "app/design_system/theme/themed_widget.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vo {

class KeyedPart;

// Declaration order is used as an index.
enum class SolvaneGaugeSize { l, m, s, micro };
// The first four carry a value; noData and loading do not.
enum class GaugeState { normal, warning, alarm, stale, noData, loading };
// custom: the arc takes the caller's colour; parity: it follows the state.
enum class GaugePalette { custom, parity };

QString diagnosticText(SolvaneGaugeSize size);
QString diagnosticText(GaugeState state);
QString diagnosticText(GaugePalette palette);

struct SolvaneGaugeProps {
    double value = std::numeric_limits<double>::quiet_NaN(); // NaN or infinite: no value
    QString valueText;                                       // formatted, prefix included
    QString unit;                                            // as formatted; trimmed wherever shown
    double min = 0;
    double max = 1;
    std::vector<GaugeBand> bands;
    QColor color; // drives the dial only under the custom palette
    GaugeState state = GaugeState::normal;
    GaugePalette palette = GaugePalette::parity;
    SolvaneGaugeSize size = SolvaneGaugeSize::m;
    std::optional<QString> semanticLabel;
};

// noData for a non-finite value unless loading.
GaugeState gaugeEffectiveState(double value, GaugeState state);
bool gaugeCarriesValue(GaugeState effectiveState);
// The top of the dial's axes: max, or min + 1 when the range is empty.
double gaugeEffectiveMax(double min, double max);
// The value the arc reaches: min for a non-finite value or an empty range.
double gaugeClamp(double value, double min, double max);
// Bands are tested one by one, so overlapping bands may both be active.
bool gaugeBandIsActive(const GaugeBand &band, double value, double min, double max);

struct GaugeColors {
    QColor arc;
    QColor text;
};
GaugeColors gaugeColorsFor(const VorantisColors &colors, GaugePalette palette, const QColor &color,
                           GaugeState effectiveState);

struct SolvaneGaugeGeometry {
    double diameter;      // nominal; not scaled with the type
    double valueFontSize; // scaled
    double unitFontSize;  // scaled
    bool minMaxLabels;
};
SolvaneGaugeGeometry solvaneGaugeGeometryFor(SolvaneGaugeSize size, double typeScale);

enum class SolvaneGaugeForm { ring, inlineRow };

struct SolvaneGaugeLayoutInput {
    SolvaneGaugeSize size = SolvaneGaugeSize::m;
    double width = std::numeric_limits<double>::infinity();  // infinite: unbounded
    double height = std::numeric_limits<double>::infinity(); // infinite: unbounded
    double stackedLockupHeight = 0;
    double microtextHeight = 0;
};
struct SolvaneGaugeLayout {
    SolvaneGaugeForm form = SolvaneGaugeForm::inlineRow;
    double diameter = 0;       // the ring's side
    bool minMaxLabels = false; // the ring has room for its range labels
};
// Which form the gauge takes in the space it is given (type scale 1 for the diameter).
SolvaneGaugeLayout solvaneGaugeLayoutFor(const SolvaneGaugeLayoutInput &in);

enum class GaugeOverflow { none, high, low };
// Compares with the raw range, even an empty one.
GaugeOverflow gaugeOverflowOf(double value, double min, double max);

struct SolvaneGaugeDialPaint {
    ThemePtr theme;
    QRectF box; // the dial's square
    double nominalDiameter = 0;
    double min = 0;
    double max = 1;
    std::vector<GaugeBand> bands;
    double value = 0;     // the reading, for the active bands
    double displayed = 0; // where the arc ends (it animates)
    GaugeState effectiveState = GaugeState::normal;
    QColor arcColor;
};

// The dial sweeps clockwise from 135° to 45° (angles clockwise from 3 o'clock).
constexpr double kGaugeStartAngle = 135;
constexpr double kGaugeSweepAngle = 270;

void paintSolvaneGaugeDial(QPainter &p, const SolvaneGaugeDialPaint &ctx);
// A 10 × 10 triangle pointing right (high) or left (low).
void paintGaugeChevron(QPainter &p, const QRectF &box, GaugeOverflow direction, const QColor &color);

class SolvaneGauge : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneGauge(SolvaneGaugeProps props, QWidget *parent = nullptr);
    ~SolvaneGauge() override;

    // A new value tweens from where the arc stands (jumps under reduced motion).
    void setProps(SolvaneGaugeProps props);
    const SolvaneGaugeProps &props() const { return m_props; }
    // Where the arc ends now.
    double displayedValue() const;
    SolvaneGaugeLayout currentLayout() const;
    // The dial's square in widget coordinates.
    QRectF dialRect() const { return m_dialRect; }

    // The narrowest width at which the inline form shows the whole value line.
    static double minInlineWidth(const QWidget *context, const QString &valueText, const QString &unit);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    struct Measured {
        double stackedLockup = 0;
        double microtext = 0;
        double inlineLine = 0;   // the inline lockup's natural width
        double inlineHeight = 0; // the inline lockup's height
    };
    // Measures again when a text, the size, the state, the type or the text
    // scale changed (the widget may have moved under another theme); true then.
    bool measure() const;
    void relayout();
    void syncSemantics();
    SolvaneGaugeLayout layoutFor(double width, double height) const;

    SolvaneGaugeProps m_props;
    ControlAnimation m_display;
    mutable Measured m_measured;
    mutable QString m_measureKey;
    SolvaneGaugeLayout m_layout;
    QRectF m_dialRect;
    QRectF m_lockupRect;
    GaugeOverflow m_overflow = GaugeOverflow::none;
    QRectF m_chevronRect;
    KeyedPart *m_high;
    KeyedPart *m_low;
    struct DialFace;
    std::unique_ptr<DialFace> m_face;
};

} // namespace vo
