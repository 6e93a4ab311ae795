// A dashboard panel tile rebuilds once a turn for a change it shows, and not
// at all for a live update that changes nothing it shows: the same values
// pushed again, a variable its title does not use, the reporting gate while
// data shows, the theme under a loading frame.

#include "app/core/config/config_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/template_variables.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/features/auth/demo_session.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "lib/async/microtask.h"
#include "lib/async/shared_task.h"
#include "lib/json/reader.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/event_loop.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace vo::test {
namespace {

const DashboardKey kLiveKey{QStringLiteral("north-works"), QStringLiteral("north-works-tanks")};
// Has to equal the id in the JSON of open(): push() invalidates the data under this id, and with
// another id the tile would see no new data.
constexpr qint64 kLivePanel = 4;

// Lets a test change the appearance while a tile is up: the Grafana theme override in open()
// watches it, so set() leads to a new theme there.
class AppearanceSwitch : public reactive::Notifier<AppearanceMode> {
public:
    AppearanceMode build() override { return AppearanceMode::dark; }
    void set(AppearanceMode m) { setState(m); }
};
const auto tileAppearanceProvider = reactive::NotifierProvider<AppearanceSwitch>("tileAppearanceProvider");

TemplateVariable customVariable(const char *name, QStringList options)
{
    TemplateVariable v;
    v.name = QString::fromLatin1(name);
    v.type = QStringLiteral("custom");
    // The first option is the current value. It is read before the list is moved away below, and
    // the list must not be empty.
    v.current = options.front();
    v.options = std::move(options);
    return v;
}

DataFrame levelFrame(double level)
{
    DataFrame f;
    f.fields.push_back(Field{QStringLiteral("time"), FieldType::time,
                             Column::fromInt64s({1'790'000'000'000, 1'790'000'060'000}), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("level"), FieldType::number,
                             Column::fromDoubles({level, level + 1}), std::nullopt});
    return f;
}

// One stat tile titled with the "site" variable, over a dashboard that also
// has a "line" variable. Its data answers at once with `level` at `at`, or
// never while `loading`.
class PanelTileRebuilds : public ControlsTest {
public:
    QTemporaryDir dir;
    double level = 40;
    QDateTime at{QDate(2026, 12, 17), QTime(14, 30), QTimeZone::utc()};
    bool loading = false;
    // Fetches made while `loading` is set wait on this and stay pending until a test completes or
    // fails it.
    async::Completer<PanelFrames> never;
    std::unique_ptr<reactive::Container> container;
    DashboardPanelTile *tile = nullptr;

    // Builds a new container, loads the dashboard and then makes the tile, so that the tile's
    // first build can read the variables. A caller sets `loading` beforehand, since the data
    // override reads it when it runs, and removes the former tile first.
    void open()
    {
        Dashboard d;
        d.uid = kLiveKey.uid;
        d.templating = {customVariable("site", {QStringLiteral("North"), QStringLiteral("South")}),
                        customVariable("line", {QStringLiteral("A"), QStringLiteral("B")})};
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            sharedPreferencesProvider.overrideWithValue(
                std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")))),
            grafanaThemeProvider.overrideWith([](reactive::Ref &ref) {
                return SolvaneGrafanaTheme::forAppearance(ref.watch(tileAppearanceProvider));
            }),
            dashboardProvider.overrideWith(
                [d](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                    co_return CachedData<Dashboard>{d, QDateTime(), false};
                }),
            panelDataProvider.overrideWith([this](reactive::Ref &ref, PanelKey) -> QCoro::Task<PanelFrames> {
                (void)ref.watch(timeRangeProvider);
                if (loading) {
                    auto t = never.task();
                    co_return co_await t;
                }
                co_return PanelFrames{{levelFrame(level)}, at, false};
            }),
        });
        keepDashboard = container->listen(dashboardProvider(kLiveKey), [](const auto &) {});
        settle();
        const std::string json = R"({"id": 4, "type": "stat", "title": "Flow $site",
                                     "gridPos": {"x": 0, "y": 0, "w": 6, "h": 4}})";
        tile = new DashboardPanelTile(*container, kLiveKey, Panel::fromJson(json::Reader(json::parse(json))),
                                      window.get());
        tile->resize(300, 200);
        settle();
    }
    void TearDown() override
    {
        // The subscription comes from the container, so it is let go before the rest is torn down.
        keepDashboard = {};
        ControlsTest::TearDown();
    }
    void settle()
    {
        // Draining events can make a provider dirty and flushing can queue further events, so the
        // two take turns a few times.
        for (int i = 0; i < 4; ++i) {
            drainEvents();
            container->flush();
        }
    }
    // A live push of the panel's data, as the live sync makes it: the data is read again.
    void push(double newLevel)
    {
        // Both fields are set before the invalidation because the fetch reads them. The time moves
        // on even when the level does not, so pushing equal values still yields a new PanelFrames
        // and the tile has to compare what it shows.
        level = newLevel;
        at = at.addSecs(5);
        container->invalidate(panelDataProvider(PanelKey{kLiveKey.siteId, kLiveKey.uid, kLivePanel}));
    }
    void setVariable(const char *name, const char *value)
    {
        container->notifier(variableStateProvider(kLiveKey)).setVariable(QString::fromLatin1(name),
                                                                         QString::fromLatin1(value));
    }

    reactive::Subscription keepDashboard;
};

