// The dashboard viewer in the whole client against the stand-in: a signed-in
// operator opens a dashboard, reads its panels and summary, expands a row,
// reloads, and is sent back to the list when the active site changes.

#include "app/app.h"
#include "app/core/config/device_preferences.h"
#include "app/core/network/http_logger_interceptor.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/controls/pull_to_refresh.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/tokens/colors.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/instrument_tile.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/dashboard_viewer/dashboard_grid.h"
#include "app/features/dashboard_viewer/focus_landing.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/dashboard_summary_strip.h"
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"
#include "app/data/grafana/time_range.h"
#include "app/features/sites/site_switcher.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QApplication>

#include "app/rendering/panels/table_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace vo;

namespace {

struct DashboardViewer : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;
    QStringList requests;

    // Once set, the stand-in's clock and the shown time range stand still at it.
    std::optional<QDateTime> frozenAt;

    // With a moment, the plant stands still at it from the sign-in on.
    explicit DashboardViewer(std::function<QDateTime()> moment = {})
    {
        server.onReply([this](const QByteArray &method, const QString &path, int) {
            requests << QString::fromLatin1(method) + QLatin1Char(' ') + path;
        });
        server.listenLoopback();
        const auto now = [this] { return frozenAt.value_or(QDateTime::currentDateTimeUtc()); };
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{.clock = now});
        prefs->set(kWhatsNewLastSeenSeq, 86);
        auto overrides = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain);
        overrides.push_back(timeRangeClockProvider.overrideWithValue(TimeRangeClock(now)));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        vo::test::signInDemoOperator(*container);
        if (moment)
            frozenAt = moment();
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 820);
        app->show();
        EXPECT_TRUE(vo::test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    }

    DashboardViewerScreen *open(const QString &location)
    {
        app->router().go(location);
        DashboardViewerScreen *screen = nullptr;
        vo::test::processUntil([&] {
            screen = app->findChild<DashboardViewerScreen *>();
            return screen && screen->isVisible() && screen->bodyState() == DashboardBodyState::content;
        });
        return screen;
    }

    SiteList listedSites() const
    {
        const auto state = container->read(clientsProvider);
        return state.valueOrNull() ? *state.valueOrNull() : SiteList{};
    }

    // Every tile once its data is in: drawn by its renderer, or failed.
    static bool settled(DashboardViewerScreen *screen)
    {
        const auto tiles = screen->findChildren<DashboardPanelTile *>();
        return !tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(), [](DashboardPanelTile *t) {
            return t->body() != PanelTileBody::loading;
        });
    }
};

TEST_F(DashboardViewer, OpensADashboardWithItsPanelsAndSummary)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-boilers"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }));
    EXPECT_EQ(screen->pinnedSite(), std::optional<QString>(QStringLiteral("north-works")));
    int drawn = 0;
    for (DashboardPanelTile *tile : screen->findChildren<DashboardPanelTile *>()) {
        EXPECT_NE(tile->body(), PanelTileBody::error) << tile->panel().title.toStdString();
        drawn += tile->body() == PanelTileBody::panel || tile->body() == PanelTileBody::text;
        // Every tile lies inside the grid's width.
        EXPECT_LE(tile->mapTo(screen->grid(), QPoint(tile->width(), 0)).x(), screen->grid()->width());
    }
    EXPECT_GE(drawn, 6);
    auto *strip = screen->findChild<SummaryStripBody *>();
    ASSERT_TRUE(strip);
    // Once every panel's data is in, the line says how the plant looks: all
    // normal, or what is in alarm or warning (the demo plant moves with the clock).
    const QRegularExpression settledLine(
        QStringLiteral("^(All normal · \\d+ readings?|\\d+ (alarm|warning)s?\\b)"));
    ASSERT_TRUE(vo::test::processUntil([&] { return settledLine.match(strip->accessibleName()).hasMatch(); }))
        << strip->accessibleName().toStdString();
}

