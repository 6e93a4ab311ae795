/*
 * Measures, styles and paints a push button, and keeps its activation, accessibility and child
 * parts in step with its state. The free functions work from plain data: contentMetrics sizes the
 * label and icon, solvaneButtonLook picks colours and shadows, and paintSolvaneButton draws the
 * result. The widget fills a SolvaneButtonPaint from its own state at each paint. Setters that can
 * alter size, activation or loading go through sync(), which needs the three child parts to exist
 * already.
 */
#include "app/design_system/components/controls/solvane_button.h"

#include "app/design_system/art/glow.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"

#include <QPainter>

#include <cmath>

namespace vo {
namespace {

constexpr double kIconSize = 18;
constexpr double kSpinnerSize = 16;

// Size of the icon and label alone, without the padding around them.
struct ContentMetrics {
    double width;
    double height;
};

// An icon adds its own 18 plus a gap of two xs, so with xs at 4 the content is 26 wider than the
// label. The gap must match the step paintSolvaneButton takes from icon to label.
ContentMetrics contentMetrics(const VorantisSpacing &s, const VorantisTypography &t, double scale,
                              const QString &label, bool withIcon)
{
    double w = textWidth(t.label, label, scale);
    if (withIcon)
        w += 2 * s.xs + kIconSize;
    return {w, std::max(textHeight(t.label, scale), withIcon ? kIconSize : 0.0)};
}

} // namespace

// Disabled wins over the variant, and emphasis is laid over the result last, replacing only what
// the theme's emphasis supplies.
SolvaneButtonLook solvaneButtonLook(const SolvaneButtonPaint &ctx)
{
    const auto &c = *ctx.theme->colors;
    const auto &fx = *ctx.theme->effects;
    const bool flat = hasFlatEffects(fx);
    SolvaneButtonLook look;
    look.borderWidth = ctx.theme->elevation->borderWidth;
    look.radius = ctx.theme->elevation->radiusControl;
    if (ctx.disabled) {
        look.foreground = c.textTertiary;
        const QColor faint = withAlpha(c.textTertiary, 0.14);
        // An invalid colour means no fill. With flat effects the outline alone has to show the
        // state, so it takes the full text colour instead of the faint one.
        look.fill = flat ? QColor() : faint;
        look.border = flat ? c.textTertiary : faint;
    } else if (ctx.variant == SolvaneButtonVariant::secondary) {
        look.foreground = c.textPrimary;
        look.border = c.hairline;
    } else {
        look.foreground = c.accent;
        look.border = c.accent;
        look.fill = flat ? QColor() : withAlpha(c.accent, 0.16);
    }
    // The state is tested again here because ctx is plain data: a caller may set emphasised
    // together with disabled or loading.
    if (ctx.emphasised && !ctx.disabled && !ctx.loading && ctx.variant == SolvaneButtonVariant::primary) {
        const EmphasisSpec &e = fx.actionEmphasis;
        // Only a glow of this technique is turned into box shadows; another kind adds none here.
        if (e.glow && e.glow->technique == GlowTechnique::analyticRRect) {
            const auto shadows = e.glow->toBoxShadows();
            look.shadows.assign(shadows.begin(), shadows.end());
        }
        if (e.fill)
            look.fill = *e.fill;
        if (e.border) {
            look.border = e.border->color;
            look.borderWidth = e.border->width;
        }
    }
    return look;
}

void paintSolvaneButton(QPainter &p, const SolvaneButtonPaint &ctx)
{
    const SolvaneButtonLook look = solvaneButtonLook(ctx);
    const QRectF box(QPointF(0, 0), ctx.size);
    // Shadows go down first so that the box is painted over them.
    for (const BoxShadow &s : look.shadows)
        art::paintBoxShadow(p, box, look.radius, s);
    paintRoundedBox(p, box, look.radius, look.fill, look.border, look.borderWidth);

    const auto &s = *ctx.theme->spacing;
    const auto &t = *ctx.theme->typography;
    const ContentMetrics m = contentMetrics(s, t, ctx.textScale, ctx.label, ctx.icon.has_value());
    // Keeps four xs free on each side, the same padding measuredWidth adds. At width 120 and xs 4
    // the content gets at most 88, so content measuring 100 is cut to 88 and starts at x 16.
    const double maxW = std::max(0.0, ctx.size.width() - 8 * s.xs);
    const double w = std::min(m.width, maxW);
    double x = (ctx.size.width() - w) / 2;
    if (!ctx.loading) {
        if (ctx.icon) {
            icons::paintIcon(p, QRectF(x, (ctx.size.height() - kIconSize) / 2, kIconSize, kIconSize),
                             *ctx.icon, kIconSize, look.foreground);
            x += kIconSize + 2 * s.xs;
        }
        // The right end stays at the content's right edge however far x has moved. In a 120 wide
        // button with 88 of content that edge is 104; after an icon x is 42, which leaves 62 for
        // the label. The lower bound of 0 covers a button too narrow for its icon.
        paintTextLine(p, QRectF(x, 0, std::max(0.0, (ctx.size.width() - w) / 2 + w - x), ctx.size.height()),
                      t.label, ctx.label, look.foreground, Qt::AlignLeft | Qt::AlignVCenter, ctx.textScale);
        return;
    }
    // The spinner: 16 by 16, stroke 2, centred over the hidden content.
    const QRectF spin((ctx.size.width() - kSpinnerSize) / 2 + 1, (ctx.size.height() - kSpinnerSize) / 2 + 1,
                      kSpinnerSize - 2, kSpinnerSize - 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(look.foreground, 2);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // Qt measures arc angles counter-clockwise from three o'clock, so 90 is the top and a negative
    // sweep runs clockwise. A spinner angle of 90 starts the arc at three o'clock.
    const double start = ctx.spinnerAngle < 0 ? 90 : 90 - ctx.spinnerAngle;
    // The moving arc breathes between 90 and 270 degrees as it turns; 57.3 converts degrees to
    // radians. At angle 0 it spans 180, at 90 it spans 270, and at 270 it is down to 90.
    const double sweep =
        ctx.spinnerAngle < 0 ? -270 : -(90 + 180 * (0.5 + 0.5 * std::sin(ctx.spinnerAngle / 57.3)));
    // drawArc takes sixteenths of a degree.
    p.drawArc(spin, int(start * 16), int(sweep * 16));
    p.restore();
}

SolvaneButton::SolvaneButton(const QString &label, QWidget *parent)
    : SolvaneControl(parent), m_label(label),
      m_surface(new KeyedPart(QStringLiteral("solvane-button-surface"), this)),
      m_content(new KeyedPart(QStringLiteral("solvane-button-content"), this)),
      m_spinner(new KeyedPart(QStringLiteral("solvane-button-spinner"), this))
{
    setObjectName(QStringLiteral("solvane-button"));
    hideFromAccessibility(m_surface);
    setRingRadius(voElevation(this).radiusControl);
    sync();
}

void SolvaneButton::setLabel(const QString &label)
{
    m_label = label;
    sync();
}

void SolvaneButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    sync();
}

void SolvaneButton::setVariant(SolvaneButtonVariant variant)
{
    // The variant changes neither size nor activation, so a repaint is enough and sync() is not
    // needed.
    m_variant = variant;
    update();
}

void SolvaneButton::setIcon(std::optional<char16_t> icon)
{
    m_icon = icon;
    sync();
}

void SolvaneButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    sync();
}

