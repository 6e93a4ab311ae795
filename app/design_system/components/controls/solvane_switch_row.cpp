/*
 * Draws an on/off switch and puts it at the end of a setting row that acts as a check box. One
 * geometry function serves the size hint, the placed parts and the painting, so they agree at
 * every animated position. A tap on the row runs toggle(), which leaves the value alone and
 * reports the wanted one to the change callback; the owner answers with setValue(), which moves
 * the thumb and updates the checked state. Turning off can wait on an asynchronous confirmation,
 * during which further taps are dropped.
 */
#include "app/design_system/components/controls/solvane_switch_row.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/motion/nested_surface.h"
#include "lib/async/spawn.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace vo {

// The border cancels out of the thumb's inset: bw + pad is u at either end. With u = 4 the track
// is 52 by 32 and the thumb 24 across, so its left edge runs from 4 to 24 and sits at 14 when on
// is 0.5.
DisplaySwitchGeometry displaySwitchGeometry(const VorantisSpacing &s, const VorantisElevation &e, double on)
{
    const double u = s.xs;
    DisplaySwitchGeometry g;
    g.track = QRectF(0, 0, 13 * u, 8 * u);
    const double d = 6 * u;
    const double pad = u - e.borderWidth;
    const double bw = e.borderWidth;
    const double x0 = bw + pad;
    const double x1 = g.track.width() - bw - pad - d;
    g.thumb = QRectF(x0 + (x1 - x0) * on, (g.track.height() - d) / 2, d, d);
    return g;
}

void paintDisplaySwitch(QPainter &p, const DisplaySwitchPaint &ctx)
{
    const auto &c = *ctx.theme->colors;
    const auto &e = *ctx.theme->elevation;
    const DisplaySwitchGeometry g = displaySwitchGeometry(*ctx.theme->spacing, e, ctx.on);
    const QColor base = ctx.nested ? c.surfaceVariant : c.surface;
    const double r = g.track.height() / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFlatEffects(*ctx.theme->effects)) {
        paintRoundedBox(p, g.track, r, base, c.textPrimary, e.borderWidth);
        // At 0 the flat thumb has the track's own colour, so only its outline shows it; the
        // outline goes once on reaches 1.
        const QColor thumb = mixColor(base, c.textPrimary, ctx.on);
        paintRoundedBox(p, g.thumb, g.thumb.height() / 2, thumb, ctx.on < 1 ? c.textPrimary : QColor(),
                        e.borderWidth);
    } else {
        const QColor offFill = ctx.nested ? c.surfaceOverlay : c.surfaceVariant;
        paintRoundedBox(p, g.track, r, mixColor(offFill, c.accent, ctx.on), mixColor(c.textTertiary, c.accent, ctx.on),
                        e.hairlineWidth);
        paintRoundedBox(p, g.thumb, g.thumb.height() / 2, mixColor(c.textSecondary, c.onAccent, ctx.on));
    }
    p.restore();
}

// Each animation step calls resizeEvent() by hand: the widget's size stays fixed while the thumb's
// part must follow.
DisplaySwitch::DisplaySwitch(bool value, QWidget *parent)
    : ThemedWidget(parent), m_value(value), m_anim([this] { resizeEvent(nullptr); update(); }, value ? 1 : 0),
      m_track(new KeyedPart(QStringLiteral("solvane-switch-row-track"), this)),
      m_thumb(new KeyedPart(QStringLiteral("solvane-switch-row-thumb"), this))
{
    setObjectName(QStringLiteral("solvane-switch-row-switch"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
    setFixedSize(sizeHint());
}

void DisplaySwitch::setValue(bool value)
{
    m_value = value;
    m_anim.animateTo(value ? 1 : 0, voMotion(this).fast, voMotion(this).curve());
}

QSize DisplaySwitch::sizeHint() const
{
    const auto g = displaySwitchGeometry(spacing(), elevation(), 0);
    return g.track.size().toSize();
}

void DisplaySwitch::resizeEvent(QResizeEvent *)
{
    const auto g = displaySwitchGeometry(spacing(), elevation(), m_anim.value());
    m_track->place(g.track);
    m_thumb->place(g.thumb);
}

void DisplaySwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintDisplaySwitch(p, {themeOf(this), m_anim.value(), NestedSurfaceScope::isNested(this)});
}

SolvaneSwitchRow::SolvaneSwitchRow(const QString &label, bool value, QWidget *parent)
    : SolvaneSettingRow(label, parent), m_value(value), m_switch(new DisplaySwitch(value))
{
    setObjectName(QStringLiteral("solvane-switch-row"));
    setKind(SolvaneRowKind::readOnly);
    setTrailing(m_switch);
    setMinimumRowHeight(std::max(voSpacing(this).controlHeight, voSpacing(this).minTapTarget));
    setOnTap([this] { async::spawn(toggle(), QStringLiteral("switch row")); });
    setRoleOverride(QAccessible::CheckBox);
    setAccessibleChecked(this, value);
}

void SolvaneSwitchRow::setValue(bool value)
{
    m_value = value;
    m_switch->setValue(value);
    setAccessibleChecked(this, value);
}

QCoro::Task<> SolvaneSwitchRow::toggle()
{
    // Only the confirmation path sets m_busy, so a second tap cannot open a second confirmation.
    if (m_busy)
        co_return;
    if (!m_value) {
        if (m_onChanged)
            m_onChanged(true);
        co_return;
    }
    if (!m_confirmOff) {
        if (m_onChanged)
            m_onChanged(false);
        co_return;
    }
    QPointer<SolvaneSwitchRow> self(this);
    m_busy = true;
    bool confirmed = false;
    try {
        // A copy in the coroutine's frame keeps the callable alive if the row goes away or gets
        // another one during the wait.
        auto confirmOff = m_confirmOff;
        confirmed = co_await confirmOff();
    } catch (...) {
        if (self)
            self->m_busy = false;
        throw;
    }
    // The row may have been deleted during the wait, so no member is read before this test.
    if (!self)
        co_return;
    m_busy = false;
    if (confirmed && m_onChanged)
        m_onChanged(false);
}

} // namespace vo

#include "moc_solvane_switch_row.cpp"
