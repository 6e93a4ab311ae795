// The whole client against the stand-in while its backend fails every request
// (the fault switch's 503s), after it answers again and once it is gone: what
// the header's freshness says, and what notices that the backend is back.

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/config/wall_mount.h"
#include "app/core/error/report_error.h"
#include "app/core/network/backend_recovery.h"
#include "app/core/network/network_providers.h"
#include "app/core/sites/fleet_status.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/freshness/data_feed.h"
#include "app/data/freshness/freshness.h"
#include "app/data/grafana/query_pins.h"
#include "app/data/grafana/push_cache.h"
#include "app/data/grafana/time_range.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/dashboard_summary.h"
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/dashboards/dashboard_list_screen.h"
#include "app/features/overview/overview_screen.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/features/overview/hero_stat_strip.h"
#include "app/features/overview/overview_hero.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/features/overview/board_eruption.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/shell/shell_header.h"
#include "app/features/whats_new/whats_new.h"
#include "app/design_system/components/instruments/freshness_cluster.h"
#include "app/design_system/components/alarm_cards/alarm_row_compact.h"
#include "app/design_system/components/alarm_cards/breach_row.h"
#include "app/design_system/components/alarm_cards/composite_equipment_card.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/components/instruments/status_tile.h"
#include "app/design_system/formats/solvane_formats.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <QHttpServerRequest>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vo;
using namespace std::chrono_literals;

namespace vo {
// Readable in a failure: the status and the last delivery.
void PrintTo(const Freshness &f, std::ostream *os)
{
    *os << "status " << int(f.status) << ", last delivery "
        << (f.lastUpdated ? f.lastUpdated->toString(Qt::ISODateWithMs).toStdString() : "none");
}
} // namespace vo

namespace {

// Whether a widget paints anything in a vivid colour, as a live state's green,
// amber, red or blue is drawn; data that no longer arrives is drawn in greys,
// and limit bands in their dimmed colours.
bool paintsInColour(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturationF() > 0.45f && c.valueF() > 0.55f)
                return true;
        }
    return false;
}

// Whether a tile's frame is marked stale with the time of its data.
bool datedStale(QWidget *tile)
{
    const auto chromes = tile->findChildren<PanelChrome *>();
    return std::any_of(chromes.begin(), chromes.end(), [](PanelChrome *c) {
        return c->options().isStale && c->options().staleTimestamp.has_value();
    });
}

struct Outage : ::testing::Test {
    std::unique_ptr<sim::HttpServer> server = std::make_unique<sim::HttpServer>();
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    // The header's clock, moved by hand; the data layer keeps the system's.
    test::FakeClock freshnessClock{QDateTime::currentDateTimeUtc()};
    // The backend clients' retry back-off and the panels' own retries: they
    // wait until the test steps them.
    // Requests may outlive the test (see lastingClock).
    test::FakeClock &backoff = test::lastingClock();
    test::FakeClock &panelRetries = test::lastingClock();
    // The application's timers (the freshness recomputation, the sockets'
    // reconnects): they move with the header's clock, by elapse().
    test::FakeClock &appTimers = test::lastingClock();
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;

    // The stand-in's sockets (their pings and pushes) keep the client's time.
    sim::Backend::Options standIn()
    {
        sim::Backend::Options options;
        options.timers = &appTimers;
        return options;
    }

    // A fixture that sets faults up before the client starts passes false
    // and calls start() itself.
    explicit Outage(bool startNow = true)
    {
        server->listenLoopback();
        backend = std::make_unique<sim::Backend>(*server, standIn());
        prefs->set(kWhatsNewLastSeenSeq, 86);
        if (startNow)
            start();
    }

