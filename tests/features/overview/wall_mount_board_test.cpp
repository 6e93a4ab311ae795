// The board on screen over a small plant: the head beside or above, every
// group packed without sideways scrolling, what heads and follows the cards,
// the eruption, the top strip and its exit, and the clock and drift that run
// only while animations are allowed.

#include "app/core/config/preferences.h"
#include "app/core/config/wall_mount.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/overview/board_burn_in_drift.h"
#include "app/features/overview/board_clock.h"
#include "app/features/overview/board_eruption.h"
#include "app/features/overview/board_packing.h"
#include "app/features/overview/board_top_strip.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/overview/wall_mount_board.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/features/overview/board_fixture.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using alerts::AlertSeverity;
using test::plantAlert;

// The plant behind the board tests. Each panel is an id, a type, a title, a value and, for two of
// the pumps, an equipment name; a missing value is nullopt. The highest value here is 71, which
// leaves the plant quiet, while the tests use 85 for a warning and 95 or more for an alarm.
// Boilers, Tanks, Pumps and Utilities take places 0 to 3 and get cards. Trends, at place 4, holds
// just a chart and gets none, so changing its panels or the order changes the keys the tests
// expect.
const std::vector<test::PlantGroup> kPlant{
    {"Boilers",
     {{1, "gauge", "Boiler 1 temperature", 70},
      {2, "gauge", "Boiler 2 temperature", 71},
      {3, "stat", "Boiler 1 pressure", 60},
      {4, "stat", "Boiler 2 pressure", 61},
      {5, "stat", "Feedwater flow", 62},
      {6, "timeseries", "Steam header", 63}}},
    {"Tanks",
     {{11, "stat", "Tank 1 level", 50}, {12, "stat", "Tank 2 level", 52}, {13, "gauge", "Tank 3 level", 40}}},
    {"Pumps",
     {{21, "stat", "Pump 1 speed", 40, "pump-1"},
      {22, "stat", "Pump 1 pressure", 41, "pump-1"},
      {23, "gauge", "Header flow", 42}}},
    {"Utilities", {{31, "table", "Compressor log", std::nullopt}, {32, "stat", "Air pressure", 30}}},
    {"Trends", {{41, "timeseries", "Plant load", 55}}},
};

// Puts a whole board over kPlant. A test edits groups, alerts or values first and then calls
// showBoard(); edits made after that reach the board through reload(). Widgets are looked up by
// group title through keyOf() and card(), so a test need not know where promotion has put them.
class WallMountBoardTest : public test::BoardWidgetTest {
protected:
    WallMountBoard *board = nullptr;

    void SetUp() override
    {
        BoardWidgetTest::SetUp();
        // A fresh copy for each test, so setValue() and tests that replace the groups leave kPlant
        // as it is.
        groups = kPlant;
    }
    // Changes the fixture's data and not the board: before showBoard() the value is part of the
    // start, afterwards it needs a reload(). It writes to each panel with this id, and an id that
    // no panel has changes nothing without failing.
    void setValue(qint64 id, double value)
    {
        for (auto &g : groups)
            for (auto &p : g.panels)
                if (p.id == id)
                    p.value = value;
    }
    void showBoard(int width = 1920, int height = 1080)
    {
        // start() comes before the board because the board's constructor takes the container and
        // the dashboard. The first settle() lets pending work finish before the board is built,
        // the second one after show() lets the layout finish before sizes are read.
        start();
        settle();
        // The callback stands in for navigation: locations the board asks for are collected in
        // visited and nothing is opened.
        board = new WallMountBoard(*container, test::kBoardSlug, test::kBoardUid, dashboard,
                                   [this](const QString &l) { visited << l; });
        show(board, width, height);
        settle();
    }
    QStringList cardKeys() const { return board->cards()->keys(); }
    // The card of the first group with this title, found by its place in the
    // composition.
    QString keyOf(const QString &title) const
    {
        // Composes the same overview from the same dashboard, so the index found is the number in
        // the card's key: Tanks is at index 1 and gives "board-cell-1". With repeated titles the
        // first one wins, which is why the test with two groups called "Line" spells its keys out.
        const auto composed = composeOverviewCached(*container, dashboard);
        for (std::size_t i = 0; i < composed->size(); ++i)
            if ((*composed)[i]->title == title)
                return QStringLiteral("board-cell-") + QString::number(i);
        // An unknown title gives an empty key, so a misspelt title shows up as a card that can't
        // be found.
        return {};
    }
    // Looks the widget up anew on each call. The widget under a key can change from a group card
    // to an eruption cell and back, so a pointer taken before a reload may no longer be the card
    // on screen.
    QWidget *card(const QString &title) const { return board->cards()->row(keyOf(title)); }

