// A dashboard's panel tile as field reports see it: a long press reports
// every panel but rows and texts, the tile is known to the viewport registry
// while it exists, and its error frame offers "Report this" while reporting
// is allowed.

#include "app/core/config/config_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/features/auth/demo_session.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/field_report/panel_viewport.h"
#include "app/features/field_report/report_entry_points.h"
#include "lib/json/reader.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/event_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Tiles are built in a real window from a container whose providers are overridden: panel data is
// an empty frame set or a thrown error, as TileRig::failing says. The tests then look at what the
// tile put inside itself, at its entry in the viewport registry, and at the options of its chrome.
// Any provider change needs settle() before the tile is read again. The PanelViewport tests at the
// end need no tile and call the overlap rule and the registry directly.
const DashboardKey kTileKey{QStringLiteral("north-works"), QStringLiteral("north-works-tanks")};

Panel panelNamed(qint64 id, const char *type)
{
    // The type is pasted in unescaped, so it must not contain quotes or backslashes.
    const std::string json = "{\"id\":" + std::to_string(id) + ",\"type\":\"" + type +
                             "\",\"title\":\"Panel\",\"gridPos\":{\"x\":0,\"y\":0,\"w\":6,\"h\":4}}";
    return Panel::fromJson(json::Reader(json::parse(std::string_view(json))));
}

struct TileRig {
    ReportUi ui;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs =
        std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
    // Read each time the panel data provider runs, so set it before tile() to have the first load
    // fail.
    bool failing = false;
    std::unique_ptr<reactive::Container> container;
    QWidget window;

    TileRig()
    {
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            sharedPreferencesProvider.overrideWithValue(prefs),
            grafanaThemeProvider.overrideWithValue(SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark)),
            dashboardProvider.overrideWith(
                [](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                    throw std::runtime_error("not needed");
                    // Never reached, but a co_return is what makes this lambda a coroutine. The
                    // throw therefore ends up in the task, as a failed load would, instead of
                    // escaping from the call.
                    co_return CachedData<Dashboard>{};
                }),
            panelDataProvider.overrideWith([this](reactive::Ref &, PanelKey) -> QCoro::Task<PanelFrames> {
                if (failing)
                    throw std::runtime_error("query failed");
                co_return PanelFrames{{}, QDateTime::currentDateTimeUtc(), false};
            }),
        });
        window.resize(400, 300);
        window.show();
    }
    DashboardPanelTile *tile(const char *type, qint64 id = 4)
    {
        // The window owns the tile. A test may still delete it early, since a QWidget takes itself
        // off its parent.
        auto *t = new DashboardPanelTile(*container, kTileKey, panelNamed(id, type), &window);
        t->resize(300, 200);
        static_cast<QWidget *>(t)->show();
        settle();
        return t;
    }
    void settle()
    {
        // Delivered events can change providers, and a flush can post new events, so the two take
        // turns for a few rounds rather than running once each.
        for (int i = 0; i < 4; ++i) {
            drainEvents();
            container->flush();
        }
    }
};

TEST(PanelTileReports, ALongPressReportsEveryPanelButRowsAndTexts)
{
    TileRig rig;
    for (auto [type, wrapped] : {std::pair{"stat", true}, std::pair{"timeseries", true},
                                 std::pair{"row", false}, std::pair{"text", false}}) {
        DashboardPanelTile *t = rig.tile(type);
        EXPECT_EQ(t->findChild<ReportLongPress *>() != nullptr, wrapped) << type;
        // Removed before the next type is tried, so the window holds one tile at a time.
        delete t;
    }
}

TEST(PanelTileReports, TheRegistryKnowsTheTileWhileItExists)
{
    TileRig rig;
    // Read from the container the tile is given, so both look at the same registry.
    const auto registry = rig.container->read(panelViewportRegistryProvider);
    DashboardPanelTile *t = rig.tile("stat", 9);
    EXPECT_EQ(registry->viewCount(kTileKey.uid, 9), 1);
    EXPECT_TRUE(registry->isOnScreen(kTileKey.uid, 9));
    // The window is 300 high, so y = 1000 leaves no overlap. The registry must answer for the new
    // position at once, with no settle() between.
    t->move(0, 1000); // out of the window
    EXPECT_FALSE(registry->isOnScreen(kTileKey.uid, 9));
    delete t;
    EXPECT_EQ(registry->viewCount(kTileKey.uid, 9), 0);
    // The last view to go takes the dashboard's entry with it, not just the panel's count.
    EXPECT_FALSE(registry->hasRegistrations(kTileKey.uid));
}

TEST(PanelTileReports, TheErrorFrameOffersReportThisWhileReportingIsAllowed)
{
    TileRig rig;
    rig.failing = true;
    DashboardPanelTile *t = rig.tile("stat");
    ASSERT_EQ(t->body(), PanelTileBody::error);
    auto *chrome = qobject_cast<PanelChrome *>(t->content());
    ASSERT_TRUE(chrome);
    EXPECT_TRUE(bool(chrome->options().onReport));
    // Turning the demo session on is what disallows reporting here.
    rig.container->notifier(demoSessionProvider).set(true);
    rig.settle();
    // Fetched again because the rebuild may have replaced the chrome, which would leave the old
    // pointer dangling.
    chrome = qobject_cast<PanelChrome *>(t->content());
    ASSERT_TRUE(chrome);
    EXPECT_FALSE(bool(chrome->options().onReport));
    // The long-press target stays in the tile and only gives up its gesture.
    EXPECT_FALSE(t->findChild<PanelLongPressTarget *>()->hasGesture());
}

TEST(PanelViewport, OverlapNeedsAPositiveArea)
{
    const QSizeF window(400, 300);
    EXPECT_TRUE(overlapsWindow(QRectF(10, 10, 50, 50), window));
    // A rectangle from -40 that is 50 wide and high still covers a 10 by 10 corner. The next two
    // end or begin exactly on an edge (-50 + 50 = 0, and 400 = 400), which gives no area.
    EXPECT_TRUE(overlapsWindow(QRectF(-40, -40, 50, 50), window));
    EXPECT_FALSE(overlapsWindow(QRectF(400, 10, 50, 50), window)); // touching the right edge
    EXPECT_FALSE(overlapsWindow(QRectF(10, -50, 50, 50), window)); // touching the top
    EXPECT_FALSE(overlapsWindow(QRectF(10, 900, 50, 50), window)); // scrolled away
}

TEST(PanelViewport, AnObserverReusedForAnotherPanelMovesItsRegistration)
{
    ReportUi ui;
    auto registry = std::make_shared<PanelViewportRegistry>();
    PanelViewportObserver observer(registry, QStringLiteral("d"), 1, nullptr);
    EXPECT_EQ(registry->viewCount(QStringLiteral("d"), 1), 1);
    observer.setPanel(registry, QStringLiteral("d"), 2);
    EXPECT_EQ(registry->viewCount(QStringLiteral("d"), 1), 0);
    // The view counts as registered for panel 2 although it is not on screen, as the last check
    // shows: the two answers are separate.
    EXPECT_EQ(registry->viewCount(QStringLiteral("d"), 2), 1);
    registry->unregisterView(QStringLiteral("other"), 5, &observer); // not registered: nothing
    EXPECT_FALSE(registry->isOnScreen(QStringLiteral("d"), 2));      // not shown in a window
}

} // namespace
} // namespace vo::test
