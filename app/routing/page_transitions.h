#pragma once

// Entrances of detail pages (a dashboard, a partner team, a settings page):
// the page fades in while it rises 8 px into place, over 200 ms with an
// ease-out-cubic curve; with animations off it simply appears.

#include "app/routing/tween.h"
#include "lib/router/route.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace vo {

// True when the platform or the user asks for reduced motion.
using AnimationsDisabled = std::function<bool()>;

inline constexpr std::chrono::milliseconds kDetailPageDuration{200};
inline constexpr int kDetailRise = 8;

// The entrance of a detail page. A self-animated page still runs its 200 ms
// page animation but does not move itself: its SolvaneDetailTransition parts do.
// Driven by `clock`, or the application's animation clock when none is given.
router::EnterTransition solvaneDetailPage(AnimationsDisabled animationsDisabled, bool selfAnimated = false,
                                          async::AnimationClock *clock = nullptr);

// The running entrance of a page (progress 0 to 1, linear), or none.
Tween *pageAnimationOf(QWidget *page);

// Fade and rise for a screen that animates itself inside a detail page. It
// follows the entrance of the page it sits in, and shows its child unchanged
// when there is none (animations off, or a page without an entrance).
class SolvaneDetailTransition final : public QWidget {
    Q_OBJECT
public:
    explicit SolvaneDetailTransition(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    // Follows a page animation; done by the page entrance for every such part.
    void follow(Tween *animation);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply(qreal t);
    QPointer<QWidget> m_child;
    int m_offset = 0;
};

} // namespace vo
