#pragma once

// One animated number of a control (a colour mix, a thumb position, a turn),
// driven by the application's animation clock. With reduced motion, or with
// the clock switched off, it jumps to its target at once.

#include "lib/async/animation_clock.h"

#include <QEasingCurve>

#include <chrono>
#include <functional>

namespace vo {

class ControlAnimation {
public:
    explicit ControlAnimation(std::function<void()> onFrame, double initial = 0);

    void animateTo(double target, std::chrono::milliseconds duration,
                   QEasingCurve curve = QEasingCurve(QEasingCurve::OutCubic));
    void jumpTo(double value);

    double value() const { return m_value; }
    double target() const { return m_to; }
    bool isRunning() const { return m_ticks.isActive(); }
    // Called once when a run reaches its target (not on jumps).
    void setOnFinished(std::function<void()> fn) { m_onFinished = std::move(fn); }

    static bool animationsEnabled();

private:
    void tick(std::chrono::milliseconds now);

    std::function<void()> m_onFrame;
    std::function<void()> m_onFinished;
    async::AnimationClock::Subscription m_ticks;
    async::AnimationClock::Subscription m_switch;
    double m_value;
    double m_from;
    double m_to;
    std::chrono::milliseconds m_start{0};
    std::chrono::milliseconds m_duration{0};
    QEasingCurve m_curve;
};

} // namespace vo
