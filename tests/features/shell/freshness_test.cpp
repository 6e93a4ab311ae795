/*
 * The first test feeds computeFreshness() plain inputs, and the rest watch freshnessProvider in a
 * container while deliveries, failures, loads, feed state and connectivity are set by hand. A
 * change made through a notifier is settled before the status is read, and the fake clock drives
 * the periodic recomputation. Age matters only when no stronger rule applies, so many tests first
 * establish a live state and then disturb one input.
 */
#include "app/data/freshness/freshness.h"

#include "app/core/network/backend_recovery.h"
#include "app/data/freshness/data_feed.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/query_pins.h"
#include "app/features/alerts/alert_provider.h"
#include "tests/features/shell/shell_fixture.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

using std::chrono::seconds;
using test::ShellFixture;
using test::ShellFixtureOptions;

// Only the table below uses this instant; the provider tests take their time from the fixture's
// clock.
const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

// The order is offline, feed down, failing panels, load in flight, nothing delivered yet, and age
// last. With no delivery, an unknown feed reads as delayed but a feed that is up as loading. An
// age up to and including 300 s is live.
TEST(Freshness, TheFirstRuleThatAppliesWins)
{
    // An empty online or feedUp means not known yet, which is not the same as false: unknown
    // connectivity doesn't count as offline, and an unknown feed doesn't count as down.
    struct Case {
        const char *name;
        std::optional<bool> online;
        std::optional<bool> feedUp;
        bool failing;
        bool loading;
        std::optional<int> deliveredSecondsAgo;
        ConnectionStatus status;
    };
    using S = ConnectionStatus;
    const std::vector<Case> cases{
        {"offline wins over everything", false, true, true, true, 0, S::offline},
        {"a feed down is stale right after a delivery", true, false, false, false, 0, S::stale},
        {"a feed down is stale before offline is known", std::nullopt, false, true, true, 0, S::stale},
        {"a failing panel delays", true, true, true, true, 0, S::delayed},
        {"a load in flight", true, true, false, true, 0, S::loading},
        {"unknown feed, no delivery yet", true, std::nullopt, false, false, std::nullopt, S::delayed},
        {"feed up, no delivery yet", true, true, false, false, std::nullopt, S::loading},
        {"unknown feed, 300 s old", std::nullopt, std::nullopt, false, false, 300, S::live},
        {"unknown feed, 301 s old", true, std::nullopt, false, false, 301, S::stale},
        {"feed up, fresh", true, true, false, false, 10, S::live},
        {"feed up, old", true, true, false, false, 3600, S::stale},
    };
    for (const Case &c : cases) {
        FreshnessInputs in;
        in.online = c.online;
        in.dataFeedUp = c.feedUp;
        in.panelsFailing = c.failing;
        in.loadsUnsettled = c.loading;
        // Without a delivery, lastDelivery stays empty instead of getting an old date. For 301 s
        // it becomes 09:24:59 against a now of 09:30:00.
        if (c.deliveredSecondsAgo)
            in.lastDelivery = kNow.addSecs(-*c.deliveredSecondsAgo);
        in.now = kNow;
        const Freshness f = computeFreshness(in);
        EXPECT_EQ(f.status, c.status) << c.name;
        // The last delivery travels with every status.
        EXPECT_EQ(f.lastUpdated, in.lastDelivery) << c.name;
    }
}

// Holds a subscription with an empty callback so that the provider stays alive and its ticker runs
// between reads. Declare it after the fixture, so that the subscription is closed before the
// container goes.
struct Watched {
    explicit Watched(ShellFixture &f)
        : fixture(f), sub(f.container->listen(freshnessProvider, [](const Freshness &) {}))
    {
        // Lets the first build and the loads it starts run before a test looks at the state.
        f.settle();
    }
    Freshness value() const { return fixture.container->read(freshnessProvider); }
    ShellFixture &fixture;
    reactive::Subscription sub;
};

TEST(Freshness, ADeliveryAgesFromLiveToStaleAtTheNextTick)
{
    ShellFixture f;
    f.setOnline(true);
    Watched w(f);
    // Nothing has been delivered and the feed's state is unknown, which reads as delayed and not
    // as loading.
    EXPECT_EQ(w.value().status, ConnectionStatus::delayed);
    EXPECT_EQ(w.value().lastUpdated, std::nullopt);

    // The clock hasn't moved since watching began, so the 30 s ticks fall on round ages of the
    // delivery.
    const QDateTime delivered = f.clock.now();
    f.container->notifier(panelDeliverySignalProvider).deliverFetched(f.clock.now());
    f.settle();
    EXPECT_EQ(w.value(), (Freshness{delivered, ConnectionStatus::live}));

    f.clock.advance(seconds(300)); // the tick at 300 s sees an age of exactly 300 s
    EXPECT_EQ(w.value().status, ConnectionStatus::live);
    f.clock.advance(seconds(1)); // 301 s: nothing recomputes until the next tick
    EXPECT_EQ(w.value().status, ConnectionStatus::live);
    // 300 + 1 + 29 makes 330 s, the next tick, where the age is first seen to be above 300 s.
    f.clock.advance(seconds(29));
    EXPECT_EQ(w.value(), (Freshness{delivered, ConnectionStatus::stale}));
}

