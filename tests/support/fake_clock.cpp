#include "tests/support/fake_clock.h"

#include <QCoreApplication>

#include <vector>

namespace vo::test {

struct FakeClock::Entry {
    std::function<void()> fn;
    std::chrono::milliseconds interval{0};
    bool cancelled = false;
};

// Only the clock holds a timer's entry: timers that never fired let go of
// their callbacks with the clock, as real timers do with their owner, so
// waits on them end instead of leaking.
class FakeClock::Handle final : public async::TimerHandle {
public:
    explicit Handle(std::weak_ptr<Entry> e) : m_entry(std::move(e)) {}
    void cancel() override
    {
        if (const auto e = m_entry.lock()) {
            e->cancelled = true;
            const auto fn = std::move(e->fn); // what it holds goes now
            e->fn = nullptr;
        }
    }
    bool isActive() const override
    {
        const auto e = m_entry.lock();
        return e && !e->cancelled && e->fn != nullptr;
    }

private:
    std::weak_ptr<Entry> m_entry;
};

FakeClock::~FakeClock()
{
    retire();
    m_timers.clear();
}

void FakeClock::retire()
{
    // Callbacks let go here may resume waits that start new timers: those
    // find an empty clock, not one half destroyed.
    auto pending = std::move(m_timers);
    m_timers.clear();
    pending.clear();
}

FakeClock &lastingClock()
{
    // Held, never freed, by a list that is never destroyed either: still
    // reachable when the leak check runs after static destructors.
    static auto *clocks = new std::vector<FakeClock *>;
    clocks->push_back(new FakeClock);
    return *clocks->back();
}

FakeClock &lastingClock(const QDateTime &start)
{
    FakeClock &clock = lastingClock();
    clock.set(start);
    return clock;
}

std::shared_ptr<async::TimerHandle>
FakeClock::add(std::chrono::milliseconds delay, std::chrono::milliseconds interval, std::function<void()> fn)
{
    auto e = std::make_shared<Entry>();
    e->fn = std::move(fn);
    e->interval = interval;
    const qint64 due = m_now.toMSecsSinceEpoch() + std::max<qint64>(0, delay.count());
    m_timers.emplace(std::make_pair(due, m_seq++), e);
    return std::make_shared<Handle>(e);
}

std::shared_ptr<async::TimerHandle> FakeClock::singleShot(std::chrono::milliseconds delay,
                                                          std::function<void()> fn)
{
    return add(delay, std::chrono::milliseconds(0), std::move(fn));
}

std::shared_ptr<async::TimerHandle> FakeClock::periodic(std::chrono::milliseconds interval,
                                                        std::function<void()> fn)
{
    return add(interval, std::max(interval, std::chrono::milliseconds(1)), std::move(fn));
}

void FakeClock::advance(std::chrono::milliseconds span)
{
    const qint64 end = m_now.toMSecsSinceEpoch() + span.count();
    QCoreApplication::processEvents();
    while (!m_timers.empty()) {
        auto it = m_timers.begin();
        if (it->first.first > end)
            break;
        auto entry = it->second;
        const qint64 due = it->first.first;
        m_timers.erase(it);
        if (entry->cancelled)
            continue;
        m_now = QDateTime::fromMSecsSinceEpoch(due, Qt::UTC);
        if (entry->interval.count() > 0)
            m_timers.emplace(std::make_pair(due + entry->interval.count(), m_seq++), entry);
        auto fn = entry->fn;
        if (entry->interval.count() == 0)
            entry->fn = nullptr;
        fn();
        QCoreApplication::processEvents();
    }
    m_now = QDateTime::fromMSecsSinceEpoch(end, Qt::UTC);
    QCoreApplication::processEvents();
}

int FakeClock::pendingTimers() const
{
    int n = 0;
    for (const auto &[k, e] : m_timers)
        if (!e->cancelled)
            ++n;
    return n;
}

std::optional<std::chrono::milliseconds> FakeClock::untilNextDue() const
{
    for (const auto &[k, e] : m_timers)
        if (!e->cancelled)
            return std::chrono::milliseconds(k.first - m_now.toMSecsSinceEpoch());
    return std::nullopt;
}

} // namespace vo::test
