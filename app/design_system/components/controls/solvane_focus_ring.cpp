#include "app/design_system/components/controls/solvane_focus_ring.h"

#include "app/design_system/theme/ui_context.h"

#include "app/design_system/components/controls/solvane_accessible.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vo {

QRectF focusRingRect(const FocusRingPaint &ctx)
{
    const double o = ctx.offset;
    return ctx.childRect.adjusted(-o, -o, o, o);
}

void paintFocusRing(QPainter &p, const FocusRingPaint &ctx)
{
    const QRectF ring = focusRingRect(ctx);
    const double w = ctx.border.width;
    const double h = w / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ctx.border.color, w));
    p.setBrush(Qt::NoBrush);
    // The border lies inside the ring's outline, as a box border does.
    const double r = std::max(0.0, ctx.radius + ctx.offset - h);
    p.drawRoundedRect(ring.adjusted(h, h, -h, -h), r, r);
    p.restore();
}

SolvaneFocusRing::SolvaneFocusRing(QWidget *target) : ThemedWidget(target->parentWidget()), m_target(target)
{
    setObjectName(QStringLiteral("solvane-focus-ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
    hide();
    target->installEventFilter(this);
    connect(&UiContext::current(), &UiContext::keyboardFocusModeChanged, this, [this] { refresh(); });
}

void SolvaneFocusRing::setRadius(double radius)
{
    m_radius = radius;
    place();
    update();
}

void SolvaneFocusRing::setOffset(double offset)
{
    m_offset = offset;
    place();
}

void SolvaneFocusRing::setRingEnabled(bool enabled)
{
    m_enabled = enabled;
    refresh();
}

bool SolvaneFocusRing::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Show:
    case QEvent::Hide:
        refresh();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        place();
        break;
    case QEvent::ParentChange:
        if (m_target && m_target->parentWidget() != parentWidget()) {
            setParent(m_target->parentWidget());
            refresh();
        }
        break;
    default:
        break;
    }
    return false;
}

void SolvaneFocusRing::refresh()
{
    const bool show = m_target && m_enabled && m_target->hasFocus() && m_target->isVisible() &&
                      UiContext::current().keyboardFocusMode() && parentWidget();
    if (show == m_shown)
        return;
    m_shown = show;
    if (show) {
        place();
        raise();
        QWidget::show();
    } else {
        hide();
    }
}

void SolvaneFocusRing::place()
{
    if (!m_target)
        return;
    const double pad = m_offset + 1;
    const QRect r = m_target->geometry();
    const int m = int(std::ceil(pad));
    setGeometry(r.adjusted(-m, -m, m, m));
}

void SolvaneFocusRing::paintEvent(QPaintEvent *)
{
    if (!m_target)
        return;
    QPainter p(this);
    const double m = std::ceil(m_offset + 1);
    FocusRingPaint ctx{QRectF(m, m, m_target->width(), m_target->height()), m_radius, m_offset,
                       effects().focusBorder};
    paintFocusRing(p, ctx);
}

} // namespace vo

#include "moc_solvane_focus_ring.cpp"
