// The overview screen in the whole client against the stand-in: north-works'
// overview as a command centre at a large width (hero statistics, bands, the
// system groups keyed by their place in the dashboard, the trend band), the
// trends link on a compact width, the wall-mount board on a wide window, and
// the navigation its parts lead to.

#include "app/bootstrap.h"
#include "app/core/config/wall_mount.h"
#include "app/core/platform/secure_storage.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/board_burn_in_drift.h"
#include "app/features/overview/board_top_strip.h"
#include "app/features/overview/hero_stat_strip.h"
#include "app/features/overview/overview_screen.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/alarm_cards/composite_equipment_card.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/components/alarm_cards/section_header.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/overview/system_group.h"
#include "app/features/overview/threshold_breach_band.h"
#include "app/features/overview/trend_band.h"
#include "app/features/overview/wall_mount_board.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/site_fixture.h"

#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using vo::test::processUntil;

class OverviewScreenAgainstTheStandIn : public ::testing::Test {
protected:
    vo::test::ThemeScope theme{AppearanceMode::dark};
    vo::test::FakeClock faultTimers;
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<reactive::Container> container;
    std::vector<reactive::Subscription> subs;
    std::unique_ptr<CommandCenterScreen> screen;
    QStringList went;

    OverviewScreenAgainstTheStandIn()
    {
        server.listenLoopback();
        server.faults().setTimers(faultTimers);
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{.seed = 1});
        prefs->set(kWhatsNewLastSeenSeq, 86);
    }

    ~OverviewScreenAgainstTheStandIn() override
    {
        screen.reset();
        subs.clear();
        vo::test::endClient(container);
    }

    void signIn()
    {
        auto overrides = vo::test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain);
        for (auto &o : alertSourceOverrides())
            overrides.push_back(std::move(o));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        subs.push_back(container->listen(authProvider, [](const auto &) {}));
        vo::test::signInDemoOperator(*container);
    }

    void open(int width, int height)
    {
        screen = std::make_unique<CommandCenterScreen>(
            *container, std::nullopt, [this](const QString &location) { went << location; });
        screen->resize(width, height);
        screen->show();
    }

    OverviewComposition *composition() const { return qobject_cast<OverviewComposition *>(screen->body()); }

    // Live, every panel answered, and the screen laid out over it.
    bool settled()
    {
        const OverviewSnapshotPtr s = container->read(overviewSnapshotProvider);
        return composition() && s && !s->isStale && s->panelCount > 0 && s->settledCount == s->panelCount;
    }
};

