// The whole client against the stand-in while its backend fails every request
// (the fault switch's 503s) and after it answers again: what the header's
// freshness says, and what notices that the backend is back.

#include "app/app.h"
#include "app/core/config/freshness_clock.h"
#include "app/data/freshness/freshness.h"
#include "app/data/grafana/query_pins.h"
#include "app/data/grafana/time_range.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"
#include "app/features/whats_new/whats_new.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vo;
using namespace std::chrono_literals;

namespace {

struct Outage : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    // The header's clock, moved by hand; the data layer keeps the system's.
    test::FakeClock freshnessClock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;

    Outage()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        prefs->set(kWhatsNewLastSeenSeq, 86);
        auto overrides = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain);
        overrides.push_back(freshnessClockProvider.overrideWithValue(
            FreshnessClock([this] { return freshnessClock.now(); })));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        test::signInDemoOperator(*container);
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 820);
        app->show();
        EXPECT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    }

    ~Outage() override
    {
        app.reset();
        test::endClient(container);
    }

    void fault(const char *rule)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        server.faults().add(std::move(*p.rule));
    }

    DashboardViewerScreen *open(const QString &location)
    {
        app->router().go(location);
        DashboardViewerScreen *screen = nullptr;
        test::processUntil([&] {
            screen = app->findChild<DashboardViewerScreen *>();
            return screen && screen->isVisible() && screen->bodyState() == DashboardBodyState::content;
        });
        return screen;
    }

    // Every tile drawn by its renderer, or failed.
    static bool settled(DashboardViewerScreen *screen)
    {
        const auto tiles = screen->findChildren<DashboardPanelTile *>();
        return !tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(), [](DashboardPanelTile *t) {
            return t->body() != PanelTileBody::loading;
        });
    }

    Freshness freshness() { return container->read(freshnessProvider); }
    std::string lastUpdated()
    {
        const auto at = freshness().lastUpdated;
        return at ? at->toString(Qt::ISODateWithMs).toStdString() : "none";
    }
};

// 15 s into an outage the panels are built again for a new window: those bound
// to the dashboard's kept consolidated result slice it once more, the others
// fail. Nothing came from the backend, so the last delivery stays where it was.
TEST_F(Outage, APanelBuiltAgainFromKeptDataIsNoDelivery)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-overview"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::processUntil([&] { return settled(screen) && freshness().lastUpdated; }));
    ASSERT_TRUE(container->read(failingPanelsProvider).isEmpty());
    const std::string lastAnswer = lastUpdated();

    fault("* /** status=503");
    freshnessClock.advance(15s);
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(24));
    ASSERT_TRUE(test::processUntil([&] { return !container->read(failingPanelsProvider).isEmpty(); }));
    test::drainEvents();
    EXPECT_EQ(lastUpdated(), lastAnswer);
    EXPECT_NE(freshness().status, ConnectionStatus::live);
}

} // namespace
