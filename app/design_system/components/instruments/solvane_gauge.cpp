/*
 * Works out, lays out and paints the gauge. The free functions near the top are pure: they settle
 * the effective state, clamp the value, test bands, pick colours and choose between ring and
 * inline form, and the dial painters and the widget build on them. In the widget, measure() caches
 * text sizes, relayout() turns them into the dial, lockup and chevron rectangles, and paintEvent()
 * draws from those, so measuring has to come before layout and layout before painting. The dial is
 * drawn in two layers: a face kept as an image, and above it the value arc, which follows the
 * animated value.
 */
#include "app/design_system/components/instruments/solvane_gauge.h"

#include "app/design_system/color/contrast.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/text_scale.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

// The inline lockup leaves the gap and a 20 px dial beside it.
constexpr double kInlineReserve = 28;
// In logical pixels, whatever the dial or type size. relayout() reserves the chevron's box with
// the constant that paintGaugeChevron() draws with, so the two must stay the same.
constexpr double kChevronSide = 10;

// Measured as well as painted, so the room kept for a missing value matches what is drawn there.
const QString kNoValueDash = QStringLiteral("\u2014");

// measure() and paintEvent() both get these from stylesFor(), so the sizes measured earlier hold
// for the text drawn later.
struct Styles {
    TextStyle value;
    TextStyle unit;
    TextStyle microcaps;
    TextStyle label;
};

// The font sizes in g already carry the type scale. The text scale is a separate factor, applied
// when text is measured or painted, and must not be multiplied in here.
Styles stylesFor(const VorantisTypography &t, const SolvaneGaugeGeometry &g)
{
    Styles s;
    s.value = t.figureLarge.withSize(g.valueFontSize);
    s.unit = t.figureLarge.withSize(g.unitFontSize).withWeight(500);
    s.microcaps = t.micro.withWeight(600);
    s.microcaps.letterSpacing = 0.8;
    s.label = t.micro;
    return s;
}

// The value line is set solid (line height 1.0) and the unit at 1.1.
double valueLineHeight(const Styles &s, double textScale)
{
    return s.value.size * textScale;
}

double unitLineHeight(const Styles &s, double textScale)
{
    return s.unit.size * 1.1 * textScale;
}

// Meant for states that carry no value: whatever is not loading reads as NO DATA, so callers test
// gaugeCarriesValue() first.
QString wordFor(GaugeState effective)
{
    return effective == GaugeState::loading ? QStringLiteral("LOADING") : QStringLiteral("NO DATA");
}

