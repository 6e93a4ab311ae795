/*
 * Runs the overview's strip and board against invented data in simulated time and counts what they
 * hold. Everything shown derives from one counter, slice: valueOf gives each panel's value and
 * alertsNow the alert list, and the container's overrides hand both to the providers. runSlice
 * moves the clocks, bumps the counter, invalidates the providers and settles, in that order, so
 * that a rebuild reads the new state. The constructor builds container before window, and the
 * destructor takes them down the other way round. sample only reads, so it can be called between
 * runs.
 */
#include "tests/features/overview/board_soak.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/overview/board_burn_in_drift.h"
#include "app/features/overview/board_top_strip.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/overview/wall_mount_board.h"
#include "lib/json/reader.h"
#include "tests/support/fake_clock.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimeZone>
#include <QVBoxLayout>

#include <malloc.h>

#include <cmath>
#include <string>

namespace vo::overview::test {

namespace {

const QString kSlug = QStringLiteral("north");
const QString kUid = QStringLiteral("north-soak-overview");
// The trouble cycle needs all six: troubledArea gives 0 to 4 and the warning falls on the area
// after it, so up to index 5.
constexpr int kAreas = 6;
constexpr int kFramesPerSlice = 4;
constexpr std::chrono::milliseconds kFrame{16};

Panel panelOf(const std::string &json)
{
    return Panel::fromJson(json::Reader(json::parse(json)));
}

// Percent thresholds: orange from 80, red from 90.
std::string fieldConfig(const std::string &equipment)
{
    // Starts with a comma because it is appended after the thresholds inside "defaults"; left
    // empty, the JSON is still valid. The returned text starts with a comma too, as panelJson puts
    // it straight after gridPos.
    std::string custom;
    if (!equipment.empty())
        custom =
            R"(, "custom": {"equipment": {"id": ")" + equipment + R"(", "name": ")" + equipment + R"("}})";
    return R"(, "fieldConfig": {"defaults": {"unit": "percent", "decimals": 1, "thresholds": )"
           R"({"mode": "absolute", "steps": [{"color": "green", "value": null}, )"
           R"({"color": "orange", "value": 80}, {"color": "red", "value": 90}]})" +
           custom + R"(}, "overrides": []})";
}

std::string panelJson(qint64 id, const char *type, const std::string &title, int x, int y,
                      const std::string &equipment = {})
{
    return R"({"type": ")" + std::string(type) + R"(", "id": )" + std::to_string(id) + R"(, "title": ")" +
           title + R"(", "gridPos": {"h": 4, "w": 4, "x": )" + std::to_string(x) + R"(, "y": )" +
           std::to_string(y) + "}" + fieldConfig(equipment) + "}";
}

// Six areas: two gauges, two stats and a pump of two panels each; the first
// two also chart their load.
std::shared_ptr<const Dashboard> soakDashboard()
{
    auto d = std::make_shared<Dashboard>();
    d->uid = kUid;
    d->title = QStringLiteral("North Works overview");
    for (int area = 0; area < kAreas; ++area) {
        // Ten grid rows per area: the row header at y, the tiles from y + 1 to y + 4 and the chart
        // from y + 5 to y + 8, so areas never overlap.
        const int y = area * 10;
        const std::string n = std::to_string(area + 1);
        d->panels.push_back(
            panelOf(R"({"type": "row", "id": )" + std::to_string(1000 + area) + R"(, "title": "Area )" + n +
                    R"(", "gridPos": {"h": 1, "w": 24, "x": 0, "y": )" + std::to_string(y) + "}}"));
        // Panel ids are area * 10 + 1 to 7, and valueOf and alertsNow pick their panels by this
        // same formula, so the three must change together. The row headers count from 1000, clear
        // of these ids.
        const qint64 base = qint64(area) * 10;
        const std::string pump = "pump-" + n;
        d->panels.push_back(panelOf(panelJson(base + 1, "gauge", "Area " + n + " temperature", 0, y + 1)));
        d->panels.push_back(panelOf(panelJson(base + 2, "gauge", "Area " + n + " pressure", 4, y + 1)));
        d->panels.push_back(panelOf(panelJson(base + 3, "stat", "Area " + n + " level", 8, y + 1)));
        d->panels.push_back(panelOf(panelJson(base + 4, "stat", "Area " + n + " flow", 12, y + 1)));
        // Both pump panels carry the same equipment id, which is what marks them as one pump; the
        // other panels have none.
        d->panels.push_back(panelOf(panelJson(base + 5, "stat", "Pump " + n + " speed", 16, y + 1, pump)));
        d->panels.push_back(panelOf(panelJson(base + 6, "stat", "Pump " + n + " current", 20, y + 1, pump)));
        if (area < 2)
            d->panels.push_back(panelOf(panelJson(base + 7, "timeseries", "Area " + n + " load", 0, y + 5)));
    }
    return d;
}

