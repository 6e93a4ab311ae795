// The whole client against the stand-in, switched between its branches from
// the rail while the window is resized between form factors: a branch resized
// while another one was shown comes back whole.

#include "app/app.h"
#include "app/design_system/components/controls/solvane_nav_rail.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"
#include "app/features/whats_new/whats_new.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"

#include <QBackingStore>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

struct BranchResize : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;

    BranchResize()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        prefs->set(kWhatsNewLastSeenSeq, 86);
        container = std::make_unique<reactive::Container>(
            test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain));
        test::signInDemoOperator(*container);
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 820);
        app->show();
        EXPECT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    }

    ~BranchResize() override
    {
        app.reset();
        test::endClient(container);
    }

    // A click on the rail's item, as the user makes it.
    void select(const QString &key)
    {
        auto *item = app->findChild<SolvaneNavItemButton *>(key);
        ASSERT_TRUE(item) << key.toStdString();
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
        test::drainEvents();
    }

    void resizeTo(int width)
    {
        app->resize(width, 820);
        test::drainEvents();
    }

    DashboardViewerScreen *viewer() const { return app->findChild<DashboardViewerScreen *>(); }

    static bool settled(DashboardViewerScreen *screen)
    {
        const auto tiles = screen->findChildren<DashboardPanelTile *>();
        return !tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(), [](DashboardPanelTile *t) {
            return t->body() != PanelTileBody::loading;
        });
    }
};

// The plant's overview dashboard has stat tiles, whose layout changes between
// 1000 and 1920 px, and a table whose columns scroll at 1000 px and fit at
// 1920: each change is made while the dashboards branch is hidden and met
// when it shows again.
TEST_F(BranchResize, ADashboardResizedBehindTheOverviewShowsAgainWhole)
{
    app->router().go(QStringLiteral("/dashboards/d/north-works-overview"));
    ASSERT_TRUE(test::processUntil([&] { return viewer() && viewer()->isVisible() && settled(viewer()); }));

    select(QStringLiteral("solvane-nav-overview"));
    resizeTo(1000);
    select(QStringLiteral("solvane-nav-dashboards"));
    select(QStringLiteral("solvane-nav-overview"));
    resizeTo(1920);
    select(QStringLiteral("solvane-nav-dashboards"));

    EXPECT_EQ(app->router().location(), QStringLiteral("/dashboards/d/north-works-overview"));
    DashboardViewerScreen *screen = viewer();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->isVisible());
    // Every tile and what it draws is shown again.
    const auto tiles = screen->findChildren<DashboardPanelTile *>();
    ASSERT_FALSE(tiles.isEmpty());
    for (DashboardPanelTile *tile : tiles) {
        EXPECT_TRUE(tile->isVisible()) << tile->panel().title.toStdString();
        if (QWidget *content = tile->content()) {
            EXPECT_TRUE(content->isVisible()) << tile->panel().title.toStdString();
        }
    }
    // And the window shows what the tiles on screen draw, not what lay there
    // before (the overview): their pixels are those of a full repaint.
    const QImage shown = static_cast<QImage *>(app->backingStore()->paintDevice())->copy();
    app->repaint();
    const QImage painted = static_cast<QImage *>(app->backingStore()->paintDevice())->copy();
    int onScreen = 0;
    for (DashboardPanelTile *tile : tiles) {
        const QRect seen = tile->visibleRegion().boundingRect();
        if (seen.isEmpty())
            continue;
        ++onScreen;
        const QRect r(tile->mapTo(app.get(), seen.topLeft()), seen.size());
        EXPECT_EQ(shown.copy(r), painted.copy(r)) << tile->panel().title.toStdString();
    }
    EXPECT_GT(onScreen, 0);
}

} // namespace
