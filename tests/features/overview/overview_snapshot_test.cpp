// The overview snapshot over a dashboard and panel data that the test
// answers by hand: what counts as a data panel, settled, fresh and read; the
// cached copy before the live one; and how composites are graded and headlined.

#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/overview/overview_snapshot.h"
#include "lib/async/shared_task.h"
#include "tests/features/overview/overview_fixtures.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace vo::overview {
namespace overview_snapshot_test {

using test::defaults;

// Runs the overview snapshot provider in a container where the target, theme, dashboards and panel
// data all come from a SnapshotSources that the test fills in by hand. A test completes or fails a
// request, calls settle() to carry the result through the providers, and then checks the counts,
// readings and timestamps in latest. Whatever is left unanswered stays pending, so partly loaded
// states can be held still and examined. The composite test at the end needs no container: it
// builds slots and readings directly and grades them.
const QString kSlug = QStringLiteral("north-works");
const QString kUid = QStringLiteral("north-works-overview");
const QDateTime kFetched = QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::UTC);

// Panel data and dashboards answered when the test says so.
class SnapshotSources {
public:
    // Keyed by panel id. Looking up an id creates its pending completer, so it does not matter
    // whether the test or the provider asks first, and a panel the test never answers simply stays
    // loading.
    std::map<qint64, async::Completer<PanelFrames>> data;
    async::Completer<CachedData<Dashboard>> live;
    std::optional<CachedData<Dashboard>> cached;

    std::vector<reactive::Override> overrides(std::optional<OverviewTarget> target)
    {
        return {
            overviewTargetProvider.overrideWithValue(target),
            grafanaThemeProvider.overrideWithValue(test::darkTheme()),
            dashboardProvider.overrideWith(
                [this](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                    auto t = live.task();
                    co_return co_await t;
                }),
            cachedDashboardProvider.overrideWith(
                [this](reactive::Ref &, DashboardKey) -> QCoro::Task<std::optional<CachedData<Dashboard>>> {
                    co_return std::optional<CachedData<Dashboard>>(
                        cached); // a copy: the task moves what it returns
                }),
            panelDataProvider.overrideWith([this](reactive::Ref &, PanelKey key) -> QCoro::Task<PanelFrames> {
                // The task comes from whichever completer is in the map when the read starts, so a
                // replacement takes effect only on the next read.
                auto t = data[key.panelId].task();
                co_return co_await t;
            }),
        };
    }
};

Dashboard overviewDashboard()
{
    // Below 80 is healthy, from 80 a warning and from 90 an alarm: 72 reads healthy, 85 a warning
    // and 95 an alarm.
    const std::string tank = defaults("percent", 1, {"green", "orange@80", "red@90"});
    Dashboard d;
    d.uid = kUid;
    // Panels 1 to 5 are the data panels; text panel 9 and row 20 are there to be left out of the
    // count. Panels 3 and 4 sit inside the row, so they are counted only if its children are
    // visited. The table stays last because a test drops it with pop_back().
    d.panels = {test::panel(1, "stat", "Tank 1 level", tank),
                test::panel(2, "gauge", "Boiler 1 temperature", tank), test::panel(9, "text", "Shift notes"),
                test::rowPanel(20, "Pumps", 8,
                               std::vector<Panel>{test::panel(3, "stat", "Pump 1 pressure", tank),
                                                  test::panel(4, "stat", "Pump 2 pressure", tank)}),
                test::panel(5, "table", "Equipment", "{}")};
    return d;
}

PanelFrames framesOf(std::vector<std::optional<double>> values, bool fromCache = false)
{
    return PanelFrames{{test::series(values)}, kFetched, fromCache};
}

// Holds one container and the newest snapshot. The overrides point into sources, which is
// therefore declared before the container and outlives it. The subscription keeps the snapshot
// provider listened to between reads.
class OverviewSnapshotTest : public ::testing::Test {
protected:
    SnapshotSources sources;
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription keep;
    OverviewSnapshotPtr latest;

    // Sources that should be there from the first read, such as the cached copy, have to be set
    // before this call; completers may be answered before or after it.
    void start(std::optional<OverviewTarget> target = OverviewTarget{kSlug, kUid})
    {
        container = std::make_unique<reactive::Container>(sources.overrides(target));
        keep = container->listen(
            overviewSnapshotProvider, [this](const OverviewSnapshotPtr &s) { latest = s; }, true);
        settle();
    }
    // Events are drained first so that answered tasks resume and deliver their results, and the
    // flush then updates what depends on them. The final read makes latest current even if the
    // listener was not told of a change.
    void settle()
    {
        vo::test::drainEvents();
        container->flush();
        latest = container->read(overviewSnapshotProvider);
    }
};