    // Signs the demo operator in and shows the client at "/".
    void start()
    {
        auto overrides =
            test::composedAppOverrides(server->baseUrl(), prefs, dir.filePath("cache"), keychain);
        overrides.push_back(freshnessClockProvider.overrideWithValue(
            FreshnessClock([this] { return freshnessClock.now(); })));
        overrides.push_back(
            httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&backoff)));
        overrides.push_back(
            grafanaTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&panelRetries)));
        overrides.push_back(
            appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&appTimers)));
        // As start-up binds them: the sites' health and the alerts from the backend.
        overrides.push_back(orbendFleetStatusSourceOverride());
        for (auto &o : alertSourceOverrides())
            overrides.push_back(std::move(o));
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
        backoff.retire();
        panelRetries.retire();
        appTimers.retire();
    }

    void fault(const char *rule)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        server->faults().add(std::move(*p.rule));
    }

    // The stand-in stops and starts again on the same port: its connections
    // close, and it signs with a new key and knows no session of before.
    void restartStandIn()
    {
        const quint16 port = quint16(server->baseUrl().port());
        backend.reset();
        server.reset();
        server = std::make_unique<sim::HttpServer>();
        ASSERT_FALSE(server->listenLoopback(port).isEmpty());
        backend = std::make_unique<sim::Backend>(*server, standIn());
        // A process of its own would have made its own key.
        backend->accounts().useNewSigningKey();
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

    // The dashboards branch with the site's list shown; null when it is not.
    DashboardListScreen *showList()
    {
        app->router().go(QStringLiteral("/dashboards"));
        DashboardListScreen *list = nullptr;
        test::processUntil([&] {
            list = app->findChild<DashboardListScreen *>();
            return list && list->isVisible() && list->body() == DashboardListBody::grid;
        });
        return list && list->body() == DashboardListBody::grid ? list : nullptr;
    }

    // Every tile drawn by its renderer, or failed.
    static bool settled(DashboardViewerScreen *screen)
    {
        const auto tiles = screen->findChildren<DashboardPanelTile *>();
        return !tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(), [](DashboardPanelTile *t) {
            return t->body() != PanelTileBody::loading;
        });
    }

    // Steps the retry back-off and the panels' retries, whichever waits.
    void stepRetries()
    {
        if (backoff.pendingTimers() > 0)
            backoff.advance(4s);
        if (panelRetries.pendingTimers() > 0)
            panelRetries.advance(30s);
    }

    // Runs the event loop, stepping the retry back-off whenever a retry waits,
    // until done() holds.
    bool throughRetries(const std::function<bool()> &done)
    {
        return test::processUntil([&] {
            if (!done() && backoff.pendingTimers() > 0)
                backoff.advance(4s);
            return done();
        });
    }

    // The next read of anything from the backend: the sites' health.
    void readSomething()
    {
        container->invalidate(fleetStatusProvider);
        container->read(fleetStatusProvider);
    }

    // Time passes for the header and the application's timers, a few seconds
    // at a time, with what arrives meanwhile handled in between.
    // Time passes a second at a time, and what the loopback sockets carry
    // meanwhile (the stand-in's frames, the client's answers) is delivered
    // before the next second: on a busy machine a longer step let a deadline
    // of the fake clock pass before the answer it waited for was read.
    void elapse(std::chrono::seconds span)
    {
        for (std::chrono::seconds left = span; left > 0s; left -= 1s) {
            freshnessClock.advance(1s);
            appTimers.advance(1s);
            test::drainEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // The data socket is up and what its opening read again has landed.
    bool liveAndQuiet()
    {
        const auto quiet = [&] {
            return container->read(dataFeedStatusProvider) == true &&
                   freshness().status == ConnectionStatus::live &&
                   container->read(windowedLoadsProvider)->allSettled();
        };
        if (!test::processUntil(quiet))
            return false;
        test::drainEvents();
        return test::processUntil(quiet);
    }

    // The line the header shows.
    std::string headerLabel()
    {
        auto *header = app->findChild<ShellHeader *>();
        auto *cluster = header ? header->findChild<FreshnessCluster *>() : nullptr;
        return cluster ? cluster->labels().full.toStdString() : "no header";
    }

    Freshness freshness() { return container->read(freshnessProvider); }
    std::string lastUpdated()
    {
        const auto at = freshness().lastUpdated;
        return at ? at->toString(Qt::ISODateWithMs).toStdString() : "none";
    }
};

// 15 s into an outage the panels are built again for a new window, and fail,
// those bound to the dashboard's consolidated result kept from before too
// (it is read again). Nothing came from the backend, so the last delivery
// stays where it was.
TEST_F(Outage, APanelBuiltAgainFromKeptDataIsNoDelivery)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-overview"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::processUntil([&] { return settled(screen) && freshness().lastUpdated; }));
    ASSERT_TRUE(container->read(failingPanelsProvider).isEmpty());

    fault("* /** status=503");
    // The outage begins: a new window's queries fail. What was on its way
    // before (answers, the socket's last pushes) lands before the clock moves.
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(12));
    ASSERT_TRUE(test::processUntil([&] { return !container->read(failingPanelsProvider).isEmpty(); }));
    test::drainEvents();
    const std::string lastAnswer = lastUpdated();

    freshnessClock.advance(15s);
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(24));
    ASSERT_TRUE(test::processUntil([&] { return !container->read(failingPanelsProvider).isEmpty(); }));
    test::drainEvents();
    EXPECT_EQ(lastUpdated(), lastAnswer);
    EXPECT_NE(freshness().status, ConnectionStatus::live);
}

// In an outage the window moves (the header's refresh): the dashboard's reads
// of the new window fail, and so does its result kept from before the
// outage, which is read again rather than sliced once more as if it were
// current. No tile shows a reading as live.
TEST_F(Outage, InAnOutageNoTileShowsAKeptResultAsLive)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-overview"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::processUntil([&] { return settled(screen); }));
    const auto shownLive = [&] {
        QStringList live;
        for (DashboardPanelTile *t : screen->findChildren<DashboardPanelTile *>()) {
            if (t->body() != PanelTileBody::panel)
                continue;
            const auto chromes = t->findChildren<PanelChrome *>();
            // An instrument in alarm kept its live red (its word, band and frame) beside a grey figure.
            const QString &type = t->panel().type;
            const bool instrument = type == QLatin1String("stat") || type == QLatin1String("gauge") ||
                                    type == QLatin1String("bargauge");
            if (std::none_of(chromes.begin(), chromes.end(),
                             [](PanelChrome *c) { return c->options().isStale; }) ||
                (instrument && t->isVisible() && paintsInColour(t)))
                live << t->panel().title;
        }
        return live;
    };
    ASSERT_FALSE(shownLive().isEmpty());

    fault("* /** status=503");
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(12));
    EXPECT_TRUE(throughRetries([&] {
        if (panelRetries.pendingTimers() > 0)
            panelRetries.advance(30s);
        return settled(screen) && !container->read(failingPanelsProvider).isEmpty() && shownLive().isEmpty();
    })) << shownLive().join(QStringLiteral(", ")).toStdString();
    // The line above the grid counts the readings the tiles keep as stale, not
    // as unavailable: it said "No readings" beside a grid of them.
    const DashboardPageSummary summary = container->read(
        dashboardSummaryProvider(DashboardKey{QStringLiteral("north-works"), QStringLiteral("north-works-overview")}));
    EXPECT_GT(summary.counts.readings, 0) << summary.toString().toStdString();
    EXPECT_EQ(summary.counts.stale, summary.counts.readings) << summary.toString().toStdString();
    EXPECT_EQ(summary.unavailable, 0) << summary.toString().toStdString();
}