QString rangeNumber(double v)
{
    // Whole numbers use the 'f' format, which has no exponent form, so a bound of 1000000 is
    // written out in full. Other bounds get the shortest digits that read back as the same double,
    // so 0.1 stays 0.1.
    if (std::isfinite(v) && v == std::trunc(v))
        return QString::number(v, 'f', 0);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Qt measures angles counter-clockwise from 3 o'clock; the dial runs clockwise.
double qtAngleAt(double fraction)
{
    // Fraction 0 gives -135 (lower left), 0.5 gives -270 (the top) and 1 gives -405, the same
    // direction as -45 (lower right).
    return -(kGaugeStartAngle + kGaugeSweepAngle * fraction);
}

// f0 and f1 are fractions of the sweep. The stroke is centred on radius and covers half the width
// on either side, so callers subtract width / 2 to put its outer edge where they want it.
void strokeArc(QPainter &p, QPointF centre, double radius, double width, double f0, double f1,
               const QColor &color)
{
    // Written as a negated comparison so that a NaN fraction is dropped together with an empty or
    // reversed span.
    if (!(f1 > f0) || radius <= 0 || width <= 0)
        return;
    const QRectF square(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    // Without this move, arcTo() would first draw a straight line from the path's origin to the
    // start of the arc.
    path.arcMoveTo(square, qtAngleAt(f0));
    // The sweep is negative because Qt counts positive angles counter-clockwise.
    path.arcTo(square, qtAngleAt(f0), -kGaugeSweepAngle * (f1 - f0));
    QPen pen(color, width);
    // Flat caps end the stroke exactly at its fraction, so neighbouring bands meet without
    // overlapping. QPen's default square cap would run half the width past each limit.
    pen.setCapStyle(Qt::FlatCap);
    p.strokePath(path, pen);
}

} // namespace

QString diagnosticText(SolvaneGaugeSize size)
{
    // Indexed by the enum's value: the names must keep the order of the enumerators, with one
    // entry for each, or the lookup returns the wrong name or reads past the end.
    static const char *const names[] = {"l", "m", "s", "micro"};
    return QStringLiteral("SolvaneGaugeSize.") + QLatin1String(names[int(size)]);
}

QString diagnosticText(GaugeState state)
{
    static const char *const names[] = {"normal", "warning", "alarm", "stale", "noData", "loading"};
    return QStringLiteral("GaugeState.") + QLatin1String(names[int(state)]);
}

QString diagnosticText(GaugePalette palette)
{
    return palette == GaugePalette::custom ? QStringLiteral("GaugePalette.custom")
                                           : QStringLiteral("GaugePalette.parity");
}

GaugeState gaugeEffectiveState(double value, GaugeState state)
{
    // Loading outranks a missing value: NaN with alarm gives noData, NaN with loading stays
    // loading. A finite value leaves the caller's state as it is, even when that state is noData.
    return std::isfinite(value) || state == GaugeState::loading ? state : GaugeState::noData;
}

bool gaugeCarriesValue(GaugeState s)
{
    return s == GaugeState::normal || s == GaugeState::warning || s == GaugeState::alarm ||
           s == GaugeState::stale;
}

double gaugeEffectiveMax(double min, double max)
{
    // Gives DialGeometry::fraction() a span to divide by: 5 to 5 becomes 5 to 6, and a reversed 10
    // to 0 becomes 10 to 11.
    return max > min ? max : min + 1;
}

double gaugeClamp(double value, double min, double max)
{
    // The range test has to come before std::clamp, whose behaviour is undefined when the lower
    // limit is above the upper one.
    if (!std::isfinite(value) || max <= min)
        return min;
    return std::clamp(value, min, max);
}

bool gaugeBandIsActive(const GaugeBand &band, double value, double min, double max)
{
    if (!std::isfinite(value))
        return false;
    // Clamping keeps the outermost band active for a reading off the range: on 0 to 100, a value
    // of 120 is tested as 100.
    const double v = gaugeClamp(value, min, max);
    // Bands are half-open, so a value on a shared limit belongs to the upper band. The second
    // clause closes a band that reaches max. With bands 0 to 80 and 80 to 100, 80 lights just the
    // second one, and 100 lights it as well, although 100 < 100 fails in the first clause.
    return (band.from <= v && v < band.to) || (band.to >= max && band.from <= v && v <= band.to);
}

GaugeColors gaugeColorsFor(const VorantisColors &c, GaugePalette palette, const QColor &color,
                           GaugeState effective)
{
    GaugeColors out;
    // The custom palette outranks the state: under it, a warning or an alarm leaves the arc in the
    // caller's colour.
    if (palette == GaugePalette::custom) {
        out = {color, textGradeOf(color, c.surface)};
    } else if (effective == GaugeState::warning) {
        out = {c.warning, c.warningText};
    } else if (effective == GaugeState::alarm) {
        out = {c.alarm, c.alarmText};
    } else {
        // Normal, stale, noData and loading all end here under the parity palette.
        out = {c.okDeep, textGradeOf(c.ok, c.surface)};
    }
    // Runs after the palette choice, so a stale reading looks alike under both palettes: the arc
    // keeps its hue but is faded, and the text gives up its hue for the noData colour.
    if (effective == GaugeState::stale) {
        out.arc = withAlpha(out.arc, 0.85);
        out.text = c.noData;
    }
    return out;
}

// k scales the two font sizes and leaves the diameter alone, which is why callers that need just
// the diameter pass 1.0.
SolvaneGaugeGeometry solvaneGaugeGeometryFor(SolvaneGaugeSize size, double k)
{
    switch (size) {
    case SolvaneGaugeSize::l:
        return {180, 40 * k, 18 * k, true};
    case SolvaneGaugeSize::m:
        return {128, 28 * k, 13 * k, true};
    case SolvaneGaugeSize::s:
        return {84, 20 * k, 11 * k, true};
    case SolvaneGaugeSize::micro:
        break;
    }
    return {44, 12 * k, 12 * k, false};
}

SolvaneGaugeLayout solvaneGaugeLayoutFor(const SolvaneGaugeLayoutInput &in)
{
    const SolvaneGaugeGeometry g = solvaneGaugeGeometryFor(in.size, 1.0);
    SolvaneGaugeLayout out;
    // The micro size is inline however much room there is. The returned default has that form and
    // a diameter of 0.
    if (in.size == SolvaneGaugeSize::micro)
        return out;
    const double d0 = std::isfinite(in.width) ? std::min(g.diameter, in.width) : g.diameter;
    double d = d0;
    if (std::isfinite(in.height)) {
        d = std::max(0.0, std::min(in.height, d0));
        // The side already includes the width limit, so with a bounded height a narrow slot turns
        // inline too: a lockup of 42.3 does not fit a slot 40 wide and 200 high. With an unbounded
        // height this test is skipped and the ring just shrinks to the width.
        if (d < in.stackedLockupHeight)
            return out;
    }
    out.form = SolvaneGaugeForm::ring;
    out.diameter = std::max(0.0, d);
    // The label height counts twice because the lockup is centred: a row freed at the foot costs
    // the same room at the top. With a lockup of 42.3 and labels 12 high, the ring needs a side of
    // 66.3.
    out.minMaxLabels = g.minMaxLabels && out.diameter >= in.stackedLockupHeight + 2 * in.microtextHeight;
    return out;
}

GaugeOverflow gaugeOverflowOf(double value, double min, double max)
{
    if (!std::isfinite(value))
        return GaugeOverflow::none;
    // Strict comparisons: a value exactly on either end is still on the range and gets no chevron.
    if (value > max)
        return GaugeOverflow::high;
    if (value < min)
        return GaugeOverflow::low;
    return GaugeOverflow::none;
}

namespace {

// Where the dial's parts sit in its square.
struct DialGeometry {
    QPointF centre;
    double radius = 0;
    double lo = 0;
    double hi = 1;
    explicit DialGeometry(const SolvaneGaugeDialPaint &ctx)
        : centre(ctx.box.center()), radius(std::min(ctx.box.width(), ctx.box.height()) / 2), lo(ctx.min),
          hi(gaugeEffectiveMax(ctx.min, ctx.max))
    {}
    // Limits and values off the range are pinned to its ends, so a band from -50 to 50 on a 0 to
    // 200 axis is drawn from 0 to 0.25. A NaN passes through, and strokeArc() and paintDialValue()
    // then draw nothing for it.
    double fraction(double v) const { return (std::clamp(v, lo, hi) - lo) / (hi - lo); }
    // This and valueRadius() are the outer edges of the two rings. On a 128 px dial the radius is
    // 64: the band ring runs from 60.8 inwards to about 55.3 and the value track starts at 53.8,
    // which leaves a gap of about 1.5 px between them.
    double bandRadius() const { return 0.95 * radius; }
    double valueRadius() const { return 0.84 * radius; }
};

// Used both to paint a band and to build the face's key, so a change of active band or of opacity
// leads to a new face without further bookkeeping.
QColor bandColour(const GaugeBand &band, const SolvaneGaugeDialPaint &ctx)
{
    QColor color = band.color;
    // A stale value lights no band: which one holds the value now is not known.
    const bool lit =
        ctx.effectiveState != GaugeState::stale && gaugeBandIsActive(band, ctx.value, ctx.min, ctx.max);
    // Replaces whatever alpha the band's own colour carried.
    color.setAlphaF(lit ? 1.0 : ctx.theme->dataViz->bandOpacity);
    return color;
}

// Shared with the face's key for the same reason as bandColour().
QColor trackColour(const SolvaneGaugeDialPaint &ctx)
{
    return ctx.effectiveState == GaugeState::noData ? ctx.theme->colors->track
                                                    : ctx.theme->dataViz->gaugeTrack;
}

// The face: the band ring on the rim, the boundary ticks and the value track.
void paintDialFace(QPainter &p, const SolvaneGaugeDialPaint &ctx)
{
    const DialGeometry g(ctx);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Band axis: a thin ring on the rim, the band holding the value at full strength.
    const double bandRadius = g.bandRadius();
    const double bandWidth = 0.09 * bandRadius;
    for (const GaugeBand &band : ctx.bands) {
        // Only NaN limits are skipped. Infinite ones are fine, since fraction() pins them to the
        // ends of the range: a band from minus infinity to 20 starts where the dial starts.
        if (std::isnan(band.from) || std::isnan(band.to))
            continue;
        strokeArc(p, g.centre, bandRadius - bandWidth / 2, bandWidth, g.fraction(band.from),
                  g.fraction(band.to), bandColour(band, ctx));
    }
    // Boundary ticks cross the ring where a band starts inside the range.
    const double tick = ctx.nominalDiameter / 2 * 0.09 + 3;
    // Collected first so that bands sharing a start get a single tick.
    std::vector<double> starts;
    for (const GaugeBand &band : ctx.bands) {
        // A start exactly at either end of the range gets no tick, and a NaN start fails both
        // comparisons.
        if (band.from > g.lo && band.from < g.hi &&
            std::find(starts.begin(), starts.end(), band.from) == starts.end())
            starts.push_back(band.from);
    }
    for (double from : starts) {
        p.save();
        p.translate(g.centre);
        // Turns the x axis to point outwards along the limit's angle, so the tick can be filled as
        // an upright rectangle that ends at the ring's outer edge. The tick's length comes from
        // the nominal diameter and does not shrink with the ring: 8.76 px for a nominal 128.
        p.rotate(kGaugeStartAngle + kGaugeSweepAngle * g.fraction(from));
        p.fillRect(QRectF(bandRadius - tick, -1, tick, 2), ctx.theme->dataViz->marker);
        p.restore();
    }

    // Value axis: the track.
    const double valueRadius = g.valueRadius();
    const double thickness = 0.13 * valueRadius;
    strokeArc(p, g.centre, valueRadius - thickness / 2, thickness, 0, 1, trackColour(ctx));
    p.restore();
}

// The arc from the minimum to the shown value, over the track, with its rounded end.
void paintDialValue(QPainter &p, const SolvaneGaugeDialPaint &ctx)
{
    if (!gaugeCarriesValue(ctx.effectiveState))
        return;
    const DialGeometry g(ctx);
    // Uses the animated value, not the reading, so the arc may still be moving while the bands
    // already show the new reading.
    const double f = g.fraction(ctx.displayed);
    // At the minimum nothing is drawn, since the rounded end alone would look like a small
    // reading.
    if (!(f > 0))
        return;
    const double valueRadius = g.valueRadius();
    const double thickness = 0.13 * valueRadius;
    // Must match the track in paintDialFace(), or the arc would no longer cover it.
    const double trackRadius = valueRadius - thickness / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    strokeArc(p, g.centre, trackRadius, thickness, 0, f, ctx.arcColor);
    // No sign change here, unlike in qtAngleAt(): y grows downwards on screen, so a growing angle
    // already turns clockwise. At f = 0.5 the angle is 270°, the sine is -1 and the end lies
    // straight above the centre.
    const double a = qDegreesToRadians(kGaugeStartAngle + kGaugeSweepAngle * f);
    const QPointF end(g.centre.x() + std::cos(a) * trackRadius, g.centre.y() + std::sin(a) * trackRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(ctx.arcColor);
    p.drawEllipse(end, thickness / 2, thickness / 2);
    p.restore();
}

} // namespace

// Paints both layers directly, without the kept images. The face goes first, as its track would
// otherwise hide the arc.
void paintSolvaneGaugeDial(QPainter &p, const SolvaneGaugeDialPaint &ctx)
{
    if (!(std::min(ctx.box.width(), ctx.box.height()) > 0))
        return;
    paintDialFace(p, ctx);
    paintDialValue(p, ctx);
}

// The dial's faces as last painted, and what each was painted for: a face only
// changes with the size, the range, the bands (and which holds the value), the
// state and the theme, so new readings copy it and paint only the value arc.
// Two are kept: a reading hovering at a band's limit moves the value between
// two bands, and so between two faces, at every new frame.
struct SolvaneGauge::DialFace {
    struct Band {
        double from;
        double to;
        // Includes the alpha, and that is how the key knows which band holds the value.
        QRgb colour;
        bool operator==(const Band &) const = default;
    };
    // Has to cover whatever paintDialFace() reads. An input added there without a field here would
    // leave an outdated image on screen.
    struct Key {
        QSizeF size;
        QPointF phase; // where the square starts within its device pixel
        double scale = 0;
        double nominalDiameter = 0;
        double min = 0;
        double max = 0;
        std::vector<Band> bands;
        QRgb track = 0;
        QRgb marker = 0;
        bool operator==(const Key &) const = default;
    };
    struct Face {
        Key key;
        QImage image;
        // Where the image starts relative to the square's corner, in device
        // pixels: the square may move (a wider slot centres it elsewhere) while
        // its size and phase, and so the face, stay the same.
        QPointF offset;
    };
    Face faces[2]; // the last used first

    static Key keyFor(const SolvaneGaugeDialPaint &ctx, const QTransform &t)
    {
        Key k;
        const QPointF device = t.map(ctx.box.topLeft());
        k.size = ctx.box.size();
        // Subtracting the floor keeps the phase from 0 up to 1, for negative positions too: 10.25
        // gives 0.25 and -0.25 gives 0.75.
        k.phase = QPointF(device.x() - std::floor(device.x()), device.y() - std::floor(device.y()));
        k.scale = t.m11();
        k.nominalDiameter = ctx.nominalDiameter;
        k.min = ctx.min;
        k.max = ctx.max;
        for (const GaugeBand &band : ctx.bands)
            k.bands.push_back({band.from, band.to, bandColour(band, ctx).rgba()});
        k.track = trackColour(ctx).rgba();
        k.marker = ctx.theme->dataViz->marker.rgba();
        return k;
    }

    // Paints the face from its image, drawing it again when neither kept face fits;
    // false where the painter is not on whole device pixels (then nothing is painted).
    bool paint(QPainter &p, const SolvaneGaugeDialPaint &ctx)
    {
        if (!onWholeDevicePixels(p))
            return false;
        const QTransform t = p.deviceTransform();
        const double scale = std::round(t.m11());
        Key k = keyFor(ctx, t);
        const auto fits = [&k](const Face &f) { return !f.image.isNull() && f.key == k; };
        if (!fits(faces[0]))
            std::swap(faces[0], faces[1]); // the other one, or the one to draw again
        // After the swap, the first slot holds either the matching face or the one used less
        // recently, so drawing again replaces that one and keeps the last used in the second slot.
        if (!fits(faces[0])) {
            Face &face = faces[0];
            // A pixel of room around the square for the soft edges.
            const QRectF device = t.mapRect(ctx.box);
            // For a square from 10.25 to 138.25 device pixels, the image starts at 9 and ends at
            // 140, so it is 131 pixels wide.
            const QPoint origin(int(std::floor(device.left())) - 1, int(std::floor(device.top())) - 1);
            const QSize size(int(std::ceil(device.right())) + 1 - origin.x(),
                             int(std::ceil(device.bottom())) + 1 - origin.y());
            face.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined contents, and the face does not cover all of it.
            face.image.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the image's pixel ratio is changed and
                // the image is drawn.
                QPainter q(&face.image);
                // Same scale and same position within the pixel as on the widget, shifted by the
                // image's origin, so the kept face has the same edges as one painted directly.
                q.setTransform(QTransform(scale, 0, 0, scale, t.dx() - origin.x(), t.dy() - origin.y()));
                paintDialFace(q, ctx);
            }
            // Set after painting. Set earlier, it would make the painter scale a second time on
            // top of the transform above.
            face.image.setDevicePixelRatio(scale);
            // With the square's corner at 10.25 and the origin at 9, this is -1.25.
            face.offset = QPointF(origin) - device.topLeft();
            // Moves k away, and fits() refers to it, so neither may be used after this line.
            face.key = std::move(k);
        }
        const Face &face = faces[0];
        // The corner's phase is part of the key, so this lands on whole device pixels.
        const QPointF at = t.map(ctx.box.topLeft()) + face.offset;
        // drawImage() takes logical coordinates, so the translation and scale are taken out again.
        // Rounding removes the floating-point error left from adding the offset.
        p.drawImage(QPointF(std::round(at.x() - t.dx()), std::round(at.y() - t.dy())) / scale, face.image);
        return true;
    }
};

// Only the box's top left corner is used; the size comes from kChevronSide.
void paintGaugeChevron(QPainter &p, const QRectF &box, GaugeOverflow direction, const QColor &color)
{
    if (direction == GaugeOverflow::none)
        return;
    const double x = box.x();
    const double y = box.y();
    const double s = kChevronSide;
    QPainterPath path;
    if (direction == GaugeOverflow::high) {
        path.moveTo(x, y);
        path.lineTo(x + s, y + s / 2);
        path.lineTo(x, y + s);
    } else {
        path.moveTo(x + s, y);
        path.lineTo(x, y + s / 2);
        path.lineTo(x + s, y + s);
    }
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, color);
    p.restore();
}

