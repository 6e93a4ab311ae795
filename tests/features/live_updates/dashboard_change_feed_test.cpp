// The Grafana Live change feed against the stand-in, end to end: a save in
// the site's Grafana reaches the feed, and after the debounce the open
// dashboard and the list reload; a deletion reloads at once; what changed
// while the connection was down is caught up when the client subscribes
// again. Also the feed's own rules: a token refresh changes the header of the
// next connection, a client that could not connect is dropped.

#include "app/core/config/config_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/features/live_updates/dashboard_live_sync.h"
#include "app/features/live_updates/grafana_live_change_feed.h"
#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace vo::test {
namespace {

const QString kSite = QStringLiteral("north-works");

struct FeedRig {
    FakeClock clock;
    SimHarness sim{7, &clock};
    QByteArray token =
        sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1")).idToken;
    std::shared_ptr<GrafanaLiveChangeFeed> feed;
    std::weak_ptr<centrifuge::Client> client; // the latest one
    int clientsMade = 0;

    explicit FeedRig(const QString &site = kSite)
    {
        const QUrl base = sim.url(QStringLiteral("/grafana/") + site);
        feed = std::make_shared<GrafanaLiveChangeFeed>(
            grafanaLiveWsUrl(base), dashboardChangesChannel(1),
            [this] {
                return centrifuge::Headers{{"X-JWT-Assertion", token}};
            },
            [this](const QUrl &url, centrifuge::ClientOptions options) {
                ++clientsMade;
                options.timers = &clock;
                // Fake time leaps far past the server's pings before the
                // loopback delivers them: that silence is the test's, not a
                // dead connection's.
                options.maxServerPingDelay = std::chrono::hours(24);
                auto made = std::make_shared<centrifuge::Client>(url, std::move(options));
                client = made;
                return made;
            });
        sim.server().faults().setTimers(clock);
    }
    void save(const char *uid)
    {
        ASSERT_EQ(
            sim.send("POST",
                     QStringLiteral("/sim/grafana/%1/dashboards/%2/save").arg(kSite, QString::fromUtf8(uid)))
                .status,
            200);
    }
};

// The dashboard live sync over the rig's feed, with the given dashboards
// open, counting the reloads of the list and of each dashboard.
struct SyncRig {
    std::map<QString, int> loads; // uid -> loads
    int listLoads = 0;
    reactive::Container container;
    std::vector<reactive::Subscription> subs;

    SyncRig(FeedRig &rig, std::initializer_list<const char *> open)
        : container({
              appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&rig.clock)),
              appLifecycleProvider.overrideWithValue(
                  std::shared_ptr<AppLifecycle>(std::make_shared<ManualAppLifecycle>())),
              activeSiteProvider.overrideWithValue(std::optional<Site>(Site{QStringLiteral("North"), kSite})),
              dashboardChangeFeedProvider.overrideWithValue(std::shared_ptr<DashboardChangeFeed>(rig.feed)),
              siteDashboardsProvider.overrideWith([this](reactive::Ref &) -> QCoro::Task<SiteDashboards> {
                  ++listLoads;
                  co_return SiteDashboards{};
              }),
              dashboardProvider.overrideWith(
                  [this](reactive::Ref &, DashboardKey key) -> QCoro::Task<CachedData<Dashboard>> {
                      ++loads[key.uid];
                      co_return CachedData<Dashboard>{};
                  }),
          })
    {
        subs.push_back(container.listen(siteDashboardsProvider, [](const auto &) {}));
        for (const char *uid : open)
            subs.push_back(container.listen(dashboardProvider(DashboardKey{kSite, QString::fromUtf8(uid)}),
                                            [](const auto &) {}));
        subs.push_back(container.listen(dashboardLiveSyncProvider, [](const auto &) {}));
        processUntil([&] { return rig.sim.backend().grafanaLive().subscribers(kSite) == 1; });
        processUntil([&] { return container.read(dashboardLiveSyncProvider).hasValue(); });
        loads.clear();
        listLoads = 0;
    }
    DashboardLiveSync &sync() { return container.notifier(dashboardLiveSyncProvider); }
};

