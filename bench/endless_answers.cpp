// Memory under answers that never end, or that end far larger than what they
// carry: the whole client, signed in as the demo operator against an
// in-process stand-in, at 1920 × 1080 offscreen. The runs: one endless alert
// list while the alerts screen opens; an endless answer to every request
// while the client is walked through the overview, the dashboards list, each
// dashboard, the alerts, the team and the settings; query batches answered
// whole but padded to 30 MB with an array of zeros, while a dashboard and the
// overview open, and again with the overview shown as the wall board; and
// query batches whose answer head never ends. Each reports the resident
// memory once signed in, the peak while the answers came (the kernel's
// high-water mark, reset before) and the resident memory after: the faults
// taken back and the overview shown again for a while. The aims are a peak
// under 300 MB and an after near the signed-in figure. The stand-in runs in
// the same process, so its own memory is part of every figure (a padded
// answer is built whole in it, and copied as it is sent); it sends an endless
// answer only as fast as it is read.
//
// VO_BENCH_ENDLESS_DWELL_MS (default 3000) is how long each location is left;
// VO_BENCH_HEAD_DWELL_MS (default 90000) how long the endless heads are let
// come, past the 65 s a query batch may take; the overview is then shown for
// 70 s, so that a head still coming when the faults are taken back runs out.

#include "app/app.h"
#include "app/core/config/wall_mount.h"
#include "app/core/platform/secure_storage.h"
#include "app/data/grafana/panel_data.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "bench/bench_main.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/grafana/demo_dashboards.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

using namespace vo;

// The client as start-up composes it, the alerts of the site's alert manager
// and GoAlert and the fleet's health included, signed in as the demo operator.
struct Client {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::unique_ptr<reactive::Container> container;

    explicit Client(bool wallBoard = false)
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        auto prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
        prefs->set(kWhatsNewLastSeenSeq, 86);
        prefs->set(kWallMountDisplayPref, wallBoard);
        auto overrides = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"),
                                                    std::make_shared<InMemorySecureStorage>(),
                                                    /*reduceMotion=*/false);
        test::addStartupSources(overrides);
        container = std::make_unique<reactive::Container>(std::move(overrides));
        test::signInDemoOperator(*container);
    }
    ~Client() { test::endClient(container); }
};

// Opens each location and leaves it dwellMs.
void walk(SolvaneApp &app, const QStringList &locations, int dwellMs)
{
    for (const QString &at : locations) {
        app.router().go(at);
        vo::test::processUntil([] { return false; }, dwellMs);
    }
}

int dwellFrom(const char *variable, int otherwise)
{
    return qEnvironmentVariableIntValue(variable) > 0 ? qEnvironmentVariableIntValue(variable) : otherwise;
}

// refetchPanels: every panel's data is read again as the faults start, as
// the shell's refresh of a screen that stays shown asks. afterMs: how long
// the overview is shown after the faults are taken back, before the after
// figure (an answer already coming goes on until the client gives it up).
void endlessRun(benchmark::State &state, const QString &rule,
                const std::function<QStringList(sim::Backend &)> &where, bool wallBoard = false,
                int dwellMs = dwellFrom("VO_BENCH_ENDLESS_DWELL_MS", 3000), bool refetchPanels = false,
                int afterMs = dwellFrom("VO_BENCH_ENDLESS_DWELL_MS", 3000))
{
    Client client(wallBoard);
    SolvaneApp app(*client.container);
    app.resize(1920, 1080);
    app.show();
    if (!vo::test::processUntil([&] { return app.router().location() == QStringLiteral("/"); }, 20000)) {
        state.SkipWithError("the overview did not show");
        return;
    }
    vo::test::processUntil([] { return false; }, 3000);
    const double signedIn = test::residentMb();
    double peak = 0, after = 0, corePct = 0;
    int hits = 0;
    for (auto _ : state) {
        client.server.faults().add(*sim::parseFaultRule(rule).rule);
        test::resetPeakResident();
        // As a pull to refresh asks: the alert list is read again now, not at the next event.
        client.container->invalidate(alerts::activeAlertsProvider);
        if (refetchPanels)
            client.container->invalidate(panelDataProvider);
        const std::clock_t cpuStart = std::clock();
        QElapsedTimer elapsed;
        elapsed.start();
        walk(app, where(*client.backend), dwellMs);
        corePct = 100.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC /
                  std::max(1e-9, double(elapsed.elapsed()) / 1000);
        peak = test::peakResidentMb();
        for (const auto &e : client.server.faults().rules())
            hits += e.hits;
        client.server.faults().clear();
        walk(app, {QStringLiteral("/"), QStringLiteral("/")}, afterMs / 2);
        after = test::residentMb();
    }
    state.counters["rss_signed_in_MB"] = signedIn;
    state.counters["rss_peak_MB"] = peak;
    state.counters["rss_after_MB"] = after;
    state.counters["peak_over_signed_in_MB"] = peak - signedIn;
    state.counters["faulted_answers"] = hits;
    // The share of a core the whole process (client and stand-in) took while the answers came.
    state.counters["core_pct"] = corePct;
}