// The dashboard list fails while the backend answers 503 to everything. Once
// the backend answers again, the next read of anything notices it, and the
// list is read again without waiting for its own next turn.
TEST_F(Outage, TheDashboardListIsReadAgainOnceTheBackendAnswers)
{
    DashboardListScreen *list = showList();
    ASSERT_TRUE(list);

    fault("* /** status=503");
    ShellHeader::refresh(*container);
    ASSERT_TRUE(throughRetries([&] { return list->body() == DashboardListBody::dashboardsFailed; }));

    server->faults().clear();
    readSomething();
    EXPECT_TRUE(test::processUntil([&] { return list->body() == DashboardListBody::grid; }));
}

// A dashboard or the list that cannot be read says what the server did: the
// connection is what to check only when no answer came, not for a server
// error, an answer that is no dashboard, or a list too large to take.
TEST_F(Outage, AFailedReadNamesTheConnectionOnlyWhenNoAnswerCame)
{
    // A dashboard of its own for each, none of them read before.
    const std::vector<std::tuple<const char *, const char *, QString>> dashboardFaults{
        {"north-works-boilers", "GET /grafana/*/api/dashboards/uid/north-works-boilers drop",
         QStringLiteral("Check your connection and try again.")},
        {"north-works-valves", "GET /grafana/*/api/dashboards/uid/north-works-valves status=503",
         QStringLiteral("The server had a problem. Try again in a moment.")},
        {"north-works-wall",
         "GET /grafana/*/api/dashboards/uid/north-works-wall status=200 body={\"meta\": {\"slug\": "
         "\"wall\"}}",
         QStringLiteral("The server’s answer couldn’t be read. Try again later.")},
    };
    for (const auto &[uid, rule, advice] : dashboardFaults) {
        SCOPED_TRACE(rule);
        fault(rule);
        app->router().go(QStringLiteral("/dashboards/d/") + QLatin1String(uid));
        QLabel *detail = nullptr;
        ASSERT_TRUE(throughRetries([&] {
            detail = nullptr;
            for (auto *screen : app->findChildren<DashboardViewerScreen *>())
                if (screen->isVisible() && screen->bodyState() == DashboardBodyState::failed)
                    for (QLabel *label :
                         screen->findChildren<QLabel *>(QStringLiteral("dashboard-viewer-notice-detail")))
                        if (label->isVisible())
                            detail = label;
            return detail != nullptr;
        }));
        EXPECT_EQ(detail->text(), advice);
    }
    server->faults().clear();

    DashboardListScreen *list = showList();
    ASSERT_TRUE(list);
    fault("GET /dashboards/* endless");
    ShellHeader::refresh(*container);
    ASSERT_TRUE(throughRetries([&] { return list->body() == DashboardListBody::dashboardsFailed; }));
    auto *message = list->findChild<DashboardListMessage *>();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->detail(), QStringLiteral("The server’s answer couldn’t be read. Try again later."));
}

// Panels that failed in the outage are read again when the backend is noticed
// back, and the header's last delivery follows that answer.
TEST_F(Outage, FailedPanelsAreReadAgainOnceTheBackendAnswers)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-overview"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::processUntil([&] { return settled(screen); }));

    fault("* /** status=503");
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(24));
    ASSERT_TRUE(test::processUntil([&] { return !container->read(failingPanelsProvider).isEmpty(); }));
    // What the failed panels showed stays on show, stale.
    ASSERT_TRUE(test::processUntil([&] {
        const auto tiles = screen->findChildren<DashboardPanelTile *>();
        return std::any_of(tiles.begin(), tiles.end(), [](DashboardPanelTile *t) {
            const auto chromes = t->findChildren<PanelChrome *>();
            return t->body() == PanelTileBody::panel &&
                   std::any_of(chromes.begin(), chromes.end(), [](PanelChrome *c) { return c->options().isStale; });
        });
    }));
    EXPECT_EQ(freshness().status, ConnectionStatus::delayed);

    server->faults().clear();
    freshnessClock.advance(40s);
    readSomething();
    EXPECT_TRUE(test::processUntil([&] {
        const auto tiles = screen->findChildren<DashboardPanelTile *>();
        return freshness().status == ConnectionStatus::live &&
               std::none_of(tiles.begin(), tiles.end(), [](DashboardPanelTile *t) {
                   return t->body() == PanelTileBody::error || t->body() == PanelTileBody::loading;
               });
    }));
    EXPECT_TRUE(container->read(failingPanelsProvider).isEmpty());
    EXPECT_EQ(lastUpdated(), freshnessClock.now().toString(Qt::ISODateWithMs).toStdString());
}

