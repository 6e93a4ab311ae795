/*
 * Drives many callbacks from one shared timer and keeps a time that either runs or is stepped by
 * hand. The data sits in a State which the clock owns and subscriptions hold weakly, so a
 * subscription may outlive its clock. New subscribers and changes of the enabled or manual flag go
 * through updateTicker, which starts or stops the timer to match. Timer firings and manual steps
 * both end in tick(), which hands the subscribers the current time.
 */
#include "lib/async/animation_clock.h"

#include "lib/async/spawn.h"

#include <algorithm>

namespace async {

struct AnimationClock::State {
    TimerSource *timers = nullptr;
    std::chrono::milliseconds interval{16};
    bool enabled = true;
    bool manual = false;
    // Both lists draw from this counter, so an id is unique across them and cancel() can search
    // both without knowing which kind it ends. It starts at 1, leaving 0 to the empty
    // Subscription.
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, TickFn>> ticks;
    std::vector<std::pair<std::uint64_t, EnabledFn>> enabledListeners;
    std::shared_ptr<TimerHandle> ticker;
    QElapsedTimer elapsed;
    std::chrono::milliseconds manualNow{0};
    // Time gathered before the elapsed timer last restarted; now() adds the two while the clock is
    // not manual.
    std::chrono::milliseconds offset{0};
};

AnimationClock::Subscription &AnimationClock::Subscription::operator=(Subscription &&o) noexcept
{
    if (this != &o) {
        // Ends the subscription held so far; overwriting the id alone would leave its callback
        // registered with no handle to remove it.
        cancel();
        m_state = std::move(o.m_state);
        m_id = o.m_id;
    }
    return *this;
}

void AnimationClock::Subscription::cancel()
{
    auto s = m_state.lock();
    m_state.reset();
    if (!s)
        return;
    auto drop = [this](auto &list) {
        list.erase(
            std::remove_if(list.begin(), list.end(), [this](const auto &e) { return e.first == m_id; }),
            list.end());
    };
    drop(s->ticks);
    drop(s->enabledListeners);
    // A subscription reaches the State but not the clock's updateTicker(), so the last tick
    // subscriber to leave stops the timer here.
    if (s->ticks.empty() && s->ticker) {
        s->ticker->cancel();
        s->ticker.reset();
    }
}

AnimationClock::AnimationClock(TimerSource &timers, std::chrono::milliseconds interval)
    : m_state(std::make_shared<State>())
{
    m_state->timers = &timers;
    m_state->interval = interval;
    m_state->elapsed.start();
}

AnimationClock::~AnimationClock()
{
    // Dropping a TimerHandle does not cancel its timer, so it has to be done explicitly.
    if (m_state->ticker)
        m_state->ticker->cancel();
}

AnimationClock::Subscription AnimationClock::subscribe(TickFn fn)
{
    const auto id = m_state->nextId++;
    m_state->ticks.emplace_back(id, std::move(fn));
    updateTicker();
    return Subscription(m_state, id);
}

AnimationClock::Subscription AnimationClock::onEnabledChanged(EnabledFn fn)
{
    const auto id = m_state->nextId++;
    m_state->enabledListeners.emplace_back(id, std::move(fn));
    return Subscription(m_state, id);
}

void AnimationClock::setEnabled(bool enabled)
{
    if (m_state->enabled == enabled)
        return;
    m_state->enabled = enabled;
    // The timer is brought in line first, so listeners already find the clock in its new state.
    updateTicker();
    // Listeners may end their subscription (or another's) while told.
    auto listeners = m_state->enabledListeners;
    for (auto &[id, fn] : listeners) {
        const bool stillSubscribed =
            std::any_of(m_state->enabledListeners.begin(), m_state->enabledListeners.end(),
                        [id = id](const auto &e) { return e.first == id; });
        if (!stillSubscribed)
            continue;
        try {
            fn(enabled);
        } catch (...) {
            reportUnhandled(std::current_exception(), QStringLiteral("animation clock"));
        }
    }
}

bool AnimationClock::isEnabled() const
{
    return m_state->enabled;
}

void AnimationClock::setManual(bool manual)
{
    if (m_state->manual == manual)
        return;
    // Time stays continuous across the switch.
    const auto current = now();
    // now() picks its source by this flag, so the time had to be read before the change. Switching
    // to manual at 500 ms sets manualNow to 500; step(16) makes it 516; switching back sets offset
    // to 516 and counts on from there.
    m_state->manual = manual;
    if (manual) {
        m_state->manualNow = current;
    } else {
        m_state->elapsed.restart();
        m_state->offset = current;
    }
    updateTicker();
}

bool AnimationClock::isManual() const
{
    return m_state->manual;
}

void AnimationClock::step(std::chrono::milliseconds span)
{
    if (!m_state->manual)
        setManual(true);
    m_state->manualNow += span;
    // With the clock off, time still moves but no subscriber is told.
    if (m_state->enabled)
        tick();
}

std::chrono::milliseconds AnimationClock::now() const
{
    if (m_state->manual)
        return m_state->manualNow;
    return m_state->offset + std::chrono::milliseconds(m_state->elapsed.elapsed());
}

int AnimationClock::subscriberCount() const
{
    return static_cast<int>(m_state->ticks.size());
}

void AnimationClock::updateTicker()
{
    const bool run = m_state->enabled && !m_state->manual && !m_state->ticks.empty();
    if (run && !m_state->ticker) {
        // The callback captures this, so the weak pointer tells it whether the clock still exists
        // before tick() is called.
        std::weak_ptr<State> weak = m_state;
        m_state->ticker = m_state->timers->periodic(m_state->interval, [this, weak] {
            if (weak.lock())
                tick();
        });
    } else if (!run && m_state->ticker) {
        m_state->ticker->cancel();
        m_state->ticker.reset();
    }
}

void AnimationClock::tick()
{
    // Read once, so that all subscribers of one pass get the same time, however long the earlier
    // ones take.
    const auto t = now();
    // Subscribers may end their subscription (or start others) while ticked.
    auto ticks = m_state->ticks;
    for (auto &[id, fn] : ticks) {
        // The copy still holds callbacks that an earlier one has just cancelled, so each is looked
        // up in the live list. A subscriber added during the pass is not in the copy and waits for
        // the next tick.
        const bool stillSubscribed = std::any_of(m_state->ticks.begin(), m_state->ticks.end(),
                                                 [id = id](const auto &e) { return e.first == id; });
        if (!stillSubscribed)
            continue;
        try {
            fn(t);
        } catch (...) {
            reportUnhandled(std::current_exception(), QStringLiteral("animation clock"));
        }
    }
}

} // namespace async
