/*
 * Paints a value against its bands on one linear scale and keeps the widget around that strip in
 * step with its props. The painter struct holds plain data and does the scale and band drawing;
 * the widget builds a fresh one from its props, the theme and the animated marker value whenever
 * it needs it. setProps compares the painters from before and after a change to decide on a
 * repaint. paintEvent takes the scale from the painter that drew the strip and hangs the labels on
 * it.
 */
#include "app/design_system/components/instruments/threshold_ribbon.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr double kMarkerWidth = 2;
constexpr double kDotRadius = 3;

// Compares limits exactly and in order, so the same bands in another order count as changed, as
// does a NaN limit.
bool sameBands(const std::vector<GaugeBand> &a, const std::vector<GaugeBand> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].from != b[i].from || a[i].to != b[i].to || a[i].color != b[i].color)
            return false;
    }
    return true;
}

// NaN never equals, so a list holding one always counts as changed.
bool sameSamples(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

std::pair<double, double> ThresholdRibbonPainter::domain() const
{
    return bandDomainOf(bands, samples, value);
}

std::optional<int> ThresholdRibbonPainter::activeBandIndex() const
{
    return activeBandIndexOf(bands, value);
}

// Draws the track first, then the bands, then the marker, each over the last.
void ThresholdRibbonPainter::paint(QPainter &p, const QSizeF &size) const
{
    const double w = size.width();
    const double h = size.height();
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones.
    if (!(w > 0) || !(h > 0))
        return;
    const auto [lo, hi] = domain();
    // Maps a value to pixels: on a scale of 0 to 200 and a strip 300 wide, 50 lands at 75.
    const auto x = [&, lo = lo, hi = hi](double v) { return (v - lo) / (hi - lo) * w; };
    const std::optional<int> active = activeBandIndex();

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(0, 0, w, h), h / 2, h / 2);
    // The inner save holds only the clip. Restoring it before the marker lets the marker and its
    // dot reach past the rounded ends.
    p.save();
    p.setClipPath(pill);
    p.fillRect(QRectF(0, 0, w, h), trackColor);
    for (int i = 0; i < int(bands.size()); ++i) {
        const GaugeBand &b = bands[size_t(i)];
        // Clamping ends a band with an infinite limit at the edge of the strip. A NaN limit passes
        // through the clamp and is caught by the check below.
        const double x0 = x(std::clamp(b.from, lo, hi));
        const double x1 = x(std::clamp(b.to, lo, hi));
        if (std::isnan(x0) || std::isnan(x1) || x1 <= x0)
            continue;
        // An empty optional equals no index, so without an active band they are all drawn at the
        // inactive factor.
        p.fillRect(QRectF(x0, 0, x1 - x0, h), withAlpha(b.color, active == i ? 1.0 : inactiveFactor));
    }
    p.restore();

    if (std::isfinite(displayed)) {
        // The scale follows the new value, not the displayed one, so a marker still sliding from
        // an old value may lie off the scale; the clamp holds it at the edge.
        const double mx = std::clamp(x(displayed), 0.0, w);
        p.fillRect(QRectF(mx - kMarkerWidth / 2, 0, kMarkerWidth, h), markerColor);
        p.setPen(Qt::NoPen);
        p.setBrush(markerColor);
        p.drawEllipse(QPointF(mx, h / 2), kDotRadius, kDotRadius);
    }
    p.restore();
}

bool ThresholdRibbonPainter::shouldRepaint(const ThresholdRibbonPainter &old) const
{
    // NaN is unequal to itself, so a painter whose value or displayed position is NaN always asks
    // for a repaint.
    return !(value == old.value) || !(displayed == old.displayed) || markerColor != old.markerColor ||
           trackColor != old.trackColor || inactiveFactor != old.inactiveFactor ||
           !sameBands(bands, old.bands) || !sameSamples(samples, old.samples);
}

// On a scale of 0 to 200 in a layer 300 wide, a label 40 wide at 50 starts at 55. At 0 it would
// start at -20 and is moved to 0; at 200 it would start at 280 and is moved to 260.
std::optional<double> ribbonLabelLeft(double value, double labelWidth, double width,
                                      std::pair<double, double> domain)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double span = domain.second - domain.first;
    const double t = std::clamp((value - domain.first) / span, 0.0, 1.0);
    // A label wider than the layer gets 0 here and so starts at the left edge. The bound is never
    // negative, which the clamp below needs.
    const double maxLeft = std::clamp(width - labelWidth, 0.0, std::max(0.0, width));
    return std::clamp(t * width - labelWidth / 2, 0.0, maxLeft);
}