// Sixty samples a minute apart, oldest first, climbing 0.05 a step to `last` at `now`. The first
// lies 59 * 0.05 = 2.95 below the last, so a series ending at 95 starts at 92.05 and stays above
// the red step throughout, and one ending at 85 stays above orange.
DataFrame seriesEndingAt(double last, const QDateTime &now)
{
    std::vector<qint64> times;
    std::vector<double> values;
    const qint64 end = now.toMSecsSinceEpoch();
    for (int i = 0; i < 60; ++i) {
        times.push_back(end - qint64(59 - i) * 60'000);
        values.push_back(last - (59 - i) * 0.05);
    }
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("value"), FieldType::number,
                             Column::fromDoubles(values, std::vector<bool>(values.size(), false)),
                             std::nullopt});
    return f;
}

} // namespace

// Lives on the heap at a fixed address, because the provider overrides keep a raw pointer to it
// and to its clock. The clocks are declared before container and window and so outlive both.
struct BoardSoak::Impl {
    ScopedUiContext ui;
    // Must start at the instant alertsNow counts its cycles from, or the alerts' start times would
    // drift from the board's idea of now. It also has to be declared before boardTimers, which
    // takes its starting time from it.
    vo::test::FakeClock clock{QDateTime(QDate(2026, 12, 17), QTime(0, 0), QTimeZone::utc())};
    // The board's own timers, apart from the application's (the freshness
    // recompute), so that they can be counted alone.
    vo::test::FakeClock boardTimers{clock.now()};
    std::shared_ptr<const Dashboard> dashboard = soakDashboard();
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<QWidget> window;
    long long slice = 0; // slices run so far
    int hour = 0;
    std::vector<alerts::Alert> alerts;

    // Where the trouble cycle stands after `slice` slices.
    int minuteOfCycle() const { return int((slice * kSliceSeconds / 60) % kCycleMinutes); }
    // Whole cycles completed. A cycle is 12 * 60 / 15 = 48 slices, so slice 47 is still cycle 0
    // and slice 48 opens cycle 1.
    long long cycle() const { return slice * kSliceSeconds / 60 / kCycleMinutes; }
    // An hour holds 60 / 12 = 5 cycles, so modulo 5 gives each hour the same five areas in the
    // same order, and each hour's end finds area 0 next in line.
    int troubledArea() const { return int(cycle() % 5); }

    // The value a panel answers with at the current slice. In cycle 0 panel 1 reads 95 during
    // minutes 4 to 7 and panel 13 reads 85 during minutes 2 to 9, so the warning comes before the
    // alarm and outlasts it. The upper bounds are exclusive.
    double valueOf(qint64 panelId) const
    {
        const int m = minuteOfCycle();
        const qint64 area = troubledArea();
        if (m >= 4 && m < 8 && panelId == area * 10 + 1)
            return 95; // the alarm
        if (m >= 2 && m < 10 && panelId == ((area + 1) % kAreas) * 10 + 3)
            return 85; // the warning that promotes another area
        // Quiet values lie between 38 and 48, well under the orange step at 80, so only the two
        // cases above can change a panel's health. The sine keeps the numbers moving from one
        // answer to the next.
        return 40 + double(panelId % 7) + 2 * std::sin(double(slice) * 0.3 + double(panelId));
    }

