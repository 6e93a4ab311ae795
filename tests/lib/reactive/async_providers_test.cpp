/*
 * Tests providers whose values arrive later: futures, streams and notifiers with a coroutine
 * build. A typical test listens through a Container so that the element stays alive, moves time by
 * hand with a FakeClock, and reads the AsyncValue that results. An invalidate, or a setState on
 * something watched, only marks a build as due; endTurn() runs it, and clock.advance() then lets
 * its delay end, so the calls must come in that order. Clocks, backends and flags that builds
 * capture by reference are declared before the container, because a build in flight still uses
 * them.
 */
#include "lib/async/delay.h"
#include "lib/async/shared_task.h"
#include "lib/async/microtask.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"
#include "tests/lib/reactive/end_turn.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using reactive::AsyncValue;
using reactive::Container;
using reactive::Ref;
using vo::test::FakeClock;

namespace {

// A fetch whose duration the test chooses per call.
struct Backend {
    FakeClock clock;
    std::vector<std::chrono::milliseconds> durations; // consumed in order; default 100 ms
    int calls = 0;
    int cancelled = 0;

    // Cancelling a fetch is counted but does not shorten it: the delay is not given the token, so
    // a cancelled fetch still runs its full span and returns its value. The tests need that late
    // result to show that the provider drops it.
    QCoro::Task<int> fetch(int value, async::CancellationToken token)
    {
        // Read before calls goes up, so the first call uses durations[0]. With {300ms, 50ms} the
        // calls take 300, 50 and then the default 100 ms.
        const auto span = calls < static_cast<int>(durations.size()) ? durations[calls] : 100ms;
        ++calls;
        // Held in a local so that the registration lasts across the delay, until the coroutine
        // returns.
        auto reg = token.onCancel([this] { ++cancelled; });
        co_await async::delay(clock, span);
        co_return value;
    }
};

// An exception_ptr can't be inspected directly, so it is rethrown and caught to get at what(). The
// pointer must not be null, as std::rethrow_exception requires, and anything not derived from
// std::exception passes on to the caller.
std::string errorText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return x.what();
    }
}

} // namespace

TEST(FutureProvider, LoadingThenDataAndRefreshKeepsThePreviousData)
{
    Backend backend;
    int source = 1;
    // The build reads source through a reference each time it runs. Changing source tells the
    // provider nothing, which is why the test has to call invalidate afterwards.
    const auto readingProvider = reactive::FutureProvider<int>("readingProvider", [&](Ref &ref) {
        return backend.fetch(source, ref.cancellation());
    });
    Container c;
    std::vector<AsyncValue<int>> states;
    auto sub = c.listen(readingProvider, [&](const AsyncValue<int> &v) { states.push_back(v); });
    EXPECT_TRUE(c.read(readingProvider).isLoading());
    EXPECT_FALSE(c.read(readingProvider).hasValue());

    backend.clock.advance(100ms);
    // The loading state was already there when the listener joined and was not reported to it, so
    // the first entry is the data.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(*states[0].valueOrNull(), 1);

    source = 2;
    c.invalidate(readingProvider);
    endTurn();
    const auto &refreshing = c.read(readingProvider);
    EXPECT_TRUE(refreshing.isRefreshing());
    EXPECT_EQ(*refreshing.valueOrNull(), 1) << "the old data stays visible while reloading";
    backend.clock.advance(100ms);
    EXPECT_EQ(c.read(readingProvider), AsyncValue<int>::data(2));
    // One entry from the first load, then two from the reload: the refreshing state that still
    // holds 1, and the data 2.
    EXPECT_EQ(states.size(), 3u); // refreshing, data
}