void BM_EndlessAlertList(benchmark::State &state)
{
    endlessRun(state, QStringLiteral("GET /grafana/*/api/alertmanager/grafana/api/v2/alerts endless"),
               [](sim::Backend &) { return QStringList{QStringLiteral("/alerts")}; });
}
BENCHMARK(BM_EndlessAlertList)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EndlessEveryRoute(benchmark::State &state)
{
    endlessRun(state, QStringLiteral("* /** endless"), [](sim::Backend &backend) {
        QStringList out{QStringLiteral("/dashboards")};
        if (const sim::Site *site = backend.plant().site(QStringLiteral("north-works"))) {
            for (const sim::DashboardEntry &d : sim::dashboardsOf(*site))
                out << QStringLiteral("/dashboards/d/") + d.uid;
        }
        out << QStringLiteral("/alerts") << QStringLiteral("/team") << QStringLiteral("/settings")
            << QStringLiteral("/");
        return out;
    });
}
BENCHMARK(BM_EndlessEveryRoute)->Unit(benchmark::kSecond)->Iterations(1);

// A valid answer that says nothing: {"results":[…],"pad":[0,0,…]}, 30 MB.
const QString kPaddedBatches = QStringLiteral("POST /grafana/*/ds/batch pad=30000000");

void BM_PaddedBatchAnswers(benchmark::State &state)
{
    endlessRun(state, kPaddedBatches, [](sim::Backend &) {
        return QStringList{QStringLiteral("/dashboards/d/north-works-pumps"), QStringLiteral("/")};
    });
}
BENCHMARK(BM_PaddedBatchAnswers)->Unit(benchmark::kSecond)->Iterations(1);

void BM_PaddedBatchAnswersOnTheWallBoard(benchmark::State &state)
{
    endlessRun(
        state, kPaddedBatches, [](sim::Backend &) { return QStringList{QStringLiteral("/")}; },
        /*wallBoard=*/true, dwellFrom("VO_BENCH_ENDLESS_DWELL_MS", 3000), /*refetchPanels=*/true);
}
BENCHMARK(BM_PaddedBatchAnswersOnTheWallBoard)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EndlessAnswerHeads(benchmark::State &state)
{
    endlessRun(
        state, QStringLiteral("POST /grafana/*/ds/batch endless_head"),
        [](sim::Backend &) { return QStringList{QStringLiteral("/dashboards/d/north-works-pumps")}; },
        /*wallBoard=*/false, vo::bench::smokeOr(dwellFrom("VO_BENCH_HEAD_DWELL_MS", 90000), 3000),
        /*refetchPanels=*/false, vo::bench::smokeOr(70000, 3000));
}
BENCHMARK(BM_EndlessAnswerHeads)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return vo::bench::runWithApplication<QApplication>(argc, argv);
}
