#include "app/design_system/components/controls/solvane_control.h"

#include "app/design_system/components/controls/keyed_part_sync.h"
#include "lib/async/guarded.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace vo {

SolvaneControl::SolvaneControl(QWidget *parent) : ThemedWidget(parent)
{
    setAccessibleRole(this, QAccessible::Button);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

SolvaneControl::~SolvaneControl()
{
    delete m_ring.data();
}

void SolvaneControl::setOnActivate(std::function<void()> onActivate)
{
    m_onActivate = std::move(onActivate);
    const bool on = bool(m_onActivate);
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    if (!on && hasFocus())
        clearFocus();
    if (m_ring)
        m_ring->setRingEnabled(on);
}

void SolvaneControl::setRingRadius(double radius)
{
    m_ringRadius = radius;
    if (m_ring)
        m_ring->setRadius(radius);
}

void SolvaneControl::setRingOffset(double offset)
{
    m_ringOffset = offset;
    if (m_ring)
        m_ring->setOffset(offset);
}

void SolvaneControl::setRingForEveryFocus(bool every)
{
    m_ringForEveryFocus = every;
    if (m_ring)
        m_ring->setShownForEveryFocus(every);
}

void SolvaneControl::focusInEvent(QFocusEvent *e)
{
    // The ring lives on the parent, over this control.
    if (!m_ring && parentWidget()) {
        m_ring = new SolvaneFocusRing(this);
        m_ring->setOffset(m_ringOffset);
        m_ring->setRadius(m_ringRadius);
        m_ring->setShownForEveryFocus(m_ringForEveryFocus);
        // Shows itself now if the focus came by keyboard: it missed this
        // focus-in, which it would otherwise have heard.
        m_ring->setRingEnabled(isActivatable());
    }
    ThemedWidget::focusInEvent(e);
}

void SolvaneControl::activate()
{
    if (!m_onActivate || activationBlocked())
        return;
    // The callback may delete this control: run a copy. Whatever it throws is
    // reported, never left to unwind through Qt's event handling.
    auto fn = m_onActivate;
    async::callGuarded(QStringLiteral("activate ") + objectName(), fn);
}

void SolvaneControl::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    interactionChanged();
}

void SolvaneControl::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    interactionChanged();
}

void SolvaneControl::enterEvent(QEnterEvent *e)
{
    setHovered(true);
    ThemedWidget::enterEvent(e);
}

void SolvaneControl::leaveEvent(QEvent *e)
{
    setHovered(false);
    setPressed(false);
    ThemedWidget::leaveEvent(e);
}

void SolvaneControl::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && isActivatable()) {
        setPressed(true);
        e->accept();
        return;
    }
    ThemedWidget::mousePressEvent(e);
}

void SolvaneControl::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_pressed) {
        QPointer<SolvaneControl> self(this);
        setPressed(false);
        if (rect().contains(e->position().toPoint()))
            activate();
        if (self)
            e->accept();
        return;
    }
    ThemedWidget::mouseReleaseEvent(e);
}

void SolvaneControl::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (isActivatable() && !e->isAutoRepeat()) {
            e->accept();
            activate();
            return;
        }
        break;
    default:
        break;
    }
    ThemedWidget::keyPressEvent(e);
}

void useHeightForWidth(QWidget *widget)
{
    // Not Fixed: a layout caps a fixed widget at its size hint, the height at
    // one width only, so a narrower widget that needs more lines would be cut
    // and centred in the room its layout made for it. It never shrinks below
    // the hint either; a vertical box gives it its height for its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    widget->setSizePolicy(policy);
}

QSize sizeAtWidth(const QWidget *widget, int width)
{
    return QSize(width, widget->heightForWidth(width));
}

int heightAtWidth(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

KeyedPart::KeyedPart(const QString &key, QWidget *parent) : QWidget(parent)
{
    setObjectName(key);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
}

void KeyedPart::place(const QRectF &rect)
{
    setGeometry(rect.toAlignedRect());
}

KeyedPart *syncKeyedPart(KeyedPart *&slot, QWidget *owner, const QString &key, bool shown, const QRectF &rect)
{
    if (!shown) {
        if (slot)
            slot->hide();
        return slot;
    }
    if (!slot)
        slot = new KeyedPart(key, owner);
    slot->place(rect);
    slot->show();
    return slot;
}

} // namespace vo

#include "moc_solvane_control.cpp"
