// Memory under answers that never end: the whole client, signed in as the
// demo operator against an in-process stand-in, at 1920 × 1080 offscreen.
// Two runs: one endless alert list while the alerts screen opens, and an
// endless answer to every request while the client is walked through the
// overview, the dashboards list, each dashboard, the alerts, the team and the
// settings. Each reports the resident memory once signed in, the peak while
// the answers came (the kernel's high-water mark, reset before) and the
// resident memory after: the faults taken back and the overview shown again
// for a while. The aims are a peak under 300 MB and an after near the signed-
// in figure. The stand-in runs in the same process, so its own memory is part
// of every figure; it sends an endless answer only as fast as it is read.
//
// VO_BENCH_ENDLESS_DWELL_MS (default 3000) is how long each location is left.

#include "app/app.h"
#include "app/core/platform/secure_storage.h"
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
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

    Client()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        auto prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
        prefs->set(kWhatsNewLastSeenSeq, 86);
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

void endlessRun(benchmark::State &state, const QString &rule,
                const std::function<QStringList(sim::Backend &)> &where)
{
    Client client;
    const int dwellMs = qEnvironmentVariableIntValue("VO_BENCH_ENDLESS_DWELL_MS") > 0
                            ? qEnvironmentVariableIntValue("VO_BENCH_ENDLESS_DWELL_MS")
                            : 3000;
    SolvaneApp app(*client.container);
    app.resize(1920, 1080);
    app.show();
    if (!vo::test::processUntil([&] { return app.router().location() == QStringLiteral("/"); }, 20000)) {
        state.SkipWithError("the overview did not show");
        return;
    }
    vo::test::processUntil([] { return false; }, 3000);
    const double signedIn = test::residentMb();
    double peak = 0, after = 0;
    int hits = 0;
    for (auto _ : state) {
        client.server.faults().add(*sim::parseFaultRule(rule).rule);
        test::resetPeakResident();
        // As a pull to refresh asks: the alert list is read again now, not at the next event.
        client.container->invalidate(alerts::activeAlertsProvider);
        walk(app, where(*client.backend), dwellMs);
        peak = test::peakResidentMb();
        for (const auto &e : client.server.faults().rules())
            hits += e.hits;
        client.server.faults().clear();
        walk(app, {QStringLiteral("/"), QStringLiteral("/")}, dwellMs);
        after = test::residentMb();
    }
    state.counters["rss_signed_in_MB"] = signedIn;
    state.counters["rss_peak_MB"] = peak;
    state.counters["rss_after_MB"] = after;
    state.counters["peak_over_signed_in_MB"] = peak - signedIn;
    state.counters["endless_answers"] = hits;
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

} // namespace

int main(int argc, char **argv)
{
    return vo::bench::runWithApplication<QApplication>(argc, argv);
}
