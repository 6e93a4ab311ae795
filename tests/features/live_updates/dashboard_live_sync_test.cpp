// The dashboard live sync over a feed the test drives, on fake time: saves
// and additions debounced per dashboard and for the list, deletions at once,
// the lifecycle, rebuilds dropping pending work, and retries of a feed that
// could not be built. Also the decoding of the channel's publications.

#include "app/core/config/config_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/features/live_updates/dashboard_change_feed.h"
#include "app/features/live_updates/dashboard_live_sync.h"
#include "app/features/live_updates/grafana_live_change_feed.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace vo::test {
namespace {

// Decoding is strict about types and action names but lenient about numbers and a missing title.
// Fractions are cut towards zero, so version -2.9 becomes -2 and the timestamp loses its .7. A
// null or absent title becomes empty, while a title that is a number rejects the whole event, as
// does a version of 1e300.
TEST(DashboardChangeEvent, DecodesTheChannelsPublicationsAndSkipsEverythingElse)
{
    using E = std::optional<DashboardChangeEvent>;
    // The timestamp is fixed, so each publication that should decode has to carry 1700000000000;
    // the rejected ones may use any.
    const auto event = [](DashboardChangeAction a, const char *uid, qint64 v, const char *title) {
        return E(DashboardChangeEvent{a, QString::fromUtf8(uid), v,
                                      QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC),
                                      QString::fromUtf8(title)});
    };
    const std::pair<QByteArray, E> cases[] = {
        {R"({"action":"updated","dashboardUid":"tanks","version":4,"timestamp":1700000000000,"title":"Tanks"})",
         event(DashboardChangeAction::updated, "tanks", 4, "Tanks")},
        {R"({"title":null,"timestamp":1700000000000.7,"version":-2.9,"dashboardUid":"x","action":"added"})",
         event(DashboardChangeAction::added, "x", -2, "")},
        {R"({"action":"removed","dashboardUid":"x","version":1,"timestamp":1700000000000})",
         event(DashboardChangeAction::removed, "x", 1, "")},
        {R"({"action":"deleted","dashboardUid":"x","version":1,"timestamp":1})", std::nullopt},
        {R"({"action":"UPDATED","dashboardUid":"x","version":1,"timestamp":1})", std::nullopt},
        {R"({"action":"updated","version":1,"timestamp":1})", std::nullopt},
        {R"({"action":"updated","dashboardUid":"x","version":"1","timestamp":1})", std::nullopt},
        {R"({"action":"updated","dashboardUid":"x","version":1})", std::nullopt},
        {R"({"action":"updated","dashboardUid":"x","version":1e300,"timestamp":1})", std::nullopt},
        {R"({"action":"updated","dashboardUid":7,"version":1,"timestamp":1})", std::nullopt},
        {R"({"action":"updated","dashboardUid":"x","version":1,"timestamp":1,"title":5})", std::nullopt},
        {R"(["updated"])", std::nullopt},
        {"not json", std::nullopt},
        {QByteArray(R"({"action":"updated","dashboardUid":"\xff","version":1,"timestamp":1})"), std::nullopt},
    };
    for (const auto &[bytes, expected] : cases)
        EXPECT_EQ(DashboardChangeEvent::tryDecode(bytes), expected) << bytes.constData();

    // tryDecode() turns an unknown action into no event, but the function beneath the wire names
    // throws, and its message names the action.
    try {
        dashboardChangeActionFromWire(QStringLiteral("moved"));
        ADD_FAILURE() << "an unknown action was accepted";
    } catch (const DashboardChangeFormatError &e) {
        EXPECT_STREQ(e.what(), "unknown dashboard change action: moved");
    }
    // The debug text leaves out the title and the timestamp.
    EXPECT_EQ(debugText(*event(DashboardChangeAction::updated, "tanks", 4, "")),
              QStringLiteral("DashboardChangeEvent(updated, tanks, v4)"));
}

TEST(GrafanaLiveAddress, MakesTheLiveSocketAddressAndChannel)
{
    // The scheme follows the site's, https to wss and http to ws. Port and path prefix are kept,
    // and a trailing slash in the base does not become a double one.
    EXPECT_EQ(grafanaLiveWsUrl(QUrl(QStringLiteral("https://north-works.sites.example"))).toString(),
              QStringLiteral("wss://north-works.sites.example/api/live/ws"));
    EXPECT_EQ(grafanaLiveWsUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/grafana/north-works/"))).toString(),
              QStringLiteral("ws://127.0.0.1:8080/grafana/north-works/api/live/ws"));
    EXPECT_EQ(dashboardChangesChannel(12), QStringLiteral("12/plugin/vorantis-app/dashboard-changes"));
}

