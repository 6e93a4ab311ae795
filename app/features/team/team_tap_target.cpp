/*
 * Wraps a widget in a control that takes its clicks and paints a fading highlight behind it. Hover
 * and press changes drive m_hover, whose value sets the highlight's opacity at each repaint. Size
 * questions are passed on to the child.
 */
#include "app/features/team/team_tap_target.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vo {

namespace {
constexpr std::chrono::milliseconds kSurfaceChange{200};
} // namespace

// The layout makes the child a Qt child of this control, which then owns it.
TeamTapTarget::TeamTapTarget(QWidget *child, std::function<void()> onTap, double radius, QWidget *parent)
    : SolvaneControl(parent), m_child(child), m_radius(radius), m_hover([this] { update(); })
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The piece is shown through the surface; clicks on it are the surface's.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(child->sizePolicy());
    setRingRadius(radius);
    setRingOffset(2);
    setOnActivate(std::move(onTap));
}

bool TeamTapTarget::hasHeightForWidth() const
{
    return m_child->hasHeightForWidth();
}

int TeamTapTarget::heightForWidth(int width) const
{
    // A child whose height does not depend on its width answers with its size hint.
    return m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
}

void TeamTapTarget::interactionChanged()
{
    m_hover.animateTo(isHovered() || isPressed() ? 1 : 0, kSurfaceChange);
    update();
}

void TeamTapTarget::paintEvent(QPaintEvent *)
{
    if (m_hover.value() <= 0 || !isActivatable())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colors().surfaceVariant;
    // Scales the colour's own opacity: 0.8 at half strength paints at 0.4.
    fill.setAlphaF(fill.alphaF() * m_hover.value());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, fill);
}

QWidget *teamTapTarget(QWidget *child, std::function<void()> onTap, double radius)
{
    // The caller gets the bare child back, still without a new parent.
    if (!onTap)
        return child;
    return new TeamTapTarget(child, std::move(onTap), radius);
}

} // namespace vo