TEST(Freshness, APanelFailureDelaysAtOnceAndOfflineWins)
{
    ShellFixture f;
    f.setOnline(true);
    Watched w(f);
    f.container->notifier(panelDeliverySignalProvider).deliverFetched(f.clock.now());
    f.settle();
    ASSERT_EQ(w.value().status, ConnectionStatus::live);

    const PanelIdentity panel{"dash", 4, "site-a"};
    f.container->notifier(failingPanelsProvider).mark(panel);
    f.settle();
    EXPECT_EQ(w.value().status, ConnectionStatus::delayed);

    // The panel stays marked while offline hides it, so coming back online shows delayed again and
    // not live.
    f.setOnline(false);
    EXPECT_EQ(w.value().status, ConnectionStatus::offline);
    f.setOnline(true);
    EXPECT_EQ(w.value().status, ConnectionStatus::delayed);

    f.container->notifier(failingPanelsProvider).clear(panel);
    f.settle();
    // No new delivery is needed: the clock stands still, so the first one still has age zero once
    // the mark is gone.
    EXPECT_EQ(w.value().status, ConnectionStatus::live);

    // A load in flight shows as loading until it settles.
    const auto loads = f.container->read(windowedLoadsProvider);
    // The key only has to be the same for begin() and settle(), so a default one will do.
    const QueryKey key{};
    loads->begin(key);
    f.settle();
    EXPECT_EQ(w.value().status, ConnectionStatus::loading);
    loads->settle(key);
    f.settle();
    EXPECT_EQ(w.value().status, ConnectionStatus::live);
}

// A read that found the backend failing, whichever it was, delays the data at
// once, however fresh the last delivery; a dropped feed and offline still win.
// The next answer ends it.
TEST(Freshness, AFailingBackendDelaysAtOnceUntilItAnswers)
{
    ShellFixture f;
    f.setOnline(true);
    Watched w(f);
    const QDateTime delivered = f.clock.now();
    f.container->notifier(panelDeliverySignalProvider).deliverFetched(delivered);
    f.settle();
    ASSERT_EQ(w.value().status, ConnectionStatus::live);

    f.container->notifier(backendFailingProvider).set(true);
    f.settle();
    EXPECT_EQ(w.value(), (Freshness{delivered, ConnectionStatus::delayed}));
    // By age alone 330 s would be stale, but the failure rule is checked before the age.
    f.clock.advance(seconds(330)); // past the stale age a known failure still reads as delayed
    EXPECT_EQ(w.value().status, ConnectionStatus::delayed);
    f.container->notifier(dataFeedStatusProvider).set(false);
    f.settle();
    EXPECT_EQ(w.value().status, ConnectionStatus::stale);
    // Not settled on its own, because setOnline() on the next line settles both changes together.
    f.container->notifier(dataFeedStatusProvider).set(true);
    f.setOnline(false);
    EXPECT_EQ(w.value().status, ConnectionStatus::offline);
    f.setOnline(true);

    // Moves the clock so that the new delivery's time differs from the first one, and the final
    // check can tell which of them is shown.
    f.clock.advance(seconds(5));
    f.container->notifier(panelDeliverySignalProvider).deliverFetched(f.clock.now());
    // The failing state is ended explicitly, and one settle() covers both this and the delivery.
    f.container->notifier(backendFailingProvider).set(false);
    f.settle();
    EXPECT_EQ(w.value(), (Freshness{f.clock.now(), ConnectionStatus::live}));
}

// The live socket: a dropped feed shows the data as stale until it is back,
// and a push that refreshed a panel counts as a delivery.
TEST(Freshness, TheLiveFeedsStateAndPushesCount)
{
    ShellFixture f;
    f.setOnline(true);
    Watched w(f);
    f.container->notifier(dataFeedStatusProvider).set(true);
    f.settle();
    EXPECT_EQ(w.value().status, ConnectionStatus::loading) << "up, nothing delivered yet";

    // Puts 20 s between the start and the push. bump() carries no time, so the expected value
    // shows that the push is stamped with the clock's now.
    f.clock.advance(seconds(20));
    const QDateTime pushed = f.clock.now();
    f.container->notifier(dataPushSignalProvider).bump();
    f.settle();
    EXPECT_EQ(w.value(), (Freshness{pushed, ConnectionStatus::live}));

    f.container->notifier(dataFeedStatusProvider).set(false);
    f.settle();
    // The push has age zero, so only the dropped feed can make this stale, and the time of the
    // push is kept.
    EXPECT_EQ(w.value(), (Freshness{pushed, ConnectionStatus::stale}));
    f.container->notifier(dataFeedStatusProvider).set(true);
    f.settle();
    EXPECT_EQ(w.value().status, ConnectionStatus::live);
}