// Counts calls instead of opening a connection. Tests raise the feed's signals by hand to play the
// server's part.
class FakeFeed final : public DashboardChangeFeed {
public:
    QCoro::Task<> connect() override
    {
        // Counted before the check, so the first connect gives 1 and does not announce a
        // resubscription; from the second on it does, if the test asked for it. The signal goes
        // out before the connect has completed.
        ++connects;
        // A connect after a disconnect subscribes again, as the real feed does.
        if (connects > 1 && subscribesAgain)
            emit resubscribed();
        co_return;
    }
    QCoro::Task<> disconnect() override
    {
        ++disconnects;
        co_return;
    }
    void announce(DashboardChangeAction action, const char *uid)
    {
        // The version is always 1 and the time and title are empty, so the reloads in these tests
        // depend on the action and uid alone. Draining afterwards lets the sync react before the
        // caller checks anything.
        emit changes(DashboardChangeEvent{action, QString::fromUtf8(uid), 1, {}, {}});
        drainEvents();
    }
    int connects = 0;
    int disconnects = 0;
    bool subscribesAgain = false;
};

// Member order matters. The providers' lambdas write to the counters, feeds and clock through
// this, so the container is declared after them and destroyed before them, and the subscriptions
// go first of all.
class DashboardLiveSyncTest : public ::testing::Test {
protected:
    FakeClock clock;
    std::vector<std::shared_ptr<FakeFeed>> feeds; // one per build of the feed provider
    std::shared_ptr<ManualAppLifecycle> lifecycle = std::make_shared<ManualAppLifecycle>();
    // Null lets the feed build; anything else is rethrown by the provider, which then holds an
    // error.
    std::shared_ptr<std::exception_ptr> feedFailure = std::make_shared<std::exception_ptr>();
    int feedBuilds = 0;
    int listLoads = 0;
    std::map<QString, int> dashboardLoads; // "slug/uid" -> loads
    reactive::Container container{{
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
        appLifecycleProvider.overrideWithValue(std::shared_ptr<AppLifecycle>(lifecycle)),
        activeSiteProvider.overrideWithValue(
            std::optional<Site>(Site{QStringLiteral("North"), QStringLiteral("north")})),
        dashboardChangeFeedProvider.overrideWith(
            [this](reactive::Ref &) -> QCoro::Task<std::shared_ptr<DashboardChangeFeed>> {
                // Counts attempts, failed ones included, whereas feeds grows only when a build
                // succeeds.
                ++feedBuilds;
                if (*feedFailure)
                    std::rethrow_exception(*feedFailure);
                feeds.push_back(std::make_shared<FakeFeed>());
                co_return std::shared_ptr<DashboardChangeFeed>(feeds.back());
            }),
        siteDashboardsProvider.overrideWith([this](reactive::Ref &) -> QCoro::Task<SiteDashboards> {
            ++listLoads;
            co_return SiteDashboards{};
        }),
        dashboardProvider.overrideWith(
            [this](reactive::Ref &, DashboardKey key) -> QCoro::Task<CachedData<Dashboard>> {
                ++dashboardLoads[key.siteId + QLatin1Char('/') + key.uid];
                co_return CachedData<Dashboard>{};
            }),
    }};
    std::vector<reactive::Subscription> subs;

    // A listener is what makes a dashboard count as open, so "tanks" and "pumps" are open and
    // other uids are not. The first loads are drained and the load counters reset, so tests see
    // reloads only. The feed's connect count and feedBuilds are not reset, which is why a test
    // starts with one connect.
    void SetUp() override
    {
        subs.push_back(container.listen(siteDashboardsProvider, [](const auto &) {}));
        for (const char *uid : {"tanks", "pumps"})
            subs.push_back(container.listen(
                dashboardProvider(DashboardKey{QStringLiteral("north"), QString::fromUtf8(uid)}),
                [](const auto &) {}));
        subs.push_back(container.listen(dashboardLiveSyncProvider, [](const auto &) {}));
        drainEvents();
        listLoads = 0;
        dashboardLoads.clear();
    }
    // The newest feed. After a rebuild this is a different object, so a test that still needs the
    // old one must keep its own pointer.
    FakeFeed *feed() { return feeds.back().get(); }
    int loads(const char *uid) { return dashboardLoads[QStringLiteral("north/") + QString::fromUtf8(uid)]; }
    // Advancing fires the timers that are due; draining then runs the work they started, so
    // counters can be checked on return.
    void advance(std::chrono::milliseconds span)
    {
        clock.advance(span);
        drainEvents();
    }
    void setLifecycle(AppLifecycleState state)
    {
        lifecycle->set(state);
        drainEvents();
    }
    DashboardLiveSync &sync() { return container.notifier(dashboardLiveSyncProvider); }
};

