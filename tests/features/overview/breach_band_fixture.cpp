/*
 * Makes pressure readings, plants and alerts by hand and feeds them to the overview's providers.
 * readingOf and healthOf turn a Pressure into a graded reading, plant gathers such readings into a
 * snapshot, and conditionsOf derives alarm conditions from one without any provider. In
 * BreachBandTest the overrides read the fixture's members whenever they run, so each setter stores
 * the new value, invalidates its provider and then settles. Animation time stands still until step
 * is called.
 */
#include "tests/features/overview/breach_band_fixture.h"

#include "app/core/config/freshness_clock.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/overview/alarm_conditions.h"
#include "tests/support/event_loop.h"

#include <QApplication>

#include <cmath>

namespace vo::overview::test {

namespace {

// Fixed decimals with the unit: bar(9.5) gives "9.5 bar" and bar(10, 2) gives "10.00 bar".
QString bar(double v, int decimals = 1)
{
    return QString::number(v, 'f', decimals) + QStringLiteral(" bar");
}

} // namespace

// Grades by the same limits that readingOf writes as steps, so the two must change together. A
// value on a step belongs to that step: with upper limits 8 is a warning and 10 an alarm; with low
// limits 2 is a warning and 4 is healthy.
HealthLevel healthOf(const Pressure &given)
{
    if (!given.withThresholds)
        return HealthLevel::warning; // graded elsewhere; no boundary to find
    const double v = given.value;
    if (given.lowLimits)
        return v < 2 ? HealthLevel::alarm : v < 4 ? HealthLevel::warning : HealthLevel::healthy;
    return v >= 10 ? HealthLevel::alarm : v >= 8 ? HealthLevel::warning : HealthLevel::healthy;
}

PanelReading readingOf(const Pressure &given)
{
    PanelReading r;
    r.value = given.value;
    r.displayText = bar(given.value);
    r.health = healthOf(given);
    if (given.withThresholds) {
        ThresholdsConfig t;
        // The step without a value is the base that applies below all the others: red for low
        // limits, green for upper ones.
        if (given.lowLimits)
            t.steps = {{QStringLiteral("red"), std::nullopt},
                       {QStringLiteral("orange"), 2.0},
                       {QStringLiteral("green"), 4.0}};
        else
            t.steps = {{QStringLiteral("red"), 10.0},
                       {QStringLiteral("green"), std::nullopt},
                       {QStringLiteral("orange"), 8.0}}; // stored unsorted, as Grafana may
        r.thresholds = t;
    }
    // The samples are never empty, even when the test gives none.
    r.samples = given.samples.empty() ? std::vector<double>{given.value} : given.samples;
    r.formatValue = [](double x) { return bar(x); };
    r.formatWithDecimals = [](double x, int d) { return bar(x, d); };
    return r;
}

OverviewSnapshotPtr plant(const std::vector<BreachPanel> &panels)
{
    auto s = std::make_shared<OverviewSnapshot>();
    auto list = std::make_shared<std::vector<Panel>>();
    for (const BreachPanel &p : panels) {
        Panel panel;
        panel.type = QStringLiteral("stat");
        panel.id = p.id;
        panel.title = p.title;
        list->push_back(panel);
        // A panel without a reading is still listed and counted, but has no entry in readings.
        if (p.reading)
            s->readings.insert(p.id, std::make_shared<PanelReading>(readingOf(*p.reading)));
    }
    s->renderable = std::move(list);
    s->panelCount = int(panels.size());
    return s;
}

// The name doubles as the fingerprint, so alerts that must count as different need different
// names. The dashboard is set only along with a panel; without one the alert belongs to no
// overview.
alerts::Alert alertOn(std::optional<qint64> panelId, alerts::AlertSeverity severity, const QString &name)
{
    alerts::Alert a;
    a.fingerprint = name;
    a.alertname = name;
    a.severity = severity;
    a.panelId = panelId;
    if (panelId)
        a.dashboardUid = kBreachBandOverviewUid;
    return a;
}

AlarmConditions conditionsOf(const std::vector<BreachPanel> &panels, const std::vector<alerts::Alert> &alerts)
{
    const OverviewSnapshotPtr s = plant(panels);
    return alarmConditionsOf(s.get(), alerts, kBreachBandOverviewUid);
}

void BreachBandTest::SetUp()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().animationClock().setManual(true);
    UiContext::current().setAnimationsDisabled(false);
    // The overrides capture the fixture and look at its members on each run, not at set-up, so a
    // test can change `now` or the snapshot later. A changed member reaches the watchers only once
    // its provider is invalidated, which the setters do.
    container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
        overviewSnapshotProvider.overrideWith([this](reactive::Ref &) { return snapshot; }),
        alerts::activeAlertsProvider.overrideWith(
            [this](reactive::Ref &) -> QCoro::Task<std::vector<alerts::Alert>> {
                if (!alertList) {
                    // No answer while the test holds the list back.
                    const async::SharedTask<bool> held = hold.task();
                    // Suspends until the test completes `hold`, which keeps the provider loading;
                    // the answer is then an empty list.
                    co_await held;
                    co_return std::vector<alerts::Alert>{};
                }
                co_return std::vector<alerts::Alert>(*alertList);
            }),
        overviewTargetProvider.overrideWith([this](reactive::Ref &) { return target; }),
        grafanaThemeProvider.overrideWithValue(SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark)),
        freshnessClockProvider.overrideWithValue(FreshnessClock([this] { return now; })),
    });
    // Sized and themed but not shown; a test adds its widgets and shows it if it needs to.
    window = std::make_unique<QWidget>();
    window->resize(1000, 900);
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
}

// The window goes first, and the events it leaves are drained while the container its widgets may
// watch still exists.
void BreachBandTest::TearDown()
{
    window.reset();
    vo::test::drainEvents();
    container.reset();
    UiContext::current().setAnimationsDisabled(false);
}

void BreachBandTest::setPlant(const std::vector<BreachPanel> &panels)
{
    snapshot = plant(panels);
    container->invalidate(overviewSnapshotProvider);
    settle();
}

// Passing no list puts the provider back to waiting on `hold`, while an empty list is an answer of
// no alerts.
void BreachBandTest::setAlerts(std::optional<std::vector<alerts::Alert>> list)
{
    alertList = std::move(list);
    container->invalidate(alerts::activeAlertsProvider);
    settle();
}

void BreachBandTest::setTarget(std::optional<OverviewTarget> t)
{
    target = std::move(t);
    container->invalidate(overviewTargetProvider);
    settle();
}

// Repeats because a flush can post events and handled events can mark providers for another flush.
void BreachBandTest::settle()
{
    for (int i = 0; i < 3; ++i) {
        vo::test::drainEvents();
        container->flush();
    }
}

void BreachBandTest::step(int ms)
{
    UiContext::current().animationClock().step(std::chrono::milliseconds(ms));
}

// The location is recorded before onVisit runs, so the callback already finds it in visited. The
// returned function points at the fixture and must not outlive it.
std::function<void(const QString &)> BreachBandTest::go()
{
    return [this](const QString &location) {
        visited << location;
        if (onVisit)
            onVisit();
    };
}

} // namespace vo::overview::test