TEST(FutureProvider, AnErrorKeepsThePreviousDataAndNamesWhere)
{
    FakeClock clock;
    bool fail = false;
    // The return type is spelled out because a coroutine's can't be deduced. The flag is read
    // after the delay, so what counts is its value when the clock reaches 10 ms, not when the
    // build starts.
    const auto statusProvider = reactive::FutureProvider<QString>("statusProvider", [&](Ref &) -> QCoro::Task<QString> {
        co_await async::delay(clock, 10ms);
        if (fail)
            throw std::runtime_error("HTTP 503");
        co_return QStringLiteral("ok");
    });
    Container c;
    auto sub = c.listen(statusProvider, [](const auto &) {});
    clock.advance(10ms);
    fail = true;
    // Unlike invalidate, refresh starts the new build at once. Its delay is therefore already
    // waiting when the clock moves, with no endTurn() between.
    c.refresh(statusProvider);
    clock.advance(10ms);
    const auto &v = c.read(statusProvider);
    EXPECT_TRUE(v.hasError());
    EXPECT_FALSE(v.isLoading());
    EXPECT_EQ(errorText(v.error()), "HTTP 503");
    EXPECT_EQ(v.where(), "statusProvider");
    ASSERT_TRUE(v.hasValue());
    EXPECT_EQ(*v.valueOrNull(), "ok");
}

TEST(FutureProvider, ASlowOldBuildFinishingAfterANewerOneNeverWins)
{
    Backend backend;
    // The first build is made slower than the second so that they finish in reverse order. The
    // first starts at 0 ms and would end at 300; the second starts at 10 and ends at 60.
    backend.durations = {300ms, 50ms};
    const auto sourceProvider = reactive::NotifierProvider<reactive::Notifier<int>>(
        "sourceProvider", [] {
            struct Source : reactive::Notifier<int> {
                int build() override { return 1; }
            };
            return std::make_shared<Source>();
        });
    const auto valueProvider = reactive::FutureProvider<int>("valueProvider", [&](Ref &ref) {
        return backend.fetch(ref.watch(sourceProvider) * 10, ref.cancellation());
    });
    Container c;
    std::vector<int> published;
    auto sub = c.listen(valueProvider, [&](const AsyncValue<int> &v) {
        // Loading states are skipped, since the first one has no value to dereference. What
        // remains is the list of finished results.
        if (!v.isLoading())
            published.push_back(*v.valueOrNull());
    });
    backend.clock.advance(10ms);
    c.notifier(sourceProvider).setState(2); // the first fetch (300 ms) is still in flight
    endTurn();
    EXPECT_EQ(backend.cancelled, 1) << "the replaced build's token is cancelled";
    // Brings the clock to 70 ms, past the second fetch's end at 60 and well before the first one's
    // at 300.
    backend.clock.advance(60ms);
    EXPECT_EQ(published, std::vector<int>{20});
    backend.clock.advance(500ms); // the old fetch ends now; its result is stale
    EXPECT_EQ(published, std::vector<int>{20});
    EXPECT_EQ(*c.read(valueProvider).valueOrNull(), 20);
}

TEST(FutureProvider, DisposeCancelsInFlightWorkAndDropsItsResult)
{
    Backend backend;
    int disposed = 0;
    const auto panelProvider = reactive::FutureFamily<int, int>("panelProvider", [&](Ref &ref, int id) {
        ref.onDispose([&] { ++disposed; });
        return backend.fetch(id, ref.cancellation());
    });
    Container c;
    auto sub = c.listen(panelProvider(4), [](const auto &) {});
    // Closing the only subscription does not dispose the element yet. That happens in endTurn(),
    // which runs onDispose and cancels the token while the fetch still has its 100 ms to wait.
    sub.close();
    endTurn();
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(backend.cancelled, 1);
    EXPECT_FALSE(c.exists(panelProvider(4)));
    backend.clock.advance(1s); // the fetch's late completion touches nothing
    EXPECT_EQ(c.elementCount(), 0);

    // Even with the container gone.
    auto c2 = std::make_unique<Container>();
    auto sub2 = c2->listen(panelProvider(5), [](const auto &) {});
    // Destroying the container cancels the fetch for panel 5 with no endTurn(). sub2 is still open
    // here, so its own destructor later runs with the container already gone.
    c2.reset();
    backend.clock.advance(1s);
    // One cancellation from panel 4's disposal and one from the second container's end.
    EXPECT_EQ(backend.cancelled, 2);
}

