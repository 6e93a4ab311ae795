/*
 * Builds a synthetic plant dashboard and runs board widgets over it, with provider overrides
 * answering in place of real sources. A test fills the fixture's fields, then calls start(), which
 * turns them into a dashboard and a container. Many overrides capture the fixture and read its
 * fields when they run, so later edits to values or alerts show up after reload(). Widgets go into
 * one shared window through show(), and settle() lets events and provider updates run until the
 * result can be checked.
 */
#include "tests/features/overview/board_fixture.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/preferences.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "tests/features/overview/overview_fixtures.h"
#include "tests/support/event_loop.h"
#include "tests/support/snapshot.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimeZone>
#include <QVBoxLayout>

namespace vo::overview::test {

const QString kBoardSlug = QStringLiteral("north-works");
const QString kBoardUid = QStringLiteral("north-works-overview");

std::string plantDefaults(const char *equipment)
{
    // The thresholds are on percent values: below 80 is green, 80 up to 90 orange, 90 and above
    // red.
    std::string d = defaults("percent", 1, {"green", "orange@80", "red@90"});
    if (!equipment)
        return d;
    // Reopens the JSON object so that "custom" can be appended; the three braces at the end close
    // equipment, custom and the object itself.
    d.pop_back(); // the closing brace
    return d + R"(, "custom": {"equipment": {"id": ")" + equipment + R"(", "name": ")" + equipment +
           R"("}}})";
}

std::shared_ptr<const Dashboard> plantDashboard(const std::vector<PlantGroup> &groups)
{
    auto d = std::make_shared<Dashboard>();
    d->uid = kBoardUid;
    d->title = QStringLiteral("North Works overview");
    qint64 y = 0;
    // Row panels are numbered from 1000, so the ids in the test's groups must stay below that to
    // remain unique.
    qint64 rowId = 1000;
    for (const PlantGroup &g : groups) {
        d->panels.push_back(rowPanel(rowId++, g.title, y++));
        int x = 0;
        for (const BoardPanel &p : g.panels) {
            const std::string defs = std::string(p.type) == "table" ? "{}" : plantDefaults(p.equipment);
            d->panels.push_back(panel(p.id, p.type, p.title, defs, GridPos{4, 4, x, y}));
            // Panels are 4 units wide on a 24-unit grid, so six fit a line: x runs 0, 4, ... 20,
            // then wraps to 0 and y moves down 4. A seventh panel starts the second line.
            x = (x + 4) % 24;
            if (x == 0)
                y += 4;
        }
        y += 4;
    }
    return d;
}

QDateTime boardTime(int minutesAfterTen)
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 0), QTimeZone::utc()).addSecs(60LL * minutesAfterTen);
}

alerts::Alert plantAlert(const char *name, alerts::AlertSeverity severity, std::optional<qint64> panel,
                         QDateTime startsAt)
{
    alerts::Alert a;
    a.alertname = QString::fromUtf8(name);
    // The fingerprint comes from the name alone, so alerts that must count as distinct need
    // different names.
    a.fingerprint = QStringLiteral("fp-") + a.alertname;
    a.severity = severity;
    a.startsAt = std::move(startsAt);
    a.summary = a.alertname;
    // Without a panel, both the dashboard uid and the panel id keep their defaults, which ties the
    // alert to nothing on the board.
    if (panel) {
        a.dashboardUid = kBoardUid;
        a.panelId = panel;
    }
    return a;
}

void BoardWidgetTest::SetUp()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().animationClock().setManual(true);
    UiContext::current().setAnimationsDisabled(true);
    window = std::make_unique<QWidget>();
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
    auto *layout = new QVBoxLayout(window.get());
    // With no margins, the size given to show() is the size the widget has to lay itself out in.
    layout->setContentsMargins(0, 0, 0, 0);
}

void BoardWidgetTest::TearDown()
{
    // Widgets may hold a reference to the container, so they are destroyed first; settle() then
    // delivers what their destruction queued while the container still exists.
    window.reset();
    settle();
    container.reset();
    UiContext::current().setAnimationsDisabled(false);
    QApplication::processEvents();
}

