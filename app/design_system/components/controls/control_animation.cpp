/*
 * Moves one number from its present value to a target along an easing curve, calling back on each
 * frame. animateTo records the run and subscribes to the shared clock; tick works the value out
 * from the time since the start, so late ticks don't lengthen the run. jumpTo drops both
 * subscriptions and sets the value directly.
 */
#include "app/design_system/components/controls/control_animation.h"

#include "app/design_system/theme/ui_context.h"

#include <algorithm>

namespace vo {

ControlAnimation::ControlAnimation(std::function<void()> onFrame, double initial)
    : m_onFrame(std::move(onFrame)), m_value(initial), m_from(initial), m_to(initial)
{}

bool ControlAnimation::animationsEnabled()
{
    return !UiContext::current().animationsDisabled();
}

void ControlAnimation::animateTo(double target, std::chrono::milliseconds duration, QEasingCurve curve)
{
    if (target == m_to && (isRunning() || m_value == target))
        return;
    // Sending a zero duration to jumpTo also keeps tick from dividing by it.
    if (!animationsEnabled() || duration.count() <= 0) {
        jumpTo(target);
        return;
    }
    auto &clock = UiContext::current().animationClock();
    // A run redirected midway starts from the current value: at 0.4, a new target of 0 gives 0.2
    // at half eased progress.
    m_from = m_value;
    m_to = target;
    m_start = clock.now();
    m_duration = duration;
    m_curve = curve;
    if (!m_ticks.isActive()) {
        m_ticks = clock.subscribe([this](std::chrono::milliseconds now) { tick(now); });
        // A clock switched off ticks no more: the run ends here and now.
        m_switch = clock.onEnabledChanged([this](bool enabled) {
            if (!enabled)
                tick(UiContext::current().animationClock().now());
        });
    }
}

void ControlAnimation::jumpTo(double value)
{
    m_ticks.cancel();
    m_switch.cancel();
    m_from = m_to = value;
    if (m_value != value) {
        m_value = value;
        if (m_onFrame)
            m_onFrame();
    }
}

void ControlAnimation::tick(std::chrono::milliseconds now)
{
    // Reduced motion switched on mid-run ends the run at once.
    const double t = animationsEnabled()
                         ? std::clamp(double((now - m_start).count()) / double(m_duration.count()), 0.0, 1.0)
                         : 1.0;
    m_value = m_from + (m_to - m_from) * m_curve.valueForProgress(t);
    const bool done = t >= 1.0;
    if (done) {
        m_value = m_to;
        // Cancelled before the callbacks, so isRunning() is already false when they ask.
        m_ticks.cancel();
        m_switch.cancel();
    }
    if (m_onFrame)
        m_onFrame();
    if (done && m_onFinished)
        m_onFinished();
}

} // namespace vo