TEST(FutureProvider, DependentsSeeTheAsyncValueAndOverridesAnswerAtOnce)
{
    FakeClock clock;
    const auto userProvider = reactive::FutureProvider<QString>::required("userProvider");
    const auto greetingProvider = reactive::Provider<QString>("greetingProvider", [&](Ref &ref) {
        const auto &user = ref.watch(userProvider);
        // A dependent gets the AsyncValue itself, not the bare string, so it has to choose what to
        // show while there is no value. The same branch covers loading and failure.
        return user.hasValue() ? QStringLiteral("Hello ") + *user.valueOrNull() : QStringLiteral("…");
    });
    Container c({userProvider.overrideWithValue(QStringLiteral("Ada"))});
    EXPECT_EQ(c.read(userProvider), AsyncValue<QString>::data("Ada"));
    EXPECT_EQ(c.read(greetingProvider), "Hello Ada");

    // For a future provider a missing override turns into an error state, so this read returns
    // normally and the message is taken from the state.
    Container missing;
    const auto &v = missing.read(userProvider);
    ASSERT_TRUE(v.hasError());
    EXPECT_EQ(errorText(v.error()), "userProvider must be overridden");
}

namespace {
struct Channel : reactive::Notifier<int> {
    int build() override { return 1; }
};
inline const auto channelProvider = reactive::NotifierProvider<Channel>("channelProvider");
} // namespace

TEST(StreamProvider, PublishesEmittedValuesAndDropsThoseOfAReplacedBuild)
{
    std::vector<reactive::Emitter<int>> emitters;
    const auto feedProvider = reactive::StreamProvider<int>("feedProvider", [&](Ref &ref, reactive::Emitter<int> send) {
        // The value is ignored; watching is what matters, because a setState on the channel then
        // replaces this build and hands the builder a new emitter.
        ref.watch(channelProvider);
        // Keeping a copy of each build's emitter lets the test send through the old one after it
        // has been replaced.
        emitters.push_back(send);
    });
    Container c;
    std::vector<int> seen;
    auto sub = c.listen(feedProvider, [&](const AsyncValue<int> &v) {
        // Tests the kind and not merely whether a value is present: the error state further down
        // still carries 6, and a check for a value could record 6 a second time.
        if (v.kind() == AsyncValue<int>::Kind::Data)
            seen.push_back(*v.valueOrNull());
    });
    EXPECT_TRUE(c.read(feedProvider).isLoading());
    // Emitted values reach the listener during the call, so seen is checked without ending the
    // turn.
    emitters[0](5);
    emitters[0](6);
    EXPECT_EQ(seen, (std::vector<int>{5, 6}));

    c.notifier(channelProvider).setState(2);
    endTurn();
    // An ASSERT, because the lines below index emitters[1] and would read past the end if the
    // rebuild had not happened.
    ASSERT_EQ(emitters.size(), 2u);
    EXPECT_FALSE(emitters[0].isActive());
    emitters[0](99); // the old subscription's value is dropped
    emitters[1].error(std::make_exception_ptr(std::runtime_error("socket closed")));
    const auto &v = c.read(feedProvider);
    EXPECT_TRUE(v.hasError());
    EXPECT_EQ(*v.valueOrNull(), 6);
    EXPECT_EQ(seen, (std::vector<int>{5, 6}));
}