    // Builds the list from slice alone, so asking twice within a slice gives equal alerts. It
    // holds at most one: the panel alarm in minutes 4 to 7, then the site alert in minutes 8 and
    // 9.
    std::vector<alerts::Alert> alertsNow() const
    {
        std::vector<alerts::Alert> out;
        const int m = minuteOfCycle();
        const QDateTime cycleStart = QDateTime(QDate(2026, 12, 17), QTime(0, 0), QTimeZone::utc())
                                         .addSecs(cycle() * kCycleMinutes * 60);
        if (m >= 4 && m < 8) {
            alerts::Alert a;
            // The same panel and the same minutes as the 95 in valueOf, so the alert and the red
            // reading come and go together.
            const qint64 panel = qint64(troubledArea()) * 10 + 1;
            a.alertname = QStringLiteral("Area %1 temperature high").arg(troubledArea() + 1);
            // Numbered by cycle, so the alarm keeps one identity from its start through its
            // acknowledgement, and the next cycle's alarm counts as a new one.
            a.fingerprint = QString::number(1000 + cycle());
            a.goAlertId = 1000 + cycle();
            a.severity = alerts::AlertSeverity::critical;
            a.startsAt = cycleStart.addSecs(4 * 60);
            a.summary = a.alertname;
            a.dashboardUid = kUid;
            a.panelId = panel;
            if (m >= 6) {
                a.acknowledged = true;
                a.ackBy = QStringLiteral("dana@north.example");
                a.ackAt = cycleStart.addSecs(6 * 60);
            }
            out.push_back(std::move(a));
        }
        // Takes over in the very minute the panel alarm ends. The list's length stays at one, so
        // it is the fingerprint that tells runSlice of the change. No dashboard or panel is set,
        // which ties the alert to the site alone.
        if (m >= 8 && m < 10) {
            alerts::Alert a;
            a.alertname = QStringLiteral("Site power lost");
            a.fingerprint = QStringLiteral("site-%1").arg(cycle());
            a.severity = alerts::AlertSeverity::critical;
            a.startsAt = cycleStart.addSecs(8 * 60);
            a.summary = a.alertname;
            out.push_back(std::move(a));
        }
        return out;
    }

    // Outside a running event loop processEvents leaves deleteLater objects alive, so their
    // deletion is sent explicitly; otherwise discarded widgets would still be counted by sample.
    // Several rounds are run because a flush can rebuild widgets, which posts further events and
    // deletions. It needs a live container.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            container->flush();
        }
    }

    // One 15 s slice: time passes (the clock's and the freshness timers fire,
    // the drift turns), the range slides, new data and alerts arrive, and a
    // few frames let what moves start moving.
    void runSlice()
    {
        async::AnimationClock &frames = UiContext::current().animationClock();
        clock.advance(std::chrono::seconds(kSliceSeconds));
        boardTimers.advance(std::chrono::seconds(kSliceSeconds));
        // One long step of 15000 - 4 * 16 = 14936 ms; the four frames below add the missing 64 ms,
        // so animation time keeps pace with both fake clocks.
        frames.step(std::chrono::seconds(kSliceSeconds) - kFramesPerSlice * kFrame);
        // From here on valueOf and alertsNow answer for the new slice. Timers fired by the
        // advances above still saw the old one.
        ++slice;
        container->notifier(timeRangeProvider).advanceLiveEdge();
        const bool data = slice % 2 == 0;
        std::vector<alerts::Alert> next = alertsNow();
        // The sizes are compared first, since std::equal with three iterators would read past the
        // end of a shorter old list.
        const bool alertsChanged =
            next.size() != alerts.size() ||
            !std::equal(next.begin(), next.end(), alerts.begin(), [](const auto &a, const auto &b) {
                return a.fingerprint == b.fingerprint && a.acknowledged == b.acknowledged;
            });
        // Has to come before the invalidation, because the alerts provider answers from this
        // member.
        alerts = std::move(next);
        if (data)
            container->invalidate(panelDataProvider);
        if (data || alertsChanged)
            container->invalidate(alerts::activeAlertsProvider);
        // Rebuilds come first, so that animations they start get the frames below; the second
        // settle clears away what those frames finished.
        settle();
        for (int f = 0; f < kFramesPerSlice; ++f) {
            frames.step(kFrame);
            QApplication::processEvents();
        }
        settle();
    }
};

