// Memory over a long session: the whole client, signed in as the demo
// operator against an in-process stand-in that pushes live data, at
// 1920 × 1080 offscreen, walked through every screen it offers (overview,
// dashboards list and each of the site's dashboards, alerts, the team's tabs,
// settings with each section and page open to this user) through the router's
// locations, twice. Reports resident memory after sign-in, after each pass and
// the second pass's growth over the first; the aims are at most 100 MB after
// the walk and at most 10 % growth. The stand-in runs in the same process, so
// its own memory is part of every figure. After the walk the allocator is
// asked to give back its free pages: what remains is held by live objects.
// Of the resident memory after the walk, rss_file_MB is the program's and its
// libraries' code and read-only data (the bundled fonts among it), and
// rss_anon_MB the heap and the other memory of the process's own.
//
// VO_BENCH_WALK_DWELL_MS (default 1500) is how long each location is left to
// load and settle; VO_BENCH_WALK_LOG=1 prints the memory after each location,
// =2 also the screens then alive.
// VO_BENCH_WALK_END_AFTER=1 or 2 ends the process right after that pass, with
// everything still allocated: under heaptrack its "leaks" are then what the
// client holds at that point, and a diff of the two runs is what a pass adds.

#include "app/app.h"
#include "app/core/config/device_preferences.h"
#include "app/routing/app_router_provider.h"
#include "bench/bench_main.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/grafana/demo_dashboards.h"
#include "tests/app/live_client.h"
#include "tests/support/event_loop.h"
#include "tests/support/process_memory.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>

namespace {

using namespace vo;

// A line of /proc/self/status in MB ("RssFile", "RssAnon").
double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).simplified().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// What live allocations hold, small and mapped, without the allocator's free pages.
double heapInUseMb()
{
    const struct mallinfo2 m = ::mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Every location the signed-in user can reach from the shell, in the order a
// user walking the client would open them.
QStringList walkLocations(reactive::Container &container, const sim::Backend &backend)
{
    QStringList out{QStringLiteral("/"), QStringLiteral("/dashboards")};
    if (const sim::Site *site = backend.plant().site(QStringLiteral("north-works"))) {
        for (const sim::DashboardEntry &d : sim::dashboardsOf(*site))
            out << QStringLiteral("/dashboards/d/") + d.uid;
    }
    out << QStringLiteral("/alerts") << QStringLiteral("/team") << QStringLiteral("/team?tab=oncall")
        << QStringLiteral("/team?tab=escalation") << QStringLiteral("/settings");
    for (const SettingsSectionRoute &section : container.read(settingsSectionRoutesProvider)) {
        if (!section.visible)
            continue;
        const QString at = QStringLiteral("/settings/") + section.id;
        out << at;
        for (const SettingsChildRoute &child : section.children) {
            if (child.allowed)
                out << at + QLatin1Char('/') + child.id;
        }
    }
    out << QStringLiteral("/");
    return out;
}

void report(SolvaneApp &app, const QString &at, int log)
{
    std::fprintf(stderr, "%7.1f MB resident %7.1f MB in use  %s (at %s)\n", test::residentMb(), heapInUseMb(),
                 qPrintable(at), qPrintable(app.router().location()));
    if (log < 2)
        return;
    // The screens alive, which shows a page kept after it was left.
    std::map<QString, int> count;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *w : widgets)
        ++count[QString::fromLatin1(w->metaObject()->className())];
    std::fprintf(stderr, "          %d widgets:", int(widgets.size()));
    for (const auto &[name, n] : count) {
        if (name.endsWith(QLatin1String("Screen")))
            std::fprintf(stderr, " %s %d", qPrintable(name), n);
    }
    std::fprintf(stderr, "\n");
}

// Each location is opened from inside the running event loop, as a click
// opens it in the client, so the pages the router lets go are deleted as
// they are there.
void walk(SolvaneApp &app, const QStringList &locations, int dwellMs, int log)
{
    QEventLoop loop;
    qsizetype next = 0;
    std::function<void()> open = [&] {
        if (log > 0 && next > 0)
            report(app, locations[next - 1], log);
        if (next == locations.size()) {
            loop.quit();
            return;
        }
        app.router().go(locations[next++]);
        QTimer::singleShot(dwellMs, &loop, open);
    };
    QTimer::singleShot(0, &loop, open);
    loop.exec();
}

void BM_MemoryWalk(benchmark::State &state)
{
    vo::test::LiveClient client;
    reactive::Container &container = *client.container;
    const int dwellMs = qEnvironmentVariableIntValue("VO_BENCH_WALK_DWELL_MS") > 0
                            ? qEnvironmentVariableIntValue("VO_BENCH_WALK_DWELL_MS")
                            : vo::bench::smokeOr(1500, 50);
    const int log = qEnvironmentVariableIntValue("VO_BENCH_WALK_LOG");
    {
        SolvaneApp app(container);
        app.resize(1920, 1080);
        app.show();
        if (!vo::test::processUntil([&] { return app.router().location() == QStringLiteral("/"); }, 20000)) {
            state.SkipWithError("the overview did not show");
            return;
        }
        vo::test::processUntil([] { return false; }, vo::bench::smokeOr(3000, 100));
        const double start = test::residentMb();
        const QStringList locations = walkLocations(container, *client.backend);
        double first = 0, second = 0;
        const int endAfter = qEnvironmentVariableIntValue("VO_BENCH_WALK_END_AFTER");
        for (auto _ : state) {
            walk(app, locations, dwellMs, log);
            if (endAfter == 1)
                std::_Exit(0);
            first = test::residentMb();
            state.counters["heap_pass1_MB"] = heapInUseMb();
            walk(app, locations, dwellMs, log);
            second = test::residentMb();
            state.counters["heap_pass2_MB"] = heapInUseMb();
            if (endAfter == 2)
                std::_Exit(0);
        }
        // What the allocator gives back when asked: the rest is held by live objects.
        ::malloc_trim(0);
        state.counters["rss_pass2_trimmed_MB"] = test::residentMb();
        state.counters["rss_file_MB"] = statusMb("RssFile");
        state.counters["rss_anon_MB"] = statusMb("RssAnon");
        state.counters["locations"] = double(locations.size());
        state.counters["rss_signed_in_MB"] = start;
        state.counters["rss_pass1_MB"] = first;
        state.counters["rss_pass2_MB"] = second;
        state.counters["growth_pct"] = first > 0 ? 100 * (second - first) / first : 0;
    }
}
BENCHMARK(BM_MemoryWalk)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
