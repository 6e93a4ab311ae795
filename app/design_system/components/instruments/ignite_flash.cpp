/*
 * Wraps a child widget and fades an outline over it when the active flag turns on, unless
 * animations are off or the effects are flat. setActive() runs an animation from 0 to 1, each step
 * asks the overlay to repaint, and the overlay reads strength() back from its parent to draw the
 * outline. Size hints are passed on from the child, so the wrapper takes part in a layout as the
 * child would.
 */
#include "app/design_system/components/instruments/ignite_flash.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/ui_context.h"

#include <QPainter>

namespace vo {

void paintIgniteFlash(QPainter &p, const QSizeF &size, double radius, const QColor &alarm, double strength)
{
    if (strength <= 0 || size.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, QRectF(QPointF(0, 0), size), radius, QColor(), withAlpha(alarm, strength), 2);
    p.restore();
}

class IgniteFlashOverlay : public ThemedWidget {
public:
    explicit IgniteFlashOverlay(IgniteFlash *flash) : ThemedWidget(flash), m_flash(flash)
    {
        setObjectName(QStringLiteral("solvane-ignite-flash"));
        // Input goes through to the display underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hideFromAccessibility(this);
    }
    double radius = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintIgniteFlash(p, size(), radius, colors().alarm, m_flash->strength());
    }

private:
    IgniteFlash *m_flash;
};

IgniteFlash::IgniteFlash(QWidget *child, bool active, double borderRadius, QWidget *parent)
    : ThemedWidget(parent), m_child(child), m_overlay(new IgniteFlashOverlay(this)),
      m_flash([this] { m_overlay->update(); }), m_active(active), m_radius(borderRadius)
{
    if (child)
        child->setParent(this);
    m_overlay->radius = borderRadius;
    m_overlay->raise();
    m_flat = flatNow();
    // One more repaint at the end: strength() is 0 once the run has stopped, so this repaint
    // leaves no faint outline behind.
    m_flash.setOnFinished([this] { m_overlay->update(); });
}

IgniteFlash::~IgniteFlash() = default;

bool IgniteFlash::flatNow() const
{
    return hasFlatEffects(effects());
}

void IgniteFlash::setActive(bool active)
{
    // Only the step from off to on counts. The flag is stored before the checks below, so an entry
    // that could not flash is not made up for later.
    const bool entered = active && !m_active;
    m_active = active;
    if (!entered)
        return;
    if (UiContext::current().animationsDisabled() || m_flat || flatNow())
        return;
    // A new entry during a flash starts over.
    m_flash.jumpTo(0);
    m_flash.animateTo(1, motion().flash, QEasingCurve(QEasingCurve::Linear));
}

void IgniteFlash::setBorderRadius(double radius)
{
    m_radius = radius;
    m_overlay->radius = radius;
    m_overlay->update();
}

double IgniteFlash::strength() const
{
    // The animation value rises while the outline fades: a value of 0.25 gives a strength of 0.75.
    return m_flash.isRunning() ? 1 - m_flash.value() : 0;
}

void IgniteFlash::resizeEvent(QResizeEvent *)
{
    // The QPointer turns null if the child is deleted elsewhere, so each use tests it first.
    if (m_child)
        m_child->setGeometry(rect());
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void IgniteFlash::appearanceChanged()
{
    m_flat = flatNow();
    if (m_flat)
        m_flash.jumpTo(0);
    ThemedWidget::appearanceChanged();
}

QSize IgniteFlash::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

QSize IgniteFlash::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize();
}

bool IgniteFlash::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int IgniteFlash::heightForWidth(int width) const
{
    return m_child ? m_child->heightForWidth(width) : -1;
}

} // namespace vo

#include "moc_ignite_flash.cpp"