std::map<qint64, std::vector<std::optional<double>>> BoardWidgetTest::values() const
{
    std::map<qint64, std::vector<std::optional<double>>> out;
    for (const PlantGroup &g : groups)
        for (const BoardPanel &p : g.panels)
            if (p.value)
                out[p.id] = {*p.value - 3, *p.value - 2, *p.value - 1, *p.value};
    return out;
}

void BoardWidgetTest::start()
{
    // The dashboard is fixed here: adding or retitling panels in `groups` afterwards needs another
    // start(), while changed values only need reload().
    dashboard = plantDashboard(groups);
    auto prefs = std::make_shared<Preferences>(prefsDir.filePath(QStringLiteral("prefs.ini")));
    container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
        overviewTargetProvider.overrideWithValue(
            overviewKnown ? std::optional<OverviewTarget>(OverviewTarget{kBoardSlug, kBoardUid})
                          : std::nullopt),
        grafanaThemeProvider.overrideWithValue(darkTheme()),
        dashboardProvider.overrideWith(
            [this](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                co_return CachedData<Dashboard>{*dashboard, now, false};
            }),
        cachedDashboardProvider.overrideWith(
            [](reactive::Ref &, DashboardKey) -> QCoro::Task<std::optional<CachedData<Dashboard>>> {
                co_return std::nullopt;
            }),
        panelDataProvider.overrideWith([this](reactive::Ref &, PanelKey key) -> QCoro::Task<PanelFrames> {
            const auto all = values();
            const auto it = all.find(key.panelId);
            std::vector<DataFrame> frames;
            if (it != all.end())
                frames.push_back(series(it->second));
            co_return PanelFrames{frames, now, false};
        }),
        alerts::activeAlertsProvider.overrideWith(
            [this](reactive::Ref &) -> QCoro::Task<std::vector<alerts::Alert>> {
                // A copy: co_return of the member itself would move the test's list away.
                std::vector<alerts::Alert> listed = alerts;
                co_return listed;
            }),
        activeSiteProvider.overrideWith([this](reactive::Ref &) -> std::optional<Site> {
            if (!siteName)
                return std::nullopt;
            return Site{*siteName, kBoardSlug};
        }),
        freshnessClockProvider.overrideWith(
            [this](reactive::Ref &) -> FreshnessClock { return [this] { return now; }; }),
        sharedPreferencesProvider.overrideWithValue(prefs),
        effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>()),
    });
}

void BoardWidgetTest::reload()
{
    // Only panel data and alerts are invalidated; a changed site name or dashboard is not picked
    // up by this call.
    container->invalidate(panelDataProvider);
    container->invalidate(alerts::activeAlertsProvider);
    settle();
}

void BoardWidgetTest::settle()
{
    // Handling events can change providers, and flushing them can post new events, so the two
    // alternate for several rounds. The container is null in tests that never call start().
    for (int i = 0; i < 4; ++i) {
        vo::test::drainEvents();
        if (container)
            container->flush();
    }
}

void BoardWidgetTest::show(QWidget *widget, int width, int height)
{
    // The layout reparents the widget to the window, which then owns and deletes it.
    window->layout()->addWidget(widget);
    window->resize(width, height);
    window->show();
    settle();
}

void BoardWidgetTest::snapshot(QWidget *widget, const QString &name)
{
    if (vo::test::snapshotDir().isEmpty())
        return;
    // From the window's backing store: rendering a widget on its own draws the
    // group cards' faded bodies out of place inside a scroll area.
    QWidget *top = widget->window();
    // Paints at once, so that the grab below sees the current state and not an earlier frame.
    top->repaint();
    QApplication::processEvents();
    const QPixmap whole = QGuiApplication::primaryScreen()->grabWindow(top->winId());
    const QRect r(widget->mapTo(top, QPoint(0, 0)), widget->size());
    vo::test::saveSnapshot(whole.copy(r).toImage(), name);
}

} // namespace vo::overview::test
