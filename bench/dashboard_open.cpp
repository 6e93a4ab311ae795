// The Plant wall (fifty panels) opened in the whole client against an
// in-process stand-in, offscreen at 1440 × 900: from the route until every
// panel has its data and the whole grid is painted. Budget: 300 ms, with one
// batch POST per 200 queries. Also the time from a data push to the repaint of
// the panels it feeds.

#include "app/app.h"
#include "app/core/platform/secure_storage.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/dashboard_viewer/dashboard_grid.h"
#include "app/features/dashboards/dashboard_list_screen.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"
#include "app/features/live_updates/data_live_sync.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "bench/bench_main.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

using namespace vo;
using namespace std::chrono_literals;

const QString kWall = QStringLiteral("/dashboards/d/north-works-wall");

// The clock `perf record -k CLOCK_MONOTONIC` stamps its samples with, so that a
// profile can be cut to one open.
double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One signed-in client over its own fresh cache, on a running stand-in.
struct Client {
    sim::HttpServer server;
    vo::test::FakeClock pushTimers; // the stand-in's live socket pushes when told
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;
    int batches = 0;
    QPointer<DashboardViewerScreen> m_screen;
    std::vector<QPointer<DashboardPanelTile>> m_tiles;

    Client()
    {
        server.onReply([this](const QByteArray &method, const QString &path, int) {
            batches += method == "POST" && path.endsWith(QLatin1String("/ds/batch"));
        });
        server.listenLoopback();
        sim::Backend::Options options;
        options.timers = &pushTimers;
        backend = std::make_unique<sim::Backend>(server, options);
        prefs->set(kWhatsNewLastSeenSeq, 86);
        container = std::make_unique<reactive::Container>(vo::test::composedAppOverrides(
            server.baseUrl(), prefs, dir.filePath("cache"), std::make_shared<InMemorySecureStorage>()));
        vo::test::signInDemoOperator(*container);
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1440, 900);
        app->show();
        vo::test::processUntil([&] { return app->router().location() == QStringLiteral("/"); });
        // The home screen's overview has loaded, as it has for a user who
        // then goes on to a dashboard: its loading is not part of the open.
        vo::test::processUntil([&] {
            const overview::OverviewSnapshotPtr s = container->read(overview::overviewSnapshotProvider);
            return s && !s->isStale && s->panelCount > 0 && s->settledCount == s->panelCount;
        });
        // As a user gets there: through the dashboards list, which opens the
        // local cache and loads the site's list.
        app->router().go(QStringLiteral("/dashboards"));
        vo::test::processUntil([&] {
            auto *list = app->findChild<DashboardListScreen *>();
            return list && list->body() == DashboardListBody::grid;
        });
    }

    // Looked up once: a search of the whole window after every pass of the
    // event loop would be part of what is timed.
    DashboardViewerScreen *screen()
    {
        if (!m_screen)
            m_screen = app->findChild<DashboardViewerScreen *>();
        return m_screen;
    }

    // Every tile has its data (drawn by its renderer, or failed).
    bool settled()
    {
        DashboardViewerScreen *s = screen();
        if (!s || s->bodyState() != DashboardBodyState::content)
            return false;
        if (m_tiles.size() < 50 ||
            std::any_of(m_tiles.begin(), m_tiles.end(), [](const auto &t) { return !t; })) {
            m_tiles.clear();
            for (DashboardPanelTile *t : s->findChildren<DashboardPanelTile *>())
                m_tiles.emplace_back(t);
        }
        return m_tiles.size() >= 50 && std::all_of(m_tiles.begin(), m_tiles.end(), [](const auto &t) {
                   return t->body() != PanelTileBody::loading;
               });
    }

    // Paints the whole grid, the panels below the fold too.
    void paintGrid(QImage &image)
    {
        DashboardGrid *grid = screen()->grid();
        if (image.size() != grid->size())
            image = QImage(grid->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        grid->render(&p);
    }
};