// While a slow dashboard is on its way the body is a quiet centred mark with
// "Loading" under it in the faint text colour, not a heading of its own.
TEST_F(DashboardViewer, ASlowDashboardShowsTheLoadingMark)
{
    sim::FaultRuleParse slow =
        sim::parseFaultRule(QStringLiteral("GET /grafana/*/api/dashboards/uid/* delay_ms=600000"));
    ASSERT_TRUE(slow.rule);
    server.faults().add(std::move(*slow.rule));
    app->router().go(QStringLiteral("/dashboards/d/north-works-tanks"));
    DashboardViewerScreen *screen = nullptr;
    ASSERT_TRUE(vo::test::processUntil([&] {
        screen = app->findChild<DashboardViewerScreen *>();
        return screen && screen->isVisible();
    }));
    EXPECT_EQ(screen->bodyState(), DashboardBodyState::skeleton);
    EXPECT_EQ(screen->findChild<ScreenTitle *>()->title(), QStringLiteral("Dashboard"));
    auto *skeleton = screen->findChild<QWidget *>(QStringLiteral("dashboard-viewer-skeleton"));
    auto *mark = screen->findChild<QWidget *>(QStringLiteral("dashboard-viewer-loading-mark"));
    auto *loading = screen->findChild<SolvaneTextLabel *>(QStringLiteral("dashboard-viewer-loading"));
    ASSERT_TRUE(skeleton && mark && loading);
    ASSERT_TRUE(vo::test::processUntil([&] { return loading->isVisible() && mark->isVisible(); }));
    EXPECT_EQ(loading->text(), QStringLiteral("Loading"));
    EXPECT_EQ(loading->textColor(), &VorantisColors::textTertiary);
    EXPECT_EQ(mark->size(), QSize(36, 36));
    // Mark over label, the pair in the middle of the body.
    const QRect markBox(mark->mapTo(skeleton, QPoint()), mark->size());
    const QRect labelBox(loading->mapTo(skeleton, QPoint()), loading->size());
    EXPECT_EQ(markBox.bottom() + 1 + 12, labelBox.top());
    EXPECT_LE(std::abs(markBox.center().x() - skeleton->width() / 2), 1);
    EXPECT_LE(std::abs((markBox.top() + labelBox.bottom()) / 2 - skeleton->height() / 2), 2);
}

TEST_F(DashboardViewer, ExpandsACollapsedRowAndReloadsOnF5)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-valves"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }));
    const auto titles = [&] {
        QStringList out;
        for (DashboardPanelTile *t : screen->findChildren<DashboardPanelTile *>())
            out << t->panel().title;
        return out;
    };
    EXPECT_FALSE(titles().contains(QStringLiteral("Equipment")));
    qint64 details = 0;
    for (DashboardPanelTile *t : screen->findChildren<DashboardPanelTile *>())
        if (t->panel().title == QLatin1String("Details"))
            details = t->panel().id;
    ASSERT_NE(details, 0);
    screen->setRowCollapsed(details, false);
    ASSERT_TRUE(vo::test::processUntil([&] { return titles().contains(QStringLiteral("Equipment")); }));
    EXPECT_EQ(screen->rowOverrides().value(details), false);
    // Collapsing it again restores the authored state: no override is kept.
    screen->setRowCollapsed(details, true);
    EXPECT_TRUE(screen->rowOverrides().isEmpty());

    ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }));
    requests.clear();
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_F5);
    ASSERT_TRUE(vo::test::processUntil([&] { return !requests.isEmpty() && settled(screen); }));
    // The data is fetched again, the dashboard is not.
    EXPECT_FALSE(requests.filter(QStringLiteral("/dashboards/uid/")).size())
        << requests.join('\n').toStdString();
}

