#pragma once

#include "lib/async/clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QScrollArea;

namespace vo::alert_screens {

// The scroll start and end Qt does not tell: a press on the scroll bar
// starts and its release ends one; other moves of the bar (wheel, keys,
// programmatic scrolls) start one and end it when they have rested a
// moment. It also runs the list's own scroll animations, which count as
// scrolls while they run.
class ScrollActivityTracker : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRest{150};
    static constexpr std::chrono::milliseconds kFrame{16};

    ScrollActivityTracker(QScrollArea *area, async::TimerSource *timers, std::function<void()> onStart,
                          std::function<void()> onEnd, QObject *parent = nullptr);
    ~ScrollActivityTracker() override;

    // Scrolls to `offset` over `duration` (ease-out cubic; at once for 0).
    void animateTo(int offset, std::chrono::milliseconds duration);
    bool isActive() const { return m_active; }
    bool isAnimating() const { return bool(m_animation); }

private:
    void moved();
    void begin();
    void end();

    QScrollArea *m_area;
    async::TimerSource *m_timers;
    std::function<void()> m_onStart;
    std::function<void()> m_onEnd;
    bool m_active = false;
    bool m_dragging = false;
    bool m_programmatic = false;
    std::shared_ptr<async::TimerHandle> m_rest;
    std::shared_ptr<async::TimerHandle> m_animation;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vo::alert_screens