namespace {
// Loads a list after a delay and edits it in a second coroutine, which may still be suspended when
// its element is disposed. The clock is held by reference and must outlive the notifier and its
// coroutines.
class AlertsNotifier : public reactive::AsyncNotifier<QStringList> {
public:
    explicit AlertsNotifier(FakeClock &clock) : m_clock(clock) {}
    QCoro::Task<QStringList> build() override
    {
        co_await async::delay(m_clock, 100ms);
        co_return QStringList{"tank low"};
    }
    // Call it only once the first load has delivered, since it dereferences the present value. The
    // alert is taken by value so that it lives in the coroutine frame; a reference to the caller's
    // temporary would dangle after the first suspension.
    QCoro::Task<> acknowledge(QString alert)
    {
        // Taken before the first suspension and kept as a local to the end, because members are
        // still used after the delay, when the element may already be gone.
        auto hold = this->hold();
        setLoading();
        co_await async::delay(m_clock, 50ms);
        // The element can be disposed during the delay. Leaving here keeps the code below from
        // reading or setting the state of a disposed element.
        if (!mounted())
            co_return;
        // setLoading() kept the previous data, so there is still a list to copy and edit.
        auto list = *state().valueOrNull();
        list.removeAll(alert);
        setData(list);
    }

private:
    FakeClock &m_clock;
};
} // namespace

TEST(AsyncNotifier, MethodsSetStateAndAMethodOutlivingItsElementIsHarmless)
{
    FakeClock clock;
    const auto alertsProvider = reactive::AsyncNotifierProvider<AlertsNotifier>(
        "alertsProvider", [&] { return std::make_shared<AlertsNotifier>(clock); });
    Container c;
    auto sub = c.listen(alertsProvider, [](const auto &) {});
    clock.advance(100ms);
    EXPECT_EQ(c.read(alertsProvider), AsyncValue<QStringList>::data({"tank low"}));

    // The coroutine runs up to its delay inside this call, so setLoading() has taken effect by the
    // next line.
    async::spawn(c.notifier(alertsProvider).acknowledge("tank low"), "ack");
    EXPECT_TRUE(c.read(alertsProvider).isRefreshing());
    clock.advance(50ms);
    // An empty list is still data, and differs from having no value.
    EXPECT_EQ(c.read(alertsProvider), AsyncValue<QStringList>::data({}));

    async::spawn(c.notifier(alertsProvider).acknowledge("x"), "ack");
    sub.close();
    endTurn();
    EXPECT_FALSE(c.exists(alertsProvider));
    clock.advance(50ms); // resumes on a disposed element: nothing happens
}

TEST(AsyncNotifier, FamilyMembersGetTheirArgument)
{
    class SiteLoader : public reactive::FamilyAsyncNotifier<QString, QString> {
    public:
        // Nothing suspends before the co_return, so the first read already finds data and no
        // loading state shows. It is also why the reference parameter can be used directly.
        QCoro::Task<QString> build(const QString &slug) override { co_return slug.toUpper(); }
    };
    const auto siteLoaderProvider = reactive::AsyncNotifierFamily<SiteLoader, QString>("siteLoaderProvider");
    Container c;
    EXPECT_EQ(c.read(siteLoaderProvider("plant-a")), AsyncValue<QString>::data("PLANT-A"));
    EXPECT_EQ(c.notifier(siteLoaderProvider("plant-b")).arg(), "plant-b");
}