// A row's header shows and hides the row's panels: a click, then the keys of
// the header, which keeps the focus across each change.
// An alarm card leads to a panel folded away in a collapsed row (the
// overview's "Valves and services"): the row opens, the grid scrolls to the
// panel and the panel is marked.
TEST_F(DashboardViewer, ArrivingAtAPanelInACollapsedRowOpensItScrollsToThePanelAndMarksIt)
{
    const DashboardKey key{QStringLiteral("north-works"), QStringLiteral("north-works-overview")};
    auto keep = container->listen(dashboardProvider(key), [](const auto &) {});
    ASSERT_TRUE(vo::test::processUntil([&] { return container->read(dashboardProvider(key)).hasValue(); }));
    const Dashboard dashboard = container->read(dashboardProvider(key)).valueOrNull()->value;
    std::optional<qint64> folded;
    for (const Panel &p : dashboard.panels)
        if (p.type == QLatin1String("row") && p.collapsed.value_or(false) && p.panels && !p.panels->empty() &&
            p.title == QLatin1String("Valves and services"))
            folded = p.panels->back().id;
    ASSERT_TRUE(folded) << "the overview folds its valves away";

    DashboardViewerScreen *screen =
        open(QStringLiteral("/dashboards/d/north-works-overview?focusPanel=") + QString::number(*folded));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(vo::test::processUntil([&] { return screen->grid()->tileOf(*folded) != nullptr; }))
        << "the row holding the panel opens";
    QWidget *tile = screen->grid()->tileOf(*folded);
    ASSERT_TRUE(vo::test::processUntil([&] {
        const QRect shown(tile->mapTo(screen->grid()->viewport(), QPoint(0, 0)), tile->size());
        return screen->grid()->viewport()->rect().intersects(shown);
    })) << "the grid scrolls to it";
    const bool marked = qobject_cast<FocusLandingRing *>(tile) || tile->findChild<FocusLandingRing *>() ||
                        (tile->parentWidget() && qobject_cast<FocusLandingRing *>(tile->parentWidget()));
    EXPECT_TRUE(marked);
}

TEST_F(DashboardViewer, ARowHeaderShowsAndHidesItsPanelsByClickAndByKey)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-valves"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }));
    qint64 detailsId = 0;
    for (DashboardPanelTile *t : screen->findChildren<DashboardPanelTile *>())
        if (t->panel().title == QLatin1String("Details"))
            detailsId = t->panel().id;
    ASSERT_NE(detailsId, 0);
    // The header as the grid places it now.
    const auto details = [&]() -> SolvaneControl * {
        QWidget *cell = screen->grid()->tileOf(detailsId);
        return cell ? cell->findChild<SolvaneControl *>(QStringLiteral("dashboard-row-toggle")) : nullptr;
    };
    // Placed by the grid (a tile it let go may linger until deleted).
    const auto equipmentShown = [&] {
        for (DashboardPanelTile *t : screen->findChildren<DashboardPanelTile *>())
            if (t->panel().title == QLatin1String("Equipment")) {
                QWidget *cell = screen->grid()->tileOf(t->panel().id);
                if (cell && cell->isAncestorOf(t))
                    return true;
            }
        return false;
    };
    auto *sections = screen->findChild<QWidget *>(QStringLiteral("dashboard-viewer-sections"));
    ASSERT_TRUE(sections);
    ASSERT_TRUE(details());
    EXPECT_EQ(details()->accessibleName(), QStringLiteral("Show section Details"));
    EXPECT_FALSE(equipmentShown());
    const QString hiddenOne = sections->accessibleName();
    QApplication::setActiveWindow(app.get()); // keys go to the focused widget of the active window

    struct Step {
        const char *name;
        std::function<void(SolvaneControl *)> act;
        bool shown;
        bool keyboard;
    };
    const std::vector<Step> steps{
        {"a click", [](SolvaneControl *t) { QTest::mouseClick(t, Qt::LeftButton); }, true, false},
        {"Space", [](SolvaneControl *t) { QTest::keyClick(t, Qt::Key_Space); }, false, true},
        {"Return", [](SolvaneControl *t) { QTest::keyClick(t, Qt::Key_Return); }, true, true},
        {"Enter", [](SolvaneControl *t) { QTest::keyClick(t, Qt::Key_Enter); }, false, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        SolvaneControl *toggle = details();
        ASSERT_TRUE(toggle);
        step.act(toggle);
        ASSERT_TRUE(vo::test::processUntil([&] { return equipmentShown() == step.shown; }));
        ASSERT_TRUE(details());
        EXPECT_EQ(details()->accessibleName(), step.shown ? QStringLiteral("Hide section Details")
                                                          : QStringLiteral("Show section Details"));
        EXPECT_TRUE(details()->hasFocus()) << "the next key reaches the header";
        if (step.keyboard) {
            // Its ring is drawn whole, 2 outside the header, on a widget that clips it.
            ASSERT_TRUE(details()->focusRingShown());
            const QWidget *host = details()->focusRing()->parentWidget();
            const QRect ring =
                QRect(details()->mapTo(host, QPoint()), details()->size()).adjusted(-2, -2, 2, 2);
            EXPECT_TRUE(host->rect().contains(ring));
        }
        EXPECT_EQ(screen->rowOverrides().size(), step.shown ? 1 : 0);
        EXPECT_EQ(sections->accessibleName() == hiddenOne, !step.shown)
            << sections->accessibleName().toStdString();
    }
}