BoardSoak::BoardSoak(bool reducedMotion) : m(std::make_unique<Impl>())
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    // From now on animations advance only when runSlice steps them, so no real time leaks into the
    // counts.
    UiContext::current().animationClock().setManual(true);
    UiContext::current().setAnimationsDisabled(reducedMotion);
    Impl *s = m.get();
    // Seeded before the providers can ask. At slice 0 the cycle stands at minute 0, so the list is
    // empty and the board starts quiet.
    m->alerts = m->alertsNow();
    m->container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
        overviewTargetProvider.overrideWithValue(std::optional<OverviewTarget>(OverviewTarget{kSlug, kUid})),
        grafanaThemeProvider.overrideWithValue(SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark)),
        dashboardProvider.overrideWith(
            [s](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                co_return CachedData<Dashboard>{*s->dashboard, s->clock.now(), false};
            }),
        cachedDashboardProvider.overrideWith(
            [](reactive::Ref &, DashboardKey) -> QCoro::Task<std::optional<CachedData<Dashboard>>> {
                co_return std::nullopt;
            }),
        panelDataProvider.overrideWith([s](reactive::Ref &, PanelKey key) -> QCoro::Task<PanelFrames> {
            // Works out the value when the provider runs, so a panel keeps its old answer until
            // runSlice invalidates it.
            co_return PanelFrames{
                {seriesEndingAt(s->valueOf(key.panelId), s->clock.now())}, s->clock.now(), false};
        }),
        alerts::activeAlertsProvider.overrideWith(
            [s](reactive::Ref &) -> QCoro::Task<std::vector<alerts::Alert>> {
                std::vector<alerts::Alert> listed = s->alerts;
                co_return listed;
            }),
        alerts::myAlertMutesProvider.overrideWith(
            [](reactive::Ref &) -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{}; }),
        effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>()),
        activeSiteProvider.overrideWith([](reactive::Ref &) -> std::optional<Site> {
            return Site{QStringLiteral("North Works"), kSlug};
        }),
        freshnessClockProvider.overrideWith(
            [s](reactive::Ref &) -> FreshnessClock { return [s] { return s->clock.now(); }; }),
        timeRangeClockProvider.overrideWith(
            [s](reactive::Ref &) -> TimeRangeClock { return [s] { return s->clock.now(); }; }),
        grafanaTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&s->clock)),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&s->clock)),
    });
    m->settle();

    // As the overview screen composes it: the strip above the board, both
    // drifting together.
    m->window = std::make_unique<QWidget>();
    m->window->setObjectName(QStringLiteral("soak-window"));
    setTheme(m->window.get(), vorantisTheme(AppearanceMode::dark));
    auto *outer = new QVBoxLayout(m->window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    auto *inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto *band = new QWidget(column);
    auto *bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(WallMountBoard::kSideInset, 8, WallMountBoard::kSideInset, 6);
    auto *strip = new BoardTopStrip(*m->container, band);
    // The strip's timers go to the separate clock that sample counts; the providers' timers above
    // run on the main one.
    strip->setTimers(&m->boardTimers);
    bandLayout->addWidget(strip);
    inner->addWidget(band);
    // The stretch of 1 gives the board all the height the band leaves over.
    inner->addWidget(new WallMountBoard(*m->container, kSlug, kUid, m->dashboard, [](const QString &) {}), 1);
    outer->addWidget(new BoardBurnInDrift(column));
    m->window->resize(1920, 1080);
    m->window->show();
    m->settle();
}

// The widgets were built on the container, so they go first. The settle between the two resets
// still flushes the container and delivers the deletions the window left behind.
BoardSoak::~BoardSoak()
{
    m->window.reset();
    m->settle();
    m->container.reset();
    UiContext::current().setAnimationsDisabled(false);
}

QWidget *BoardSoak::root() const
{
    return m->window.get();
}

// A minute is four slices, so whole minutes leave no remainder; 60 minutes are 240 slices.
void BoardSoak::runMinutes(int minutes)
{
    for (int i = 0; i < minutes * 60 / kSliceSeconds; ++i)
        m->runSlice();
}

SoakSample BoardSoak::runHour()
{
    // Only this method advances the hour count, so minutes run through runMinutes beforehand shift
    // the point in the cycle at which later hours end.
    runMinutes(60);
    ++m->hour;
    return sample();
}

SoakSample BoardSoak::sample() const
{
    SoakSample s;
    s.hour = m->hour;
    // Read from glibc's allocator and covers more than the board; sameCountsAs does not compare
    // it.
    s.heapBytes = mallinfo2().uordblks;
    // Searches the whole tree below the window but leaves out the window itself, whose own timers
    // are therefore added separately below.
    const QList<QObject *> objects = m->window->findChildren<QObject *>();
    s.objects = int(objects.size());
    s.timers = m->boardTimers.pendingTimers();
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance()) {
        // Qt registers a timer under the object that started it, so each object has to be asked. A
        // QTimer in the tree is an object of its own and is counted there.
        s.timers += int(d->registeredTimers(m->window.get()).size());
        for (QObject *o : objects)
            s.timers += int(d->registeredTimers(o).size());
    }
    s.animationTicks = UiContext::current().animationClock().subscriberCount();
    return s;
}

} // namespace vo::overview::test
