/*
 * Shows an outline around a focused target from a separate overlay widget that lets the mouse
 * through. Events filtered from the target lead to refresh, which decides whether the ring shows,
 * or to place, which decides where. place starts at the target's parent and climbs until the whole
 * ring fits or a container stops it, then moves the ring there. watchChain also filters the
 * widgets in between, since their moves shift the target without an event on the target itself.
 */
#include "app/design_system/components/controls/solvane_focus_ring.h"

#include "app/design_system/theme/ui_context.h"

#include "app/design_system/components/controls/solvane_accessible.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vo {

namespace {

constexpr char kRingHost[] = "solvaneFocusRingHost";

bool isScrollViewport(const QWidget *w)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
    return area && area->viewport() == w;
}

// A container a ring may climb into. Never the window itself, where it would
// lie over the window's overlays.
bool takesRings(const QWidget *w)
{
    return w && !w->isWindow() && (w->layout() || w->property(kRingHost).toBool());
}

} // namespace

void acceptFocusRings(QWidget *container)
{
    container->setProperty(kRingHost, true);
}

QRectF focusRingRect(const FocusRingPaint &ctx)
{
    const double o = ctx.offset;
    return ctx.childRect.adjusted(-o, -o, o, o);
}

void paintFocusRing(QPainter &p, const FocusRingPaint &ctx)
{
    const QRectF ring = focusRingRect(ctx);
    const double w = ctx.border.width;
    // A pen is centred on its path, so the path moves inward by half the width. With width 2,
    // radius 8 and offset 2 the corner radius becomes 8 + 2 - 1 = 9.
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
    // On an ancestor the ring may outlive its target.
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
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

void SolvaneFocusRing::setShownForEveryFocus(bool every)
{
    m_everyFocus = every;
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
        // The target, or a widget between it and the ring, moved elsewhere.
        if (m_target && m_target->parentWidget() &&
            (!parentWidget() || !parentWidget()->isAncestorOf(m_target))) {
            // m_shown must follow the hiding done by setParent, or refresh would see no change and
            // leave the ring hidden.
            setParent(m_target->parentWidget()); // hides it
            m_shown = false;
            watchChain();
        }
        if (m_shown)
            place();
        refresh();
        break;
    default:
        break;
    }
    return false;
}

void SolvaneFocusRing::refresh()
{
    const bool show = m_target && m_enabled && m_target->hasFocus() && m_target->isVisible() &&
                      (m_everyFocus || UiContext::current().keyboardFocusMode()) && parentWidget();
    if (show == m_shown)
        return;
    m_shown = show;
    if (show) {
        // place returns early while m_shown is false, so the flag is set first.
        place();
        QWidget::show();
    } else {
        hide();
    }
}

void SolvaneFocusRing::place()
{
    if (!m_target || !m_target->parentWidget() || !m_shown)
        return;
    // Offset 2 gives a margin of 3. paintEvent computes the same margin to find the target's
    // outline inside the ring, so both must agree.
    const int m = int(std::ceil(m_offset + 1));
    QRect r = m_target->geometry().adjusted(-m, -m, m, m);
    QWidget *host = m_target->parentWidget();
    // r is kept in the host's coordinates. If the target fills a parent that lies at (20, 10), r
    // starts at (-3, -3), does not fit, and becomes (17, 7) one level up. Where the climb is
    // stopped early, the host clips the ring.
    while (!host->rect().contains(r) && !host->isWindow() && !isScrollViewport(host) &&
           takesRings(host->parentWidget())) {
        r.translate(host->pos());
        host = host->parentWidget();
    }
    if (host != parentWidget()) {
        // Changing the parent hides the widget, hence the show below; the widgets to watch change
        // with the host.
        setParent(host);
        watchChain();
        QWidget::show();
    }
    setGeometry(r);
    raise();
}

void SolvaneFocusRing::watchChain()
{
    for (const QPointer<QWidget> &w : std::as_const(m_chain))
        if (w)
            w->removeEventFilter(this);
    m_chain.clear();
    if (!m_target)
        return;
    // The host itself is left out, as its moves carry the ring along. With the target's parent as
    // host the chain is empty.
    for (QWidget *w = m_target->parentWidget(); w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_chain.push_back(w);
    }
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