// The wheel turned towards the top over a dashboard that stands at its top
// pulls it down and reloads the panels; the indicator stays until every
// shown panel has its answer.
TEST_F(DashboardViewer, PullingPastTheTopReloadsThePanels)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-tanks"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }));
    PullToRefresh *pull = screen->pullToRefresh();
    ASSERT_TRUE(pull);
    requests.clear();
    // What the tiles do not take reaches the grid's viewport.
    QWidget *viewport = screen->grid()->viewport();
    for (int i = 0; i < 6; ++i) {
        const QPointF at(viewport->width() / 2.0, 10);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_TRUE(pull->isVisible());
    EXPECT_EQ(pull->gesture().phase(), PullGesture::Phase::pulling);
    // Let go (the wheel goes quiet): the panels' data is fetched again, the
    // dashboard is not, and the indicator goes once the refresh has ended.
    // On a quick loopback the whole refresh may run within one turn.
    ASSERT_TRUE(vo::test::processUntil([&] {
        return !requests.filter(QStringLiteral("/ds/")).isEmpty() && !pull->isRefreshing() &&
               !pull->isVisible();
    })) << requests.join('\n').toStdString();
    EXPECT_FALSE(requests.filter(QStringLiteral("/dashboards/uid/")).size());
}

TEST_F(DashboardViewer, ReloadedDataIsTakenInPlaceByTheShownPanels)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-boilers"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }));
    // The stat and gauge panels shown before the reload, by tile.
    std::map<DashboardPanelTile *, QPointer<QWidget>> shown;
    const auto fetchedAt = [&](DashboardPanelTile *t) {
        const PanelDataView view = panelDataViewOf(container->read(panelDataProvider(
            PanelKey{QStringLiteral("north-works"), QStringLiteral("north-works-boilers"), t->panel().id})));
        return view.value ? std::optional(view.value->fetchedAt) : std::nullopt;
    };
    std::map<DashboardPanelTile *, std::optional<QDateTime>> before;
    for (DashboardPanelTile *t : screen->findChildren<DashboardPanelTile *>())
        if (t->body() == PanelTileBody::panel &&
            (t->panel().type == QLatin1String("stat") || t->panel().type == QLatin1String("gauge"))) {
            shown[t] = t->content();
            before[t] = fetchedAt(t);
        }
    ASSERT_FALSE(shown.empty());
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_F5);
    // Every one of them has its new answer.
    ASSERT_TRUE(vo::test::processUntil([&] {
        return std::all_of(before.begin(), before.end(),
                           [&](const auto &b) { return fetchedAt(b.first) != b.second; });
    }));
    for (const auto &[tile, content] : shown) {
        EXPECT_EQ(tile->body(), PanelTileBody::panel);
        // The same widget: its glides and scroll positions go on.
        EXPECT_TRUE(content && tile->content() == content.data()) << tile->panel().title.toStdString();
    }
}

// A change the row headers and texts do not show (here the appearance, which
// every tile follows) keeps their widgets; the panels take it in place.
TEST_F(DashboardViewer, RowHeadersAndTextsShowingTheSameAreKept)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-wall"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }, 20000));
    std::map<DashboardPanelTile *, QPointer<QWidget>> shown;
    for (DashboardPanelTile *t : screen->findChildren<DashboardPanelTile *>())
        if (t->body() == PanelTileBody::row || t->body() == PanelTileBody::text)
            shown[t] = t->content();
    ASSERT_GE(shown.size(), 6u); // five sections and the handover note
    container->notifier(appearanceModeProvider).setMode(AppearanceMode::light);
    vo::test::processUntil([] { return false; }, 200);
    for (const auto &[tile, content] : shown)
        EXPECT_TRUE(content && tile->content() == content.data()) << tile->panel().title.toStdString();
}

