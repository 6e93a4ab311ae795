#pragma once

// The shell's branch navigators, stacked. The current branch is opaque and
// takes input; the others are transparent, ignore the pointer and are hidden
// (out of the focus chain and the accessibility tree) once faded out. A change
// of branch cross-fades over 150 ms, or switches at once with animations off.

#include "app/routing/page_transitions.h"
#include "lib/router/router_view.h"

#include <QPointer>

namespace vo {

inline constexpr std::chrono::milliseconds kBranchFadeDuration{150};

class AnimatedBranchContainer final : public router::BranchContainer {
    Q_OBJECT
public:
    // Driven by `clock`, or the application's animation clock when none is given.
    AnimatedBranchContainer(const QList<QWidget *> &navigators, AnimationsDisabled animationsDisabled,
                            async::AnimationClock *clock = nullptr, QWidget *parent = nullptr);

    void setCurrentIndex(int index) override;
    int currentIndex() const override { return m_current; }
    qreal opacityOf(int index) const { return m_opacity.value(index); }
    Tween *fade() const { return m_fade; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setOpacities(const QList<qreal> &values);
    void settle();

    QList<QWidget *> m_navigators;
    AnimationsDisabled m_animationsDisabled;
    QList<qreal> m_opacity;
    async::AnimationClock &m_clock;
    QPointer<Tween> m_fade;
    int m_current = -1;
};

} // namespace vo