TEST_F(OverviewScreenAgainstTheStandIn, ComposesTheCommandCentreAtALargeWidth)
{
    signIn();
    open(1400, 1600);
    ASSERT_TRUE(processUntil([&] { return settled(); }));
    vo::test::drainEvents();

    auto *title = screen->findChild<ScreenTitle *>(QStringLiteral("overview-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->title(), QStringLiteral("Overview"));
    EXPECT_EQ(composition()->metrics().groupColumns, 2);

    // The hero with its statistics, then the bands, in that order.
    auto *hero = screen->findChild<KardelHero *>();
    ASSERT_TRUE(hero);
    ASSERT_TRUE(processUntil([&] { return screen->findChild<HeroStatStrip *>() != nullptr; }));
    auto *alarms = screen->findChild<AlarmBand *>();
    auto *breaches = screen->findChild<ThresholdBreachBand *>();
    ASSERT_TRUE(alarms && breaches);
    EXPECT_LT(hero->mapTo(screen.get(), QPoint()).y(), alarms->mapTo(screen.get(), QPoint()).y());
    EXPECT_LE(alarms->mapTo(screen.get(), QPoint()).y(), breaches->mapTo(screen.get(), QPoint()).y());

    // north-works' tile groups, keyed by their place in the composed dashboard.
    auto *header = screen->findChild<OverviewSectionHeader *>(QStringLiteral("system-groups-header"));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVisible());
    const QList<SystemGroup *> cards = screen->findChildren<SystemGroup *>();
    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(header->props().count, int(cards.size()));
    QStringList keys;
    for (SystemGroup *card : cards) {
        EXPECT_TRUE(card->objectName().startsWith(QStringLiteral("group-"))) << card->objectName().toStdString();
        keys << card->objectName();
    }
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), cards.size());
    EXPECT_FALSE(screen->findChildren<SlotTile *>().empty());
    for (ArrivalFade *fade : screen->findChildren<ArrivalFade *>())
        EXPECT_TRUE(fade->arrived()) << fade->key().toStdString(); // motion is off: at once

    // Two group columns: two cards side by side in the first row.
    // (Laid out on a later turn of the event loop when the machine is busy.)
    if (cards.size() >= 2) {
        const auto topTwo = [&] {
            QList<int> tops;
            for (SystemGroup *card : screen->findChildren<SystemGroup *>())
                tops << card->mapTo(screen.get(), QPoint()).y();
            std::sort(tops.begin(), tops.end());
            return std::pair(tops[0], tops[1]);
        };
        processUntil([&] { return topTwo().first == topTwo().second; }, 5000);
        EXPECT_EQ(topTwo().first, topTwo().second);
    }

    // Narrowed to one column, the cards stand one under the other at full width.
    screen->resize(1000, 1600);
    const auto stacked = [&] {
        const QList<SystemGroup *> now = screen->findChildren<SystemGroup *>();
        QList<QRect> boxes;
        for (SystemGroup *card : now)
            boxes << QRect(card->mapTo(screen.get(), QPoint()), card->size());
        std::sort(boxes.begin(), boxes.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
        for (int i = 0; i < boxes.size(); ++i) {
            if (boxes[i].left() != boxes[0].left() || boxes[i].width() != boxes[0].width())
                return false;
            if (i > 0 && boxes[i].top() <= boxes[i - 1].bottom())
                return false;
        }
        // The full width of the page, the scroll bar aside.
        const int page = composition()->scrollArea()->viewport()->width();
        return !boxes.isEmpty() && boxes[0].width() == page - 2 * int(composition()->metrics().horizontalInset);
    };
    EXPECT_TRUE(processUntil(stacked, 5000)) << [&] {
        std::string out;
        for (SystemGroup *card : screen->findChildren<SystemGroup *>()) {
            const QRect r(card->mapTo(screen.get(), QPoint()), card->size());
            out += card->objectName().toStdString() + " " + std::to_string(r.x()) + "," + std::to_string(r.y()) +
                   " " + std::to_string(r.width()) + "x" + std::to_string(r.height()) +
                   (card->isVisible() ? "" : " hidden") + "; ";
        }
        return out + " content " + std::to_string(composition()->metrics().contentWidth);
    }();
    EXPECT_EQ(composition()->metrics().groupColumns, 1);
    screen->resize(1400, 1600);
    ASSERT_TRUE(processUntil([&] { return composition()->metrics().groupColumns == 2; }));

    // The trends as a band with its header, its note naming the window.
    TrendBand *trends = nullptr;
    processUntil([&] {
        for (TrendBand *band : screen->findChildren<TrendBand *>())
            if (band->isVisible()) // the one built for one column is on its way out
                trends = band;
        return trends != nullptr;
    });
    ASSERT_TRUE(trends);
    ASSERT_TRUE(trends->props().header);
    EXPECT_EQ(trends->props().header->title, QStringLiteral("TRENDS"));
    EXPECT_EQ(trends->props().header->caption,
              trendNoteFor(container->read(timeRangeProvider), int(trends->props().chartSlots.size())));
    EXPECT_EQ(trends->props().columns, 2);
    EXPECT_FALSE(screen->findChild<TrendsLink *>());
    EXPECT_DOUBLE_EQ(composition()->contentOpacity(), 1.0);
}