// The demo plant in its standing situation (tank 2 in alarm, boiler 2 in
// warning) with no other alarm, and as many other instruments as can be in
// warning, whose limit word takes room from the name: of the minutes to come
// at which no other instrument has been at its alarm limit for two minutes,
// the first with the most warnings. Within the next forty minutes, while the
// tokens of the sign-in are good.
QDateTime quietMoment()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 60000 * 60000;
    std::optional<qint64> best;
    int mostWarnings = -1;
    for (qint64 t = now; t <= now + 40 * 60'000; t += 60'000) {
        // The plant as a stand-in started at that moment has it: its standing
        // alarms are the demo's, not new ones.
        const sim::Plant plant(1, std::nullopt, t);
        const sim::Site *site = plant.site(QStringLiteral("north-works"));
        bool quiet = true;
        int warnings = 0;
        for (const sim::Signal &s : site->instruments) {
            if (plant.standing(*site, s, t) || s.kind == sim::Signal::Kind::valve)
                continue;
            for (qint64 d = -2 * 60'000; quiet && d <= 0; d += 10'000)
                quiet = plant.value(*site, s, t + d) < s.alarm;
            warnings += plant.value(*site, s, t) >= s.warn;
        }
        if (quiet && warnings > mostWarnings) {
            best = t;
            mostWarnings = warnings;
        }
    }
    if (!best)
        ADD_FAILURE() << "the demo plant always has a new alarm";
    return QDateTime::fromMSecsSinceEpoch(best.value_or(now), Qt::UTC);
}

struct QuietPlantDashboards : DashboardViewer {
    QuietPlantDashboards() : DashboardViewer(quietMoment) {}
};

// Every dashboard of the demo site at the window widths the client is used
// at, the navigation rail beside it: every instrument prints its whole name
// beside its limit word and figure, none is shortened or left to a hover
// tooltip, and every note is read whole, without scrolling.
TEST_F(QuietPlantDashboards, EveryInstrumentPrintsItsWholeNameAndEveryNoteItsText)
{
    for (const char *dashboard : {"overview", "tanks", "pumps", "boilers", "valves", "wall"}) {
        SCOPED_TRACE(dashboard);
        DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-") + dashboard);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }, 20000));
        for (const int width : {1000, 1280, 1920}) {
            SCOPED_TRACE(width);
            app->resize(width, 820);
            vo::test::drainEvents();
            QStringList cut;
            int named = 0;
            for (InstrumentTile *tile : screen->findChildren<InstrumentTile *>()) {
                const QString &label = tile->reading().label;
                if (!tile->isVisible() || label.isEmpty())
                    continue;
                ++named;
                if (tile->shownLabel() != label)
                    cut << label + QStringLiteral(" as ") +
                               tile->shownLabel().value_or(QStringLiteral("(hover only)"));
            }
            EXPECT_GT(named, 0);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString();
            for (DashboardPanelTile *tile : screen->findChildren<DashboardPanelTile *>()) {
                if (tile->panel().type != QLatin1String("text"))
                    continue;
                SCOPED_TRACE(tile->panel().title.toStdString());
                auto *scroll = tile->findChild<QScrollArea *>(QStringLiteral("text-panel-scroll"));
                ASSERT_TRUE(scroll);
                EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
                if (auto *view = tile->findChild<QTextEdit *>(QStringLiteral("text-panel-markdown"))) {
                    EXPECT_LE(view->document()->size().height(), view->height() + 0.5);
                }
            }
        }
        app->router().go(QStringLiteral("/dashboards"));
        vo::test::drainEvents();
    }
}