SolvaneGauge::SolvaneGauge(SolvaneGaugeProps props, QWidget *parent)
    : ThemedWidget(parent), m_props(std::move(props)), m_display([this] { update(); }),
      m_high(new KeyedPart(QStringLiteral("solvane-gauge-overflow-high"), this)),
      m_low(new KeyedPart(QStringLiteral("solvane-gauge-overflow-low"), this))
{
    setObjectName(QStringLiteral("solvane-gauge"));
    setAccessibleRole(this, QAccessible::StaticText);
    // Jumps, so the first reading is shown in place instead of sweeping up from the start of the
    // dial.
    m_display.jumpTo(gaugeClamp(m_props.value, m_props.min, m_props.max));
    measure();
    syncSemantics();
    relayout();
}

// Defined here because DialFace is complete only in this file, and the unique_ptr needs the
// complete type to delete it.
SolvaneGauge::~SolvaneGauge() = default;

void SolvaneGauge::setProps(SolvaneGaugeProps props)
{
    m_props = std::move(props);
    // The arc's target stays on the range. A reading off it is told apart by its text and the
    // chevron.
    const double target = gaugeClamp(m_props.value, m_props.min, m_props.max);
    if (target == m_display.value() || !ControlAnimation::animationsEnabled())
        m_display.jumpTo(target);
    else
        m_display.animateTo(target, motion().settle, QEasingCurve(QEasingCurve::OutCubic));
    measure();
    syncSemantics();
    // New texts or a new size may change the size hint. The relayout below is still needed, as no
    // resize event follows when the widget keeps its size.
    updateGeometry();
    relayout();
    update();
}

