// How many tiles rebuild when the live feed pushes one panel's data, on an
// overview dashboard of six system groups (rows, stats with and without value
// mappings, gauges, one trend per group, and an equipment composite in each):
// once as the dashboard viewer's panel tiles, once as the overview's slot
// tiles. Each iteration pushes one data panel (a different one each time) and
// lets the providers and the tiles catch up. "changed" pushes new values,
// "unchanged" the same frames again at a later time, as a live feed repeats
// itself: a push that changes nothing a tile shows should rebuild no tile.
//
// Counters: "rebuilds/push", the tiles' rebuilds per push summed over every
// tile; "opening/tile", the rebuilds of one tile from its creation until its
// data is shown; "tiles", how many tiles watch the dashboard.

#include "app/core/config/config_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/field_report/report_capture.h"
#include "app/features/overview/overview_composition.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/overview/slot_tile.h"
#include "bench/bench_main.h"
#include "bench/support/bench_data.h"
#include "lib/async/microtask.h"
#include "lib/json/reader.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vo;
using namespace vo::overview;
using vo::bench::minuteFrame;
using vo::bench::panelAt;

const QString kSlug = QStringLiteral("north-works");
const QString kUid = QStringLiteral("north-works-overview");
constexpr int kGroups = 6;
constexpr int kPanelsPerGroup = 12; // including the group's row
constexpr int kPoints = 60;

// Per group: a row, a trend, then stats and gauges graded by three steps;
// every third stat reads as a status (value mappings), and the panels 5 and 6
// of each group are one piece of equipment.
Dashboard overviewDashboard()
{
    Dashboard d;
    d.uid = kUid;
    d.title = QStringLiteral("North works");
    qint64 id = 1;
    for (int g = 0; g < kGroups; ++g) {
        const int y = g * 20;
        Panel row = panelAt(id++, "row", 0, y, "");
        row.title = QStringLiteral("System %1").arg(g + 1);
        row.collapsed = false;
        d.panels.push_back(std::move(row));
        for (int i = 0; i < kPanelsPerGroup - 1; ++i) {
            const char *type = i == 0 ? "timeseries" : i % 4 == 0 ? "gauge" : "stat";
            std::string custom;
            if (i == 5 || i == 6)
                custom = R"(, "custom": {"equipment": {"id": "unit-)" + std::to_string(g) +
                         R"(", "name": "Unit )" + std::to_string(g + 1) + R"("}})";
            std::string mappings;
            if (i % 3 == 1)
                mappings = R"(, "mappings": [{"type": "range", "options": {"from": 0, "to": 80,
                    "result": {"text": "RUNNING", "color": "green"}}}, {"type": "range", "options":
                    {"from": 80, "to": 200, "result": {"text": "HIGH", "color": "red"}}}])";
            const std::string fc =
                R"(, "fieldConfig": {"defaults": {"unit": "percent", "decimals": 1, "min": 0, "max": 100,
                "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null},
                {"color": "orange", "value": 80}, {"color": "red", "value": 90}]})" +
                custom + mappings + R"(}, "overrides": []})";
            d.panels.push_back(panelAt(id++, type, (i % 6) * 4, y + 1 + i / 6, fc));
        }
    }
    return d;
}

DataFrame frameOf(double level)
{
    std::vector<double> values;
    for (int i = 0; i < kPoints; ++i)
        values.push_back(level + 3 * std::sin(i / 7.0));
    return minuteFrame(values);
}