// Loading, then an error: nothing was delivered; a load that ends with data
// is a delivery at the clock's now.
template <typename T, typename P>
void onlyALoadedValueCounts(ShellFixture &f, const Watched &w, std::deque<async::Completer<T>> &loads,
                            const P &provider, T loaded)
{
    // The provider must already be watched, so that exactly one load waits in the queue. A failed
    // assertion here leaves only this helper, not the calling test.
    ASSERT_EQ(loads.size(), 1u);
    f.clock.advance(seconds(5));
    // The load is failed before it is popped, since front() refers to the element in the queue.
    loads.front().fail(std::make_exception_ptr(std::runtime_error("backend down")));
    loads.pop_front();
    f.settle();
    EXPECT_EQ(w.value().lastUpdated, std::nullopt);

    // Invalidating starts a second load, which puts a new entry in the queue once settled. A load
    // that has merely started must not count either.
    f.container->invalidate(provider);
    f.settle();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(w.value().lastUpdated, std::nullopt);

    f.clock.advance(seconds(5));
    loads.front().complete(std::move(loaded));
    loads.pop_front();
    f.settle();
    // The delivery carries the time at which the load ended, 10 s after the start, and not the
    // time it was requested.
    EXPECT_EQ(w.value(), (Freshness{f.clock.now(), ConnectionStatus::live}));
}

TEST(Freshness, OnlyLoadedDashboardsCountAsADelivery)
{
    ShellFixture f;
    f.setOnline(true);
    Watched w(f);
    // An empty value counts too, because what matters is that the load succeeded. The alert list
    // is still unanswered here, and that must not hold the status back from live.
    onlyALoadedValueCounts(f, w, *f.dashboardLoads, siteDashboardsProvider, SiteDashboards{});
}

// The alert list is watched by the freshness itself, so it counts on every
// branch, the alerts screen's included.
TEST(Freshness, OnlyLoadedAlertListsCountAsADelivery)
{
    ShellFixture f;
    f.setOnline(true);
    Watched w(f);
    // Emptying the queue breaks the pending promise, so this load ends without data. The helper
    // then also shows that such an end is no delivery.
    f.dashboardLoads->clear(); // the dashboards never answer here
    alerts::Alert firing;
    firing.fingerprint = QStringLiteral("fp-1");
    onlyALoadedValueCounts(f, w, *f.alertLoads, alerts::activeAlertsProvider,
                           std::vector<alerts::Alert>{firing});
}

TEST(Freshness, AFixedClockFreezesTheAge)
{
    ShellFixtureOptions options;
    // Only the clock that ages are measured by is pinned; the timers still follow the fake clock.
    options.fixedClock = QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);
    ShellFixture f(options);
    f.setOnline(true);
    Watched w(f);
    f.container->notifier(panelDeliverySignalProvider).deliverFetched(f.clock.now());
    f.settle();
    f.clock.advance(seconds(3600)); // 120 ticks on a clock that does not move
    // On a moving clock an hour would be far beyond the 300 s limit and read as stale.
    EXPECT_EQ(w.value(), (Freshness{*options.fixedClock, ConnectionStatus::live}));
}

TEST(Freshness, TheTickerRunsOnlyWhileWatched)
{
    ShellFixture f;
    // No window is mounted here, so the ticker is the only timer that can show up in these counts.
    EXPECT_EQ(f.clock.pendingTimers(), 0);
    auto sub = f.container->listen(freshnessProvider, [](const Freshness &) {});
    EXPECT_EQ(f.clock.pendingTimers(), 1);
    sub.close(); // the last listener went: the ticker stops
    EXPECT_EQ(f.clock.pendingTimers(), 0);
    // Nothing has settled since the close, so the provider hasn't been disposed yet. Listening
    // again has to start its ticker once more without a fresh build.
    auto again = f.container->listen(freshnessProvider, [](const Freshness &) {});
    EXPECT_EQ(f.clock.pendingTimers(), 1); // back in the same turn: restarted
    again.close();
    // Settling with no listener left lets the disposal happen, which the exists() check confirms.
    f.settle(); // disposed
    EXPECT_EQ(f.clock.pendingTimers(), 0);
    EXPECT_FALSE(f.container->exists(freshnessProvider));
}

} // namespace
} // namespace vo
