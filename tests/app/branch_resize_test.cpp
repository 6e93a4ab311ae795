// The whole client against the stand-in, switched between its branches from
// the rail while the window is resized between form factors: a branch resized
// while another one was shown comes back whole, also when the wall board took
// the whole window meanwhile.

#include "app/app.h"
#include "app/core/config/wall_mount.h"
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
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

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

// The wall board takes the whole window while the dashboards branch sits
// hidden with a dashboard open, and its top strip paints through an opacity
// effect, which has Qt lay the hidden branch out as it renders. After "Exit
// board" the dashboard shows again with every tile placed in the viewer and
// drawing its panel, not the pixels the board or the overview left there.
TEST_F(BranchResize, ADashboardLeftOpenUnderTheWallBoardShowsAgainWhole)
{
    select(QStringLiteral("solvane-nav-dashboards"));
    app->router().go(QStringLiteral("/dashboards/d/north-works-tanks"));
    ASSERT_TRUE(test::processUntil([&] { return viewer() && viewer()->isVisible() && settled(viewer()); }));

    select(QStringLiteral("solvane-nav-settings"));
    container->notifier(wallMountPrefProvider).setEnabled(true); // as the Appearance switch does
    test::drainEvents();
    select(QStringLiteral("solvane-nav-overview"));
    QWidget *exit = nullptr;
    ASSERT_TRUE(test::processUntil([&] {
        exit = app->findChild<QWidget *>(QStringLiteral("board-exit"));
        return exit && exit->isVisible();
    }));
    QTest::mouseClick(exit, Qt::LeftButton, {}, exit->rect().center());
    ASSERT_TRUE(test::processUntil([&] {
        auto *item = app->findChild<QWidget *>(QStringLiteral("solvane-nav-dashboards"));
        return item && item->isVisible();
    }));
    select(QStringLiteral("solvane-nav-dashboards"));

    EXPECT_EQ(app->router().location(), QStringLiteral("/dashboards/d/north-works-tanks"));
    DashboardViewerScreen *screen = viewer();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->isVisible());
    const auto tiles = screen->findChildren<DashboardPanelTile *>();
    ASSERT_EQ(tiles.size(), 5); // three gauges, the bar gauge and the chart
    const QImage shown = static_cast<QImage *>(app->backingStore()->paintDevice())->copy();
    app->repaint();
    const QImage painted = static_cast<QImage *>(app->backingStore()->paintDevice())->copy();
    const QImage grabbed = screen->grab().toImage();
    const qreal ratio = grabbed.devicePixelRatio();
    for (DashboardPanelTile *tile : tiles) {
        SCOPED_TRACE(tile->panel().title.toStdString());
        ASSERT_TRUE(tile->isVisible());
        ASSERT_TRUE(tile->content());
        EXPECT_TRUE(tile->content()->isVisible());
        const QRect at(tile->mapTo(screen, QPoint()), tile->size());
        EXPECT_TRUE(screen->rect().contains(at)) << text(at);
        EXPECT_GT(at.width(), 100);
        EXPECT_GT(at.height(), 40);
        // Every part shown paints: one with its updates off leaves what lay
        // under it, and an opaque one leaves black.
        for (QWidget *w : tile->findChildren<QWidget *>()) {
            if (w->isVisible()) {
                EXPECT_TRUE(w->updatesEnabled()) << w->metaObject()->className() << " "
                                                 << w->objectName().toStdString();
            }
        }
        // Its area in a grab of the viewer holds a drawing, none of it black.
        const QImage area =
            grabbed.copy(QRectF(QPointF(at.topLeft()) * ratio, QSizeF(at.size()) * ratio).toRect());
        QSet<QRgb> colours;
        int black = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const QRgb c = area.pixel(x, y);
                colours.insert(c);
                black += qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0;
            }
        EXPECT_GT(colours.size(), 4);
        EXPECT_EQ(black, 0);
        // And the window shows what the tile draws, not what lay there before.
        const QRect seen = tile->visibleRegion().boundingRect();
        if (!seen.isEmpty()) {
            const QRect r(tile->mapTo(app.get(), seen.topLeft()), seen.size());
            EXPECT_EQ(shown.copy(r), painted.copy(r));
        }
    }
}

} // namespace
