// The wall-mount board at rest: the whole client, signed in against an
// in-process stand-in that pushes live data every 5 s, showing the Plant
// overview as the wall board at 1920 × 1080 offscreen, with motion on and no
// input. Each iteration lets it run for a minute (VO_BENCH_REST_SECONDS to
// change) and reports the process's processor time as a share of one core,
// with what was painted: paint events and the pixels they covered, each a
// second, and the animation clock's subscribers. VO_BENCH_REST_WHO=1 also
// prints which widgets painted, by class and object name.

#include "app/app.h"
#include "app/core/config/wall_mount.h"
#include "app/core/config/device_preferences.h"
#include "app/core/platform/appearance_mode.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/overview/wall_mount_board.h"
#include "app/routing/app_router_provider.h"
#include "bench/bench_main.h"
#include "lib/async/animation_clock.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "tests/app/live_client.h"
#include "tests/support/event_loop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace vo;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct PaintTally : QObject {
    long long paints = 0;
    long long pixels = 0;
    bool byWidget = false;
    // Paint events and pixels by class and object name, when asked.
    std::map<QString, std::pair<long long, long long>> who;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            ++paints;
            long long px = 0;
            for (const QRect &r : static_cast<QPaintEvent *>(e)->region())
                px += qint64(r.width()) * r.height();
            pixels += px;
            if (byWidget) {
                auto &w = who[QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') +
                              o->objectName()];
                ++w.first;
                w.second += px;
            }
        }
        return false;
    }
    void print(double seconds) const
    {
        std::vector<std::pair<QString, std::pair<long long, long long>>> rows(who.begin(), who.end());
        std::sort(rows.begin(), rows.end(),
                  [](const auto &a, const auto &b) { return a.second.second > b.second.second; });
        for (const auto &[name, n] : rows)
            std::fprintf(stderr, "%9.1f paints/s %10.0f px/s  %s\n", double(n.first) / seconds,
                         double(n.second) / seconds, qPrintable(name));
    }
};

void BM_WallBoardAtRest(benchmark::State &state)
{
    vo::test::LiveClient client([](Preferences &prefs) {
        prefs.set(kWallMountDisplayPref, true);
        prefs.set(kAppearanceModePref, QString::fromLatin1(appearanceModeName(AppearanceMode::dark)));
    });
    reactive::Container &container = *client.container;
    {
        SolvaneApp app(container);
        app.resize(1920, 1080);
        app.show();
        if (!vo::test::processUntil([&] { return app.findChild<overview::WallMountBoard *>() != nullptr; },
                                    20000)) {
            state.SkipWithError("the wall board did not show");
            return;
        }
        // Its panels load and its entrances end.
        vo::test::processUntil([] { return false; }, vo::bench::smokeOr(5000, 200));
        if (const QString out = qEnvironmentVariable("VO_SNAPSHOT_DIR"); !out.isEmpty())
            app.grab().save(out + QStringLiteral("/wall_board_rest.png"));

        const int seconds = qEnvironmentVariableIntValue("VO_BENCH_REST_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("VO_BENCH_REST_SECONDS")
                                : vo::bench::smokeOr(60, 1);
        PaintTally tally;
        tally.byWidget = qEnvironmentVariableIntValue("VO_BENCH_REST_WHO") > 0;
        qApp->installEventFilter(&tally);
        double cpu = 0, wall = 0;
        for (auto _ : state) {
            tally.paints = tally.pixels = 0;
            QElapsedTimer clock;
            clock.start();
            const double cpu0 = processCpuSeconds();
            QEventLoop loop;
            QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
            loop.exec();
            const double spent = processCpuSeconds() - cpu0;
            const double elapsed = double(clock.nsecsElapsed()) / 1e9;
            cpu += spent;
            wall += elapsed;
            state.SetIterationTime(elapsed);
        }
        qApp->removeEventFilter(&tally);
        if (tally.byWidget)
            tally.print(wall);
        state.counters["core_pct"] = 100 * cpu / std::max(1e-9, wall);
        state.counters["paints_per_s"] = double(tally.paints) / std::max(1e-9, wall / state.iterations());
        state.counters["Mpx_per_s"] = double(tally.pixels) / 1e6 / std::max(1e-9, wall / state.iterations());
        state.counters["anim_subs"] = UiContext::current().animationClock().subscriberCount();
    }
}
BENCHMARK(BM_WallBoardAtRest)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
