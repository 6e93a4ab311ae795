#include "lib/async/clock.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace async {

namespace {

// QTimer takes an int of milliseconds (about 24.8 days): a longer delay runs
// in steps of at most that, re-armed until the whole delay has passed.
constexpr qint64 kLongestStep = std::numeric_limits<int>::max();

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
        const qint64 total = std::max<qint64>(delay.count(), 0);
        if (repeat) {
            QObject::connect(t, &QTimer::timeout, t, std::move(fn));
            t->start(int(std::min(total, kLongestStep)));
            return;
        }
        auto left = std::make_shared<qint64>(total - std::min(total, kLongestStep));
        QObject::connect(t, &QTimer::timeout, t, [t, left, fn = std::move(fn)] {
            if (*left > 0) {
                const qint64 step = std::min(*left, kLongestStep);
                *left -= step;
                t->start(int(step));
                return;
            }
            t->deleteLater();
            fn();
        });
        t->start(int(std::min(total, kLongestStep)));
    }
    void cancel() override
    {
        if (!m_timer)
            return;
        // A single-shot timer still waiting is not in its own call: it goes
        // now, so that one cancelled as the program ends is not left behind.
        // One that is calling (a periodic one, or a single shot cancelled
        // from its own callback) goes once that call has returned.
        if (m_timer->isSingleShot() && m_timer->isActive()) {
            delete m_timer.data();
            return;
        }
        m_timer->stop();
        m_timer->deleteLater();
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
