/*
 * Stacks the branch widgets over one another at full size and cross-fades between them.
 * setCurrentIndex switches the index, pointer input and stacking order at once, then either calls
 * settle or starts a Tween that blends every opacity from a snapshot towards 1 for the current
 * branch and 0 for the others, and settles when it finishes. After construction the stored
 * opacities change only through setOpacities, so an interrupted fade leaves the values its
 * successor starts from.
 */
#include "app/design_system/motion/fade_opacity.h"
#include "app/routing/animated_branch_container.h"
#include "app/design_system/theme/ui_context.h"

#include <QResizeEvent>

namespace vo {

AnimatedBranchContainer::AnimatedBranchContainer(const QList<QWidget *> &navigators,
                                                 AnimationsDisabled animationsDisabled,
                                                 async::AnimationClock *clock, QWidget *parent)
    : BranchContainer(parent), m_navigators(navigators), m_animationsDisabled(std::move(animationsDisabled)),
      m_clock(clock ? *clock : UiContext::current().animationClock())
{
    setObjectName(QStringLiteral("solvane-branch-container"));
    for (int i = 0; i < m_navigators.size(); ++i) {
        QWidget *nav = m_navigators[i];
        nav->setParent(this);
        nav->setAccessibleName(QStringLiteral("Branch %1").arg(i + 1));
        nav->hide();
        m_opacity << 0.0;
    }
}

void AnimatedBranchContainer::resizeEvent(QResizeEvent *event)
{
    for (QWidget *nav : m_navigators)
        nav->setGeometry(QRect(QPoint(), event->size()));
}

void AnimatedBranchContainer::setOpacities(const QList<qreal> &values)
{
    m_opacity = values;
    for (int i = 0; i < m_navigators.size(); ++i) {
        QWidget *nav = m_navigators[i];
        const qreal o = values[i];
        setFadeOpacity(nav, o);
        // The current branch is shown even at opacity 0, which is its value when a fade to it
        // begins from hidden.
        nav->setVisible(o > 0.0 || i == m_current);
    }
}

void AnimatedBranchContainer::settle()
{
    QList<qreal> final;
    for (int i = 0; i < m_navigators.size(); ++i)
        final << (i == m_current ? 1.0 : 0.0);
    setOpacities(final);
}

void AnimatedBranchContainer::setCurrentIndex(int index)
{
    // Choosing the current branch again leaves a running fade alone, and an index out of range
    // changes nothing.
    if (index == m_current || index < 0 || index >= m_navigators.size())
        return;
    const int previous = m_current;
    m_current = index;
    for (int i = 0; i < m_navigators.size(); ++i)
        m_navigators[i]->setAttribute(Qt::WA_TransparentForMouseEvents, i != index);
    m_navigators[index]->raise();
    if (m_fade) { // the new fade starts from where the old one was
        m_fade->stop();
        m_fade->deleteLater();
    }
    // The first branch chosen has nothing to fade from, so it appears at once.
    if (previous < 0 || (m_animationsDisabled && m_animationsDisabled()) || !m_clock.isEnabled()) {
        settle();
        return;
    }
    // A copy, because setOpacities overwrites m_opacity on each step. A branch caught at 0.4 and
    // chosen again is at 0.4 + (1 - 0.4) * 0.5 = 0.7 halfway through.
    const QList<qreal> from = m_opacity;
    auto *fade = new Tween(kBranchFadeDuration, m_clock, this);
    fade->setObjectName(QStringLiteral("solvane-branch-fade"));
    connect(fade, &Tween::progressChanged, this, [this, from](qreal t) {
        QList<qreal> now;
        for (int i = 0; i < m_navigators.size(); ++i) {
            const qreal target = i == m_current ? 1.0 : 0.0;
            now << from[i] + (target - from[i]) * t;
        }
        setOpacities(now);
    });
    connect(fade, &Tween::finished, this, [this, fade] {
        settle();
        fade->deleteLater();
    });
    m_fade = fade;
    setOpacities(from);
    fade->start();
}

} // namespace vo

#include "moc_animated_branch_container.cpp"