// Every route answers 503, but the data socket stays open and only goes
// quiet: nothing tells the client of the outage until a read fails, so the
// data counts as live by its age. The first failed panel delays it at once,
// and a failure known beats the age: still delayed past the stale age. Once
// the backend answers, the panels read again are the last delivery.
TEST_F(Outage, TheHeaderGoesByWhatFailedAndByTheAgeOfTheLastDelivery)
{
    ASSERT_TRUE(liveAndQuiet());
    fault("* /** status=503");
    test::drainEvents();
    const std::optional<QDateTime> delivered = freshness().lastUpdated;
    ASSERT_TRUE(delivered);

    elapse(45s);
    // Quiet for 45 s is still live: never stale, and delayed only if a panel
    // asked meanwhile (a push read again, on a busy machine) and was refused.
    // A read still under way then reads as loading.
    const bool refusedMeanwhile = !container->read(failingPanelsProvider).isEmpty();
    EXPECT_NE(freshness().status, ConnectionStatus::stale);
    if (!refusedMeanwhile) {
        EXPECT_NE(freshness().status, ConnectionStatus::delayed);
    }

    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(12));
    ASSERT_TRUE(throughRetries([&] { return !container->read(failingPanelsProvider).isEmpty(); }));
    // On a busy machine a delivery is now and then recorded here, during the
    // outage (about one run in twenty-five under eight parallel runs): the
    // status is what the header goes by.
    EXPECT_EQ(freshness().status, ConnectionStatus::delayed);
    // The header tells how old the view is, from the last delivery, as of its
    // latest refresh: the status turning delayed, or its ten-second tick
    // since (when a panel was refused meanwhile, the status turned earlier).
    ASSERT_TRUE(freshness().lastUpdated);
    const auto shownAt = [&](std::chrono::seconds before) {
        const qint64 age = freshness().lastUpdated->msecsTo(freshnessClock.now()) - before.count() * 1000;
        return "Delayed \u00B7 " + SolvaneFormats::relativeAgo(std::chrono::milliseconds(age)).toStdString();
    };
    std::vector<std::string> current;
    for (std::chrono::seconds s = 0s; s < FreshnessCluster::kRefreshInterval; s += 1s)
        current.push_back(shownAt(s));
    EXPECT_THAT(current, ::testing::Contains(headerLabel()));
    // And its age goes on through the outage.
    elapse(300s);
    EXPECT_EQ(freshness().status, ConnectionStatus::delayed);
    EXPECT_EQ(headerLabel(), "Delayed \u00B7 5m ago");

    server->faults().clear();
    readSomething();
    EXPECT_TRUE(test::processUntil([&] {
        return freshness().status == ConnectionStatus::live &&
               freshness().lastUpdated == freshnessClock.now();
    }));
}

// The overview in an outage: every read of the plant fails, and its count of
// assets online says that the readings cannot be had, not that the plant's
// assets went offline (it was "0 / 21"); the last readings stay on show.
TEST_F(Outage, AssetsOnlineSaysTheReadingsAreUnavailableNotThatThePlantIsOffline)
{
    ASSERT_TRUE(liveAndQuiet());
    const auto assets = [&]() -> std::optional<overview::HeroStat> {
        auto *strip = app->findChild<overview::HeroStatStrip *>();
        if (!strip)
            return std::nullopt;
        return strip->stats()[2];
    };
    const auto snapshot = [&] { return container->read(overview::overviewSnapshotProvider); };
    ASSERT_TRUE(test::processUntil([&] {
        const auto s = snapshot();
        return assets() && s && s->freshCount == s->panelCount &&
               assets()->value == QString::number(s->panelCount);
    }));

    // The outage: the readings of a new window fail, and so do those of now
    // once the live edge slides on (a minute later), through every retry.
    fault("* /** status=503");
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(12));
    container->notifier(liveEdgeTickProvider).bump();
    ASSERT_TRUE(test::processUntil([&] {
        stepRetries();
        const auto s = snapshot();
        return s && s->failedCount == s->panelCount;
    })) << snapshot()->failedCount
        << " of " << snapshot()->panelCount << ", fresh " << snapshot()->freshCount;
    EXPECT_FALSE(snapshot()->readings.empty());
    ASSERT_TRUE(test::processUntil([&] { return assets()->value == QStringLiteral("\u2014"); }))
        << assets()->value.toStdString();
    EXPECT_EQ(assets()->suffix, std::nullopt);
    EXPECT_EQ(assets()->detail, QStringLiteral("Readings unavailable"));

    // Back again: a read that was waiting out its retry when the fault
    // cleared is asked once its time comes, as the others are at once.
    server->faults().clear();
    freshnessClock.advance(40s);
    readSomething();
    EXPECT_TRUE(test::processUntil([&] {
        stepRetries();
        const auto s = snapshot();
        return s && s->failedCount == 0 && assets()->value == QString::number(s->freshCount) &&
               s->freshCount > 0;
    })) << snapshot()->failedCount << " failed, fresh " << snapshot()->freshCount;
}

