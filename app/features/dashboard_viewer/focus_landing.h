#pragma once

// Marks the panel a jump landed on: an outline over the tile that fades out
// over 2 s while it throbs twice, on the animation clock; with animations off
// (also when switched off midway), a steady outline until the 2 s are up. The
// tile stays interactive underneath.

#include "app/design_system/theme/themed_widget.h"
#include "lib/async/animation_clock.h"

#include <QTimer>

#include <chrono>

namespace vo {

// The ring's opacity at animation value t in [0, 1].
double focusLandingOpacity(double t);

class FocusLandingRing : public ThemedWidget {
    Q_OBJECT
public:
    explicit FocusLandingRing(QWidget *tile, QWidget *parent = nullptr);
    ~FocusLandingRing() override;

    bool isDone() const { return m_done; }
    QWidget *overlay() const { return m_overlay; }
    // The outline's opacity now, and whether it follows the clock's ticks.
    double ringOpacity() const;
    bool isAnimating() const { return m_ticks.isActive(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow(bool animated);
    void tick(std::chrono::milliseconds now);
    void finish();

    QWidget *m_overlay;
    async::AnimationClock::Subscription m_ticks;
    async::AnimationClock::Subscription m_clockSwitch;
    std::chrono::milliseconds m_start{0};
    // Ends a still ring when its time is up (a still clock does not tick).
    QTimer m_end;
    bool m_done = false;
};

} // namespace vo
