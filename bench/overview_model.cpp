// The overview model after one panel's data changes, on an overview of 200
// panels in ten system groups with 100 active alerts: the panel's reading,
// the snapshot, the alarm conditions, the hero state and the health
// breakdown recomputed, as the overview screen watches them. Target: 2 ms or
// less per change.

#include "app/core/platform/connectivity_providers.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/health_breakdown.h"
#include "app/features/overview/overview_hero.h"
#include "app/features/overview/overview_snapshot.h"
#include "bench/support/bench_data.h"
#include "lib/async/microtask.h"
#include "lib/json/reader.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>

namespace {

using namespace vo;
using namespace vo::overview;
using vo::bench::minuteFrame;
using vo::bench::panelAt;

const QString kSlug = QStringLiteral("north-works");
// Stands in the overview target, the dashboard, the alerts and the panel keys. If one of them
// differed, alerts would miss their panels, or an invalidation would miss the data being watched.
const QString kUid = QStringLiteral("north-works-overview");
constexpr int kGroups = 10;
// So each group has 19 data panels, 190 in all, and the dashboard 200 with its rows.
constexpr int kPanelsPerGroup = 20; // including the group's row
constexpr int kAlerts = 100;
constexpr int kPoints = 60;

// Ten rows of nineteen instruments: stats and gauges graded by three steps,
// every fifth tagged with its group's equipment, and one trend per group.
Dashboard overviewDashboard()
{
    Dashboard d;
    d.uid = kUid;
    // Ids run on across rows and panels: the rows get 1, 21, 41 up to 181, all odd. The alerts and
    // the benchmark loop rely on this to pick data panels by even ids.
    qint64 id = 1;
    for (int g = 0; g < kGroups; ++g) {
        const int y = g * 20;
        Panel row = panelAt(id++, "row", 0, y, "");
        row.title = QStringLiteral("System %1").arg(g + 1);
        row.collapsed = false;
        d.panels.push_back(std::move(row));
        for (int i = 0; i < kPanelsPerGroup - 1; ++i) {
            // Gives each group one trend, six gauges (i = 3, 6 up to 18) and twelve stats.
            const char *type = i == 0 ? "timeseries" : i % 3 == 0 ? "gauge" : "stat";
            std::string custom;
            // True for i = 1, 6, 11 and 16, so four panels of a group share one equipment id. The
            // fragment starts with its own comma, and left empty it still yields valid JSON.
            if (i % 5 == 1)
                custom = R"(, "custom": {"equipment": {"id": "unit-)" + std::to_string(g) +
                         R"(", "name": "Unit"}})";
            const std::string fc =
                R"(, "fieldConfig": {"defaults": {"unit": "percent", "decimals": 1, "min": 0, "max": 100,
                "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null},
                {"color": "orange", "value": 80}, {"color": "red", "value": 90}]})" +
                custom + R"(}, "overrides": []})";
            // Six panels across, four grid columns each: i = 7 lands at column 4, two lines below
            // the row's y.
            d.panels.push_back(panelAt(id++, type, (i % 6) * 4, y + 1 + i / 6, fc));
        }
    }
    return d;
}

// The wave stays within 3 of the level, so a panel at 95 keeps above the red step at 90 and one at
// 50 keeps below the orange step at 80.
DataFrame frameOf(double level)
{
    std::vector<double> values;
    for (int i = 0; i < kPoints; ++i)
        values.push_back(level + 3 * std::sin(i / 7.0));
    return minuteFrame(values);
}

