/*
 * Checks the coroutine helpers for waiting, sharing, locking and reporting, mostly on a
 * hand-driven clock, so that seconds pass in one call and the exact millisecond of a resume can be
 * asserted. The usual path is to start a coroutine, keep its outcome in a probe, advance the clock
 * and then read the value or error. Clocks and captured locals are declared ahead of the probes,
 * because suspended frames hold references to them. The system timer tests and the microtask
 * ordering test run the real event loop instead.
 */
#include "lib/async/animation_clock.h"
#include "lib/async/async_lock.h"
#include "lib/async/delay.h"
#include "lib/async/microtask.h"
#include "lib/async/shared_task.h"
#include "lib/async/single_flight.h"
#include "lib/async/spawn.h"
#include "lib/async/timeout.h"
#include "lib/async/clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_probe.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using vo::test::FakeClock;
using vo::test::probe;

namespace {

// Captures what reaches the error reporter during one test.
struct ReporterSpy {
    std::vector<std::pair<QString, QString>> reports; // context, message
    ReporterSpy()
    {
        async::setErrorReporter([this](std::exception_ptr e, const QString &ctx) {
            reports.emplace_back(ctx, async::describe(e));
        });
    }
    // The installed callback holds this object's address, so it must be replaced before the spy
    // goes; a later report would otherwise write into a dead vector.
    ~ReporterSpy() { async::setErrorReporter({}); }
};

// The frame keeps a reference to the clock while it is suspended, so the clock must outlive the
// task. The value is copied into the frame.
QCoro::Task<int> after(FakeClock &clock, std::chrono::milliseconds span, int value)
{
    co_await async::delay(clock, span);
    co_return value;
}

// Throws only after the wait, so the error travels through a resumed coroutine and not through the
// first call.
QCoro::Task<int> failAfter(FakeClock &clock, std::chrono::milliseconds span)
{
    co_await async::delay(clock, span);
    throw std::runtime_error("backend down");
}

} // namespace

// The timer and the posted event are queued first, so posting order alone would put them ahead.
// Task a queues its nested task behind b, which is already waiting, and that gives a, b, nested.
TEST(Microtask, RunsAtEndOfTurnBeforeOtherQueuedEventsInFifoOrder)
{
    std::vector<QString> order;
    QTimer::singleShot(0, [&] { order.push_back("timer"); });
    QMetaObject::invokeMethod(
        qApp, [&] { order.push_back("posted"); }, Qt::QueuedConnection);
    async::microtask([&] {
        order.push_back("a");
        async::microtask([&] { order.push_back("nested"); });
    });
    async::microtask([&] { order.push_back("b"); });
    EXPECT_TRUE(order.empty()) << "microtasks never run synchronously";

    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Guards the indexing below. The timer and the posted event may come in either order after the
    // microtasks, so their places are not checked.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], "a");
    EXPECT_EQ(order[1], "b");
    EXPECT_EQ(order[2], "nested") << "work queued while draining runs in the same drain";
    EXPECT_FALSE(async::microtasksPending());
}

TEST(Microtask, AThrowingTaskIsReportedAndTheRestStillRun)
{
    ReporterSpy spy;
    bool ran = false;
    async::microtask([] { throw std::runtime_error("boom"); });
    async::microtask([&] { ran = true; });
    // Drained by hand, so no event loop is needed. The exception has to be caught around each
    // task: one handler around the whole drain would skip the second task.
    async::drainMicrotasks();
    EXPECT_TRUE(ran);
    ASSERT_EQ(spy.reports.size(), 1u);
    EXPECT_EQ(spy.reports[0].second, "boom");
}

TEST(Spawn, ReportsEveryEscapingErrorWithItsContext)
{
    ReporterSpy spy;
    FakeClock clock;
    async::spawn(failAfter(clock, 10ms), QStringLiteral("device-id"));
    // A lambda coroutine keeps its captures alive while suspended.
    auto text = std::make_shared<QString>(QStringLiteral("captured"));
    QString seen;
    async::spawn(
        [text, &clock, &seen]() -> QCoro::Task<> {
            co_await async::delay(clock, 5ms);
            seen = *text;
        },
        QStringLiteral("capture"));
    // Captures live in the closure, not in the coroutine frame, and the closure given to spawn was
    // a temporary. From here on the string exists only if spawn kept that closure until the
    // coroutine ended.
    text.reset();
    // This lambda has no co_await or co_return, so it is a plain function and the exception leaves
    // the call itself instead of being stored in a task. spawn must catch that as well.
    async::spawn([]() -> QCoro::Task<> { throw std::logic_error("sync throw"); }, QStringLiteral("sync"));

    clock.advance(20ms);
    EXPECT_EQ(seen, "captured");
    ASSERT_EQ(spy.reports.size(), 2u);
    // Spawned last but reported first: it fails without waiting, while the other failure needs 10
    // ms on the clock.
    EXPECT_EQ(spy.reports[0], std::make_pair(QStringLiteral("sync"), QStringLiteral("sync throw")));
    EXPECT_EQ(spy.reports[1], std::make_pair(QStringLiteral("device-id"), QStringLiteral("backend down")));
}

