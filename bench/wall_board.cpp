// The wall-mount board on a 1920 × 1080 screen.
//
// "pack" times one layout pass's packing of 40 groups into rows (the cells
// and widths come from the per-group caches, as on every pass after the
// first); "pack, cold" builds new group objects first, so every group's cells
// are worked out again (a new dashboard). "frame" paints the whole board once
// into an image: what one step of the burn-in drift would cost if the drift
// repainted the board instead of moving it in whole-pixel steps.
//
// "soak" leaves the board running for 24 simulated hours (time-range slides,
// panel data, alarms firing, acknowledged and resolving, eruptions, groups
// re-sorting) and prints, per hour, the heap in use, the QObjects under the
// board and its pending timers; the aim is flat lines after the first hour:
// under 1 MB of heap growth over the day, and the counts of hour 1.

#include "app/core/config/freshness_clock.h"
#include "app/core/session/session_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/board_packing.h"
#include "app/features/overview/wall_mount_board.h"
#include "bench/bench_main.h"
#include "lib/json/reader.h"
#include "tests/features/overview/board_shapes.h"
#include "tests/features/overview/board_soak.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace vo;
using namespace vo::overview;

const QString kSlug = QStringLiteral("north");
const QString kUid = QStringLiteral("north-works-overview");
constexpr int kGroups = 40;
constexpr int kBodyWidth = 1872 - 14;

QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 0), QTimeZone::utc()).addSecs(60LL * minutes);
}

// Slot shapes that repeat over the groups: gauges, passthroughs, composites and small slots.
const char *const kShapes[] = {"gvvv", "cg", "ss", "pgv", "c", "ggg", "vvvv", "ccg"};

CcGroups groupsOf(int count)
{
    CcGroups out;
    qint64 id = 1;
    for (int i = 0; i < count; ++i) {
        const std::string shape = kShapes[i % 8];
        out.push_back(test::groupOfShape(shape, QStringLiteral("Area %1").arg(i + 1), id));
        id += qint64(shape.size());
    }
    return out;
}

void BM_Pack(benchmark::State &state)
{
    const CcGroups groups = groupsOf(kGroups);
    packBoardRows(groups, kBodyWidth); // fills the caches
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto packed = packBoardRows(groups, kBodyWidth);
        rows = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMicrosecond);

void BM_PackCold(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const CcGroups groups = groupsOf(kGroups);
        state.ResumeTiming();
        benchmark::DoNotOptimize(packBoardRows(groups, kBodyWidth).data());
    }
}
BENCHMARK(BM_PackCold)->Unit(benchmark::kMicrosecond);

// Six areas of stat and gauge panels under rows, all answered at once.
std::shared_ptr<const Dashboard> plantDashboard()
{
    auto d = std::make_shared<Dashboard>();
    d->uid = kUid;
    qint64 id = 1;
    for (int area = 0; area < 6; ++area) {
        const std::string row = R"({"type": "row", "id": )" + std::to_string(1000 + area) +
                                R"(, "title": "Area )" + std::to_string(area + 1) +
                                R"(", "gridPos": {"h": 1, "w": 24, "x": 0, "y": )" +
                                std::to_string(area * 10) + "}}";
        d->panels.push_back(Panel::fromJson(json::Reader(json::parse(row))));
        for (int i = 0; i < 5; ++i, ++id) {
            const char *type = i < 2 ? "gauge" : "stat";
            const std::string json =
                std::string(R"({"type": ")") + type + R"(", "id": )" + std::to_string(id) +
                R"(, "title": "Tank )" + std::to_string(id) +
                R"( level", "gridPos": {"h": 4, "w": 4, "x": 0, "y": )" + std::to_string(area * 10 + 1) +
                R"(}, "fieldConfig": {"defaults": {"unit": "percent", "decimals": 1, "thresholds": )"
                R"({"mode": "absolute", "steps": [{"color": "green", "value": null}, {"color": "orange", )"
                R"("value": 80}, {"color": "red", "value": 90}]}}, "overrides": []}})";
            d->panels.push_back(Panel::fromJson(json::Reader(json::parse(json))));
        }
    }
    return d;
}

