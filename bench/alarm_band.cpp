// The overview's alarm band rebuilding after one acknowledge, on a busy plant:
// 200 active alerts (50 of them raised on breaching panels, 25 in alarm and
// 25 in warning) in the ledger layout on a large screen. Each iteration
// flips one alert's acknowledgement, lets the providers settle (untimed) and
// then times the band's build with its layout pass. The counter "widgets"
// shows how many cards or rows an iteration created: the keys stay the same,
// so the band should reuse every widget (0).
//
// The layout pass is timed with the build, painting is not: "with paint" adds
// the window's repaint, and "with providers" times the whole step including
// the alert list's reload and the alarm conditions' join, as an operator's
// acknowledge costs it. "Repaint unchanged" times the window's repaint alone.

#include "app/core/config/freshness_clock.h"
#include "app/core/session/session_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_band.h"
#include "bench/bench_main.h"
#include "lib/json/reader.h"
#include "tests/features/overview/minute_series.h"

#include <QApplication>
#include <QTimeZone>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vo;
using namespace vo::overview;
using alerts::Alert;
using alerts::AlertSeverity;

const QString kUid = QStringLiteral("north-works-overview");
constexpr int kPanels = 50;
constexpr int kAlerts = 200;

QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 0), QTimeZone::utc()).addSecs(60LL * minutes);
}

// Six rows of panels; the first half in alarm, the second in warning.
OverviewSnapshotPtr plant()
{
    const auto theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    auto dashboard = std::make_shared<Dashboard>();
    dashboard->uid = kUid;
    auto snapshot = std::make_shared<OverviewSnapshot>();
    for (int i = 0; i < kPanels; ++i) {
        if (i % 9 == 0) {
            const std::string row = R"({"type": "row", "id": )" + std::to_string(1000 + i) +
                                    R"(, "title": "Area", "gridPos": {"h": 1, "w": 24, "x": 0, "y": )" +
                                    std::to_string(i) + "}}";
            dashboard->panels.push_back(Panel::fromJson(json::Reader(json::parse(row))));
        }
        const std::string json =
            R"({"type": "stat", "id": )" + std::to_string(i + 1) + R"(, "title": "Tank )" +
            std::to_string(i + 1) + R"( level", "gridPos": {"h": 4, "w": 4, "x": 0, "y": )" +
            std::to_string(i + 1) +
            R"(}, "fieldConfig": {"defaults": {"unit": "percent", "decimals": 1, "thresholds": {"mode": "absolute", )"
            R"("steps": [{"color": "green", "value": null}, {"color": "orange", "value": 80}, )"
            R"({"color": "red", "value": 90}]}}, "overrides": []}})";
        Panel p = Panel::fromJson(json::Reader(json::parse(json)));
        const double last = i < kPanels / 2 ? 95 : 85;
        std::vector<double> values;
        for (int s = 0; s < 120; ++s)
            values.push_back(last - 10 + s * 10.0 / 119);
        if (auto reading = resolvePanelReading({test::minuteSeries(values)}, p, theme))
            snapshot->readings.insert(p.id, std::make_shared<PanelReading>(std::move(*reading)));
        dashboard->panels.push_back(std::move(p));
    }
    auto renderable = std::make_shared<std::vector<Panel>>();
    for (const Panel &p : dashboard->panels)
        if (isDataPanel(p))
            renderable->push_back(p);
    snapshot->renderable = std::move(renderable);
    snapshot->dashboard = std::move(dashboard);
    return snapshot;
}

std::vector<Alert> plantAlerts()
{
    std::vector<Alert> out;
    for (int i = 0; i < kAlerts; ++i) {
        Alert a;
        a.goAlertId = 5000 + i;
        a.fingerprint = QString::number(*a.goAlertId);
        a.alertname = QStringLiteral("Alert %1").arg(i);
        a.summary = QStringLiteral("Something on the plant needs a look (%1)").arg(i);
        a.startsAt = at(-i);
        if (i < kPanels) {
            a.severity = i < kPanels / 2 ? AlertSeverity::critical : AlertSeverity::warning;
            a.dashboardUid = kUid;
            a.panelId = i + 1;
        } else {
            a.severity = AlertSeverity(i % 3);
        }
        out.push_back(std::move(a));
    }
    return out;
}