// The demo plant's equipment tables on a wide screen: every column shows
// whole, State and Updated included, and nothing is left to scroll sideways.
TEST_F(QuietPlantDashboards, EquipmentTablesShowEveryColumnWholeOnAWideScreen)
{
    for (const char *dashboard : {"pumps", "wall"}) {
        SCOPED_TRACE(dashboard);
        DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-") + dashboard);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }, 20000));
        app->resize(1920, 1080);
        vo::test::drainEvents();
        const auto grids = screen->findChildren<TableGrid *>();
        ASSERT_FALSE(grids.isEmpty());
        for (TableGrid *grid : grids) {
            ASSERT_TRUE(grid->bodyScroll());
            EXPECT_EQ(grid->bodyScroll()->maximum(), 0);
            QStringList cut;
            for (int row = 0; row < grid->rowCount(); ++row)
                for (int column = 0; column < grid->columnCount(); ++column)
                    if (grid->cellIsCut({row, column}))
                        cut << grid->columnName(column) + QStringLiteral(": ") + grid->cellText(row, column);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString();
        }
        app->router().go(QStringLiteral("/dashboards"));
        vo::test::drainEvents();
    }
}

// The whole plant's equipment table: a valve's position reads as a word, as on
// the valves' own table, in a column that holds the valves alone, so no other
// reading (a pump at 2 bar) is renamed by the valves' mapping.
TEST_F(QuietPlantDashboards, TheWholePlantTableReadsValvePositionsAsWordsInTheirOwnColumn)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-wall"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }, 20000));
    const auto grids = screen->findChildren<TableGrid *>();
    ASSERT_EQ(grids.size(), 1);
    TableGrid *grid = grids.front();
    const auto column = [&](const QString &name) {
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->columnName(c) == name)
                return c;
        return -1;
    };
    const int kind = column(QStringLiteral("Kind")), value = column(QStringLiteral("Value")),
              position = column(QStringLiteral("Position"));
    ASSERT_GE(kind, 0);
    ASSERT_GE(value, 0);
    ASSERT_GE(position, 0) << "no column of the valves' positions";
    const QStringList words{QStringLiteral("Closed"), QStringLiteral("Open"), QStringLiteral("Fault")};
    int valves = 0;
    for (int row = 0; row < grid->rowCount(); ++row) {
        SCOPED_TRACE(grid->cellText(row, column(QStringLiteral("Equipment"))).toStdString());
        if (grid->cellText(row, kind) == QLatin1String("valve")) {
            ++valves;
            EXPECT_TRUE(words.contains(grid->cellText(row, position)))
                << grid->cellText(row, position).toStdString();
        } else {
            EXPECT_FALSE(words.contains(grid->cellText(row, value)))
                << grid->cellText(row, value).toStdString();
            bool number = false;
            grid->cellText(row, value).toDouble(&number);
            EXPECT_TRUE(number) << grid->cellText(row, value).toStdString();
        }
    }
    EXPECT_EQ(valves, 4);
}

TEST_F(DashboardViewer, ANewActiveSiteSendsTheViewerBackToTheListOnce)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-tanks"));
    ASSERT_TRUE(screen);
    const SiteList sites = listedSites();
    ASSERT_GE(sites.size(), 2);
    makeSiteCurrent(*container, sites[1].slug);
    ASSERT_TRUE(
        vo::test::processUntil([&] { return app->router().location() == QStringLiteral("/dashboards"); }));
}

// A dashboard left open on its tab while the user works on another one: a
// change of site, by the switcher or by a link to another site's dashboard,
// takes it off its branch all the same, so nothing reads the site left any
// more (its panels followed every move of the time window), nor asks the new
// site's server for the old site's dashboard. Nothing that was under way at
// the switch goes out either: the options of a dashboard's query variable
// belong to the dashboard's own site, not to the one made active.
// What the client asks is read from its own log of requests as it sends
// them: a read of the old site sent just before the switch may reach the
// stand-in after it, cancelled or not, and is no read made after it.
struct SentRequests final : LogObserver {
    QStringList lines; // "[GET] http://127.0.0.1:…/clients/…"
    void onLog(const LogRecord &record) override
    {
        if (record.key == QLatin1String(kHttpRequestKey))
            lines << record.message;
    }
    void onError(const LogRecord &) override {}
    void onException(const LogRecord &) override {}
};

