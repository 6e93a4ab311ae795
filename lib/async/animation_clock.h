#pragma once

// The one ticker that every animation follows. Animations subscribe and read
// the clock's time on each tick; with the clock off (reduced motion) there are
// no ticks and animations jump to their end state. Tests switch it to manual
// and step it by hand.

#include "lib/async/clock.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace async {

class AnimationClock {
    struct State;

public:
    using TickFn = std::function<void(std::chrono::milliseconds now)>;
    using EnabledFn = std::function<void(bool enabled)>;

    // Ends the subscription when destroyed.
    class [[nodiscard]] Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription &&o) noexcept : m_state(std::move(o.m_state)), m_id(o.m_id) {}
        Subscription &operator=(Subscription &&o) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { cancel(); }
        void cancel();
        bool isActive() const { return !m_state.expired(); }

    private:
        friend class AnimationClock;
        Subscription(std::weak_ptr<State> s, std::uint64_t id) : m_state(std::move(s)), m_id(id) {}
        std::weak_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    explicit AnimationClock(TimerSource &timers = systemTimers(),
                            std::chrono::milliseconds interval = std::chrono::milliseconds(16));
    ~AnimationClock();
    AnimationClock(const AnimationClock &) = delete;
    AnimationClock &operator=(const AnimationClock &) = delete;

    // Ticks fn with the clock's time while the clock runs.
    Subscription subscribe(TickFn fn);
    // Told when the clock is switched on or off.
    Subscription onEnabledChanged(EnabledFn fn);

    // Off: no ticks, animations show their end state (reduced motion).
    void setEnabled(bool enabled);
    bool isEnabled() const;

    // Manual: the ticker stops and only step() moves time (tests).
    void setManual(bool manual);
    bool isManual() const;
    // Moves time forward and ticks every subscriber once.
    void step(std::chrono::milliseconds span);

    // Animation time: monotonic, starting at zero.
    std::chrono::milliseconds now() const;
    int subscriberCount() const;

private:
    void updateTicker();
    void tick();
    std::shared_ptr<State> m_state;
};

} // namespace async
