/*
 * Eases a shown number towards its latest target over 250 ms and hands each frame to the builder.
 * setValue either jumps there or starts a glide, and the glide's clock subscription calls tick
 * until the time is up. What is shown is never stored: it is worked out from m_from, m_to and
 * m_progress.
 */
#include "app/rendering/motion.h"

#include "app/design_system/theme/ui_context.h"

#include <algorithm>

namespace vo {

TruthfulValue::TruthfulValue(double value, bool reduceMotion, std::function<void(double)> builder,
                             async::AnimationClock *clock)
    : m_clock(clock ? *clock : UiContext::current().animationClock()), m_builder(std::move(builder)),
      m_value(value), m_reduceMotion(reduceMotion), m_from(value), m_to(value)
{}

double TruthfulValue::displayed() const
{
    return m_from + (m_to - m_from) * m_progress;
}

void TruthfulValue::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    // With the clock off there would be no ticks: the display jumps as it does
    // under reduced motion rather than stalling at the old value.
    if (m_reduceMotion || !m_clock.isEnabled()) {
        jump();
        return;
    }
    // displayed() must be read before the ends and progress change: a glide from 0 to 10
    // interrupted at 5 goes on from 5.
    m_from = displayed();
    m_to = value;
    m_progress = 0;
    m_start = m_clock.now();
    // A glide already under way keeps its subscription.
    if (!m_ticks.isActive())
        m_ticks = m_clock.subscribe([this](std::chrono::milliseconds now) { tick(now); });
    if (m_builder)
        m_builder(displayed());
}

void TruthfulValue::jump()
{
    m_ticks.cancel();
    m_from = m_to = m_value;
    m_progress = 1;
    if (m_builder)
        m_builder(displayed());
}

void TruthfulValue::tick(std::chrono::milliseconds now)
{
    const double t = std::clamp(double((now - m_start).count()) / double(kDuration.count()), 0.0, 1.0);
    m_progress = m_curve.valueForProgress(t);
    if (t >= 1.0) {
        m_progress = 1;
        m_ticks.cancel();
    }
    if (m_builder)
        m_builder(displayed());
}

} // namespace vo
