// Opening "/" on the stand-in's north-works overview in the whole client,
// offscreen at 1440 × 900: from the route until the composition stands over a
// live snapshot with every panel answered, every slot tile shown, and the
// screen painted once. Budget: 300 ms.

#include "app/app.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/dashboards/dashboard_list_screen.h"
#include "app/features/overview/overview_screen.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "bench/bench_main.h"
#include "bench/support/bench_client.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace vo;

// A signed-in client on the dashboards list, over its own fresh cache.
struct Client : bench::BenchClient {
    Client()
        : BenchClient(QSize(1440, 900))
    {
        // Start from the dashboards list, so that "/" is built afresh.
        app->router().go(QStringLiteral("/dashboards"));
        vo::test::processUntil([&] {
            auto *list = app->findChild<DashboardListScreen *>();
            return list && list->body() == DashboardListBody::grid;
        });
    }

    overview::OverviewComposition *composition() const
    {
        auto *screen = app->findChild<overview::CommandCenterScreen *>();
        return screen && screen->isVisible() ? qobject_cast<overview::OverviewComposition *>(screen->body())
                                             : nullptr;
    }

    bool settled() const
    {
        if (!composition())
            return false;
        const overview::OverviewSnapshotPtr s = container->read(overview::overviewSnapshotProvider);
        if (!s || s->isStale || s->panelCount == 0 || s->settledCount < s->panelCount)
            return false;
        const auto fades = composition()->findChildren<overview::ArrivalFade *>();
        return !fades.empty() &&
               std::all_of(fades.begin(), fades.end(), [](overview::ArrivalFade *f) { return f->arrived(); });
    }
};

void BM_OverviewOpen(benchmark::State &state)
{
    QImage image;
    int tiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<Client>();
        state.ResumeTiming();

        client->app->router().go(QStringLiteral("/"));
        if (!vo::test::processUntil([&] { return client->settled(); }, 20000)) {
            state.SkipWithError("the overview did not settle");
            return;
        }
        QWidget *page = client->composition();
        bench::paintOnce(page, image);

        state.PauseTiming();
        tiles = int(client->composition()->findChildren<overview::ArrivalFade *>().size());
        client.reset();
        vo::test::drainEvents();
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_OverviewOpen)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(5))->UseRealTime();

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