// Every route answers 503 and every reading fails: what the overview keeps
// on show no longer arrives, and looks it. Its trend charts are framed stale
// with the time of their data, and the plant-health hero is frozen as of the
// newest reading. Once the backend answers, all of it is live again.
TEST_F(Outage, ReadingsThatNoLongerArriveAreShownStaleAsOfTheirTime)
{
    ASSERT_TRUE(liveAndQuiet());
    const auto snapshot = [&] { return container->read(overview::overviewSnapshotProvider); };
    // The options of the chart slots' frames.
    const auto charts = [&] {
        std::vector<PanelChromeOptions> out;
        for (QWidget *slot : app->findChildren<QWidget *>(QStringLiteral("chart-slot-tile")))
            for (PanelChrome *chrome : slot->findChildren<PanelChrome *>())
                out.push_back(chrome->options());
        return out;
    };
    const auto all = [&](const std::function<bool(const PanelChromeOptions &)> &test) {
        const auto c = charts();
        return !c.empty() && std::all_of(c.begin(), c.end(), test);
    };
    const auto described = [&] {
        std::string out;
        for (const PanelChromeOptions &o : charts())
            out += o.title.toStdString() + (o.isStale ? " stale" : "") + (o.hasError ? " failed" : "") +
                   (o.isLoading ? " loading" : "") + "; ";
        return out;
    };
    const auto drawnLive = [](const PanelChromeOptions &o) {
        return !o.isStale && !o.hasError && !o.isLoading;
    };
    const auto settledLive = [&] {
        const auto s = snapshot();
        return s && s->freshCount == s->panelCount && all(drawnLive);
    };
    ASSERT_TRUE(test::processUntil(settledLive)) << described();
    test::drainEvents();
    ASSERT_TRUE(test::processUntil(settledLive)) << described();
    ASSERT_FALSE(snapshot()->isStale);

    fault("* /** status=503");
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(12));
    container->notifier(liveEdgeTickProvider).bump();
    // The reads of the window and of now fail at once: query batches are not sent again.
    ASSERT_TRUE(test::processUntil([&] {
        const auto s = snapshot();
        return s && s->failedCount == s->panelCount &&
               all([](const PanelChromeOptions &o) { return o.isStale && !o.hasError; });
    })) << snapshot()->failedCount
        << " of " << snapshot()->panelCount << " failed; " << described();
    for (const PanelChromeOptions &o : charts()) {
        ASSERT_TRUE(o.staleTimestamp);
        EXPECT_LE(*o.staleTimestamp, QDateTime::currentDateTimeUtc());
    }
    const auto s = snapshot();
    EXPECT_TRUE(s->isStale);
    ASSERT_TRUE(s->staleTimestamp);
    const KardelHeroState hero = container->read(overview::overviewHeroStateProvider);
    ASSERT_TRUE(hero.is<KardelHeroStale>());
    EXPECT_EQ(hero.as<KardelHeroStale>()->asOf, SolvaneFormats::clockTime(*s->staleTimestamp));

    server->faults().clear();
    freshnessClock.advance(40s);
    readSomething();
    EXPECT_TRUE(test::processUntil([&] {
        stepRetries();
        return !snapshot()->isStale && all(drawnLive) &&
               container->read(overview::overviewHeroStateProvider).isLive();
    })) << described();
}

// Every route answers 503. Half a minute in, nothing on show has been read
// again yet, but what was read meanwhile failed: none of it arrives any more.
// Every kind of tile, card and row keeps its last value, in the stale colour
// with the time of its data, and the count of assets online stops saying the
// data is fresh. A minute in the readings themselves fail, and still no tile
// that had a value turns blank.
TEST_F(Outage, EveryTileCardAndRowKeepsItsLastValueStaleWithItsTime)
{
    ASSERT_TRUE(liveAndQuiet());
    const auto snapshot = [&] { return container->read(overview::overviewSnapshotProvider); };
    const auto assets = [&]() -> std::optional<overview::HeroStat> {
        auto *strip = app->findChild<overview::HeroStatStrip *>();
        return strip ? std::optional(strip->stats()[2]) : std::nullopt;
    };
    // What each kind shows as stale, by kind; empty while all of it is live.
    const auto described = [&] {
        std::string out;
        for (auto *card : app->findChildren<EquipmentAlarmCard *>())
            out += "card " + card->content().equipmentName.toStdString() + ": " +
                   card->content().staleText.value_or("live").toStdString() + "; ";
        for (auto *row : app->findChildren<AlarmRowCompact *>())
            if (row->props().valueText)
                out += "row " + row->props().title.toStdString() + ": " +
                       row->props().staleText.value_or("live").toStdString() + "; ";
        for (QWidget *slot : app->findChildren<QWidget *>(QStringLiteral("status-slot-tile")))
            for (auto *tile : slot->findChildren<StatusTile *>())
                out += "status " + tile->content().title.toStdString() + ": " +
                       (tile->content().stale ? tile->content().staleText.value_or("stale, no time").toStdString()
                                              : "live") +
                       "; ";
        for (auto *card : app->findChildren<CompositeEquipmentCard *>())
            out += "equipment " + card->content().name.toStdString() + ": " +
                   card->content().staleText.value_or("live").toStdString() + "; ";
        for (auto *row : app->findChildren<BreachRow *>())
            out += "breach " + row->content().title.toStdString() + ": " +
                   row->content().staleText.value_or("live").toStdString() + "; ";
        for (auto *tile : app->findChildren<DashboardPanelTile *>()) {
            if (tile->body() == PanelTileBody::error)
                out += "tile " + tile->panel().title.toStdString() + ": blank; ";
            // The gauges and bar gauges (the tanks' bank, the main flow): drawn grey, with the time.
            if (tile->body() == PanelTileBody::panel && tile->isVisible() &&
                (tile->panel().type == QLatin1String("gauge") ||
                 tile->panel().type == QLatin1String("bargauge")))
                out += "instrument " + tile->panel().title.toStdString() + ": " +
                       (paintsInColour(tile) ? "live"
                        : datedStale(tile)   ? "stale"
                                             : "stale, no time") +
                       "; ";
        }
        return out;
    };
    const auto allStale = [&] {
        const std::string d = described();
        return d.find("card ") != std::string::npos && d.find("row ") != std::string::npos &&
               d.find("status ") != std::string::npos && d.find("equipment ") != std::string::npos &&
               d.find("breach ") != std::string::npos && d.find("instrument ") != std::string::npos &&
               d.find(": live") == std::string::npos && d.find("no time") == std::string::npos &&
               d.find("blank") == std::string::npos;
    };
    ASSERT_TRUE(test::processUntil([&] {
        const auto s = snapshot();
        return s && s->freshCount == s->panelCount && assets() &&
               assets()->detail == QStringLiteral("reporting fresh data");
    }));
    EXPECT_FALSE(allStale()) << described();

    fault("* /** status=503");
    elapse(30s);
    EXPECT_TRUE(throughRetries([&] {
        if (panelRetries.pendingTimers() > 0)
            panelRetries.advance(30s);
        return allStale() && assets()->value == QStringLiteral("\u2014");
    })) << described() << " assets online " << assets()->value.toStdString() << " "
        << assets()->detail.value_or(QString()).toStdString();
    for (auto *card : app->findChildren<EquipmentAlarmCard *>())
        EXPECT_THAT(card->content().staleText.value_or(QString()).toStdString(),
                    ::testing::StartsWith("Data from "));

    // A minute in, the window moves on: every reading is read again, and fails.
    elapse(30s);
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(12));
    container->notifier(liveEdgeTickProvider).bump();
    EXPECT_TRUE(test::processUntil([&] {
        stepRetries();
        const auto s = snapshot();
        return s && s->failedCount == s->panelCount && allStale();
    })) << described();
}