TEST(FutureProvider, ADependentAwaitsTheOutcomeOfAnother)
{
    Backend backend;
    int dashboardVersion = 1;
    int panelBuilds = 0;
    const auto dashboardProvider = reactive::FutureFamily<int, QString>(
        "dashboardProvider", [&](Ref &ref, QString) { return backend.fetch(dashboardVersion, ref.cancellation()); });
    const auto panelProvider = reactive::FutureProvider<QString>("panelProvider", [&](Ref &ref) -> QCoro::Task<QString> {
        ++panelBuilds;
        // Watching future() ties this build to the outcome, not to each state on the way. The
        // change from loading to data resumes the co_await; a reload of the dashboard gives a new
        // outcome and so a new build.
        const int version = co_await ref.watch(dashboardProvider("boiler").future());
        co_return QStringLiteral("panel of v%1").arg(version);
    });
    Container c;
    auto sub = c.listen(panelProvider, [](const auto &) {});
    backend.clock.advance(100ms);
    EXPECT_EQ(c.read(panelProvider), AsyncValue<QString>::data("panel of v1"));
    EXPECT_EQ(panelBuilds, 1) << "the awaited outcome arriving does not rebuild the awaiter";

    dashboardVersion = 2;
    // Passing the family itself invalidates its members, here the one for "boiler". The panel was
    // not named, yet it rebuilds because it watches that member's outcome.
    c.invalidate(dashboardProvider);
    endTurn();
    backend.clock.advance(100ms);
    EXPECT_EQ(c.read(panelProvider), AsyncValue<QString>::data("panel of v2"));
    EXPECT_EQ(panelBuilds, 2);
}

namespace copy_counting {

// Counts its copies: a value that many dependents await must not be copied
// once per dependent. (Outside the unnamed namespace: coroutine frames hold it.)
struct Counted {
    static inline int copies = 0;
    int v = 0;
    Counted() = default;
    explicit Counted(int x) : v(x) {}
    Counted(const Counted &o) : v(o.v) { ++copies; }
    // Defaulted by hand, because a class that declares its own copy operations gets no implicit
    // moves. Without this and the move assignment below, moves would fall back to copies and be
    // counted.
    Counted(Counted &&o) noexcept = default;
    Counted &operator=(const Counted &o)
    {
        v = o.v;
        ++copies;
        return *this;
    }
    Counted &operator=(Counted &&) noexcept = default;
    bool operator==(const Counted &o) const { return v == o.v; }
};

} // namespace copy_counting

using copy_counting::Counted;

TEST(FutureProvider, DependentsOfASettledOutcomeShareOneCopyOfIt)
{
    const auto sharedProvider = reactive::FutureProvider<Counted>(
        "sharedProvider", [](Ref &) -> QCoro::Task<Counted> { co_return Counted(7); });
    const auto readerProvider = reactive::FutureFamily<int, int>("readerProvider", [&](Ref &ref, int i) -> QCoro::Task<int> {
        // The value is read through a reference into the shared outcome, so the task and its
        // by-reference awaiter are named locals that last until the value has been used.
        auto task = ref.watch(sharedProvider.future());
        auto waiting = task.byRef();
        const Counted &value = co_await waiting;
        co_return value.v + i;
    });
    Container c;
    // Keeps the settled element alive past endTurn(); otherwise the readers would start a new
    // build.
    auto keep = c.listen(sharedProvider, [](const auto &) {});
    endTurn();
    ASSERT_TRUE(c.read(sharedProvider).hasValue());

    // Reset after the value has settled, so that only copies made for the twenty readers count.
    // The last one gives 7 + 19 = 26.
    Counted::copies = 0;
    std::vector<reactive::Subscription> readers;
    for (int i = 0; i < 20; ++i)
        readers.push_back(c.listen(readerProvider(i), [](const auto &) {}));
    endTurn();
    EXPECT_EQ(c.read(readerProvider(19)), AsyncValue<int>::data(26));
    EXPECT_LE(Counted::copies, 1);
}

