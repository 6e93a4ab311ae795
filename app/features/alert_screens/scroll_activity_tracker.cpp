/*
 * Turns the moves of a scroll area's vertical bar into paired start and end callbacks. A drag ends
 * on release, a timed animation on its last frame, and other moves once the bar has rested for
 * kRest. All three pass through begin() and end(), where m_active drops repeated starts and ends.
 * While m_dragging or m_animation is set, value changes are ignored, since the drag or animation
 * settles its own end.
 */
#include "app/features/alert_screens/scroll_activity_tracker.h"

#include <QEasingCurve>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vo::alert_screens {

ScrollActivityTracker::ScrollActivityTracker(QScrollArea *area, async::TimerSource *timers,
                                             std::function<void()> onStart, std::function<void()> onEnd,
                                             QObject *parent)
    : QObject(parent), m_area(area), m_timers(timers), m_onStart(std::move(onStart)),
      m_onEnd(std::move(onEnd))
{
    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::sliderPressed, this, [this] {
        m_dragging = true;
        // A rest timer left from a wheel scroll would otherwise end the scroll in mid-drag.
        if (m_rest)
            m_rest->cancel();
        begin();
    });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        m_dragging = false;
        end();
    });
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (m_dragging || m_animation)
            return;
        moved();
    });
}

ScrollActivityTracker::~ScrollActivityTracker()
{
    *m_alive = false;
    if (m_rest)
        m_rest->cancel();
    if (m_animation)
        m_animation->cancel();
}

void ScrollActivityTracker::begin()
{
    if (m_active)
        return;
    // Set before the callback, so a move made inside onStart does not start a second scroll.
    m_active = true;
    if (m_onStart)
        m_onStart();
}

void ScrollActivityTracker::end()
{
    if (m_rest)
        m_rest->cancel();
    if (!m_active)
        return;
    m_active = false;
    if (m_onEnd)
        m_onEnd();
}

void ScrollActivityTracker::moved()
{
    begin();
    // Each call restarts the wait, so wheel steps less than 150 ms apart make one scroll.
    if (m_rest)
        m_rest->cancel();
    async::TimerSource &timers = m_timers ? *m_timers : async::systemTimers();
    m_rest = timers.singleShot(kRest, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired())
            end();
    });
}

void ScrollActivityTracker::animateTo(int offset, std::chrono::milliseconds duration)
{
    QScrollBar *bar = m_area->verticalScrollBar();
    if (m_animation) {
        m_animation->cancel();
        m_animation.reset();
    }
    const int from = bar->value();
    const int to = std::clamp(offset, bar->minimum(), bar->maximum());
    if (duration.count() <= 0 || from == to) {
        bar->setValue(to); // a jump: the bar's move counts as a scroll that rests at once
        // No value change fires when the bar is already there, so moved() is called to give the
        // scroll its start and end.
        if (from == to)
            moved();
        return;
    }
    if (m_rest)
        m_rest->cancel();
    begin();
    async::TimerSource &timers = m_timers ? *m_timers : async::systemTimers();
    auto ticks = std::make_shared<int>(0);
    const QEasingCurve curve(QEasingCurve::OutCubic);
    m_animation = timers.periodic(
        kFrame, [this, alive = std::weak_ptr<bool>(m_alive), ticks, from, to, duration, curve] {
            if (alive.expired())
                return;
            // Progress counts ticks, not elapsed time: over 200 ms, tick 1 gives 0.08 and tick 13
            // gives 208/200, capped at 1.
            const double t = std::min(1.0, double(++*ticks * kFrame.count()) / double(duration.count()));
            QScrollBar *bar = m_area->verticalScrollBar();
            bar->setValue(int(std::lround(from + (to - from) * curve.valueForProgress(t))));
            if (t >= 1) {
                // Cleared before end(), so onEnd sees isAnimating() false and may start a new
                // animation.
                m_animation->cancel();
                m_animation.reset();
                end();
            }
        });
}

} // namespace vo::alert_screens