TEST(SharedTask, EveryAwaiterGetsTheOneOutcome)
{
    FakeClock clock;
    int started = 0;
    auto op = [&]() -> QCoro::Task<int> {
        ++started;
        co_return co_await after(clock, 100ms, 7);
    };
    async::SharedTask<int> shared(op());
    auto a = probe(shared.toTask());
    auto b = probe(shared.toTask());
    EXPECT_FALSE(a->done);
    clock.advance(100ms);
    // Two awaiters joined before the result existed, yet the operation behind them ran once.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(a->value, 7);
    EXPECT_EQ(b->value, 7);
    // Awaiting after it settled answers at once.
    auto c = probe(shared.toTask());
    EXPECT_EQ(c->value, 7);

    async::SharedTask<int> failing(failAfter(clock, 10ms));
    auto d = probe(failing.toTask());
    // A second awaiter on the failing task shows that handing the exception to one does not use it
    // up for the other.
    auto e = probe(failing.toTask());
    clock.advance(10ms);
    EXPECT_EQ(d->errorText(), "backend down");
    EXPECT_EQ(e->errorText(), "backend down");
}

// Awaited by reference, every awaiter reads the one stored result; a failure
// still reaches each of them.
TEST(SharedTask, ByRefHandsEveryAwaiterTheOneStoredValue)
{
    FakeClock clock;
    auto op = [&]() -> QCoro::Task<std::vector<int>> {
        const int n = co_await after(clock, 10ms, 3);
        co_return std::vector<int>(std::size_t(n), 1);
    };
    async::SharedTask<std::vector<int>> shared(op());
    const std::vector<int> *seen[2] = {nullptr, nullptr};
    // The task is taken by value, so this frame holds its own share of the result, and the
    // reference read below stays valid until the frame ends.
    auto read = [](async::SharedTask<std::vector<int>> task,
                   const std::vector<int> **out) -> QCoro::Task<int> {
        auto wait = task.byRef();
        const std::vector<int> &v = co_await wait;
        *out = &v;
        co_return int(v.size());
    };
    auto a = probe(read(shared, &seen[0]));
    clock.advance(10ms);
    auto b = probe(read(shared, &seen[1])); // settled: answers at once
    EXPECT_EQ(a->value, 3);
    EXPECT_EQ(b->value, 3);
    // Equal addresses show that neither awaiter was given a copy. The first one waited for the
    // value and the second came after it had settled, so both routes lead to the same storage.
    EXPECT_EQ(seen[0], seen[1]);

    async::SharedTask<int> failing(failAfter(clock, 10ms));
    // The closure is a temporary that is gone before the coroutine resumes. It captures nothing,
    // and the task comes in as a parameter, which is kept in the frame.
    auto c = probe([](async::SharedTask<int> task) -> QCoro::Task<int> {
        auto wait = task.byRef();
        co_return co_await wait;
    }(failing));
    clock.advance(10ms);
    EXPECT_EQ(c->errorText(), "backend down");
}

TEST(SingleFlight, CoalescesWhileInFlightAndStartsAnewAfterSettling)
{
    FakeClock clock;
    async::SingleFlight<QString, int> flight;
    int calls = 0;
    bool fail = true;
    // Both flags are read when the action starts, not when it settles. The call count is passed on
    // by value, so the third start answers 3 whatever happens to the counter later.
    auto action = [&]() -> QCoro::Task<int> {
        ++calls;
        if (fail)
            co_return co_await failAfter(clock, 50ms);
        co_return co_await after(clock, 50ms, calls);
    };

    auto first = flight.run("plant-a", action);
    auto second = flight.run("plant-a", action);
    EXPECT_TRUE(first == second);
    // Nobody awaits yet, so run() itself has started the action, and the second call joined it
    // instead of starting another.
    EXPECT_EQ(calls, 1);
    auto other = flight.run("plant-b", action);
    EXPECT_EQ(calls, 2) << "keys coalesce separately";

    auto p1 = probe(first.toTask());
    auto p2 = probe(second.toTask());
    clock.advance(50ms);
    EXPECT_TRUE(p1->failed());
    EXPECT_TRUE(p2->failed()) << "callers share the failure too";
    // The entry for plant-b must go too, although its task is never awaited.
    EXPECT_EQ(flight.size(), 0u) << "entries are removed when they settle";

    fail = false;
    auto third = flight.run("plant-a", action);
    EXPECT_EQ(calls, 3) << "a call after the failure starts a new operation";
    auto p3 = probe(third.toTask());
    clock.advance(50ms);
    EXPECT_EQ(p3->value, 3);
}