// Each save restarts its dashboard's own 300 s wait. Tanks is saved at 0, 100 and 200 s and so is
// due at 500 s; pumps is saved once at 100 s and is due at 400 s.
TEST_F(DashboardLiveSyncTest, ABurstOfSavesReloadsOnceOneIntervalAfterTheLast)
{
    EXPECT_EQ(feed()->connects, 1);
    feed()->announce(DashboardChangeAction::updated, "tanks");
    advance(100s);
    feed()->announce(DashboardChangeAction::updated, "tanks");
    feed()->announce(DashboardChangeAction::updated, "pumps"); // its own key
    advance(100s);
    feed()->announce(DashboardChangeAction::updated, "tanks");
    // The time is now 499 s: pumps has reloaded and taken the list with it, while tanks has one
    // second left.
    advance(299s);
    EXPECT_EQ(loads("pumps"), 1);
    EXPECT_EQ(loads("tanks"), 0);
    EXPECT_EQ(listLoads, 1);
    advance(1s);
    EXPECT_EQ(loads("tanks"), 1);
    // Every dashboard reload that falls due also reloads the list, so two dashboards make two list
    // loads.
    EXPECT_EQ(listLoads, 2);
    advance(600s);
    EXPECT_EQ(loads("tanks"), 1);
    EXPECT_EQ(sync().pendingCount(), 0);
}

// Additions share one pending entry for the list, so before the deletion two things wait: the save
// of tanks and the list.
TEST_F(DashboardLiveSyncTest, ADeletionActsAtOnceAndCancelsOnlyThatDashboardsSave)
{
    feed()->announce(DashboardChangeAction::updated, "tanks");
    feed()->announce(DashboardChangeAction::added, "new-one");
    feed()->announce(DashboardChangeAction::added, "another");
    advance(10s);
    feed()->announce(DashboardChangeAction::removed, "tanks");
    // No time has passed since the deletion was announced, so this load is the deletion's own and
    // not the debounced save.
    EXPECT_EQ(loads("tanks"), 1);
    EXPECT_EQ(listLoads, 1);
    EXPECT_EQ(sync().pendingCount(), 1); // the list reload of the additions

    // This reaches 310 s, past both the list's due time and the one the cancelled save would have
    // had.
    advance(300s);
    EXPECT_EQ(loads("tanks"), 1); // the cancelled save never runs
    EXPECT_EQ(listLoads, 2);      // one reload for both additions
}

TEST_F(DashboardLiveSyncTest, FollowsTheLifecycle)
{
    // Losing focus alone keeps the connection; it is given up only once the app is hidden.
    setLifecycle(AppLifecycleState::inactive);
    EXPECT_EQ(feed()->disconnects, 0);
    setLifecycle(AppLifecycleState::hidden);
    EXPECT_EQ(feed()->disconnects, 1);
    setLifecycle(AppLifecycleState::resumed);
    EXPECT_EQ(feed()->connects, 2);
    // This feed does not announce a resubscription, so the catch-up comes from the return to the
    // foreground itself.
    EXPECT_EQ(listLoads, 1); // caught up once
    setLifecycle(AppLifecycleState::paused);
    setLifecycle(AppLifecycleState::detached);
    // Paused and detached each ask for a disconnect, even with no connect in between, so
    // disconnecting an already disconnected feed has to be harmless.
    EXPECT_EQ(feed()->disconnects, 3);
}