    QStringList visited;
};

TEST_F(WallMountBoardTest, EveryGroupFitsWithoutSidewaysScrolling)
{
    showBoard();
    test::BoardWidgetTest::snapshot(window.get(), QStringLiteral("wall_board_1920"));

    // Chart-only groups have no card; the rest keep their dashboard order.
    EXPECT_EQ(cardKeys(), (QStringList{"board-cell-0", "board-cell-1", "board-cell-2", "board-cell-3"}));
    QScrollArea *scroll = board->scrollArea();
    // A scroll bar whose maximum is 0 has no range, so the content is no wider than the viewport.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    const QRect viewport = scroll->viewport()->rect();
    for (const QString &key : cardKeys()) {
        QWidget *c = board->cards()->row(key);
        ASSERT_TRUE(c) << key.toStdString();
        EXPECT_TRUE(c->isVisible()) << key.toStdString();
        // Brings the card into viewport coordinates, since its own position is relative to its
        // parent. QRect::right() is left plus width minus one on both sides of the comparison, so
        // a card that ends exactly at the viewport's edge passes. The bottom edge isn't compared:
        // cards may run on below.
        const QRect r(c->mapTo(scroll->viewport(), QPoint(0, 0)), c->size());
        EXPECT_GE(r.left(), viewport.left()) << key.toStdString();
        EXPECT_LE(r.right(), viewport.right()) << key.toStdString();
        EXPECT_GT(r.height(), 0);
    }
    // The body reads from across the room; the head does not.
    EXPECT_DOUBLE_EQ(TextScale::of(card("Tanks")), 1.3);
    EXPECT_TRUE(board->headIsWide());
    EXPECT_EQ(board->statCluster()->width(), 296);

    // Quiet plant with charts: the trend band follows the cards.
    ASSERT_TRUE(board->trendBand());
    EXPECT_TRUE(board->trendBand()->isVisible());
    // Without an alert there is nothing for the alarm band to say, and it isn't there at all
    // rather than hidden.
    EXPECT_FALSE(board->alarmBand());
}

TEST_F(WallMountBoardTest, CardsOfOneRowShareTheTallestHeight)
{
    showBoard();
    // Finds the rows at any depth below the cards, so the test doesn't depend on how the packing
    // nests them.
    const auto rows = board->cards()->findChildren<EqualHeightRow *>();
    ASSERT_FALSE(rows.empty());
    bool sawSharedRow = false;
    for (const EqualHeightRow *row : rows) {
        ASSERT_TRUE(row->measuredHeight());
        // A card alone in its row has no neighbour to match. Skipping such rows could leave
        // nothing compared, which is what sawSharedRow guards against.
        if (row->cards().size() < 2)
            continue;
        sawSharedRow = true;
        for (QWidget *c : row->cards())
            EXPECT_EQ(c->height(), *row->measuredHeight());
    }
    EXPECT_TRUE(sawSharedRow);
}