TEST(SingleFlight, AnActionThatThrowsAtOnceFailsThatCallOnly)
{
    async::SingleFlight<int, int> flight;
    // With no co_await or co_return in it, this lambda throws out of the call before any task
    // exists. run() has to turn that into a failed task for its caller.
    auto t = flight.run(1, []() -> QCoro::Task<int> { throw std::runtime_error("no"); });
    auto p = probe(t.toTask());
    EXPECT_EQ(p->errorText(), "no");
    // An entry left behind would hand later callers of this key the old failure.
    EXPECT_FALSE(flight.isInFlight(1));
}

// Both operations get 2 s. The one needing 1 s answers first; the one needing 3 s is still open at
// 1999 ms and fails at exactly 2000 ms.
TEST(WithTimeout, FailsAfterTheSpanOnTheInjectedTimers)
{
    FakeClock clock;
    auto slow = probe(async::withTimeout(after(clock, 3s, 1), 2s, clock));
    auto fast = probe(async::withTimeout(after(clock, 1s, 2), 2s, clock));
    clock.advance(1s);
    EXPECT_EQ(fast->value, 2);
    EXPECT_FALSE(slow->done);
    clock.advance(999ms);
    EXPECT_FALSE(slow->done);
    clock.advance(1ms);
    ASSERT_TRUE(slow->done);
    EXPECT_TRUE(slow->failedWith<async::TimeoutError>());
    // The slow operation was given no cancellation token, so its own 3 s delay goes on after the
    // time-out. This advance lets it run out before the timers are counted.
    clock.advance(5s);
    EXPECT_EQ(clock.pendingTimers(), 0) << "no timer outlives its operation";

    // Errors of the operation pass through unchanged.
    auto failing = probe(async::withTimeout(failAfter(clock, 1s), 2s, clock));
    clock.advance(1s);
    EXPECT_EQ(failing->errorText(), "backend down");
}