// The dashboard and its panel data answered in process; a push invalidates
// one panel's data, as the live sync does, and its next answer carries the
// push's time.
class LiveRig {
public:
    LiveRig()
        : m_dashboard(overviewDashboard()),
          m_container(std::vector<reactive::Override>{
              sharedPreferencesProvider.overrideWithValue(
                  std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.ini")))),
              overviewTargetProvider.overrideWithValue(
                  std::optional<OverviewTarget>(OverviewTarget{kSlug, kUid})),
              grafanaThemeProvider.overrideWithValue(
                  SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark)),
              reportingSuppressedProvider.overrideWithValue(false),
              dashboardProvider.overrideWith(
                  [this](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                      co_return CachedData<Dashboard>{m_dashboard, m_at, false};
                  }),
              cachedDashboardProvider.overrideWith(
                  [](reactive::Ref &, DashboardKey) -> QCoro::Task<std::optional<CachedData<Dashboard>>> {
                      co_return std::nullopt;
                  }),
              // Watching the range, as the live provider does: it is fixed while anything watches it.
              panelDataProvider.overrideWith(
                  [this](reactive::Ref &ref, PanelKey key) -> QCoro::Task<PanelFrames> {
                      (void)ref.watch(timeRangeProvider);
                      co_return PanelFrames{{frameOf(m_levels[key.panelId])}, m_at, false};
                  }),
          })
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().setAnimationsDisabled(true);
        m_window = std::make_unique<QWidget>();
        setTheme(m_window.get(), vorantisTheme(AppearanceMode::dark));
        m_window->resize(1440, 900);
        for (const Panel &p : m_dashboard.panels) {
            m_levels[p.id] = 40 + double(p.id % 50);
            if (p.type != QLatin1String("row"))
                m_dataPanels.push_back(p.id);
        }
        m_keep = m_container.listen(dashboardProvider(DashboardKey{kSlug, kUid}), [](const auto &) {});
        settle();
    }

    reactive::Container &container() { return m_container; }
    QWidget *window() const { return m_window.get(); }
    const Dashboard &dashboard() const { return m_dashboard; }

    // The next data panel's push; `changed`: with new values.
    void push(bool changed)
    {
        const qint64 id = m_dataPanels[m_next++ % m_dataPanels.size()];
        if (changed)
            m_levels[id] = m_levels[id] > 85 ? 50 : 95;
        m_at = m_at.addSecs(1);
        m_container.invalidate(panelDataProvider(PanelKey{kSlug, kUid, id}));
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            async::drainMicrotasks();
            m_container.flush();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    ScopedUiContext m_ui;
    QTemporaryDir m_dir;
    Dashboard m_dashboard;
    QDateTime m_at{QDate(2026, 12, 17), QTime(14, 30), QTimeZone::utc()};
    std::map<qint64, double> m_levels;
    std::vector<qint64> m_dataPanels;
    std::size_t m_next = 0;
    reactive::Container m_container;
    reactive::Subscription m_keep;
    std::unique_ptr<QWidget> m_window;
};

template <typename Tile>
int rebuildsOf(const std::vector<Tile *> &tiles)
{
    int n = 0;
    for (const Tile *t : tiles)
        n += t->rebuilds();
    return n;
}

template <typename Tile>
void measurePushes(benchmark::State &state, LiveRig &rig, const std::vector<Tile *> &tiles)
{
    const bool changed = state.range(0) != 0;
    const int before = rebuildsOf(tiles);
    state.counters["opening/tile"] = double(before) / double(tiles.size());
    for (auto _ : state)
        rig.push(changed);
    state.SetLabel(changed ? "changed" : "unchanged");
    state.counters["rebuilds/push"] = double(rebuildsOf(tiles) - before) / double(state.iterations());
    state.counters["tiles"] = double(tiles.size());
}

// Every panel of the dashboard as the viewer's tile.
void BM_DashboardTilesPerLivePush(benchmark::State &state)
{
    LiveRig rig;
    std::vector<DashboardPanelTile *> tiles;
    for (const Panel &p : rig.dashboard().panels) {
        auto *t = new DashboardPanelTile(rig.container(), DashboardKey{kSlug, kUid}, p, rig.window());
        t->resize(300, 200);
        tiles.push_back(t);
    }
    rig.settle();
    for (const DashboardPanelTile *t : tiles) {
        if (t->body() != PanelTileBody::panel && t->body() != PanelTileBody::row) {
            state.SkipWithError("a panel tile shows no data");
            return;
        }
    }
    measurePushes(state, rig, tiles);
}
BENCHMARK(BM_DashboardTilesPerLivePush)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Every slot of the composed overview as its slot tile: the groups' tiles
// and the trend band's charts.
void BM_OverviewSlotTilesPerLivePush(benchmark::State &state)
{
    LiveRig rig;
    std::vector<SlotTile *> tiles;
    for (const CcGroupPtr &g : composeOverview(rig.dashboard())) {
        for (const CcSlotPtr &slot : g->slotList) {
            auto *t = new SlotTile(rig.container(), {slot, kSlug, kUid, [] {}}, rig.window());
            t->resize(300, 200);
            tiles.push_back(t);
        }
    }
    rig.settle();
    if (!rig.container().read(overviewSnapshotProvider) ||
        rig.container().read(overviewSnapshotProvider)->readings.empty()) {
        state.SkipWithError("the overview did not read its panels");
        return;
    }
    measurePushes(state, rig, tiles);
}
BENCHMARK(BM_OverviewSlotTilesPerLivePush)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