TEST_F(DashboardViewer, AViewerLeftOnItsTabReadsNothingOfItsSiteOnceTheSiteChanges)
{
    const std::shared_ptr<AppLogger> logger = container->read(loggerProvider);
    const auto sent = std::make_shared<SentRequests>();
    logger->addObserver(sent);
    const auto unobserve = qScopeGuard([&] { logger->removeObserver(sent); });
    struct Case {
        const char *name;
        std::function<void()> move;
        QString lands;
    };
    const QString pumps = QStringLiteral("/dashboards/d/river-plant-pumps");
    const std::vector<Case> cases{
        {"the site switcher",
         [&] {
             selectSite(*container, QStringLiteral("river-plant"),
                        [&](const QString &location) { app->router().go(location); });
         },
         QStringLiteral("/")},
        {"a link to another site's dashboard",
         [&] { navigateToTarget(*container, NavigationTarget{QStringLiteral("river-plant"), pumps}); }, pumps},
    };
    // Tanks has no template variable; Pumps picks its pumps with a query variable.
    for (const char *left : {"/dashboards/d/north-works-tanks", "/dashboards/d/north-works-pumps"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(left) + ", " + c.name);
            makeSiteCurrent(*container, QStringLiteral("north-works"));
            app->router().goBranch(1, true);
            DashboardViewerScreen *screen = open(QString::fromLatin1(left));
            ASSERT_TRUE(screen);
            ASSERT_TRUE(vo::test::processUntil([&] { return settled(screen); }));
            const QPointer<DashboardViewerScreen> viewer(screen);
            app->router().go(QStringLiteral("/alerts"));
            ASSERT_TRUE(vo::test::processUntil([&] { return !viewer->isVisible(); }));
            vo::test::drainEvents();

            requests.clear();
            sent->lines.clear();
            c.move();
            vo::test::drainEvents(); // the pages the move dropped go
            ASSERT_TRUE(vo::test::processUntil([&] {
                const auto site = container->read(activeSiteProvider);
                return site && site->slug == QLatin1String("river-plant") && !viewer &&
                       !requests.filter(QStringLiteral("POST /grafana/river-plant/ds/batch")).isEmpty();
            })) << "the viewer of North Works is still open";
            EXPECT_EQ(app->router().location(), c.lands);

            // The window moves on to now, as the header's refresh moves it: only
            // River Plant is read.
            vo::test::drainEvents();
            const int before = int(requests.size());
            container->notifier(timeRangeProvider).setRelative(TimeRangeNotifier::kDefaultLength);
            ASSERT_TRUE(vo::test::processUntil([&] {
                return requests.mid(before).contains(QStringLiteral("POST /grafana/river-plant/ds/batch"));
            }));
            vo::test::drainEvents();
            EXPECT_FALSE(sent->lines.filter(QStringLiteral("/grafana/river-plant/ds/batch")).isEmpty());
            EXPECT_TRUE(sent->lines.filter(QStringLiteral("north-works")).isEmpty())
                << sent->lines.join(u'\n').toStdString();
        }
    }
}

// An app link to a dashboard of another site switches the site and opens the
// dashboard in one step: the viewer stays, pinned to that site.
TEST_F(DashboardViewer, AnAppLinkToAnotherSitesDashboardKeepsTheViewer)
{
    DashboardViewerScreen *screen = open(QStringLiteral("/dashboards/d/north-works-tanks"));
    ASSERT_TRUE(screen);
    const SiteList sites = listedSites();
    ASSERT_GE(sites.size(), 2);
    const QString other = sites[1].slug;
    const QString target = QStringLiteral("/dashboards/d/") + other + QStringLiteral("-tanks");
    navigateToTarget(*container, NavigationTarget{other, target});
    DashboardViewerScreen *shown = nullptr;
    ASSERT_TRUE(vo::test::processUntil([&] {
        shown = nullptr;
        for (auto *s : app->findChildren<DashboardViewerScreen *>())
            if (s->isVisible())
                shown = s;
        return shown && shown->pinnedSite() == std::optional<QString>(other) &&
               shown->bodyState() == DashboardBodyState::content;
    }));
    // Nothing sends it back to the list afterwards.
    vo::test::drainEvents();
    vo::test::drainEvents();
    EXPECT_EQ(app->router().location(), target);
    EXPECT_TRUE(shown->isVisible());
}