TEST_F(DashboardLiveSyncTest, EveryGapIsCaughtUpOnceByReloadingTheListAndTheOpenDashboards)
{
    // Takes running totals, not the loads since the last check. Equal counts show that the list
    // and both dashboards reloaded together.
    const auto caughtUp = [&](int times) {
        EXPECT_EQ(listLoads, times);
        EXPECT_EQ(loads("tanks"), times);
        EXPECT_EQ(loads("pumps"), times);
    };
    // The client mended a dropped connection and subscribed again.
    emit feed()->resubscribed();
    drainEvents();
    caughtUp(1);

    // Back from the background on a feed that subscribes again: once, not twice.
    feed()->subscribesAgain = true;
    setLifecycle(AppLifecycleState::hidden);
    // Two causes meet here, the return to the foreground and the resubscription that connect()
    // announces, and they must add up to one reload.
    setLifecycle(AppLifecycleState::resumed);
    caughtUp(2);
    // And on one that does not (it never let go of its connection): once too.
    feed()->subscribesAgain = false;
    // The app was only inactive, so the feed was not disconnected, yet the return still reloads.
    setLifecycle(AppLifecycleState::inactive);
    setLifecycle(AppLifecycleState::resumed);
    caughtUp(3);

    // A feed the server ended is replaced after the back-off; the new one has the gap to catch up.
    emit feed()->ended();
    drainEvents();
    // The end of a feed reloads nothing by itself; the totals move only when the replacement is
    // up.
    caughtUp(3);
    advance(1s);
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_EQ(feed()->connects, 1);
    // The new feed has connected just once and so announced no resubscription. The sync itself has
    // to remember that there was a gap.
    caughtUp(4);
    EXPECT_EQ(sync().pendingCount(), 0);
}

TEST_F(DashboardLiveSyncTest, ARebuildDropsPendingReloads)
{
    feed()->announce(DashboardChangeAction::updated, "tanks");
    feed()->announce(DashboardChangeAction::added, "x");
    // Keeps the old feed reachable, since feed() returns the new one after the rebuild.
    const auto old = feeds.back();
    container.invalidate(dashboardChangeFeedProvider); // as on a site switch
    drainEvents();
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_EQ(old->disconnects, 1);
    EXPECT_EQ(feed()->connects, 1);
    EXPECT_EQ(sync().pendingCount(), 0);
    // Beyond the empty pending count, no timer may be left on the clock, or a save from the old
    // site could reload something after the switch.
    EXPECT_EQ(clock.pendingTimers(), 0);
    advance(600s);
    EXPECT_EQ(loads("tanks"), 0);
    // Unlike a feed that ended, a provider rebuilt on purpose causes no catch-up reload. The wait
    // of 600 s is twice the debounce, so a surviving timer would have shown.
    EXPECT_EQ(listLoads, 0);
}

TEST_F(DashboardLiveSyncTest, AFeedThatCouldNotBeBuiltIsRetriedWithBackOffButAMissingSessionIsNot)
{
    *feedFailure = std::make_exception_ptr(std::runtime_error("GET /api/org failed"));
    container.invalidate(dashboardChangeFeedProvider);
    drainEvents();
    // The failed build from the invalidation is already counted, so what follows measures retries
    // alone.
    const int builds = feedBuilds;
    EXPECT_TRUE(container.read(dashboardLiveSyncProvider).hasError());
    // The wait doubles after a failure: the first retry comes at 1 s, the second 2 s later at 3 s.
    // The check at 2 s in between must find no new attempt.
    advance(1s);
    EXPECT_EQ(feedBuilds, builds + 1);
    advance(1s);
    EXPECT_EQ(feedBuilds, builds + 1); // the next step waits 2 s
    advance(1s);
    EXPECT_EQ(feedBuilds, builds + 2);

    *feedFailure = nullptr;
    setLifecycle(AppLifecycleState::hidden);
    // Returning to the foreground rebuilds the feed at once, and the waiting retry must be
    // cancelled with it, as the empty clock below confirms.
    setLifecycle(AppLifecycleState::resumed); // does not wait for the back-off
    EXPECT_FALSE(container.read(dashboardLiveSyncProvider).hasError());
    EXPECT_EQ(clock.pendingTimers(), 0);

    *feedFailure =
        std::make_exception_ptr(std::logic_error("Not authenticated — live updates need a session"));
    container.invalidate(dashboardChangeFeedProvider);
    drainEvents();
    // The error is reported just as for the failed request, but no retry is scheduled: waiting
    // would not bring a session.
    EXPECT_TRUE(container.read(dashboardLiveSyncProvider).hasError());
    EXPECT_EQ(clock.pendingTimers(), 0); // a sign-in rebuilds it
}

} // namespace
} // namespace vo::test