TEST(WithTimeout, CancelsTheTokenOfWorkThatRanOutOfTime)
{
    FakeClock clock;
    bool cancelled = false;
    auto p = probe(async::withTimeout(
        [&](async::CancellationToken token) -> QCoro::Task<int> {
            auto reg = token.onCancel([&] { cancelled = true; });
            co_await async::delay(clock, 10s, token);
            co_return 1;
        },
        1s, clock));
    clock.advance(1s);
    EXPECT_TRUE(p->failedWith<async::TimeoutError>());
    EXPECT_TRUE(cancelled);
    // Only 1 s of the 10 s delay has passed, so its timer is gone because the token was cancelled
    // and not because it fired.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(WithTimeout, ATaskWhoseProducerIsGoneEndsAndFreesItsFrames)
{
    // The frames of the timed-out task (and of the time-out's own helper) stay
    // while the task may still settle, and end when nothing can settle it.
    struct Alive {
        int *count;
        explicit Alive(int *c) : count(c) { ++*count; }
        ~Alive() { --*count; }
    };
    int alive = 0;
    auto waitFor = [](async::SharedTask<int> answer, int *count) -> QCoro::Task<int> {
        // Counts live frames: it goes up when the body starts and down when the frame's locals are
        // destroyed.
        Alive frame(count);
        co_return co_await answer;
    };
    FakeClock clock;
    std::optional<async::Completer<int>> producer(std::in_place);
    auto p = probe(async::withTimeout(waitFor(producer->task(), &alive), 1s, clock));
    clock.advance(1s);
    EXPECT_TRUE(p->failedWith<async::TimeoutError>());
    // The caller already has its time-out error, but this frame is still suspended on the
    // producer's answer.
    EXPECT_EQ(alive, 1);
    // The last completer goes without an answer, which must wake the waiting frame with an error
    // so that it unwinds and the count returns to 0.
    producer.reset();
    EXPECT_EQ(alive, 0);

    // Awaiters of an abandoned completer fail with BrokenPromise.
    std::optional<async::Completer<int>> dropped(std::in_place);
    auto orphan = probe(dropped->task().toTask());
    dropped.reset();
    EXPECT_TRUE(orphan->failedWith<async::BrokenPromise>());
    // A settled one stays as it was settled, however its copies go.
    auto settled = std::make_optional<async::Completer<int>>();
    auto kept = probe(settled->task().toTask());
    settled->complete(7);
    settled.reset();
    EXPECT_EQ(kept->value, 7);
}

TEST(Delay, ResumesOnTheFakeClockAndStopsOnCancel)
{
    FakeClock clock;
    auto done = probe(async::delay(clock, 2s));
    clock.advance(1999ms);
    EXPECT_FALSE(done->done);
    clock.advance(1ms);
    EXPECT_TRUE(done->done);

    async::CancellationSource source;
    auto cancelled = probe(async::delay(clock, 2s, source.token()));
    // Cancelling ends the wait without the clock moving, and takes the pending timer with it.
    source.cancel();
    EXPECT_TRUE(cancelled->failedWith<async::Cancelled>());
    EXPECT_EQ(clock.pendingTimers(), 0);
    auto already = probe(async::delay(clock, 2s, source.token()));
    EXPECT_TRUE(already->failedWith<async::Cancelled>());

    // Timers that go away without firing end the wait: nothing is left
    // holding the waiting frame (checked for leaks under the sanitizers).
    std::optional<FakeClock> gone(std::in_place);
    async::CancellationSource live;
    auto orphan = probe(async::delay(*gone, 2s));
    auto orphanWithToken = probe(async::delay(*gone, 2s, live.token()));
    gone.reset();
    EXPECT_TRUE(orphan->failedWith<async::BrokenPromise>());
    EXPECT_TRUE(orphanWithToken->failedWith<async::BrokenPromise>());
    live.cancel(); // harmless once the wait has ended
}

TEST(AsyncLock, HoldersRunOneAtATimeInArrivalOrder)
{
    FakeClock clock;
    async::AsyncLock lock;
    std::vector<QString> log;
    // Kept as a named local because the coroutines reach the lock, the clock and the log through
    // this closure after they resume.
    auto worker = [&](QString name, std::chrono::milliseconds work) -> QCoro::Task<> {
        // The guard lives until the end of the body, so the next holder's "in" can only follow
        // this one's "out".
        auto guard = co_await lock.lock();
        log.push_back(name + " in");
        co_await async::delay(clock, work);
        log.push_back(name + " out");
    };
    auto a = probe(worker("a", 30ms));
    auto b = probe(worker("b", 10ms));
    auto c = probe(worker("c", 10ms));
    // The first worker holds the lock and is not counted as waiting.
    EXPECT_EQ(lock.waiting(), 2);
    clock.advance(100ms);
    // Runs what was queued as microtasks; the second advance then covers delays that began only
    // after the first one.
    async::drainMicrotasks();
    clock.advance(100ms);
    EXPECT_TRUE(a->done && b->done && c->done);
    EXPECT_EQ(log, (std::vector<QString>{"a in", "a out", "b in", "b out", "c in", "c out"}));
    EXPECT_FALSE(lock.isLocked());

    // A holder that throws still releases the lock.
    auto thrower = probe([&]() -> QCoro::Task<> {
        auto guard = co_await lock.lock();
        // The lock is free here, so the coroutine reaches this line without suspending, while its
        // temporary closure still exists. Unwinding destroys the guard.
        throw std::runtime_error("interceptor failed");
    }());
    EXPECT_TRUE(thrower->failed());
    EXPECT_FALSE(lock.isLocked());
}

TEST(AnimationClock, StepsByHandAndStopsTickingWhenSwitchedOff)
{
    FakeClock timers;
    async::AnimationClock clock(timers);
    std::vector<qint64> seen;
    auto sub = clock.subscribe([&](std::chrono::milliseconds now) { seen.push_back(now.count()); });
    EXPECT_EQ(timers.pendingTimers(), 1) << "one ticker while someone listens";

    clock.setManual(true);
    EXPECT_EQ(timers.pendingTimers(), 0);
    // Read after the switch to manual mode, so that the expected times are offsets from it: 16 ms
    // and 32 ms later.
    const auto t0 = clock.now().count();
    clock.step(16ms);
    clock.step(16ms);
    EXPECT_EQ(seen, (std::vector<qint64>{t0 + 16, t0 + 32}));

    std::vector<bool> enabledChanges;
    auto watch = clock.onEnabledChanged([&](bool on) { enabledChanges.push_back(on); });
    clock.setEnabled(false); // reduced motion
    clock.step(16ms);
    EXPECT_EQ(seen.size(), 2u);
    // Exactly one entry, so a new listener is not told the current state when it registers, only
    // the change.
    EXPECT_EQ(enabledChanges, std::vector<bool>{false});

    clock.setEnabled(true);
    // Cancelled after the clock is switched on again, so the missing tick below can only come from
    // the cancel.
    sub.cancel();
    clock.step(16ms);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(clock.subscriberCount(), 0);
}

TEST(AnimationClock, ListenerEndedWhileTheSwitchIsToldHearsNothing)
{
    FakeClock timers;
    async::AnimationClock clock(timers);
    // The second listener's owner goes when the first is told (a card rebuilt
    // on reduced motion deletes its parts): it must not be called any more.
    int told = 0;
    // Declared first so that the other listener can capture it, but filled in second, so that the
    // canceller is told first. Walking an unchecked copy of the listener list would still call it.
    async::AnimationClock::Subscription second;
    auto first = clock.onEnabledChanged([&](bool) { second.cancel(); });
    second = clock.onEnabledChanged([&](bool) { ++told; });
    clock.setEnabled(false);
    EXPECT_EQ(told, 0);
}

TEST(AnimationClock, RunningTickerFollowsTheTimerSource)
{
    FakeClock timers;
    async::AnimationClock clock(timers, 16ms);
    int ticks = 0;
    {
        auto sub = clock.subscribe([&](auto) { ++ticks; });
        // Three periods of 16 ms fit in 48 ms, which gives three ticks. The subscription then ends
        // by leaving its scope, without a call to cancel().
        timers.advance(48ms);
        EXPECT_EQ(ticks, 3);
    }
    EXPECT_EQ(timers.pendingTimers(), 0) << "the ticker stops with its last subscriber";
}

namespace clock_step_test {

// QTimer takes an int of milliseconds: a delay past that (a session that
// ends in a month) must wait, not fire at once.
TEST(SystemTimers, ADelayBeyondQTimersRangeWaitsInsteadOfFiringAtOnce)
{
    bool fired = false;
    // Forty days are 3,456,000,000 ms, above the largest int of 2,147,483,647; cut to 32 bits the
    // delay would turn negative.
    auto handle = async::systemTimers().singleShot(std::chrono::hours(24 * 40), [&] { fired = true; });
    bool soon = false;
    // A short real timer proves that the event loop ran timers before the long one is checked.
    auto probe = async::systemTimers().singleShot(std::chrono::milliseconds(30), [&] { soon = true; });
    ASSERT_TRUE(vo::test::processUntil([&] { return soon; }));
    EXPECT_FALSE(fired);
    EXPECT_TRUE(handle->isActive());
    handle->cancel();
}

// A timer is cancelled while it waits, from its own call, or as a periodic
// one between calls: none runs after its cancel, and none is left running.
TEST(SystemTimers, ACancelledTimerNeverRunsAgainWhereverItIsCancelledFrom)
{
    // Declared before the timers are made, because two of the callbacks cancel themselves through
    // these variables.
    std::shared_ptr<async::TimerHandle> waiting, fromItself, periodic;
    int waitingRuns = 0, selfRuns = 0, periodicRuns = 0;
    waiting = async::systemTimers().singleShot(std::chrono::milliseconds(20), [&] { ++waitingRuns; });
    waiting->cancel();
    EXPECT_FALSE(waiting->isActive());
    fromItself = async::systemTimers().singleShot(std::chrono::milliseconds(5), [&] {
        ++selfRuns;
        // Cancels while its own callback is running, so the timer must not destroy the function
        // that is still executing.
        fromItself->cancel();
    });
    periodic = async::systemTimers().periodic(std::chrono::milliseconds(5), [&] {
        if (++periodicRuns == 2)
            periodic->cancel();
    });
    bool later = false;
    // 80 ms is well past the 20 ms shot and many 5 ms periods, so a timer that survived its cancel
    // would show up in the counts.
    auto probe = async::systemTimers().singleShot(std::chrono::milliseconds(80), [&] { later = true; });
    ASSERT_TRUE(vo::test::processUntil([&] { return later; }));
    EXPECT_EQ(waitingRuns, 0);
    EXPECT_EQ(selfRuns, 1);
    EXPECT_EQ(periodicRuns, 2);
    EXPECT_FALSE(fromItself->isActive());
    EXPECT_FALSE(periodic->isActive());
    waiting->cancel(); // again, once gone: harmless
}

} // namespace clock_step_test