void BM_DashboardOpen50(benchmark::State &state)
{
    int batches = 0, panels = 0, failed = 0, iterations = 0;
    QImage image;
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<Client>();
        client->batches = 0;
        state.ResumeTiming();

        QElapsedTimer phase;
        phase.start();
        const double startedAt = monotonicSeconds();
        client->app->router().go(kWall);
        vo::test::processUntil(
            [&] { return client->screen() && client->screen()->bodyState() == DashboardBodyState::content; },
            20000);
        const double tContent = phase.nsecsElapsed() / 1e6;
        vo::test::processUntil([&] { return client->batches > 0; }, 20000);
        const double tBatch = phase.nsecsElapsed() / 1e6;
        if (!vo::test::processUntil([&] { return client->settled(); }, 20000)) {
            state.SkipWithError("the plant wall did not settle");
            return;
        }
        const double tSettled = phase.nsecsElapsed() / 1e6;
        client->paintGrid(image);
        if (qEnvironmentVariableIsSet("VO_BENCH_PHASES"))
            std::fprintf(stderr,
                         "content %.1f  batch answered %.1f  settled %.1f  painted %.1f ms"
                         "  (monotonic %.6f,%.6f, for perf report --time)\n",
                         tContent, tBatch, tSettled, phase.nsecsElapsed() / 1e6, startedAt, monotonicSeconds());

        state.PauseTiming();
        batches += client->batches;
        const auto tiles = client->screen()->findChildren<DashboardPanelTile *>();
        panels = int(tiles.size());
        failed += int(std::count_if(tiles.begin(), tiles.end(),
                                    [](DashboardPanelTile *t) { return t->body() == PanelTileBody::error; }));
        ++iterations;
        client.reset();
        state.ResumeTiming();
    }
    state.counters["panels"] = panels;
    state.counters["batch_posts"] = double(batches) / std::max(1, iterations);
    state.counters["failed_panels"] = double(failed) / std::max(1, iterations);
}
BENCHMARK(BM_DashboardOpen50)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(5))->UseRealTime();

// A push from the live socket to the repaint of the panels it feeds: the
// stand-in pushes every watched key at once; timed until the first repaint and
// until the pushes stop causing repaints.
struct PaintCounter : QObject {
    int paints = 0;
    QElapsedTimer clock;
    double firstPaintMs = 0; // on `clock`
    double lastPaintMs = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            lastPaintMs = double(clock.nsecsElapsed()) / 1e6;
            if (paints++ == 0)
                firstPaintMs = lastPaintMs;
        }
        return false;
    }
};

void BM_DashboardPushToRepaint(benchmark::State &state)
{
    Client client;
    client.app->router().go(kWall);
    if (!vo::test::processUntil([&] { return client.settled(); }, 20000)) {
        state.SkipWithError("the plant wall did not settle");
        return;
    }
    // Let the socket open and watch the panels' keys.
    vo::test::processUntil([&] { return client.backend->dataSocket().watchedKeys() >= 20; }, 10000);
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    double first = 0, settle = 0;
    int n = 0;
    for (auto _ : state) {
        const int pushesBefore = client.container->read(dataPushSignalProvider);
        counter.paints = 0;
        counter.clock.start();
        counter.firstPaintMs = counter.lastPaintMs = 0;
        client.pushTimers.advance(5s);
        vo::test::processUntil([&] {
            return client.container->read(dataPushSignalProvider) != pushesBefore && counter.paints > 0;
        });
        first += counter.firstPaintMs;
        // Until no repaint has come for 50 ms; timed to the last repaint.
        vo::test::processUntil(
            [&] { return double(counter.clock.nsecsElapsed()) / 1e6 - counter.lastPaintMs >= 50; });
        settle += counter.lastPaintMs;
        ++n;
        state.SetIterationTime(counter.lastPaintMs / 1e3);
    }
    qApp->removeEventFilter(&counter);
    state.counters["first_repaint_ms"] = first / std::max(1, n);
    state.counters["all_repainted_ms"] = settle / std::max(1, n);
    state.counters["watched_keys"] = client.backend->dataSocket().watchedKeys();
}
BENCHMARK(BM_DashboardPushToRepaint)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(10))->UseManualTime();

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