void SolvaneButton::setLarge(bool large)
{
    m_large = large;
    sync();
}

void SolvaneButton::setSemanticLabel(const QString &label)
{
    m_semanticLabel = label;
    sync();
}

bool SolvaneButton::isEmphasised() const
{
    return isEnabledButton() && m_variant == SolvaneButtonVariant::primary &&
           (isHovered() || isPressed() || hasFocus());
}

double SolvaneButton::measuredWidth(const VorantisSpacing &spacing, const VorantisTypography &type,
                                    double textScale, const QString &label, bool withIcon)
{
    // Uses the padding that painting reserves, so a button of this width does not have to narrow
    // its content.
    return contentMetrics(spacing, type, textScale, label, withIcon).width + 8 * spacing.xs;
}

double SolvaneButton::measuredWidth(const QWidget *context, const QString &label, bool withIcon)
{
    return measuredWidth(voSpacing(context), voType(context), TextScale::of(context), label, withIcon);
}

QSize SolvaneButton::measuredSize(const VorantisSpacing &s, const VorantisTypography &type, double textScale,
                                  const QString &label, bool withIcon, bool large)
{
    const double w = measuredWidth(s, type, textScale, label, withIcon);
    const ContentMetrics m = contentMetrics(s, type, textScale, label, withIcon);
    const double h = std::max(large ? s.controlHeight : s.minTapTarget, m.height);
    // Rounds up, since a width of 88.2 cut to 88 would no longer hold the content.
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize SolvaneButton::sizeHint() const
{
    return measuredSize(spacing(), typography(), TextScale::of(this), m_label, m_icon.has_value(), m_large);
}

// Brings everything derived from the members up to date. It can be called repeatedly: a running
// spinner subscription is kept, not renewed.
void SolvaneButton::sync()
{
    // Activation is the press while not disabled; a loading button keeps its focus.
    if (m_onPressed)
        setOnActivate([this] {
            if (m_onPressed && !m_loading)
                m_onPressed();
        });
    else
        setOnActivate({});
    setAccessibleName(m_semanticLabel.isEmpty() ? m_label : m_semanticLabel);
    // A loading button is reported as disabled although it still has its activation handler, and
    // with it its focus policy.
    setAccessibleDisabled(this, !isEnabledButton());
    m_content->setVisible(!m_loading);
    m_spinner->setVisible(m_loading);
    // Subscribed only while loading with animations on, so an idle button causes no repaints.
    // Without a subscription paintEvent leaves the angle at -1, which draws the still arc.
    if (m_loading && ControlAnimation::animationsEnabled()) {
        if (!m_spin.isActive())
            m_spin = UiContext::current().animationClock().subscribe([this](auto) { update(); });
    } else {
        m_spin.cancel();
    }
    updateGeometry();
    // The content part's place depends on label and icon as well as on the widget's size, so it is
    // laid out again even when no resize follows. Passing null works because the handler ignores
    // its event.
    resizeEvent(nullptr);
    update();
}

void SolvaneButton::resizeEvent(QResizeEvent *)
{
    m_surface->place(rect());
    const ContentMetrics m =
        contentMetrics(spacing(), typography(), TextScale::of(this), m_label, m_icon.has_value());
    m_content->place(QRectF((width() - m.width) / 2, (height() - m.height) / 2, m.width, m.height));
    m_spinner->place(QRectF((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16));
}

void SolvaneButton::focusInEvent(QFocusEvent *e)
{
    SolvaneControl::focusInEvent(e);
    // Focus is one of the conditions for emphasis, so the look may change.
    update();
}

void SolvaneButton::focusOutEvent(QFocusEvent *e)
{
    SolvaneControl::focusOutEvent(e);
    update();
}

void SolvaneButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Disabled here means having no press handler. A loading button that has one keeps its
    // variant's colours, but loses the emphasis.
    SolvaneButtonPaint ctx{themeOf(this),      size(),    m_label,        m_icon, m_variant,
                           isDisabledButton(), m_loading, isEmphasised(), -1,     TextScale::of(this)};
    // One turn takes 1000 counts of the clock: 250 gives 90 degrees. The remainder keeps the angle
    // below 360, and the arc's length completes one cycle in the same turn.
    if (m_loading && m_spin.isActive())
        ctx.spinnerAngle =
            std::fmod(double(UiContext::current().animationClock().now().count()) * 0.36, 360.0);
    paintSolvaneButton(p, ctx);
}

} // namespace vo

#include "moc_solvane_button.cpp"