TEST(GrafanaLiveChangeFeed, ASaveInGrafanaReloadsTheOpenDashboardAfterTheDebounce)
{
    FeedRig rig;
    SyncRig app(rig, {"north-works-tanks"});
    ASSERT_TRUE(app.container.read(dashboardLiveSyncProvider).hasValue());
    auto &loads = app.loads;
    int &listLoads = app.listLoads;

    rig.save("north-works-tanks");
    auto &sync = app.sync();
    ASSERT_TRUE(processUntil([&] { return sync.pendingCount() == 1; }));
    rig.clock.advance(299s);
    drainEvents();
    EXPECT_EQ(loads[QStringLiteral("north-works-tanks")], 0);
    rig.clock.advance(1s);
    drainEvents();
    EXPECT_EQ(loads[QStringLiteral("north-works-tanks")], 1);
    EXPECT_EQ(listLoads, 1);

    rig.sim.send("DELETE", QStringLiteral("/grafana/north-works/api/dashboards/uid/north-works-tanks"), {},
                 {{"Authorization", "Bearer " + rig.token}});
    ASSERT_TRUE(processUntil([&] { return loads[QStringLiteral("north-works-tanks")] == 2; }));
    EXPECT_EQ(sync.pendingCount(), 0);
}

TEST(GrafanaLiveChangeFeed, WhatChangedDuringADropIsCaughtUpWhenTheClientSubscribesAgain)
{
    FeedRig rig;
    rig.sim.server().faults().add(
        *sim::parseFaultRule(QStringLiteral("WS /grafana/*/api/live/ws drop_after_s=10 count=1")).rule);
    SyncRig app(rig, {"north-works-tanks", "north-works-pumps"});
    ASSERT_TRUE(app.container.read(dashboardLiveSyncProvider).hasValue());
    ASSERT_EQ(rig.clientsMade, 1);

    rig.clock.advance(10s); // the stand-in cuts the connection
    ASSERT_TRUE(processUntil([&] {
        auto client = rig.client.lock();
        return client && client->state() == centrifuge::Client::State::disconnected;
    }));
    // While it is down, one dashboard is saved and another deleted: nobody hears of it.
    rig.save("north-works-tanks");
    ASSERT_EQ(rig.sim
                  .send("DELETE", QStringLiteral("/grafana/north-works/api/dashboards/uid/north-works-pumps"),
                        {}, {{"Authorization", "Bearer " + rig.token}})
                  .status,
              200);
    drainEvents();
    EXPECT_EQ(app.listLoads, 0);

    // The client comes back by itself and subscribes again: the list and
    // every open dashboard reload, once, and nothing waits for a debounce.
    rig.clock.advance(1s);
    ASSERT_TRUE(processUntil([&] { return rig.sim.backend().grafanaLive().subscribers(kSite) == 1; }));
    EXPECT_TRUE(processUntil([&] {
        return app.listLoads == 1 && app.loads["north-works-tanks"] == 1 &&
               app.loads["north-works-pumps"] == 1;
    })) << "list "
        << app.listLoads << ", tanks " << app.loads["north-works-tanks"] << ", pumps "
        << app.loads["north-works-pumps"];
    drainEvents();
    EXPECT_EQ(app.listLoads, 1);
    EXPECT_EQ(app.sync().pendingCount(), 0);
    EXPECT_EQ(rig.clientsMade, 1); // the same client mended its connection

    // The channel works again: the next save arrives as a save.
    rig.save("north-works-tanks");
    ASSERT_TRUE(processUntil([&] { return app.sync().pendingCount() == 1; }));
}

TEST(GrafanaLiveChangeFeed, PresentsTheRefreshedTokenOnTheNextConnection)
{
    FeedRig rig;
    runTask(rig.feed->connect());
    runTask(rig.feed->connect()); // a client exists: nothing happens
    EXPECT_EQ(rig.clientsMade, 1);
    const QByteArray first = rig.token;
    rig.sim.now = rig.sim.now.addSecs(60);
    rig.token =
        rig.sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1"))
            .idToken;
    ASSERT_NE(rig.token, first);
    rig.feed->refreshAuth();
    EXPECT_EQ(rig.sim.backend().grafanaLive().subscribers(kSite), 1); // not reconnected for it

    runTask(rig.feed->disconnect());
    EXPECT_FALSE(rig.feed->hasClient());
    ASSERT_TRUE(processUntil([&] { return rig.sim.backend().grafanaLive().openSessions() == 0; }));
    runTask(rig.feed->connect()); // a new client and subscription
    EXPECT_EQ(rig.clientsMade, 2);
    ASSERT_TRUE(processUntil([&] { return rig.sim.backend().grafanaLive().subscribers(kSite) == 1; }));
}

TEST(GrafanaLiveChangeFeed, DropsAClientThatCouldNotConnect)
{
    FeedRig rig;
    rig.token = "not-a-token";
    EXPECT_THROW(runTask(rig.feed->connect()), std::exception);
    EXPECT_FALSE(rig.feed->hasClient());
    rig.token =
        rig.sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1"))
            .idToken;
    runTask(rig.feed->connect());
    EXPECT_EQ(rig.clientsMade, 2);
    EXPECT_TRUE(rig.feed->hasClient());
}

} // namespace
} // namespace vo::test
