#pragma once

// A number that glides to each new value instead of jumping, so a bar or a
// pointer shows the way a reading moved; it jumps when the user asked for
// reduced motion. Runs on the application's animation clock.

#include "lib/async/animation_clock.h"

#include <QEasingCurve>

#include <chrono>
#include <functional>

namespace vo {

class TruthfulValue {
public:
    static constexpr std::chrono::milliseconds kDuration{250};

    // `builder` receives the displayed value on every frame. Without a clock the
    // application's animation clock is used; it must outlive this object.
    TruthfulValue(double value, bool reduceMotion, std::function<void(double displayed)> builder,
                  async::AnimationClock *clock = nullptr);
    TruthfulValue(const TruthfulValue &) = delete;
    TruthfulValue &operator=(const TruthfulValue &) = delete;

    // A new value starts a glide from what is shown now; an equal one changes
    // nothing (NaN is always new).
    void setValue(double value);
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }

    double value() const { return m_value; }
    bool reduceMotion() const { return m_reduceMotion; }
    double displayed() const;
    bool isAnimating() const { return m_ticks.isActive(); }

private:
    void tick(std::chrono::milliseconds now);
    void jump();

    async::AnimationClock &m_clock;
    std::function<void(double)> m_builder;
    double m_value;
    bool m_reduceMotion;
    double m_from;
    double m_to;
    double m_progress = 1; // eased, 0 to 1
    std::chrono::milliseconds m_start{0};
    QEasingCurve m_curve{QEasingCurve::OutCubic};
    async::AnimationClock::Subscription m_ticks;
};

} // namespace vo