// Every route answers 503 while a page of the plant is open (the overview, or
// the Plant wall). Once a read has failed, every tile with a value turns stale
// at once, and the header says the same at the same moment: no longer live,
// with the age of the data on show. The first answer after the outage makes
// it live again.
struct HeaderInAnOutage : Outage, ::testing::WithParamInterface<const char *> {};

TEST_P(HeaderInAnOutage, AgreesWithTheStaleTilesAndIsLiveAgainOnceTheBackendAnswers)
{
    const QString location = QString::fromUtf8(GetParam());
    if (location != QStringLiteral("/")) {
        ASSERT_TRUE(open(location));
    }
    ASSERT_TRUE(liveAndQuiet());
    // The tiles on show with a value; with staleOnly, those drawn stale with their time.
    const auto tiles = [&](bool staleOnly) {
        int n = 0;
        for (DashboardPanelTile *t : app->findChildren<DashboardPanelTile *>())
            n += t->isVisible() && t->body() == PanelTileBody::panel && (!staleOnly || datedStale(t));
        return n;
    };
    const auto staleTiles = [&] { return tiles(true); };
    ASSERT_TRUE(test::processUntil([&] { return tiles(false) > 0; }));
    ASSERT_EQ(staleTiles(), 0);
    ASSERT_THAT(headerLabel(), ::testing::StartsWith("Live"));

    fault("* /** status=503");
    elapse(60s);
    ASSERT_TRUE(throughRetries([&] {
        if (panelRetries.pendingTimers() > 0)
            panelRetries.advance(30s);
        return staleTiles() > 0;
    })) << "header " << headerLabel();
    EXPECT_EQ(freshness().status, ConnectionStatus::delayed);
    // The age of what is on show, from before the outage.
    EXPECT_THAT(headerLabel(), ::testing::MatchesRegex("Delayed \u00B7 [0-9]+[sm] ago")) << headerLabel();

    server->faults().clear();
    readSomething();
    EXPECT_TRUE(test::processUntil([&] {
        stepRetries();
        return freshness().status == ConnectionStatus::live;
    })) << headerLabel();
    EXPECT_THAT(headerLabel(), ::testing::StartsWith("Live")) << headerLabel();
}

INSTANTIATE_TEST_SUITE_P(Pages, HeaderInAnOutage,
                         ::testing::Values("/", "/dashboards/d/north-works-wall"));

// The wall-mounted board in the same outage: its card and the rows beside it
// keep their readings, in the stale colour with the time of their data.
struct WallBoardOutage : Outage {
    WallBoardOutage() : Outage(false)
    {
        prefs->set(kWallMountDisplayPref, true);
        start();
    }
};

TEST_F(WallBoardOutage, TheBoardsCardAndRowsKeepTheirReadingsStaleWithTheirTime)
{
    ASSERT_TRUE(liveAndQuiet());
    // The board's card and rows that show a reading, with what each says of its age.
    const auto described = [&] {
        std::string out;
        for (auto *cell : app->findChildren<overview::EruptionCell *>()) {
            const EquipmentAlarmCardContent &card = cell->card()->content();
            if (card.valueText != QStringLiteral("\u2014"))
                out += "card " + card.equipmentName.toStdString() + ": " +
                       card.staleText.value_or("live").toStdString() + "; ";
            for (QWidget *w : cell->rows()) {
                if (auto *row = qobject_cast<AlarmRowCompact *>(w);
                    row && row->props().valueText && *row->props().valueText != QStringLiteral("\u2014"))
                    out += "row " + row->props().title.toStdString() + ": " +
                           row->props().staleText.value_or("live").toStdString() + "; ";
                if (auto *breach = qobject_cast<BreachRow *>(w))
                    out += "breach " + breach->content().title.toStdString() + ": " +
                           breach->content().staleText.value_or("live").toStdString() + "; ";
            }
        }
        return out;
    };
    const auto shown = [&] {
        const std::string d = described();
        return d.find("card ") != std::string::npos && d.find("row ") != std::string::npos;
    };
    ASSERT_TRUE(test::processUntil(shown)) << described();
    EXPECT_THAT(described(), ::testing::Not(::testing::HasSubstr("Data from"))) << described();

    // A minute in, the live edge slides on: the readings are read again, and fail.
    fault("* /** status=503");
    elapse(60s);
    container->notifier(liveEdgeTickProvider).bump();
    EXPECT_TRUE(throughRetries([&] {
        if (panelRetries.pendingTimers() > 0)
            panelRetries.advance(30s);
        const std::string d = described();
        return shown() && d.find(": live") == std::string::npos;
    })) << described();
    EXPECT_THAT(described(), ::testing::HasSubstr(": Data from ")) << described();
}