TEST_F(PanelTileRebuilds, OnlyAChangeItShowsRebuildsItOnceATurn)
{
    // `change` runs on an open, settled tile, and `rebuilds` is how many further rebuilds it must
    // cause; builds during opening are not counted.
    struct Case {
        const char *name;
        bool loading;
        std::function<void(PanelTileRebuilds &)> change;
        int rebuilds;
    } cases[] = {
        {"the same values pushed again", false, [](auto &t) { t.push(t.level); }, 0},
        {"a variable the title does not use", false, [](auto &t) { t.setVariable("line", "B"); }, 0},
        {"reporting withdrawn while data shows", false,
         [](auto &t) { t.container->notifier(demoSessionProvider).set(true); }, 0},
        {"the theme under a loading frame", true,
         [](auto &t) { t.container->notifier(tileAppearanceProvider).set(AppearanceMode::light); }, 0},
        {"a variable under a loading frame", true, [](auto &t) { t.setVariable("line", "B"); }, 0},
        {"new values", false, [](auto &t) { t.push(t.level + 10); }, 1},
        {"the variable in the title", false, [](auto &t) { t.setVariable("site", "South"); }, 1},
        {"the theme while data shows", false,
         [](auto &t) { t.container->notifier(tileAppearanceProvider).set(AppearanceMode::light); }, 1},
        {"new values and the variable in the title in one turn", false,
         [](auto &t) {
             // Both changes come before the microtasks are drained, so they must share a rebuild:
             // 1, not 2.
             t.push(t.level + 10);
             t.setVariable("site", "South");
         },
         1},
        {"the variable in the title under a loading frame", true,
         [](auto &t) { t.setVariable("site", "South"); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loading = c.loading;
        open();
        ASSERT_EQ(tile->body(), c.loading ? PanelTileBody::loading : PanelTileBody::panel);
        const int before = tile->rebuilds();
        c.change(*this);
        // Runs microtasks alone, without the event loop, so a rebuild put off to a later event
        // would fail the first check. The second check, after settling, catches an extra rebuild
        // that comes late.
        async::drainMicrotasks(); // the end of this turn
        EXPECT_EQ(tile->rebuilds() - before, c.rebuilds) << "in the turn of the change";
        settle();
        EXPECT_EQ(tile->rebuilds() - before, c.rebuilds) << "once everything settled";
        // The tile was given a reference to the container and goes first, then the subscription,
        // then the container itself. The fixture's level and time carry over to the next case,
        // which is why the pushed values are relative to t.level.
        delete tile;
        keepDashboard = {};
        container.reset();
    }
}

TEST_F(PanelTileRebuilds, WhatARebuildShowsIsCurrent)
{
    open();
    setVariable("site", "South");
    settle();
    ASSERT_NE(tile->content(), nullptr);
    auto *chrome = tile->content()->findChild<PanelChrome *>();
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(chrome->options().title, QStringLiteral("Flow South"));

    // The error frame's report action follows the gate.
    delete tile;
    keepDashboard = {};
    container.reset();
    // Opened this way the fetch is waiting on `never`, and failing that completer takes the tile
    // from loading to its error frame.
    loading = true;
    open();
    never.fail(std::make_exception_ptr(std::runtime_error("query failed")));
    settle();
    ASSERT_EQ(tile->body(), PanelTileBody::error);
    // In the error state the content itself is the chrome, whereas above it is searched for inside
    // the content.
    chrome = qobject_cast<PanelChrome *>(tile->content());
    ASSERT_NE(chrome, nullptr);
    EXPECT_TRUE(bool(chrome->options().onReport));
    const int before = tile->rebuilds();
    container->notifier(demoSessionProvider).set(true);
    settle();
    EXPECT_EQ(tile->rebuilds() - before, 1);
    // Looked up again, as the rebuild may have replaced the content that the old pointer names.
    chrome = qobject_cast<PanelChrome *>(tile->content());
    ASSERT_NE(chrome, nullptr);
    EXPECT_FALSE(bool(chrome->options().onReport));
}

} // namespace
} // namespace vo::test