// The system groups as the overview draws them in windows 1000, 1280 and
// 1920 px wide (the navigation rail beside them): an equipment card stands
// for a piece of equipment that several panels describe, a group that shows
// panels does not say it has no data, and the panels in a group are read
// whole, without scrolling.
TEST_F(OverviewScreenAgainstTheStandIn, TheSystemGroupsShowWhatTheySay)
{
    signIn();
    open(1060, 1600);
    ASSERT_TRUE(processUntil([&] { return settled(); }));
    for (const int width : {916, 1060, 1700}) {
        SCOPED_TRACE(width);
        screen->resize(width, 1600);
        vo::test::drainEvents();
        const QList<SystemGroup *> groups = screen->findChildren<SystemGroup *>();
        ASSERT_FALSE(groups.isEmpty());
        for (SystemGroup *group : groups) {
            if (!group->isVisible())
                continue; // on its way out
            SCOPED_TRACE(group->props().title.toStdString());
            EXPECT_FALSE(group->props().noData);
            for (CompositeEquipmentCard *card : group->findChildren<CompositeEquipmentCard *>())
                EXPECT_FALSE(card->content().supporting.empty()) << card->content().name.toStdString();
            for (DashboardPanelTile *tile : group->findChildren<DashboardPanelTile *>()) {
                SCOPED_TRACE(tile->panel().title.toStdString());
                for (QAbstractScrollArea *area : tile->findChildren<QAbstractScrollArea *>()) {
                    if (!area->isVisible())
                        continue;
                    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
                    if (tile->panel().type == QLatin1String("text")) {
                        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
                    }
                }
            }
        }
    }
}

// Tank 2's alarm card on each site shows beside its level only tank 2's
// other reading (its fill gauge): not tank 1's level, nor the bar gauge of
// all three tanks, which share its group.
TEST_F(OverviewScreenAgainstTheStandIn, TheTankAlarmCardShowsOnlyItsOwnReadings)
{
    signIn();
    open(1400, 1600);
    for (const QString &site : {QStringLiteral("north-works"), QStringLiteral("river-plant")}) {
        SCOPED_TRACE(site.toStdString());
        container->notifier(currentClientIdProvider).set(site);
        const auto tankCard = [&]() -> EquipmentAlarmCard * {
            const OverviewSnapshotPtr s = container->read(overviewSnapshotProvider);
            if (!settled() || s->dashboard->uid != site + QStringLiteral("-overview"))
                return nullptr;
            for (EquipmentAlarmCard *card : screen->findChildren<EquipmentAlarmCard *>())
                if (card->isVisible() && card->content().equipmentName == QLatin1String("Tank 2") &&
                    !card->content().supportingMetrics.empty())
                    return card;
            return nullptr;
        };
        ASSERT_TRUE(processUntil([&] { return tankCard() != nullptr; }));
        QStringList labels;
        for (const SupportingMetric &m : tankCard()->content().supportingMetrics)
            labels << m.label;
        EXPECT_EQ(labels, QStringList{QStringLiteral("TANK 2 FILL")});
        EXPECT_EQ(tankCard()->content().metricLabel, QStringLiteral("Tank 2 level"));
    }
}

TEST_F(OverviewScreenAgainstTheStandIn, ACompactWidthLinksToTheTrendsAndKeepsTheComposition)
{
    prefs->set(kWallMountDisplayPref, true); // dark appearance: active, but not on a compact window
    signIn();
    open(560, 1400);
    ASSERT_TRUE(processUntil([&] { return settled() && screen->findChild<TrendsLink *>() != nullptr; }));
    EXPECT_FALSE(screen->wallMount());
    EXPECT_FALSE(screen->findChild<TrendBand *>());
    auto *link = screen->findChild<TrendsLink *>();
    EXPECT_EQ(link->accessibleName(), QStringLiteral("Trends, ") + link->note());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(went, QStringList{QStringLiteral("/dashboards/d/north-works-overview")});

    // Widening the window past compact brings the board the preference asks for.
    screen->resize(1300, 1400);
    ASSERT_TRUE(processUntil([&] { return screen->findChild<WallMountBoard *>() != nullptr; }));
    EXPECT_TRUE(screen->wallMount());
    EXPECT_FALSE(screen->findChild<TrendsLink *>());
}