double SolvaneGauge::displayedValue() const
{
    // Skips the animated value, so the arc is right even if animations were turned off in the
    // middle of a tween.
    if (!ControlAnimation::animationsEnabled())
        return gaugeClamp(m_props.value, m_props.min, m_props.max);
    return m_display.value();
}

SolvaneGaugeLayout SolvaneGauge::currentLayout() const
{
    return m_layout;
}

bool SolvaneGauge::measure() const
{
    const auto &t = typography();
    const double scale = TextScale::of(this);
    const GaugeState effective = gaugeEffectiveState(m_props.value, m_props.state);
    const QString unit = m_props.unit.trimmed();
    // Text is measured again only when something it depends on changed.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(t.scale)
                            .arg(scale)
                            .arg(int(m_props.size))
                            .arg(int(effective))
                            .arg(t.figureLarge.family + t.micro.family, m_props.valueText, m_props.unit);
    // The three texts go into the key through one arg() call, which replaces them in a single
    // pass, so a unit containing "%7" is not taken for a placeholder.
    if (key == m_measureKey)
        return false;
    m_measureKey = key;
    const SolvaneGaugeGeometry g = solvaneGaugeGeometryFor(m_props.size, t.scale);
    const Styles s = stylesFor(t, g);
    Measured m;
    m.microtext = textHeight(s.label, scale);
    if (gaugeCarriesValue(effective)) {
        // At size m with both scales at 1 this is 28 + 13 × 1.1 = 42.3, or 28 without a unit.
        m.stackedLockup = valueLineHeight(s, scale) + (unit.isEmpty() ? 0.0 : unitLineHeight(s, scale));
        // The space before the unit is measured in the unit's style because the inline form paints
        // it that way.
        m.inlineLine = textWidth(s.value, m_props.valueText, scale) +
                       (unit.isEmpty() ? 0.0 : textWidth(s.unit, QLatin1Char(' ') + unit, scale));
        m.inlineHeight = std::max(valueLineHeight(s, scale), unit.isEmpty() ? 0.0 : unitLineHeight(s, scale));
    } else {
        const QString word = wordFor(effective);
        m.stackedLockup = valueLineHeight(s, scale) + textHeight(s.microcaps, scale);
        // Without a value, the dash stands above the word in the inline form too, so the wider of
        // the two sets the width and both lines count towards the height.
        m.inlineLine = std::max(textWidth(s.value, kNoValueDash, scale), textWidth(s.microcaps, word, scale));
        m.inlineHeight = m.stackedLockup;
    }
    m_measured = m;
    return true;
}