// Answers without end everywhere, then the backend answers again: the reads
// that were still taking in an endless answer when it came back fail after
// the failed reads were read again, and are read once more, so the overview
// and the header come back without the user's refresh.
TEST_F(Outage, AfterEndlessAnswersTheOverviewIsReadAgainOnceTheBackendAnswers)
{
    ASSERT_TRUE(liveAndQuiet());
    const auto snapshot = [&] { return container->read(overview::overviewSnapshotProvider); };

    fault("* /** endless");
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(12));
    container->notifier(liveEdgeTickProvider).bump();
    // Every reading failed, through every retry.
    ASSERT_TRUE(test::processUntil([&] {
        stepRetries();
        const auto s = snapshot();
        return s && s->failedCount == s->panelCount && backoff.pendingTimers() == 0 &&
               panelRetries.pendingTimers() == 0 && freshness().status == ConnectionStatus::delayed;
    })) << snapshot()->failedCount << " of " << snapshot()->panelCount << ", header " << headerLabel();

    // The client's reads go on meanwhile (its polls): one after each failure.
    server->faults().clear();
    freshnessClock.advance(40s);
    readSomething();
    EXPECT_TRUE(test::processUntil([&] {
        stepRetries();
        if (container->notifier(backendRecoveryProvider).failing())
            readSomething();
        const auto s = snapshot();
        return s && s->failedCount == 0 && s->freshCount == s->panelCount &&
               freshness().status == ConnectionStatus::live;
    })) << snapshot()->failedCount << " failed, fresh " << snapshot()->freshCount << " of "
        << snapshot()->panelCount << ", header " << headerLabel();
}

// Answers without end on every route, while the data socket stays open and
// pushes for the window the panels asked before. The panels read the new
// window and fail; the pushes for the old one reach no panel. The header's age
// is the age of what is on screen: it goes on from the last delivery.
TEST_F(Outage, PushesThatNoPanelReadsAreNoDelivery)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-pumps"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(liveAndQuiet());
    ASSERT_FALSE(container->read(panelKeyRegistryProvider)->liveKeys().isEmpty());

    fault("* /** endless");
    container->notifier(timeRangeProvider).setRelative(std::chrono::hours(12));
    ASSERT_TRUE(test::processUntil([&] {
        stepRetries();
        return !container->read(failingPanelsProvider).isEmpty() && backoff.pendingTimers() == 0 &&
               panelRetries.pendingTimers() == 0;
    }));
    test::drainEvents();
    const std::string last = lastUpdated();

    elapse(60s);
    EXPECT_EQ(lastUpdated(), last);
    EXPECT_THAT(headerLabel(), ::testing::Not(::testing::HasSubstr("0s ago")));
}

// Under a backend that fails every request, reads back off: once the client
// has found it failing, a read is sent once, not again on each of the
// transport's retries. Once it answers, a passing failure is retried again.
TEST_F(Outage, ReadsUnderAFailingBackendAreSentOnce)
{
    ASSERT_TRUE(liveAndQuiet());
    int fleetReads = 0;
    server->onRequest([&](const QHttpServerRequest &r) {
        fleetReads += r.url().path() == QLatin1String("/me/fleet");
    });
    const auto readFleet = [&] {
        readSomething();
        const auto done = [&] {
            const auto &v = container->read(fleetStatusProvider);
            return !v.isLoading();
        };
        EXPECT_TRUE(throughRetries(done));
        // Any retry left would be sent on the next step of the back-off.
        for (int i = 0; i < 4; ++i) {
            backoff.advance(4s);
            test::drainEvents();
        }
    };

    fault("* /** status=503");
    readFleet();
    ASSERT_TRUE(container->read(backendFailingProvider));
    for (int i = 0; i < 3; ++i) {
        const int before = fleetReads;
        readFleet();
        EXPECT_EQ(fleetReads - before, 1) << "read " << i;
    }

    // Back again: the next read answers, and a failure after it is retried.
    server->faults().clear();
    readFleet();
    ASSERT_FALSE(container->read(backendFailingProvider));
    fault("GET /me/fleet status=503 count=1");
    const int before = fleetReads;
    readFleet();
    EXPECT_EQ(fleetReads - before, 2);
    EXPECT_FALSE(container->read(backendFailingProvider));
}

// A stand-in that is gone takes the sockets with it: the data is stale at
// once, and the header gives the time of the last delivery; nothing read
// meanwhile (every read fails) makes it live again.
TEST_F(Outage, AStandInThatIsGoneMakesTheDataStaleAtOnce)
{
    ASSERT_TRUE(liveAndQuiet());
    backend.reset();
    server.reset();
    ASSERT_TRUE(test::processUntil([&] { return container->read(dataFeedStatusProvider) == false; }));
    const std::optional<QDateTime> delivered = freshness().lastUpdated;
    ASSERT_TRUE(delivered);
    EXPECT_EQ(freshness().status, ConnectionStatus::stale);
    EXPECT_EQ(headerLabel(), "Cached \u00B7 " + SolvaneFormats::clockTime(*delivered).toStdString());

    // The reconnects and the reads of the next minutes all fail.
    ShellHeader::refresh(*container);
    elapse(120s);
    EXPECT_EQ(freshness(), (Freshness{delivered, ConnectionStatus::stale}));
}