// m_display reads m_props.value, as the parameter is already moved from; m_props must therefore
// stay declared before m_display.
ThresholdRibbon::ThresholdRibbon(ThresholdRibbonProps props, QWidget *parent)
    : ThemedWidget(parent), m_props(std::move(props)), m_display([this] { update(); }, m_props.value)
{
    setObjectName(QStringLiteral("threshold-ribbon"));
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(m_props.semanticLabel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ThresholdRibbon::~ThresholdRibbon() = default;

void ThresholdRibbon::setProps(ThresholdRibbonProps props)
{
    // Taken before m_props is replaced, because painter() reads the current props.
    const ThresholdRibbonPainter before = painter();
    const bool relabelled = props.labels != m_props.labels;
    m_props = std::move(props);
    setAccessibleName(m_props.semanticLabel);
    const double target = m_props.value;
    const double current = m_display.value();
    // Only a move between two different finite numbers slides, and only with animations on. NaN
    // fails both tests and ends in the last jump.
    if (target == current)
        m_display.jumpTo(target);
    else if (ControlAnimation::animationsEnabled() && std::isfinite(target) && std::isfinite(current))
        m_display.animateTo(target, motion().settle, QEasingCurve(QEasingCurve::OutCubic));
    else
        m_display.jumpTo(target);
    if (relabelled)
        updateGeometry();
    // The painter knows nothing of the labels, so a change of labels has to be tested on its own.
    if (relabelled || painter().shouldRepaint(before))
        update();
}

ThresholdRibbonPainter ThresholdRibbon::painter() const
{
    ThresholdRibbonPainter out;
    out.bands = m_props.bands;
    out.value = m_props.value;
    // With animations off the marker reads the props directly, whatever state the animation is in.
    out.displayed = ControlAnimation::animationsEnabled() ? m_display.value() : m_props.value;
    out.markerColor = m_props.color;
    out.trackColor = dataViz().gaugeTrack;
    out.inactiveFactor = effects().dimOpacity;
    out.samples = m_props.samples;
    return out;
}

double ThresholdRibbon::labelLayerHeight() const
{
    const double scale = TextScale::of(this);
    for (const RibbonLabel &label : m_props.labels) {
        // Every label shares one style, so the tallest line is any placed one.
        if (std::isfinite(label.value))
            return textHeight(typography().mono, scale);
    }
    return 0;
}

int ThresholdRibbon::contentHeight() const
{
    double h = kStripHeight;
    // The gap counts as soon as there is a label, even if none has a finite value and the text
    // height is 0. Rounding up keeps a fractional line height from being cut.
    if (!m_props.labels.empty())
        h += spacing().xs + labelLayerHeight();
    return int(std::ceil(h));
}

QSize ThresholdRibbon::sizeHint() const
{
    // The ribbon stretches; this is only its width when nothing says otherwise.
    constexpr int kPreferredWidth = 160;
    return QSize(kPreferredWidth, contentHeight());
}

// No minimum width, so a layout may squeeze the strip freely, but the height stays whole.
QSize ThresholdRibbon::minimumSizeHint() const
{
    return QSize(0, contentHeight());
}

void ThresholdRibbon::appearanceChanged()
{
    // The height depends on the spacing, the mono style and the text scale, so the layout has to
    // ask for it again.
    updateGeometry();
    ThemedWidget::appearanceChanged();
}

void ThresholdRibbon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThresholdRibbonPainter strip = painter();
    strip.paint(p, QSizeF(width(), kStripHeight));
    if (m_props.labels.empty())
        return;
    // The labels must use the same domain as the strip, or they would not line up with the marker
    // and bands.
    const auto domain = strip.domain();
    const double scale = TextScale::of(this);
    const TextStyle &style = typography().mono;
    const double top = kStripHeight + spacing().xs;
    const double lineH = textHeight(style, scale);
    for (const RibbonLabel &label : m_props.labels) {
        const double w = textWidth(style, label.text, scale);
        const std::optional<double> left = ribbonLabelLeft(label.value, w, width(), domain);
        if (!left)
            continue;
        paintTextLine(p, QRectF(*left, top, w + 1, lineH), style, label.text,
                      label.color.value_or(colors().textSecondary), Qt::AlignLeft | Qt::AlignVCenter, scale);
    }
}

} // namespace vo

#include "moc_threshold_ribbon.cpp"