struct Rig {
    ScopedUiContext ui;
    OverviewSnapshotPtr snapshot = plant();
    std::vector<Alert> listed = plantAlerts();
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<QWidget> window;
    AlarmBand *band = nullptr;

    Rig()
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().animationClock().setManual(true);
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            overviewSnapshotProvider.overrideWith([this](reactive::Ref &) { return snapshot; }),
            overviewTargetProvider.overrideWithValue(
                std::optional<OverviewTarget>(OverviewTarget{"north", kUid})),
            alerts::activeAlertsProvider.overrideWith(
                [this](reactive::Ref &) -> QCoro::Task<std::vector<Alert>> {
                    co_return std::vector<Alert>(listed);
                }),
            alerts::myAlertMutesProvider.overrideWith(
                [](reactive::Ref &) -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{}; }),
            effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>()),
            freshnessClockProvider.overrideWithValue(FreshnessClock([] { return at(30); })),
        });
        window = std::make_unique<QWidget>();
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
        window->resize(1600, 1200);
        auto *column = new QVBoxLayout(window.get());
        AlarmBandProps props;
        props.dashboardUid = kUid;
        props.layout = AlarmBandLayout::ledger;
        props.formFactor = SolvaneFormFactor::large;
        props.onDrill = [] {};
        props.onDrillPanel = [](const QString &, std::optional<qint64>) {};
        props.go = [](const QString &) {};
        band = new AlarmBand(*container, props, window.get());
        column->addWidget(band);
        window->show();
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            container->flush();
        }
    }

    // The layout that the rebuild asked for, and the re-sort's measuring of
    // where each row went, without painting.
    static void layoutPass()
    {
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
    }

    // One acknowledge (or its undoing) arrives in the alert list.
    void flip(int i)
    {
        Alert &a = listed[std::size_t(i % kAlerts)];
        a.acknowledged = !a.acknowledged;
        container->invalidate(alerts::activeAlertsProvider);
    }
};

void BM_RebuildAfterOneAcknowledge(benchmark::State &state)
{
    Rig rig;
    const int before = rig.band->widgetsCreated();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.flip(i++ * 7);
        rig.settle(); // the providers and the band's own rebuild settle untimed
        state.ResumeTiming();
        rig.band->rebuild();
        rig.layoutPass();
        state.PauseTiming();
        QApplication::processEvents(); // paint, untimed
        state.ResumeTiming();
    }
    state.counters["widgets"] = benchmark::Counter(double(rig.band->widgetsCreated() - before) /
                                                   double(std::max<std::int64_t>(1, i)));
    state.counters["entries"] = double(rig.band->displayKeys().size());
}
BENCHMARK(BM_RebuildAfterOneAcknowledge)->Unit(benchmark::kMillisecond);

void BM_RebuildAfterOneAcknowledgeWithProviders(benchmark::State &state)
{
    Rig rig;
    const int before = rig.band->widgetsCreated();
    int i = 0;
    for (auto _ : state) {
        rig.flip(i++ * 7);
        rig.settle();
    }
    state.counters["widgets"] = benchmark::Counter(double(rig.band->widgetsCreated() - before) /
                                                   double(std::max<std::int64_t>(1, i)));
}
BENCHMARK(BM_RebuildAfterOneAcknowledgeWithProviders)->Unit(benchmark::kMillisecond);

// The same rebuild and layout, then the repaint of the window (1600 × 1200).
void BM_RebuildAfterOneAcknowledgeWithPaint(benchmark::State &state)
{
    Rig rig;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.flip(i++ * 7);
        rig.settle();
        state.ResumeTiming();
        rig.band->rebuild();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RebuildAfterOneAcknowledgeWithPaint)->Unit(benchmark::kMillisecond);

// The window's repaint alone, nothing changed: what scrolling the overview or
// a live update elsewhere on screen costs the band.
void BM_RepaintUnchanged(benchmark::State &state)
{
    Rig rig;
    for (auto _ : state)
        rig.window->repaint();
}
BENCHMARK(BM_RepaintUnchanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