// The site changes under an open dashboard for a move that leads elsewhere:
// the client lands where that move leads, on another branch too, and the
// viewer only takes itself off the dashboards branch, which shows the new
// site's list when the user comes back to it.
TEST_F(DashboardViewer, ASiteChangeThatLeadsElsewhereIsNotPulledBackToTheList)
{
    struct Case {
        const char *name;
        std::function<void()> move;
        QString lands;
        int branch;
    };
    const std::vector<Case> cases{
        {"an alerts link of another site",
         [&] { app->openDeepLink(QUrl(QStringLiteral("https://alerts.north-works.vorantis.io/"))); },
         QStringLiteral("/alerts"), 2},
        {"the site switcher",
         [&] {
             selectSite(*container, QStringLiteral("north-works"),
                        [&](const QString &location) { app->router().go(location); });
         },
         QStringLiteral("/"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app->openDeepLink(QUrl(QStringLiteral("https://river-plant.vorantis.io/d/river-plant-boilers")));
        DashboardViewerScreen *screen = nullptr;
        ASSERT_TRUE(vo::test::processUntil([&] {
            screen = nullptr;
            for (auto *s : app->findChildren<DashboardViewerScreen *>())
                if (s->isVisible())
                    screen = s;
            return screen && screen->pinnedSite() == std::optional<QString>(QStringLiteral("river-plant")) &&
                   screen->bodyState() == DashboardBodyState::content;
        }));
        c.move();
        // Once the viewer has left its branch, nothing else moves the user.
        ASSERT_TRUE(vo::test::processUntil([&] {
            const auto site = container->read(activeSiteProvider);
            return site && site->slug == QLatin1String("north-works") &&
                   app->router().branchStack(1).size() == 1;
        }));
        vo::test::drainEvents();
        EXPECT_EQ(app->router().location(), c.lands);
        EXPECT_EQ(app->router().currentBranch(), c.branch);
        app->router().goBranch(1);
        EXPECT_EQ(app->router().location(), QStringLiteral("/dashboards"));
    }
}

// A dashboard id that no dashboard can have never reaches the backend, by a
// link or by any other way into the viewer; a link says why it opens nothing.
TEST_F(DashboardViewer, ADashboardIdNoDashboardCanHaveIsNeverSent)
{
    const auto walked = [&] {
        return std::any_of(requests.begin(), requests.end(), [](const QString &r) {
            return r.contains(QLatin1String("/api/dashboards/uid/")) &&
                   !r.contains(QLatin1String("/uid/river-plant-"));
        });
    };
    for (const QString &link :
         {QStringLiteral("https://river-plant.vorantis.io/d/%2F..%2F..%2Fapi%2Fadmin%2Fusers"),
          QStringLiteral("https://river-plant.vorantis.io/d/boilers%3Fx=1"),
          QStringLiteral("https://river-plant.vorantis.io/d/") + QString(41, QLatin1Char('a'))}) {
        SCOPED_TRACE(link.toStdString());
        SolvaneSnackHost::of(app.get())->hideMessage();
        app->openDeepLink(QUrl(link));
        vo::test::drainEvents();
        EXPECT_EQ(app->router().location(), QStringLiteral("/"));
        EXPECT_EQ(
            SolvaneSnackHost::of(app.get())->text(),
            QStringLiteral("This link doesn’t point to a dashboard this app can open, so it wasn’t opened."));
    }
    // A notification's own place, or anything else that leads to the viewer.
    navigateToTarget(*container, NavigationTarget{QStringLiteral("river-plant"),
                                                  QStringLiteral("/dashboards/d/..%2F..%2Fapi%2Fadmin")});
    ASSERT_TRUE(vo::test::processUntil([&] {
        auto *screen = app->findChild<DashboardViewerScreen *>();
        return screen && screen->isVisible() && screen->bodyState() == DashboardBodyState::failed;
    }));
    EXPECT_FALSE(walked()) << requests.join(QLatin1Char('\n')).toStdString();

    // A real one still opens.
    app->openDeepLink(QUrl(QStringLiteral("https://river-plant.vorantis.io/d/river-plant-boilers")));
    EXPECT_TRUE(vo::test::processUntil(
        [&] { return app->router().location() == QStringLiteral("/dashboards/d/river-plant-boilers"); }));
}

} // namespace