TEST_F(OverviewScreenAgainstTheStandIn, AWallMountedDisplayShowsTheBoard)
{
    prefs->set(kWallMountDisplayPref, true);
    signIn();
    ASSERT_TRUE(container->read(wallMountActiveProvider));
    open(1920, 1080);
    ASSERT_TRUE(processUntil([&] { return screen->findChild<WallMountBoard *>() != nullptr; }));
    EXPECT_TRUE(screen->wallMount());
    EXPECT_TRUE(screen->findChild<BoardTopStrip *>());
    EXPECT_TRUE(screen->findChild<BoardBurnInDrift *>());
    EXPECT_FALSE(screen->findChild<ScreenTitle *>(QStringLiteral("overview-title")));
    EXPECT_FALSE(composition());

    // Turning the preference off brings the command centre back.
    container->notifier(wallMountPrefProvider).setEnabled(false);
    ASSERT_TRUE(processUntil([&] { return composition() != nullptr; }));
    EXPECT_FALSE(screen->findChild<WallMountBoard *>());
    EXPECT_TRUE(screen->findChild<ScreenTitle *>(QStringLiteral("overview-title")));
}

TEST_F(OverviewScreenAgainstTheStandIn, ShowsTheCachedOverviewDimmedUntilTheLiveOneArrives)
{
    signIn();
    open(1400, 1600);
    ASSERT_TRUE(processUntil([&] { return settled(); }));
    const DashboardKey key{QStringLiteral("north-works"), QStringLiteral("north-works-overview")};
    subs.push_back(container->listen(cachedDashboardProvider(key), [](const auto &) {}));
    ASSERT_TRUE(vo::test::waitUntilCached(*container, key));

    // A new start whose dashboard request the stand-in holds back.
    screen.reset();
    subs.clear();
    for (int i = 0; i < 5; ++i) {
        vo::test::drainEvents();
        container->flush();
    }
    container.reset();
    sim::FaultRuleParse hold = sim::parseFaultRule(
        QStringLiteral("GET /grafana/north-works/api/dashboards/uid/north-works-overview delay_ms=60000"));
    ASSERT_TRUE(hold.rule);
    server.faults().add(std::move(*hold.rule));
    signIn();
    open(1400, 1600);
    ASSERT_TRUE(processUntil([&] {
        const OverviewSnapshotPtr s = container->read(overviewSnapshotProvider);
        return composition() && s && s->isStale;
    }));
    // The cached copy is a full composition, dimmed while it is all there is.
    EXPECT_TRUE(screen->findChild<SystemGroup *>());
    ASSERT_TRUE(processUntil([&] { return composition()->contentOpacity() == 0.85; }));
    // A veil over the whole composition does the dimming; nothing scrolled carries an effect.
    const auto veil = [&] {
        return composition()->findChild<QWidget *>(QStringLiteral("composition-freshness"));
    };
    ASSERT_TRUE(veil());
    EXPECT_TRUE(veil()->isVisible());
    EXPECT_EQ(veil()->geometry(), composition()->rect());
    EXPECT_FALSE(composition()->scrollArea()->graphicsEffect());
    EXPECT_FALSE(composition()->scrollArea()->widget()->graphicsEffect());

    // The live dashboard lifts the dimming; the composition stays the same widget.
    OverviewComposition *before = composition();
    ASSERT_TRUE(processUntil([&] {
        faultTimers.advance(std::chrono::seconds(60));
        const OverviewSnapshotPtr s = container->read(overviewSnapshotProvider);
        return s && !s->isStale;
    }));
    ASSERT_TRUE(processUntil([&] { return composition()->contentOpacity() == 1.0; }));
    EXPECT_EQ(composition(), before);
    EXPECT_FALSE(veil()->isVisible());
}

} // namespace
} // namespace vo::overview
