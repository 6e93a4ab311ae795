#pragma once

#include "lib/async/clock.h"

#include <QDateTime>

#include <map>
#include <memory>
#include <optional>

namespace vo::test {

// Wall time and timers that move only when the test says so. advance() fires
// every timer that falls due, in due order, with now() set to its due time.
class FakeClock final : public async::Clock, public async::TimerSource {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC))
        : m_now(std::move(start))
    {}
    ~FakeClock() override;
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }

    std::shared_ptr<async::TimerHandle> singleShot(std::chrono::milliseconds delay,
                                                   std::function<void()> fn) override;
    std::shared_ptr<async::TimerHandle> periodic(std::chrono::milliseconds interval,
                                                 std::function<void()> fn) override;

    // Moves time forward, firing due timers (and timers they start that fall due
    // within the span). Queued Qt events are processed after each firing.
    void advance(std::chrono::milliseconds span);
    int pendingTimers() const;
    // Lets go of every pending timer, as the destructor does, and keeps the
    // clock usable: timers started later wait until someone advances it.
    void retire();
    // How long until the next live timer falls due; nothing when none is pending.
    std::optional<std::chrono::milliseconds> untilNextDue() const;
    // How many timers were ever started: a test can wait until code re-arms one.
    quint64 timersStarted() const { return m_seq; }

private:
    struct Entry;
    class Handle;
    std::shared_ptr<async::TimerHandle> add(std::chrono::milliseconds delay,
                                            std::chrono::milliseconds interval, std::function<void()> fn);
    QDateTime m_now;
    quint64 m_seq = 0;
    std::multimap<std::pair<qint64, quint64>, std::shared_ptr<Entry>> m_timers;
};

// A clock that lives until the process ends, for fixtures whose clients may
// leave work running past the test (a request answered just as it ends goes on
// in the next test's event loop and starts its next time-out then): that work
// finds a retired clock, not freed memory. Retire it when the test ends.
FakeClock &lastingClock();
FakeClock &lastingClock(const QDateTime &start);

} // namespace vo::test
