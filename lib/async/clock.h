#pragma once

// Injectable wall time and timers. Production code takes a Clock and a
// TimerSource; tests pass a FakeClock (tests/support) that advances by hand
// and fires due timers, so no test waits for real time to pass.

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace async {

class Clock {
public:
    virtual ~Clock() = default;
    // The current instant in UTC.
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

// A started timer; cancelling twice or after it fired is harmless.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Calls fn once after delay, on the event loop's thread, unless cancelled
    // first. Destroying the returned handle does not cancel it.
    virtual std::shared_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay,
                                                    std::function<void()> fn) = 0;
    // Calls fn every interval until cancelled.
    virtual std::shared_ptr<TimerHandle> periodic(std::chrono::milliseconds interval,
                                                  std::function<void()> fn) = 0;
};

// QTimer-based timers.
class SystemTimerSource final : public TimerSource {
public:
    std::shared_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay,
                                            std::function<void()> fn) override;
    std::shared_ptr<TimerHandle> periodic(std::chrono::milliseconds interval,
                                          std::function<void()> fn) override;
};

// Process-wide defaults for code that is not handed a clock explicitly.
Clock &systemClock();
TimerSource &systemTimers();

} // namespace async
