#include "lib/async/clock.h"

#include <QPointer>
#include <QTimer>

namespace async {

namespace {

// Owns the callback independently of the handle so that dropping the handle
// does not cancel the timer.
class DetachedTimer final : public TimerHandle {
public:
    DetachedTimer(std::chrono::milliseconds delay, bool repeat, std::function<void()> fn)
    {
        m_timer = new QTimer;
        m_timer->setSingleShot(!repeat);
        m_timer->setTimerType(Qt::PreciseTimer);
        QTimer *t = m_timer;
        QObject::connect(t, &QTimer::timeout, t, [t, repeat, fn = std::move(fn)] {
            if (!repeat)
                t->deleteLater();
            fn();
        });
        t->start(delay);
    }
    void cancel() override
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }
    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

std::shared_ptr<TimerHandle> SystemTimerSource::singleShot(std::chrono::milliseconds delay,
                                                           std::function<void()> fn)
{
    return std::make_shared<DetachedTimer>(delay, false, std::move(fn));
}

std::shared_ptr<TimerHandle> SystemTimerSource::periodic(std::chrono::milliseconds interval,
                                                         std::function<void()> fn)
{
    return std::make_shared<DetachedTimer>(interval, true, std::move(fn));
}

Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

TimerSource &systemTimers()
{
    static SystemTimerSource timers;
    return timers;
}

} // namespace async