// Reads the cached text sizes, so measure() must have run for the current properties.
SolvaneGaugeLayout SolvaneGauge::layoutFor(double width, double height) const
{
    return solvaneGaugeLayoutFor(
        {m_props.size, width, height, m_measured.stackedLockup, m_measured.microtext});
}

void SolvaneGauge::relayout()
{
    measure();
    m_layout = layoutFor(width(), height());
    const double nominal = solvaneGaugeGeometryFor(m_props.size, 1.0).diameter;
    const GaugeOverflow overflow = gaugeOverflowOf(m_props.value, m_props.min, m_props.max);
    // Both are hidden first and at most one is shown again, so a marker from an earlier reading
    // cannot stay behind. The inline form returns to no overflow and shows no chevron.
    m_high->hide();
    m_low->hide();
    m_overflow = GaugeOverflow::none;
    if (m_layout.form == SolvaneGaugeForm::ring) {
        const double d = m_layout.diameter;
        m_dialRect = QRectF((width() - d) / 2, (height() - d) / 2, d, d);
        m_lockupRect = m_dialRect;
        const double inset = 0.1 * d;
        // On a 128 px dial the inset is 12.8, so the chevron's box starts 22.8 px above the foot
        // and, for a high value, 22.8 px in from the right edge.
        const double top = m_dialRect.bottom() - inset - kChevronSide;
        m_overflow = overflow;
        if (overflow == GaugeOverflow::high) {
            m_chevronRect =
                QRectF(m_dialRect.right() - inset - kChevronSide, top, kChevronSide, kChevronSide);
            m_high->place(m_chevronRect);
            m_high->show();
        } else if (overflow == GaugeOverflow::low) {
            m_chevronRect = QRectF(m_dialRect.left() + inset, top, kChevronSide, kChevronSide);
            m_low->place(m_chevronRect);
            m_low->show();
        }
        return;
    }
    // Inline: the dial yields width to the value line.
    const double w = width();
    // Text has first claim on the width, up to what the reserve leaves. With a gap of 8, a 50 px
    // text and a nominal 44 px dial, a width of 100 gives text 50 and dial 42, while a width of 70
    // cuts the text to 42 and the dial to 20.
    const double textW = std::min(m_measured.inlineLine, std::max(0.0, w - kInlineReserve));
    const double sideCap = std::min(nominal, double(height()));
    const double side = std::max(0.0, std::min(sideCap, w - spacing().sm - textW));
    const double rowW = side + spacing().sm + textW;
    const double rowH = std::max(side, m_measured.inlineHeight);
    // The row is centred in the widget, and within it the lower of dial and text is centred
    // against the other.
    const double x0 = (w - rowW) / 2;
    const double y0 = (height() - rowH) / 2;
    m_dialRect = QRectF(x0, y0 + (rowH - side) / 2, side, side);
    m_lockupRect = QRectF(x0 + side + spacing().sm, y0 + (rowH - m_measured.inlineHeight) / 2, textW,
                          m_measured.inlineHeight);
}