// The stand-in restarts with a new signing key: the session's token is
// refused and so is its refresh token, so the backend has ended the session.
// The sign-in screen says so instead of showing up empty.
TEST_F(Outage, ASessionTheBackendEndedIsSaidOnTheSignInScreen)
{
    // Each request refused with the old token drops the session: none of
    // those drops is an error worth a report.
    struct Reports final : ErrorReporter {
        QStringList contexts;
        void report(const std::exception_ptr &, const QString &context, const QString &) override
        {
            contexts << context;
        }
    };
    const auto previous = errorReporter();
    const auto reports = std::make_shared<Reports>();
    setErrorReporter(reports);
    const auto restore = qScopeGuard([&] { setErrorReporter(previous); });

    restartStandIn();
    readSomething();
    container->read(alerts::activeAlertsProvider);
    ASSERT_TRUE(test::processUntil([&] { return app->router().location().startsWith("/login"); }))
        << app->router().location().toStdString();
    QLabel *notice = nullptr;
    ASSERT_TRUE(test::processUntil([&] {
        notice = app->findChild<QLabel *>(QStringLiteral("solvane-login-notice"));
        return notice && notice->isVisible();
    }));
    EXPECT_EQ(notice->text(), QStringLiteral("Your session expired. Sign in again."));
    // The account that was signed in waits at its password.
    auto *email = app->findChild<QLineEdit *>(QStringLiteral("solvane-login-email"));
    auto *password = app->findChild<QLineEdit *>(QStringLiteral("solvane-login-password"));
    ASSERT_TRUE(email && password);
    EXPECT_EQ(email->text(), QStringLiteral("operator@demo.vorantis.test"));
    EXPECT_TRUE(password->isVisible());
    test::drainEvents();
    EXPECT_TRUE(reports->contexts.isEmpty()) << reports->contexts.join(QLatin1Char(' ')).toStdString();

    // Signing in again goes back to where the user was.
    test::signInDemoOperator(*container);
    EXPECT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
}

} // namespace

namespace {

// The site's dashboard list cannot be read from the start: a server error, or
// an answer that is not JSON (a proxy's page, a body cut short).
// A fault rule for the site's list, and what the screens say it did.
struct ListFault {
    const char *rule;
    const char *advice;
};

void PrintTo(const ListFault &f, std::ostream *os)
{
    *os << f.rule;
}

struct DashboardListOutage : Outage, ::testing::WithParamInterface<ListFault> {
    DashboardListOutage() : Outage(false) {}

    // How often the stand-in was asked for the list.
    int listReads() const { return server->faults().rules().front().hits; }

    overview::OverviewMessage *failedOverview() const
    {
        auto *screen = app->findChild<overview::CommandCenterScreen *>();
        return screen ? qobject_cast<overview::OverviewMessage *>(screen->body()) : nullptr;
    }
};

// The overview says that it could not be read, and why (the server's
// failure, not the connection's), and offers to try again; the list is asked
// again on the back-off meanwhile, and the header counts the failed read.
// Once the list answers, the overview shows.
TEST_P(DashboardListOutage, TheOverviewSaysSoKeepsAskingAndTheHeaderCountsIt)
{
    fault(GetParam().rule);
    start();
    overview::OverviewMessage *message = nullptr;
    ASSERT_TRUE(throughRetries([&] { return (message = failedOverview()) != nullptr; }));
    EXPECT_EQ(message->text().toStdString(), std::string("Couldn't load the overview. ") + GetParam().advice);
    ASSERT_TRUE(message->retryButton());
    EXPECT_EQ(message->retryButton()->label().toStdString(), "Try again");
    EXPECT_EQ(freshness().status, ConnectionStatus::delayed);
    EXPECT_EQ(headerLabel().substr(0, 7), "Delayed") << headerLabel();

    // Asked again after 1, 2 and 5 s; failing again leaves the message and
    // the header as they were.
    for (const std::chrono::milliseconds delay : {1000ms, 2000ms, 5000ms}) {
        const int reads = listReads();
        panelRetries.advance(delay - 1ms);
        test::drainEvents();
        EXPECT_EQ(listReads(), reads) << "before " << delay.count() << " ms";
        panelRetries.advance(1ms);
        ASSERT_TRUE(throughRetries([&] {
            return listReads() > reads && !container->read(siteDashboardsProvider).isLoading();
        })) << "after " << delay.count() << " ms";
        test::drainEvents();
        EXPECT_EQ(failedOverview(), message) << "after " << delay.count() << " ms";
        EXPECT_EQ(freshness().status, ConnectionStatus::delayed) << "after " << delay.count() << " ms";
    }

    // Try again asks at once.
    const int reads = listReads();
    QTest::mouseClick(message->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(test::processUntil([&] { return listReads() > reads; }));

    server->faults().clear();
    ASSERT_TRUE(throughRetries([&] {
        if (panelRetries.pendingTimers() > 0)
            panelRetries.advance(30s);
        auto *screen = app->findChild<overview::CommandCenterScreen *>();
        return screen && qobject_cast<overview::OverviewComposition *>(screen->body());
    }));
    EXPECT_TRUE(test::processUntil([&] { return freshness().status != ConnectionStatus::delayed; }));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DashboardListOutage,
    ::testing::Values(ListFault{"GET /dashboards/* status=503",
                                "The server had a problem. Try again in a moment."},
                      ListFault{"GET /dashboards/* status=200 body=<html><body>Bad gateway</body></html>",
                                "The server’s answer couldn’t be read. Try again later."},
                      ListFault{"GET /dashboards/* status=200 body={\"overviewUid\": \"north-wo",
                                "The server’s answer couldn’t be read. Try again later."}));

} // namespace