// Half of them raised on overview panels, the rest elsewhere.
std::vector<alerts::Alert> activeAlerts()
{
    std::vector<alerts::Alert> out;
    for (int i = 0; i < kAlerts; ++i) {
        alerts::Alert a;
        a.fingerprint = QStringLiteral("fp-%1").arg(i);
        a.alertname = QStringLiteral("Alert %1").arg(i);
        a.severity = i % 3 == 0   ? alerts::AlertSeverity::critical
                     : i % 3 == 1 ? alerts::AlertSeverity::warning
                                  : alerts::AlertSeverity::info;
        // Multiples of four are even, so the 25 acknowledged alerts are all among those raised on
        // overview panels.
        a.acknowledged = i % 4 == 0;
        a.startsAt = QDateTime::fromSecsSinceEpoch(1'790'000'000 + i * 60, Qt::UTC);
        if (i % 2 == 0) {
            a.dashboardUid = kUid;
            // Yields even ids from 2 to 198 without repeats, so the 50 alerts sit on 50 different
            // data panels and never on a row. For i = 30: 210 % 198 = 12, giving panel 14.
            a.panelId = 2 + (i * 7) % (kGroups * kPanelsPerGroup - 2);
        }
        out.push_back(std::move(a));
    }
    return out;
}

// Holds the model's inputs and a container whose providers read them through `this`, so a fixture
// must stay where it was built. Changing an input takes effect once its provider is invalidated
// and the container has settled.
class OverviewFixture {
public:
    OverviewFixture()
        : m_dashboard(overviewDashboard()), m_alerts(activeAlerts()),
          m_container(std::vector<reactive::Override>{
              overviewTargetProvider.overrideWithValue(
                  std::optional<OverviewTarget>(OverviewTarget{kSlug, kUid})),
              grafanaThemeProvider.overrideWithValue(
                  SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark)),
              dashboardProvider.overrideWith(
                  [this](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                      co_return CachedData<Dashboard>{m_dashboard, QDateTime::currentDateTimeUtc(), false};
                  }),
              cachedDashboardProvider.overrideWith(
                  [](reactive::Ref &, DashboardKey) -> QCoro::Task<std::optional<CachedData<Dashboard>>> {
                      co_return std::nullopt;
                  }),
              panelDataProvider.overrideWith(
                  [this](reactive::Ref &, PanelKey key) -> QCoro::Task<PanelFrames> {
                      // Reads the level at the time of loading, which is how a change made in
                      // changePanel reaches the frame. An id not in the map would silently load as
                      // level 0.
                      co_return PanelFrames{
                          {frameOf(m_levels[key.panelId])}, QDateTime::currentDateTimeUtc(), false};
                  }),
              alerts::activeAlertsProvider.overrideWith(
                  [this](reactive::Ref &) -> QCoro::Task<std::vector<alerts::Alert>> {
                      co_return std::vector<alerts::Alert>(m_alerts);
                  }),
              onlineStatusProvider.overrideWith(
                  [](reactive::Ref &, reactive::Emitter<bool> send) { send(true); }),
          })
    {
        // Filled before the first listener, since listening starts the loads that read these
        // levels. They run from 40 to 99: panel 59 gets 99, panel 60 gets 40.
        for (const Panel &p : m_dashboard.panels)
            m_levels[p.id] = 40 + double(p.id % 60); // some healthy, some in warning or alarm
        // The subscriptions are kept in m_subs so that the four providers stay watched and
        // recompute on a change, as they would under the screen.
        m_subs.push_back(m_container.listen(overviewSnapshotProvider, [](const auto &) {}));
        m_subs.push_back(m_container.listen(alarmConditionsProvider, [](const auto &) {}));
        m_subs.push_back(
            m_container.listen(overviewHeroStateProvider, [this](const auto &) { ++heroUpdates; }));
        m_subs.push_back(m_container.listen(overviewHealthBreakdownProvider,
                                            [this](const auto &) { ++breakdownUpdates; }));
        settle();
    }

    // One panel's data changes and everything that watches it catches up.
    void changePanel(qint64 id)
    {
        // The new level must be in place before the invalidation, which triggers the reload. After
        // its first change a panel swings between 50 and 95, crossing both steps, so its grade
        // changes every time.
        m_levels[id] = m_levels[id] > 85 ? 50 : 95;
        m_container.invalidate(panelDataProvider(PanelKey{kSlug, kUid, id}));
        settle();
    }

    // Also counts the updates during construction; the benchmark sets both to zero before its
    // loop.
    int heroUpdates = 0;
    int breakdownUpdates = 0;

    int readings() { return int(m_container.read(overviewSnapshotProvider)->readings.size()); }
    int conditions() { return int(m_container.read(alarmConditionsProvider)->rows.size()); }

private:
    void settle()
    {
        // Finished loads are taken up first, then the container recomputes, which may queue
        // further tasks, hence the repeats. The number is fixed, so a longer chain of dependent
        // providers would need more rounds.
        for (int i = 0; i < 3; ++i) {
            async::drainMicrotasks();
            m_container.flush();
        }
    }

    Dashboard m_dashboard;
    std::vector<alerts::Alert> m_alerts;
    std::map<qint64, double> m_levels;
    // Declared after the data its overrides read and before the subscriptions, so on destruction
    // the subscriptions go first and the data last.
    reactive::Container m_container;
    std::vector<reactive::Subscription> m_subs;
};

void BM_OverviewAfterOnePanelChanges(benchmark::State &state)
{
    OverviewFixture f;
    // Without this check a model that failed to load would be timed while nearly empty and look
    // fast. Up to 190 readings are possible.
    if (f.readings() < 150) {
        state.SkipWithError("the overview did not read its panels");
        return;
    }
    qint64 id = 2;
    f.heroUpdates = f.breakdownUpdates = 0;
    for (auto _ : state) {
        f.changePanel(id);
        // Steps through the even ids, 2, 4, 6 up to 190, then back to 2 (190 % 190 + 2), so it
        // never meets a row and returns to a panel after 95 changes.
        id = id % 190 + 2; // a different data panel each time
    }
    state.counters["readings"] = f.readings();
    state.counters["conditions"] = f.conditions();
    // At least one recomputation of the hero and the breakdown per change.
    state.counters["hero/change"] = double(f.heroUpdates) / double(state.iterations());
    state.counters["breakdown/change"] = double(f.breakdownUpdates) / double(state.iterations());
}
BENCHMARK(BM_OverviewAfterOnePanelChanges)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The model needs no widgets, so a core application is enough. It stays alive until the last
    // queued tasks have been drained below.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    async::drainMicrotasks();
    return 0;
}
