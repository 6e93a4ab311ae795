#pragma once

// A 0-to-1 progress over a duration, driven by the application's animation
// clock: tests step the clock by hand, and with the clock off (reduced motion)
// the tween jumps to its end.

#include "lib/async/animation_clock.h"

#include <QObject>

#include <chrono>

namespace vo {

class Tween final : public QObject {
    Q_OBJECT
public:
    Tween(std::chrono::milliseconds duration, async::AnimationClock &clock, QObject *parent = nullptr);

    void start();
    // Ends at once, at full progress.
    void finish();
    // Stops where it is, without finishing.
    void stop();
    qreal progress() const { return m_progress; }
    bool isRunning() const { return m_running; }
    std::chrono::milliseconds duration() const { return m_duration; }

signals:
    void progressChanged(qreal progress); // linear
    void finished();

private:
    void advance(std::chrono::milliseconds now);

    async::AnimationClock &m_clock;
    std::chrono::milliseconds m_duration;
    std::chrono::milliseconds m_start{0};
    async::AnimationClock::Subscription m_tick;
    async::AnimationClock::Subscription m_enabled;
    qreal m_progress = 0;
    bool m_running = false;
};

} // namespace vo