void SolvaneGauge::syncSemantics()
{
    const GaugeState effective = gaugeEffectiveState(m_props.value, m_props.state);
    setAccessibleName(m_props.semanticLabel.value_or(QString()));
    // The state's words replace the text when there is no value to read out. The unit is added as
    // given, untrimmed, so any space it brings separates it from the value.
    setAccessibleValue(this, effective == GaugeState::noData    ? QStringLiteral("no data")
                             : effective == GaugeState::loading ? QStringLiteral("loading")
                                                                : m_props.valueText + m_props.unit);
}

// Static, so a caller can decide on a form before a gauge exists. Adding the reserve mirrors
// relayout(), which takes the same amount off the width before it caps the text. The fonts are
// those of the micro size.
double SolvaneGauge::minInlineWidth(const QWidget *context, const QString &valueText, const QString &unit)
{
    const VorantisTypography &t = voType(context);
    const double scale = TextScale::of(context);
    const Styles s = stylesFor(t, solvaneGaugeGeometryFor(SolvaneGaugeSize::micro, t.scale));
    const QString trimmed = unit.trimmed();
    double w = textWidth(s.value, valueText, scale);
    if (!trimmed.isEmpty())
        w += textWidth(s.unit, QLatin1Char(' ') + trimmed, scale);
    return w + kInlineReserve;
}