TEST_F(OverviewSnapshotTest, NoneWithoutATargetOrADashboard)
{
    start(std::nullopt);
    EXPECT_FALSE(latest);
    container.reset();

    start(); // the live request is still out and nothing is cached
    EXPECT_FALSE(latest);
}

TEST_F(OverviewSnapshotTest, TheCachedCopyFirstThenTheLiveOne)
{
    Dashboard cachedCopy = overviewDashboard();
    // Drops panel 5, so the panel count tells the copies apart: 4 for the cached one, 5 for the
    // live one.
    cachedCopy.panels.pop_back();
    sources.cached = CachedData<Dashboard>{cachedCopy, kFetched, true};
    start();
    ASSERT_TRUE(latest);
    EXPECT_TRUE(latest->isStale);
    EXPECT_EQ(latest->staleTimestamp, kFetched);
    EXPECT_EQ(latest->panelCount, 4);

    // Ten minutes after the cached copy's time, so the check below can tell whose timestamp was
    // taken.
    const QDateTime now = kFetched.addSecs(600);
    sources.live.complete(CachedData<Dashboard>{overviewDashboard(), now, false});
    settle();
    ASSERT_TRUE(latest);
    EXPECT_FALSE(latest->isStale);
    EXPECT_EQ(latest->staleTimestamp, now); // set also when fresh
    EXPECT_EQ(latest->panelCount, 5);
}

TEST_F(OverviewSnapshotTest, CountsWhatHasArrived)
{
    sources.live.complete(CachedData<Dashboard>{overviewDashboard(), kFetched, false});
    start();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->panelCount, 5); // rows and text are no data panels
    EXPECT_EQ(latest->settledCount, 0);
    EXPECT_TRUE(latest->readings.empty());

    sources.data[1].complete(framesOf({70, 72})); // live, healthy
    sources.data[2].fail(
        std::make_exception_ptr(std::runtime_error("query failed"))); // failed, nothing earlier
    sources.data[3].complete(framesOf({95}, /*fromCache=*/true));     // cached, alarm
    // Without its last field the series has no values left. The panel has still answered, so it
    // counts as settled and fresh but yields no reading.
    DataFrame timesOnly = test::series({1.0});
    timesOnly.fields.pop_back();
    sources.data[5].complete(PanelFrames{{timesOnly}, kFetched, false}); // live, no value field
    settle();                                                            // panel 4 has not answered

    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->panelCount, 5);
    // Settled means answered in whatever way: panels 1, 2, 3 and 5. Panel 2 failed and panel 3
    // came from the cache, which leaves two of the four fresh.
    EXPECT_EQ(latest->settledCount, 4);
    EXPECT_EQ(latest->freshCount, 2); // panels 1 and 5
    EXPECT_EQ(latest->failedCount, 1); // panel 2
    std::vector<qint64> read;
    for (const auto &[id, reading] : latest->readings)
        read.push_back(id);
    EXPECT_EQ(read, (std::vector<qint64>{1, 3}));
    EXPECT_EQ(latest->readingFor(3)->health, HealthLevel::alarm);
    // Only panel 1 is healthy, at 72; panel 3 has a reading too, but 95 is past the red limit.
    EXPECT_EQ(latest->plantHealth.healthy, 1);

    // The backend fails the next read of panel 1: its last reading stays, but
    // it no longer reports fresh data until a read comes through again.
    const PanelKey tank1{kSlug, kUid, 1};
    // The old completer is already answered, so a new one must be in the map before the
    // invalidation makes the provider read again. The settle() that follows lets that read start
    // before it is failed.
    sources.data[1] = async::Completer<PanelFrames>();
    container->invalidate(panelDataProvider(tank1));
    settle();
    sources.data[1].fail(std::make_exception_ptr(std::runtime_error("HTTP 503")));
    settle();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->freshCount, 1); // panel 5 only
    ASSERT_TRUE(latest->readingFor(1));
    EXPECT_EQ(latest->settledCount, 4);
    EXPECT_EQ(latest->failedCount, 2); // panel 1 with its earlier data, and panel 2

    sources.data[1] = async::Completer<PanelFrames>();
    container->invalidate(panelDataProvider(tank1));
    settle();
    // One good answer clears the failure: panels 1 and 5 are fresh again and only panel 2 still
    // counts as failed.
    sources.data[1].complete(framesOf({71}));
    settle();
    EXPECT_EQ(latest->freshCount, 2);
    EXPECT_EQ(latest->failedCount, 1);
}

