/*
 * Runs page entrances from one Tween per page, which is a named direct child of that page. The
 * closure from solvaneDetailPage() creates the tween, connects the page or its
 * SolvaneDetailTransition parts to it, then starts it. The tween's progress is linear, and the
 * easing is applied where opacity and offset are set.
 */
#include "app/design_system/motion/fade_opacity.h"
#include "app/routing/page_transitions.h"
#include "app/design_system/theme/ui_context.h"

#include <QEasingCurve>
#include <QResizeEvent>

namespace vo {

namespace {

const char *const kPageAnimationName = "solvane-page-animation";

qreal eased(qreal t)
{
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Takes eased progress. Half way through, eased(0.5) is 0.875, so 1 px of the 8 px rise is left.
int riseFor(qreal t)
{
    return qRound((1.0 - t) * kDetailRise);
}

} // namespace

Tween *pageAnimationOf(QWidget *page)
{
    if (!page)
        return nullptr;
    // Direct children only, so the entrance of a page nested deeper is not taken for this one's. A
    // finished tween awaiting deletion does not count as running.
    auto *a = page->findChild<Tween *>(QLatin1String(kPageAnimationName), Qt::FindDirectChildrenOnly);
    return a && a->isRunning() ? a : nullptr;
}

router::EnterTransition solvaneDetailPage(AnimationsDisabled animationsDisabled, bool selfAnimated,
                                          async::AnimationClock *clock)
{
    return [animationsDisabled = std::move(animationsDisabled), selfAnimated, clock](QWidget *page) {
        // Looked up when a page enters, not when the transition is made. A clock passed in is held
        // by pointer and must outlive the closure.
        async::AnimationClock &ticks = clock ? *clock : UiContext::current().animationClock();
        if ((animationsDisabled && animationsDisabled()) || !ticks.isEnabled())
            return;
        auto *animation = new Tween(kDetailPageDuration, ticks, page);
        animation->setObjectName(QLatin1String(kPageAnimationName));
        if (!selfAnimated) {
            QPointer<QWidget> target = page;
            auto apply = [target](qreal t) {
                if (!target)
                    return;
                const qreal e = eased(t);
                setFadeOpacity(target, e);
                // The y is absolute: the page comes to rest at the top of its parent.
                target->move(target->x(), riseFor(e));
            };
            QObject::connect(animation, &Tween::progressChanged, page, apply);
            apply(0.0);
        }
        // Finds the parts that exist at this moment; one added to the page later is not connected.
        for (auto *part : page->findChildren<SolvaneDetailTransition *>())
            part->follow(animation);
        // Connected before start(), which can finish at once. Deletion is deferred, so the tween
        // outlives its own signal.
        QObject::connect(animation, &Tween::finished, animation, &QObject::deleteLater);
        animation->start();
    };
}

SolvaneDetailTransition::SolvaneDetailTransition(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    // There is no layout: the size hints are passed on from the child, and its geometry is set by
    // hand in apply() and resizeEvent().
    child->setParent(this);
}

QSize SolvaneDetailTransition::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

QSize SolvaneDetailTransition::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize();
}

void SolvaneDetailTransition::follow(Tween *animation)
{
    connect(animation, &Tween::progressChanged, this, &SolvaneDetailTransition::apply);
    apply(animation->progress());
}

void SolvaneDetailTransition::apply(qreal t)
{
    if (!m_child)
        return;
    const qreal e = eased(t);
    setFadeOpacity(m_child, e);
    m_offset = riseFor(e);
    m_child->setGeometry(rect().translated(0, m_offset));
}

void SolvaneDetailTransition::resizeEvent(QResizeEvent *event)
{
    // Keeps the current offset, so a resize during the entrance does not make the child jump.
    if (m_child)
        m_child->setGeometry(QRect(QPoint(0, m_offset), event->size()));
}

} // namespace vo

#include "moc_page_transitions.cpp"