QSize SolvaneGauge::sizeHint() const
{
    measure();
    // Unbounded space gives the form and diameter the gauge would choose freely, so the hint does
    // not depend on the widget's current size.
    const SolvaneGaugeLayout l =
        layoutFor(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    if (l.form == SolvaneGaugeForm::ring)
        return QSize(int(std::ceil(l.diameter)), int(std::ceil(l.diameter)));
    const double side = solvaneGaugeGeometryFor(m_props.size, 1.0).diameter;
    // Rounded up, as a lost fraction of a pixel would cut the value line.
    return QSize(int(std::ceil(side + spacing().sm + m_measured.inlineLine)),
                 int(std::ceil(std::max(side, m_measured.inlineHeight))));
}

void SolvaneGauge::resizeEvent(QResizeEvent *)
{
    relayout();
}

void SolvaneGauge::appearanceChanged()
{
    measure();
    relayout();
    ThemedWidget::appearanceChanged();
}

void SolvaneGauge::paintEvent(QPaintEvent *)
{
    // Catches a change of type or text scale that arrived without a call to relayout(). The
    // rectangles have to be renewed before they are read below.
    if (measure()) {
        relayout();
        updateGeometry();
    }
    QPainter p(this);
    const ThemePtr theme = themeOf(this);
    const auto &c = colors();
    const auto &t = typography();
    const double scale = TextScale::of(this);
    const GaugeState effective = gaugeEffectiveState(m_props.value, m_props.state);
    const GaugeColors colours = gaugeColorsFor(c, m_props.palette, m_props.color, effective);
    const SolvaneGaugeGeometry g = solvaneGaugeGeometryFor(m_props.size, t.scale);
    const Styles s = stylesFor(t, g);
    const QString unit = m_props.unit.trimmed();

    SolvaneGaugeDialPaint dial;
    dial.theme = theme;
    dial.box = m_dialRect;
    dial.nominalDiameter = solvaneGaugeGeometryFor(m_props.size, 1.0).diameter;
    dial.min = m_props.min;
    dial.max = m_props.max;
    dial.bands = m_props.bands;
    // The raw reading lights its band at once, while the displayed value below lets the arc catch
    // up.
    dial.value = m_props.value;
    dial.displayed = displayedValue();
    dial.effectiveState = effective;
    dial.arcColor = colours.arc;
    if (std::min(dial.box.width(), dial.box.height()) > 0) {
        if (!m_face)
            m_face = std::make_unique<DialFace>();
        // When the kept image cannot be placed on whole device pixels, the face is painted
        // directly. The arc comes after it in either case.
        if (!m_face->paint(p, dial))
            paintDialFace(p, dial);
        paintDialValue(p, dial);
    }

    const QRectF box = m_lockupRect;
    const double valueH = valueLineHeight(s, scale);
    const bool ring = m_layout.form == SolvaneGaugeForm::ring;
    if (!gaugeCarriesValue(effective)) {
        // "—" over the word, as a centred column in the ring, or beside the dial.
        const double wordH = textHeight(s.microcaps, scale);
        // In the inline form the lockup is exactly as high as the two lines, so its top edge
        // serves. In the ring the lockup is the whole dial, and the pair has to be centred by
        // hand.
        const double top = ring ? box.center().y() - (valueH + wordH) / 2 : box.top();
        const Qt::Alignment align = (ring ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
        paintTextLine(p, QRectF(box.left(), top, box.width(), valueH), s.value, kNoValueDash, c.textSecondary, align,
                      scale);
        paintTextLine(p, QRectF(box.left(), top + valueH, box.width(), wordH), s.microcaps,
                      wordFor(effective), c.textSecondary, align, scale);
    } else if (ring) {
        const double unitH = unit.isEmpty() ? 0.0 : unitLineHeight(s, scale);
        // Value and unit are centred as one block, so a value without a unit sits exactly in the
        // middle.
        const double top = box.center().y() - (valueH + unitH) / 2;
        paintTextLine(p, QRectF(box.left(), top, box.width(), valueH), s.value, m_props.valueText,
                      colours.text, Qt::AlignCenter, scale);
        if (!unit.isEmpty())
            paintTextLine(p, QRectF(box.left(), top + valueH, box.width(), unitH), s.unit, unit,
                          withAlpha(colours.text, 0.85), Qt::AlignCenter, scale);
    } else {
        // One line: the value, then the unit in its own style, cut at the end when narrow.
        const double valueW = std::min(textWidth(s.value, m_props.valueText, scale), box.width());
        paintTextLine(p, QRectF(box.left(), box.top(), valueW, box.height()), s.value, m_props.valueText,
                      colours.text, Qt::AlignLeft | Qt::AlignVCenter, scale);
        // The unit gets what the value leaves over, so in a narrow slot the unit is cut or dropped
        // before the value loses any room.
        const double rest = box.width() - valueW;
        if (!unit.isEmpty() && rest > 0)
            paintTextLine(p, QRectF(box.left() + valueW, box.top(), rest, box.height()), s.unit,
                          QLatin1Char(' ') + unit, withAlpha(colours.text, 0.85),
                          Qt::AlignLeft | Qt::AlignVCenter, scale);
    }

    if (!ring)
        return;
    if (m_layout.minMaxLabels) {
        const double d = m_dialRect.width();
        const double h = textHeight(s.label, scale);
        const QString minText = rangeNumber(m_props.min);
        const QString maxText = rangeNumber(m_props.max);
        const double minW = textWidth(s.label, minText, scale);
        const double maxW = textWidth(s.label, maxText, scale);
        // The labels stand on the dial's bottom edge, in the quarter turn that the 270° sweep
        // leaves open.
        const double y = m_dialRect.bottom() - h;
        paintTextLine(p, QRectF(m_dialRect.left() + 0.1 * d, y, minW + 1, h), s.label, minText,
                      c.textSecondary, Qt::AlignLeft | Qt::AlignVCenter, scale);
        paintTextLine(p, QRectF(m_dialRect.right() - 0.1 * d - maxW - 1, y, maxW + 1, h), s.label, maxText,
                      c.textSecondary, Qt::AlignRight | Qt::AlignVCenter, scale);
    }
    // Draws nothing when relayout() found no overflow, so a chevron rectangle left from an earlier
    // reading does no harm.
    paintGaugeChevron(p, m_chevronRect, m_overflow, colours.arc);
}

} // namespace vo

#include "moc_solvane_gauge.cpp"
