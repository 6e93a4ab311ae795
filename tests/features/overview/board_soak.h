#pragma once

// A wall board left running: the overview's top strip, board and burn-in
// drift at 1920 × 1080 over a small plant, driven through simulated time by a
// fake clock and the stepped animation clock. Every 15 s the time range
// slides, every 30 s the panels answer again, and every 12 minutes a cycle of
// trouble plays: a warning (the groups re-sort), a critical alarm that erupts
// its group, its acknowledgement, a critical alert on no panel (the alarm
// band), and the return to quiet. Each hour ends at the same point of that
// cycle, so what the board holds at one hour's end can be compared with the
// next.

#include <cstddef>
#include <memory>

class QWidget;

namespace vo::overview::test {

// What the board holds at one moment.
struct SoakSample {
    int hour = 0;
    std::size_t heapBytes = 0; // the process's heap in use
    int objects = 0;           // QObjects under the board's root
    int timers = 0;            // the board's pending timers: fake-clock ones and Qt ones
    int animationTicks = 0;    // subscribers of the animation clock

    bool sameCountsAs(const SoakSample &o) const
    {
        return objects == o.objects && timers == o.timers && animationTicks == o.animationTicks;
    }
};

class BoardSoak {
public:
    explicit BoardSoak(bool reducedMotion = false);
    ~BoardSoak();
    BoardSoak(const BoardSoak &) = delete;
    BoardSoak &operator=(const BoardSoak &) = delete;

    static constexpr int kSliceSeconds = 15;
    static constexpr int kCycleMinutes = 12;

    // Runs one more simulated hour and samples the board at its end.
    SoakSample runHour();
    // Runs whole slices for this many more minutes.
    void runMinutes(int minutes);
    SoakSample sample() const;
    QWidget *root() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace vo::overview::test
