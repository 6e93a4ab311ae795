/*
 * Turns clock ticks into progress between two subscriptions taken in start() and cancelled in
 * stop(). Natural end, early end and a disabled clock all pass through finish().
 */
#include "app/routing/tween.h"

namespace vo {

Tween::Tween(std::chrono::milliseconds duration, async::AnimationClock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_duration(duration)
{
}

void Tween::start()
{
    // Set first, because finish() does nothing unless the tween is running.
    m_running = true;
    m_progress = 0;
    if (!m_clock.isEnabled() || m_duration.count() <= 0) {
        finish();
        return;
    }
    m_start = m_clock.now();
    emit progressChanged(0);
    m_tick = m_clock.subscribe([this](std::chrono::milliseconds now) { advance(now); });
    m_enabled = m_clock.onEnabledChanged([this](bool enabled) {
        if (!enabled)
            finish();
    });
}

void Tween::advance(std::chrono::milliseconds now)
{
    // With a duration of 200 ms, a tick 50 ms after the start gives 0.25.
    const qreal t = std::clamp(qreal((now - m_start).count()) / qreal(m_duration.count()), 0.0, 1.0);
    if (t >= 1.0) {
        finish();
        return;
    }
    m_progress = t;
    emit progressChanged(t);
}

void Tween::finish()
{
    if (!m_running)
        return;
    // Stops before signalling, so listeners already see isRunning() as false.
    stop();
    m_progress = 1.0;
    emit progressChanged(1.0);
    emit finished();
}

void Tween::stop()
{
    m_running = false;
    m_tick.cancel();
    m_enabled.cancel();
}

} // namespace vo

#include "moc_tween.cpp"