DataFrame series(double last)
{
    std::vector<qint64> times;
    std::vector<double> values;
    for (int i = 0; i < 60; ++i) {
        times.push_back(1'790'000'000'000 + qint64(i) * 60'000);
        values.push_back(last - 6 + i * 0.1);
    }
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("value"), FieldType::number,
                             Column::fromDoubles(values, std::vector<bool>(values.size(), false)),
                             std::nullopt});
    return f;
}

void BM_Frame(benchmark::State &state)
{
    ScopedUiContext ui;
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().animationClock().setManual(true);
    const auto dashboard = plantDashboard();
    reactive::Container container(std::vector<reactive::Override>{
        overviewTargetProvider.overrideWithValue(std::optional<OverviewTarget>(OverviewTarget{kSlug, kUid})),
        grafanaThemeProvider.overrideWithValue(SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark)),
        dashboardProvider.overrideWith(
            [dashboard](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                co_return CachedData<Dashboard>{*dashboard, at(0), false};
            }),
        cachedDashboardProvider.overrideWith(
            [](reactive::Ref &, DashboardKey) -> QCoro::Task<std::optional<CachedData<Dashboard>>> {
                co_return std::nullopt;
            }),
        panelDataProvider.overrideWith([](reactive::Ref &, PanelKey key) -> QCoro::Task<PanelFrames> {
            co_return PanelFrames{{series(40 + double(key.panelId % 50))}, at(0), false};
        }),
        alerts::activeAlertsProvider.overrideWith(
            [](reactive::Ref &) -> QCoro::Task<std::vector<alerts::Alert>> { co_return {}; }),
        alerts::myAlertMutesProvider.overrideWith(
            [](reactive::Ref &) -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{}; }),
        effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>()),
        freshnessClockProvider.overrideWithValue(FreshnessClock([] { return at(30); })),
    });
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            container.flush();
        }
    };
    settle();
    QWidget window;
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *board = new WallMountBoard(container, kSlug, kUid, dashboard, [](const QString &) {});
    column->addWidget(board);
    window.resize(1920, 1080);
    window.show();
    settle();

    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        board->render(&p);
    }
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

void BM_Soak(benchmark::State &state)
{
    using vo::overview::test::BoardSoak;
    using vo::overview::test::SoakSample;
    for (auto _ : state) {
        BoardSoak soak;
        std::vector<SoakSample> hours;
        std::printf("%5s %12s %8s %7s %10s\n", "hour", "heap KiB", "objects", "timers", "anim subs");
        // A smoke run lets one hour pass.
        const int lastHour = vo::bench::smokeOr(24, 1);
        for (int h = 1; h <= lastHour; ++h) {
            hours.push_back(soak.runHour());
            const SoakSample &s = hours.back();
            std::printf("%5d %12.1f %8d %7d %10d\n", s.hour, double(s.heapBytes) / 1024, s.objects, s.timers,
                        s.animationTicks);
            std::fflush(stdout);
        }
        const SoakSample &first = hours.front();
        const SoakSample &sixth = hours[std::min<size_t>(5, hours.size() - 1)];
        const SoakSample &last = hours.back();
        state.counters["heap_h1_KiB"] = double(first.heapBytes) / 1024;
        state.counters["heap_h6_KiB"] = double(sixth.heapBytes) / 1024;
        state.counters["heap_h24_KiB"] = double(last.heapBytes) / 1024;
        state.counters["heap_growth_h1_h24_KiB"] = (double(last.heapBytes) - double(first.heapBytes)) / 1024;
        state.counters["objects_h1"] = first.objects;
        state.counters["objects_h24"] = last.objects;
        state.counters["timers_h1"] = first.timers;
        state.counters["timers_h24"] = last.timers;
        state.counters["anim_subs_h1"] = first.animationTicks;
        state.counters["anim_subs_h24"] = last.animationTicks;
    }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