TEST_F(WallMountBoardTest, HeadSitsBesideTheHeroFrom1148Pixels)
{
    struct Case {
        int width;
        bool wide;
    };
    // Both sides of the limit: 1148 pixels is still wide, one pixel less is not. The static rule
    // is checked first and then the board itself at the same two widths, so a board that stops
    // following the rule fails too.
    for (const Case c : {Case{1148, true}, Case{1147, false}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(WallMountBoard::headIsWideFor(c.width), c.wide);
    }
    showBoard(1148, 900);
    EXPECT_TRUE(board->headIsWide());
    EXPECT_EQ(board->hero()->y(), board->statCluster()->y()); // side by side
    // Narrows the board already on screen, so this also proves that a resize moves the head and
    // not just a new build.
    window->resize(1147, 900);
    settle();
    EXPECT_FALSE(board->headIsWide());
    // Both positions are taken in the board's own coordinates, because the hero and the stat
    // cluster need not share a parent once they are stacked.
    EXPECT_GE(board->statCluster()->mapTo(board, QPoint()).y(),
              board->hero()->mapTo(board, QPoint()).y() + 282); // under the hero
}

TEST_F(WallMountBoardTest, CriticalAlertOnNoChartedPanelHeadsTheBody)
{
    // The empty last argument means the alert names no panel, so there is no group whose card
    // could carry it.
    alerts = {plantAlert("Site power lost", AlertSeverity::critical, {})};
    showBoard();
    test::BoardWidgetTest::snapshot(window.get(), QStringLiteral("wall_board_alarm_band"));
    ASSERT_TRUE(board->alarmBand());
    EXPECT_TRUE(board->alarmBand()->isVisible());
    // The alarm band takes the place of the trend band; a quiet plant shows the latter, as the
    // first test has it.
    EXPECT_FALSE(board->trendBand());
    EXPECT_LT(board->alarmBand()->y(), board->cards()->y());
}

TEST_F(WallMountBoardTest, BreachErupitsItsGroupAndDropsBothBands)
{
    // This alert alone would raise the alarm band. Together with the breach set on the next line
    // it becomes a row under the erupting card instead, so both bands go.
    alerts = {plantAlert("Site power lost", AlertSeverity::critical, {})};
    setValue(12, 96); // Tank 2 level, no alert rule
    showBoard();
    test::BoardWidgetTest::snapshot(window.get(), QStringLiteral("wall_board_eruption"));
    EXPECT_FALSE(board->alarmBand());
    EXPECT_FALSE(board->trendBand());
    // The troubled group comes first and erupts.
    EXPECT_EQ(cardKeys().front(), keyOf("Tanks"));
    // The cast tells the two kinds of card apart: it gives null when the group is still shown as a
    // BoardGroupCard.
    auto *cell = qobject_cast<EruptionCell *>(card("Tanks"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->card()->content().chipLabel, "BREACH");
    EXPECT_EQ(cell->card()->content().equipmentName, "Tank 2 level");
    // An erupting card is drawn at scale 1.0, unlike the group cards around it, which take the
    // board's 1.3.
    EXPECT_EQ(TextScale::of(cell->card()), 1.0);
    // The unmatched critical alert is listed under the card.
    ASSERT_EQ(cell->rows().size(), 1);
    // The size check above must come first, since it stops the test before an empty list is
    // indexed.
    EXPECT_EQ(static_cast<AlarmRowCompact *>(cell->rows()[0])->props().title, "Site power lost");
    EXPECT_TRUE(qobject_cast<BoardGroupCard *>(card("Boilers")));

    // Back to normal: the group card returns under the same key.
    setValue(12, 52);
    // Both causes have to go. With the value back at 52 but the alert still there, the alarm band
    // would show and not the trend band.
    alerts.clear();
    reload();
    settle();
    EXPECT_TRUE(qobject_cast<BoardGroupCard *>(card("Tanks")));
    EXPECT_TRUE(board->trendBand());
}

TEST_F(WallMountBoardTest, AcknowledgingTheEruptingAlarmShowsOnTheWall)
{
    // This alert names panel 12, the panel that is also in breach, so its state is shown by the
    // erupting card itself and not by a row below.
    alerts = {plantAlert("Tank 2 high", AlertSeverity::critical, 12)};
    setValue(12, 96);
    showBoard();
    // A QPointer turns null when its widget is deleted, so the comparison after the reload holds
    // just if the same cell is still alive and on the board.
    QPointer<EruptionCell> cell = qobject_cast<EruptionCell *>(card("Tanks"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->card()->content().lifecycle, AlarmLifecycle::unacked);

    alerts[0].acknowledged = true;
    alerts[0].ackBy = QStringLiteral("dana@north.example");
    alerts[0].ackAt = now;
    reload();
    // The acknowledgement must update the cell in place. A rebuilt cell would fail here before its
    // content is looked at.
    ASSERT_EQ(card("Tanks"), cell.data());
    const EquipmentAlarmCardContent &shown = cell->card()->content();
    EXPECT_EQ(shown.lifecycle, AlarmLifecycle::acked);
    EXPECT_EQ(shown.ackAttribution, SolvaneFormats::ackAttribution(now, alerts[0].ackBy));
    EXPECT_FALSE(shown.onAcknowledge); // the wall takes no acknowledgements
    test::BoardWidgetTest::snapshot(window.get(), QStringLiteral("wall_board_eruption_acked"));
}

TEST_F(WallMountBoardTest, BreachOnAChartOnlyErupsNothing)
{
    // Trends has no card, so its breach has nowhere to erupt. It still counts as a breach for the
    // bands: the critical alert, which would otherwise head the body, raises none, and the trend
    // band goes as well.
    setValue(41, 97); // charted in "Trends" only
    alerts = {plantAlert("Site power lost", AlertSeverity::critical, {})};
    showBoard();
    for (const QString &key : cardKeys())
        EXPECT_FALSE(qobject_cast<EruptionCell *>(board->cards()->row(key))) << key.toStdString();
    EXPECT_FALSE(board->alarmBand());
    EXPECT_FALSE(board->trendBand());
}

TEST_F(WallMountBoardTest, PromotionReordersTheCardsAndKeepsThem)
{
    showBoard();
    // Held across the reload to tell a move from a rebuild: if the card were deleted the pointer
    // would be null and could not equal the new one.
    QPointer<QWidget> pumps = card("Pumps");
    setValue(22, 85); // a warning in "Pumps"
    reload();
    settle();
    // One warning is enough to bring Pumps from third place to the front.
    EXPECT_EQ(cardKeys().front(), keyOf("Pumps"));
    EXPECT_EQ(card("Pumps"), pumps.data());    // moved, not rebuilt
    // The fixture runs with animations off unless a test turns them on, so the cards are in their
    // final places without a slide.
    EXPECT_FALSE(board->cards()->isSliding()); // reduced motion: it jumps
}

TEST_F(WallMountBoardTest, HeroGoesToAlertsAndTilesOpenTheOverviewDashboard)
{
    alerts = {plantAlert("Site power lost", AlertSeverity::critical, {})};
    showBoard();
    auto *verdict = board->hero()->findChild<SolvaneControl *>(QStringLiteral("solvane-kardel-hero-verdict"));
    ASSERT_TRUE(verdict);
    verdict->activate();
    // No details action on the board's hero.
    auto *details = board->hero()->findChild<SolvaneControl *>(QStringLiteral("solvane-kardel-hero-details"));
    // Either is accepted: no details control at all, or one that isn't visible.
    EXPECT_TRUE(!details || !details->isVisible());

    auto *drill = card("Tanks")->findChild<SolvaneControl *>(QStringLiteral("drill-surface"));
    ASSERT_TRUE(drill);
    drill->activate();
    // The dashboard itself, no panel in focus.
    EXPECT_EQ(visited, (QStringList{"/alerts", "/dashboards/d/north-works-overview"}));
}

TEST_F(WallMountBoardTest, HeroTakesTheLargerSectionTitlesOnly)
{
    showBoard();
    const VorantisTypography &ambient = voType(window.get());
    const VorantisTypography &hero = voType(board->hero());
    // Scales the ambient size by 18/13, so a size of 13 becomes 18. The comparison uses the
    // ambient value, which lets the base size change without touching this test.
    EXPECT_DOUBLE_EQ(hero.overline.size, ambient.overline.size * 18 / 13);
    EXPECT_EQ(hero.body, ambient.body);
    EXPECT_EQ(voColors(board->hero()).textPrimary, voColors(window.get()).textPrimary);

    // Derived once per ambient theme: a new window theme gives a new derivation.
    const ThemePtr first = themeOf(board->hero());
    // An appearance notice without a new window theme must hand back the derivation already made;
    // setTheme() below must lead to another one.
    UiContext::current().notifyAppearanceChanged();
    EXPECT_EQ(themeOf(board->hero()), first);
    setTheme(window.get(), vorantisTheme(AppearanceMode::light));
    settle();
    EXPECT_NE(themeOf(board->hero()), first);
    // The hero must take over the new light colours too. A derivation kept from the old theme
    // would leave dark text colours on a light wall or the reverse.
    EXPECT_EQ(voColors(board->hero()).textPrimary, voColors(window.get()).textPrimary);
}

TEST_F(WallMountBoardTest, ResizingKeepsCardsUnlessTheirCellsWrapDifferently)
{
    showBoard();
    QPointer<QWidget> boilers = card("Boilers");
    // At 1920 pixels the Boilers cells fit on one line. The widget is kept at 1900 because that
    // count stays the same.
    ASSERT_EQ(static_cast<BoardGroupCard *>(boilers.data())->lineCount(), 1);
    window->resize(1900, 1080);
    settle();
    EXPECT_EQ(card("Boilers"), boilers.data());

    window->resize(700, 1080);
    settle();
    auto *narrow = qobject_cast<BoardGroupCard *>(card("Boilers"));
    ASSERT_TRUE(narrow);
    // This holds whether the old card is already deleted, which makes the pointer null, or still
    // waiting for deletion.
    EXPECT_NE(narrow, boilers.data());
    // At 700 pixels the cells need two lines, and that change of the line count is what calls for
    // a new card.
    EXPECT_EQ(narrow->lineCount(), 2);
    EXPECT_EQ(board->scrollArea()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(WallMountBoardTest, WithoutASnapshotTheCardsStillShowTheirSlots)
{
    // Cards and slots come from the dashboard's composition, so they must appear even when no
    // values are known: four cards, and the three slots of Tanks.
    overviewKnown = false;
    showBoard();
    EXPECT_EQ(cardKeys().size(), 4);
    auto *tanks = qobject_cast<BoardGroupCard *>(card("Tanks"));
    ASSERT_TRUE(tanks);
    EXPECT_EQ(tanks->findChildren<SlotTile *>().size(), 3);
    EXPECT_TRUE(board->trendBand());
}

TEST_F(WallMountBoardTest, CardsAreKeyedByTheirPlaceInTheComposition)
{
    // Repeated and empty titles. As promotion moves the groups, every card
    // keeps its key, and a group card that only moves keeps its widget.
    groups = {
        {"Line", {{1, "stat", "A", 10}}}, {"Line", {{2, "stat", "B", 10}}}, {"", {{3, "stat", "C", 10}}}};
    showBoard();
    // Titles can't serve as keys here: two are equal and one is empty. The place in the
    // composition differs for each.
    EXPECT_EQ(cardKeys(), (QStringList{"board-cell-0", "board-cell-1", "board-cell-2"}));
    for (const QString &key : cardKeys())
        EXPECT_EQ(board->cards()->row(key)->objectName(), key);
    QPointer<QWidget> third = board->cards()->row("board-cell-2");

    setValue(3, 85); // a warning in the untitled group
    reload();
    // The warning brings place 2 to the front while the other two keep their order. The keys move
    // with their groups and are not numbered again from the front.
    EXPECT_EQ(cardKeys(), (QStringList{"board-cell-2", "board-cell-0", "board-cell-1"}));
    EXPECT_EQ(board->cards()->row("board-cell-2"), third.data());

    setValue(2, 95); // an alarm in the second "Line": it erupts under its own key
    reload();
    // An alarm goes before a warning, and a warning before a quiet group: 95 at place 1, 85 at
    // place 2, 10 at place 0.
    EXPECT_EQ(cardKeys(), (QStringList{"board-cell-1", "board-cell-2", "board-cell-0"}));
    EXPECT_TRUE(qobject_cast<EruptionCell *>(board->cards()->row("board-cell-1")));
    EXPECT_TRUE(qobject_cast<BoardGroupCard *>(board->cards()->row("board-cell-0")));
    EXPECT_EQ(board->cards()->row("board-cell-2"), third.data());
}

// Shows the strip without a board around it, with the container and the preference file of the
// shared fixture.
class BoardTopStripTest : public test::BoardWidgetTest {};

TEST_F(BoardTopStripTest, SiteNameLockupAndExit)
{
    start();
    auto *strip = new BoardTopStrip(*container);
    show(strip, 1200, BoardTopStrip::kHeight);
    test::BoardWidgetTest::snapshot(window.get(), QStringLiteral("wall_board_strip"));
    EXPECT_EQ(strip->siteName(), "North Works");
    EXPECT_TRUE(strip->showsLockup());
    EXPECT_EQ(strip->exitButton()->toolTip(), "Exit wall-mount display");
    EXPECT_GE(strip->exitButton()->height(), 48);
    EXPECT_GE(strip->exitButton()->width(), 48);

    // Too narrow for the brand: the name alone.
    window->resize(560, BoardTopStrip::kHeight);
    // The strip decides on the lockup from its width, so the new size has to reach it before it is
    // asked.
    settle();
    EXPECT_FALSE(strip->showsLockup());

    // Exit turns the board off now and for later starts.
    container->notifier(wallMountPrefProvider).setEnabled(true);
    // Makes sure the display was on, since otherwise the checks after the click would pass without
    // the button doing anything.
    EXPECT_TRUE(container->read(wallMountPrefProvider));
    QTest::mouseClick(strip->exitButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(container->read(wallMountPrefProvider));
    // Reads through a new Preferences object over the same file, so it sees what was stored and
    // not a value held in memory.
    EXPECT_FALSE(Preferences(prefsDir.filePath(QStringLiteral("prefs.ini"))).get(kWallMountDisplayPref));
}

TEST_F(BoardTopStripTest, NoActiveSiteShowsAnEmptyName)
{
    siteName.reset();
    start();
    auto *strip = new BoardTopStrip(*container);
    show(strip, 1200, BoardTopStrip::kHeight);
    EXPECT_EQ(strip->siteName(), "");
}

class BoardMotionTest : public test::BoardWidgetTest {
protected:
    // Two sources of time are driven by hand here: the clock's periodic timer runs on this fake,
    // while the drift follows the animation clock that step() moves. Neither moves unless a test
    // says so.
    vo::test::FakeClock timers;
    void step(int ms) { UiContext::current().animationClock().step(std::chrono::milliseconds(ms)); }
};

TEST_F(BoardMotionTest, ClockRebuildsEveryTenSecondsOnlyWithAnimations)
{
    UiContext::current().setAnimationsDisabled(false);
    start();
    auto *clock = new BoardClock(*container);
    // Set before the clock is shown, so that its first timer is already on the fake.
    clock->setTimers(&timers);
    show(clock, 200, 40);
    EXPECT_TRUE(clock->ticking());
    const QString first = clock->text();
    EXPECT_EQ(first, SolvaneFormats::clockTime(now));

    // The time of day and the timer are separate. Moving now by 120 seconds changes nothing on
    // screen until the timer has run its ten seconds: nine leave the old text, the tenth brings
    // the new one.
    now = now.addSecs(120);
    timers.advance(std::chrono::seconds(9));
    EXPECT_EQ(clock->text(), first);
    timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(clock->text(), SolvaneFormats::clockTime(now));

    // Reduced motion: no timer, the time of the last rebuild stays.
    UiContext::current().setAnimationsDisabled(true);
    EXPECT_FALSE(clock->ticking());
    const QString held = clock->text();
    now = now.addSecs(600);
    // Long enough for six rebuilds, had a timer been left running.
    timers.advance(std::chrono::seconds(60));
    EXPECT_EQ(clock->text(), held);
    EXPECT_EQ(timers.pendingTimers(), 0);

    UiContext::current().setAnimationsDisabled(false);
    EXPECT_TRUE(clock->ticking());
}

TEST_F(BoardMotionTest, DriftCirclesThreePixelsOnlyWithAnimations)
{
    UiContext::current().setAnimationsDisabled(false);
    auto *content = new QWidget;
    auto *drift = new BoardBurnInDrift(content);
    show(drift, 400, 300);
    EXPECT_TRUE(drift->drifting());
    step(16); // the first frame starts the turn
    EXPECT_EQ(drift->offset(), QPointF(3, 0));
    EXPECT_EQ(content->pos(), QPoint(3, 0));

    struct Case {
        int atMs;
        QPointF offset;
    };
    int at = 0;
    // One turn takes 75000 ms, so a quarter is 18750 ms and moves the offset from (3, 0) to (0,
    // 3); y grows downwards, which makes the turn clockwise on screen. The last case lies an
    // eighth into the second turn, where both parts are about 2.12.
    for (const Case c : {Case{18750, {0, 3}}, Case{37500, {-3, 0}}, Case{56250, {0, -3}}, Case{75000, {3, 0}},
                         Case{75000 + 9375, {3 * std::cos(M_PI / 4), 3 * std::sin(M_PI / 4)}}}) {
        SCOPED_TRACE(c.atMs);
        // Times in the table count from the first frame, but step() takes a distance, so the time
        // already passed is taken off: the last step is 9375 ms.
        step(c.atMs - at);
        at = c.atMs;
        EXPECT_NEAR(drift->offset().x(), c.offset.x(), 1e-6);
        EXPECT_NEAR(drift->offset().y(), c.offset.y(), 1e-6);
        // The offset is exact while the widget sits on whole pixels, rounded to the nearest:
        // (2.12, 2.12) puts it at (2, 2).
        EXPECT_EQ(content->pos(), c.offset.toPoint());
        // The content is shifted and not shrunk to make room for the drift.
        EXPECT_EQ(content->size(), drift->size());
    }

    UiContext::current().setAnimationsDisabled(true);
    // Turning animations off takes effect at once, without a frame in between, and puts the
    // content back at the origin.
    EXPECT_FALSE(drift->drifting());
    EXPECT_EQ(drift->offset(), QPointF());
    EXPECT_EQ(content->pos(), QPoint());
    step(20000);
    EXPECT_EQ(content->pos(), QPoint());
}

// Counts its paints.
class PaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

TEST_F(BoardMotionTest, DriftRepaintsOnlyWhenItsPixelOffsetChanges)
{
    UiContext::current().setAnimationsDisabled(false);
    auto *content = new PaintCounter;
    // Tells Qt that the content fills its whole area, so nothing beneath it has to be drawn first.
    content->setAttribute(Qt::WA_OpaquePaintEvent);
    auto *drift = new BoardBurnInDrift(content);
    show(drift, 400, 300);
    step(16);
    settle();

    // One whole turn at 60 frames a second.
    const int before = content->paints;
    QSet<QPair<int, int>> places;
    int frames = 0;
    for (int ms = 0; ms < BoardBurnInDrift::kPeriodMs; ms += 16, ++frames) {
        step(16);
        // Lets a pending paint happen within its own frame. Without it the paints of many frames
        // could merge into one and the limit below would prove nothing.
        QApplication::processEvents();
        // In the first quarter the rounded offset goes through (3, 0), (3, 1), (3, 2), (2, 2), (2,
        // 3), (1, 3) and (0, 3). That is six moves a quarter and 24 places in a turn.
        places.insert({content->pos().x(), content->pos().y()});
    }
    const int paints = content->paints - before;
    // The content visits every whole-pixel place of the circle and is painted
    // at most once per move, never once per frame.
    EXPECT_GE(places.size(), 16);
    EXPECT_GT(paints, 0);
    EXPECT_LE(paints, places.size() + 1);
    // A turn of 75000 ms in steps of 16 gives 4688 frames, so this allows at most 46 paints.
    EXPECT_LT(paints * 100, frames);
}

TEST_F(BoardMotionTest, NoDriftOrClockTimerUnderReducedMotion)
{
    start();
    auto *drift = new BoardBurnInDrift(new QWidget);
    auto *clock = new BoardClock(*container);
    clock->setTimers(&timers);
    show(drift, 300, 200);
    EXPECT_FALSE(drift->drifting());
    EXPECT_FALSE(clock->ticking());
    EXPECT_EQ(timers.pendingTimers(), 0);
    delete clock;
}

} // namespace
} // namespace vo::overview
