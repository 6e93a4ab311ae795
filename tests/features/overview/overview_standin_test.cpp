// The overview model in the whole client against the stand-in: the snapshot
// shows the locally cached dashboard while the live one is held back, then the
// live one.

#include "app/data/grafana/dashboard_providers.h"
#include "tests/app/composed_app.h"
#include "tests/features/overview/overview_standin_fixture.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::overview {
namespace {

using vo::test::processUntil;

TEST_F(OverviewAgainstTheStandIn, ShowsTheCachedDashboardUntilTheLiveOneArrives)
{
    startClient();
    ASSERT_TRUE(processUntil([&] { return liveAndSettled(); }));
    // The live answer is in the local cache once the cache reports it.
    const DashboardKey key{kStandInSite, kStandInOverview};
    subs.push_back(container->listen(cachedDashboardProvider(key), [](const auto &) {}));
    ASSERT_TRUE(vo::test::waitUntilCached(*container, key));
    const QDateTime cachedAt = (*container->read(cachedDashboardProvider(key)).valueOrNull())->fetchedAt;

    // A restart whose dashboard request is held back by the stand-in.
    stopClient();
    fault("GET /grafana/north-works/api/dashboards/uid/north-works-overview delay_ms=60000");
    startClient();
    ASSERT_TRUE(processUntil([&] { return snapshot() != nullptr; }));
    EXPECT_TRUE(snapshot()->isStale) << requests.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(snapshot()->staleTimestamp, cachedAt);
    EXPECT_GT(snapshot()->panelCount, 0);

    // The cached dashboard can be on screen before the live request reaches
    // the stand-in, and a slow run may send it again: let every held request
    // through until the live dashboard is in.
    ASSERT_TRUE(processUntil([&] {
        faultTimers.advance(60s);
        return snapshot() && !snapshot()->isStale;
    }));
    ASSERT_TRUE(snapshot()->staleTimestamp);
    EXPECT_GE(*snapshot()->staleTimestamp, cachedAt);
}

} // namespace
} // namespace vo::overview