namespace {

// The provider's builder captures nothing, so the count lives at namespace scope and the test must
// set it back to 0 before use.
int g_supersededBuilds = 0;

// The first build waits until its clean-up runs and then fails; the second answers.
const auto supersededProvider = reactive::FutureProvider<int>("supersededProvider", [](Ref &ref) -> QCoro::Task<int> {
    if (++g_supersededBuilds > 1)
        co_return 42;
    async::Completer<int> pending;
    // The clean-up holds a copy of the completer that shares its state with the one awaited below,
    // so failing the copy wakes this build.
    ref.onDispose([pending] { pending.fail(std::make_exception_ptr(std::runtime_error("superseded"))); });
    co_return co_await pending.task();
});

TEST(FutureProviders, AFailureWokenByTheOldBuildsCleanUpIsNeverPublished)
{
    g_supersededBuilds = 0;
    Container c;
    std::vector<AsyncValue<int>> seen;
    auto sub = c.listen(supersededProvider, [&](const AsyncValue<int> &v) { seen.push_back(v); });
    c.read(supersededProvider);
    c.invalidate(supersededProvider);
    // This read starts the second build, and the first one's clean-up runs as part of that. The
    // old coroutine thus wakes with an error just as it is being replaced.
    c.read(supersededProvider);
    c.flush();
    // Gives a resumption that was put off its chance to arrive before the checks.
    vo::test::drainEvents();
    ASSERT_TRUE(c.read(supersededProvider).valueOrNull());
    EXPECT_EQ(*c.read(supersededProvider).valueOrNull(), 42);
    for (const auto &v : seen)
        EXPECT_FALSE(v.hasError());
}

} // namespace

// A value about one thing (a site) is never shown while a build about another
// loads or fails; a reload about the same thing keeps it, as any reload does.
TEST(FutureProvider, AValueOfOneScopeIsNotKeptForAnother)
{
    FakeClock clock;
    QString site = QStringLiteral("north");
    bool fail = false;
    bool failAtOnce = false;
    const auto listProvider = reactive::FutureProvider<QString>("listProvider", [&](Ref &ref) -> QCoro::Task<QString> {
        // Copied before the delay, because the test changes site while the provider lives on and a
        // build must finish about the site it began with.
        const QString about = site;
        // Declared ahead of both throws and the delay, so that the scope is known even for a build
        // that fails at once.
        ref.belongsTo(about);
        if (failAtOnce)
            throw std::runtime_error("no client");
        co_await async::delay(clock, 10ms);
        if (fail)
            throw std::runtime_error("HTTP 503");
        co_return about + QStringLiteral(" list");
    });
    Container c;
    std::vector<AsyncValue<QString>> states;
    auto sub = c.listen(listProvider, [&](const AsyncValue<QString> &v) { states.push_back(v); });
    clock.advance(10ms);
    ASSERT_EQ(c.read(listProvider), AsyncValue<QString>::data(QStringLiteral("north list")));

    c.refresh(listProvider);
    EXPECT_EQ(*c.read(listProvider).valueOrNull(), "north list") << "a reload of the same site keeps its list";
    clock.advance(10ms);

    site = QStringLiteral("river");
    c.invalidate(listProvider);
    endTurn();
    EXPECT_TRUE(c.read(listProvider).isLoading());
    EXPECT_FALSE(c.read(listProvider).hasValue()) << "the north list is not the river's while it loads";
    ASSERT_FALSE(states.empty());
    EXPECT_FALSE(states.back().hasValue()) << "listeners are told the old list is gone";
    clock.advance(10ms);
    EXPECT_EQ(*c.read(listProvider).valueOrNull(), "river list");

    struct Case {
        const char *name;
        bool failLater;
        bool failNow;
    };
    for (const Case &k : {Case{"a failed read", true, false}, Case{"a build that fails at once", false, true}}) {
        SCOPED_TRACE(k.name);
        // Switches site for each case, river to harbour and back to river, so that the failing
        // build is about another site than the one before it.
        site = site == QLatin1String("river") ? QStringLiteral("harbour") : QStringLiteral("river");
        fail = k.failLater;
        failAtOnce = k.failNow;
        c.invalidate(listProvider);
        endTurn();
        // Needed for the failure that comes after the 10 ms delay; the build that fails at once
        // has no delay to wait for.
        clock.advance(10ms);
        const auto &v = c.read(listProvider);
        EXPECT_TRUE(v.hasError());
        EXPECT_FALSE(v.hasValue()) << "an error about another site carries no list of the last";
    }
}
