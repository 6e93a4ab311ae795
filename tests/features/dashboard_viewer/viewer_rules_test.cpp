/*
 * Checks the viewer's decision functions with hand-made values, without creating a widget or
 * running an event loop. Asynchronous states are built from loading, data and error, and
 * withPrevious() puts an earlier state beneath a newer one. The two state tests treat that earlier
 * state differently: a dashboard that fails after having loaded shows the failure, while a panel
 * tile goes on showing its data. The remaining tests cover row overrides and the opacity curve of
 * the landing ring.
 */
#include "app/data/grafana/query_exceptions.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"
#include "app/features/dashboard_viewer/focus_landing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vo;

namespace {

// The two failures differ by exception type: the timeout gives the tile a message to show, and the
// plain runtime error gives none.
const auto kFailed = std::make_exception_ptr(std::runtime_error("down"));
const auto kTimedOut = std::make_exception_ptr(QueryTimeoutException(QStringLiteral("Too long.")));

// A load in progress that still carries its last outcome, which may be data or an error. That is
// what separates a reload from a first load in the tables below.
template <typename T> reactive::AsyncValue<T> refreshing(reactive::AsyncValue<T> previous)
{
    return reactive::AsyncValue<T>::loading().withPrevious(previous);
}

} // namespace

TEST(DashboardViewerRules, BodyFollowsTheDashboardsState)
{
    using AV = reactive::AsyncValue<CachedData<Dashboard>>;
    const AV data = AV::data(CachedData<Dashboard>{});
    struct Case {
        const char *name;
        AV state;
        DashboardBodyState body;
    } cases[] = {
        {"nothing yet", AV::loading(), DashboardBodyState::skeleton},
        {"failed", AV::error(kFailed), DashboardBodyState::failed},
        {"failed after an earlier dashboard", AV::error(kFailed).withPrevious(data),
         DashboardBodyState::failed},
        {"loaded", data, DashboardBodyState::content},
        {"reloading keeps the content", refreshing(data), DashboardBodyState::content},
        {"retrying keeps the message", refreshing(AV::error(kFailed)), DashboardBodyState::failed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dashboardBodyStateFor(c.state), c.body) << c.name;
}

TEST(DashboardViewerRules, RowOverridesKeepOnlyChangesFromTheAuthoredState)
{
    Panel open;
    open.id = 1;
    open.type = QStringLiteral("row");
    // Both rows have the same type and differ in id and authored state: row 1 starts open and row
    // 2 starts collapsed.
    Panel closed = open;
    closed.id = 2;
    closed.collapsed = true;

    RowCollapseOverrides o;
    o = withRowCollapsed(o, open, true);
    EXPECT_EQ(o, (RowCollapseOverrides{{1, true}}));
    EXPECT_TRUE(isRowCollapsed(o, open));
    o = withRowCollapsed(o, closed, false);
    EXPECT_FALSE(isRowCollapsed(o, closed));
    // Putting both rows back to their authored state removes their entries, {1, true} and {2,
    // false}, so the map ends up empty. Row 2 is then collapsed through its own flag.
    o = withRowCollapsed(o, open, false);
    o = withRowCollapsed(o, closed, true);
    EXPECT_TRUE(o.isEmpty());
    EXPECT_TRUE(isRowCollapsed(o, closed));
}

TEST(DashboardViewerRules, TileShowsOneStateOfItsData)
{
    using AV = reactive::AsyncValue<TilePanelFrames>;
    const AV data = AV::data(TilePanelFrames{});
    struct Case {
        const char *name;
        QString type;
        AV state;
        // With an earlier timeout carried along, a new load shows the error whether this is true
        // or false. A load that carries nothing shows loading.
        bool pendingRetry;
        PanelTileBody body;
    } cases[] = {
        {"row", "row", AV::loading(), false, PanelTileBody::row},
        {"text never loads", "text", AV::loading(), false, PanelTileBody::text},
        {"first load", "stat", AV::loading(), false, PanelTileBody::loading},
        {"loaded", "stat", data, false, PanelTileBody::panel},
        {"a refresh keeps the data", "stat", refreshing(data), false, PanelTileBody::panel},
        {"failed", "stat", AV::error(kFailed), false, PanelTileBody::error},
        {"failed with data shows the data", "gauge", AV::error(kFailed).withPrevious(data), false,
         PanelTileBody::panel},
        {"timed out with data shows the data", "stat", AV::error(kTimedOut).withPrevious(data), true,
         PanelTileBody::panel},
        {"timed out, retry pinned, loading again", "stat", refreshing(AV::error(kTimedOut)), true,
         PanelTileBody::error},
        {"timed out, retry due, loading again", "stat", refreshing(AV::error(kTimedOut)), false,
         PanelTileBody::error},
        {"timed out, loading afresh without a pin", "stat", AV::loading(), false, PanelTileBody::loading},
    };
    for (const Case &c : cases)
        EXPECT_EQ(panelTileBodyFor(c.type, panelDataViewOf(c.state), c.pendingRetry), c.body) << c.name;

    EXPECT_EQ(panelDataViewOf(AV::error(kTimedOut)).timeoutMessage, std::optional<QString>("Too long."));
    EXPECT_EQ(panelDataViewOf(AV::error(kFailed)).timeoutMessage, std::nullopt);
}

TEST(DashboardViewerRules, LandingRingFadesWhileThrobbingTwice)
{
    EXPECT_DOUBLE_EQ(focusLandingOpacity(0), 1);
    EXPECT_DOUBLE_EQ(focusLandingOpacity(1), 0);
    // Dips at the quarter beats, full again at the half.
    EXPECT_NEAR(focusLandingOpacity(0.25), 0.75 * 0.85 - 0.75 * 0.15, 1e-9);
    // Halfway, a straight fade from 1 to 0 stands at 0.5 and the throb takes nothing off. At 0.25
    // the fade stands at 0.75, and the dip lowers that to 0.525.
    EXPECT_NEAR(focusLandingOpacity(0.5), 0.5, 1e-9);
    // Adding 0.01 repeatedly gathers rounding error, so the loop may not land exactly on 1; the
    // exact ends are checked above.
    for (double t = 0; t <= 1; t += 0.01) {
        const double o = focusLandingOpacity(t);
        EXPECT_GE(o, 0);
        EXPECT_LE(o, 1);
    }
}
