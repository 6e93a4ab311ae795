#include "app/routing/page_transitions.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace vo {

namespace {

const char *const kPageAnimationName = "solvane-page-animation";

qreal eased(qreal t)
{
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Opacity t on the widget; fully opaque widgets carry no effect, so they paint directly.
void setOpacity(QWidget *w, qreal t)
{
    if (t >= 1.0) {
        w->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(t);
}

int riseFor(qreal t)
{
    return qRound((1.0 - t) * kDetailRise);
}

} // namespace

QVariantAnimation *pageAnimationOf(QWidget *page)
{
    if (!page)
        return nullptr;
    auto *a = page->findChild<QVariantAnimation *>(QLatin1String(kPageAnimationName), Qt::FindDirectChildrenOnly);
    return a && a->state() == QAbstractAnimation::Running ? a : nullptr;
}

router::EnterTransition solvaneDetailPage(AnimationsDisabled animationsDisabled, bool selfAnimated)
{
    return [animationsDisabled = std::move(animationsDisabled), selfAnimated](QWidget *page) {
        if (animationsDisabled && animationsDisabled())
            return;
        auto *animation = new QVariantAnimation(page);
        animation->setObjectName(QLatin1String(kPageAnimationName));
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(static_cast<int>(kDetailPageDuration.count()));
        if (!selfAnimated) {
            QPointer<QWidget> target = page;
            auto apply = [target](qreal t) {
                if (!target)
                    return;
                const qreal e = eased(t);
                setOpacity(target, e);
                target->move(target->x(), riseFor(e));
            };
            QObject::connect(animation, &QVariantAnimation::valueChanged, page,
                             [apply](const QVariant &v) { apply(v.toReal()); });
            QObject::connect(animation, &QVariantAnimation::finished, page, [apply] { apply(1.0); });
            apply(0.0);
        }
        for (auto *part : page->findChildren<SolvaneDetailTransition *>())
            part->follow(animation);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    };
}

SolvaneDetailTransition::SolvaneDetailTransition(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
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

void SolvaneDetailTransition::follow(QVariantAnimation *animation)
{
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toReal()); });
    connect(animation, &QVariantAnimation::finished, this, [this] { apply(1.0); });
    apply(animation->currentValue().isValid() ? animation->currentValue().toReal() : 0.0);
}

void SolvaneDetailTransition::apply(qreal t)
{
    if (!m_child)
        return;
    const qreal e = eased(t);
    setOpacity(m_child, e);
    m_offset = riseFor(e);
    m_child->setGeometry(rect().translated(0, m_offset));
}

void SolvaneDetailTransition::resizeEvent(QResizeEvent *event)
{
    if (m_child)
        m_child->setGeometry(QRect(QPoint(0, m_offset), event->size()));
}

} // namespace vo