TEST_F(OverviewSnapshotTest, OnlyRowsAndTextMakeAnEmptySnapshot)
{
    // A dashboard without data panels still gives a snapshot, with zero counts. This differs from
    // the null snapshot that means there is no dashboard to show.
    Dashboard d;
    d.uid = kUid;
    d.panels = {test::rowPanel(1, "Notes", 0), test::panel(2, "text", "Shift notes")};
    sources.live.complete(CachedData<Dashboard>{d, kFetched, false});
    start();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->panelCount, 0);
    EXPECT_TRUE(latest->readings.empty());
    EXPECT_EQ(latest->plantHealth.healthy, 0);
}

// A composite of the given member levels (and which member is primary) graded
// against a snapshot that holds those readings.
TEST(OverviewComposite, HealthAndHeadline)
{
    const std::string tank = defaults("percent", 1, {"green", "orange@80", "red@90"});
    // Only the primary member carries the equipment option; the others have no role at all.
    const auto member = [&](qint64 id, bool primary) {
        Panel p = test::panel(id, "stat", "M", tank);
        if (primary)
            p.options["equipment"] = boost::json::object{{"id", "tank-2"}, {"role", "primary"}};
        return std::make_shared<CcValueSlot>(p);
    };
    // One value from each band of the thresholds above. For unknown there is no value, and the
    // loop then leaves that panel out of the readings.
    const auto levelValue = [](HealthLevel l) -> std::optional<double> {
        switch (l) {
        case HealthLevel::alarm:
            return 95;
        case HealthLevel::warning:
            return 85;
        case HealthLevel::healthy:
            return 50;
        case HealthLevel::unknown:
            break;
        }
        return std::nullopt; // no reading
    };
    // In the first case the two results part ways: the primary at position 1 is healthy and gives
    // the headline, yet the health is alarm because the other member is worse. In the second there
    // is no primary, so the first of the two alarms, at position 1, is the headline.
    const struct {
        const char *name;
        std::vector<HealthLevel> levels;
        // Like headline, a zero-based position in levels, whereas panel ids start at 1.
        int primary; // -1 for none
        HealthLevel health;
        int headline;
    } cases[] = {
        {"primary speaks whatever the others hold",
         {HealthLevel::alarm, HealthLevel::healthy},
         1,
         HealthLevel::alarm,
         1},
        {"worst member, first of a tie",
         {HealthLevel::warning, HealthLevel::alarm, HealthLevel::alarm},
         -1,
         HealthLevel::alarm,
         1},
        {"members without readings rank last",
         {HealthLevel::unknown, HealthLevel::healthy},
         -1,
         HealthLevel::healthy,
         1},
        {"nothing read", {HealthLevel::unknown, HealthLevel::unknown}, -1, HealthLevel::unknown, 0},
    };
    for (const auto &c : cases) {
        OverviewSnapshot snapshot;
        std::vector<CcSlotPtr> members;
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            members.push_back(member(qint64(i + 1), int(i) == c.primary));
            // Each reading is stored under its member's panel id, which is how the composite's
            // members find theirs in the snapshot.
            if (const auto v = levelValue(c.levels[i]))
                snapshot.readings.insert(qint64(i + 1), std::make_shared<PanelReading>(
                                                            test::readingOf(members.back()->panel, {*v})));
        }
        const CcCompositeSlot composite(EquipmentRef{QStringLiteral("tank-2")}, members,
                                        QStringLiteral("Tanks"));
        EXPECT_EQ(compositeHealthOf(composite, &snapshot), c.health) << c.name;
        // Compares pointers, so the headline must be the very slot that was passed in; equal
        // panels would not do for the tie.
        EXPECT_EQ(compositeHeadlineOf(composite, &snapshot), members[std::size_t(c.headline)]) << c.name;
        // Without a snapshot the health is unknown, but there is still a headline: the primary if
        // there is one, otherwise the first member.
        EXPECT_EQ(compositeHealthOf(composite, nullptr), HealthLevel::unknown) << c.name;
        EXPECT_EQ(compositeHeadlineOf(composite, nullptr),
                  members[std::size_t(c.primary < 0 ? 0 : c.primary)])
            << c.name;
    }
    // A composite made without members grades and headlines nothing.
    const CcCompositeSlot empty(EquipmentRef{QStringLiteral("tank-2")}, {}, QStringLiteral("Tanks"));
    const OverviewSnapshot snapshot;
    EXPECT_EQ(compositeHealthOf(empty, &snapshot), HealthLevel::unknown);
    // With no member to fall back on, the headline is null, so callers have to allow for that.
    EXPECT_EQ(compositeHeadlineOf(empty, &snapshot), nullptr);
    EXPECT_EQ(empty.displayName(), "Tanks");
}

} // namespace overview_snapshot_test
} // namespace vo::overview
