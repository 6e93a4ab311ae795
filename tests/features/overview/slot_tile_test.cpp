// Slot tiles: the tile chosen for each slot kind and what it shows from the
// snapshot and the panel data, the drill surface over a tile, the way into the
// dashboard, and the arrival fade.

#include "app/design_system/components/alarm_cards/composite_equipment_card.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/components/instruments/status_tile.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/overview/slot_tile.h"
#include "app/rendering/instruments/recorder_panel.h"
#include "tests/features/overview/groups_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using namespace test;
using vo::test::findByKey;
using vo::test::snapshot;
using vo::test::snapshotDir;

// The uid is percent-encoded before it is joined to the path, so a slash, question mark or hash in
// it stays data. The fixed prefix brings three slashes of its own, and a count of exactly 3 shows
// that the two inside the odd uid were encoded.
TEST(SlotTileText, DrillLocationKeepsTheUidOneSegment)
{
    EXPECT_EQ(dashboardDrillLocation(QStringLiteral("north-overview")), QStringLiteral("/dashboards/d/north-overview"));
    // A uid carrying path or query characters cannot leave its segment.
    const QString odd = dashboardDrillLocation(QStringLiteral("a/../b?x=1#y"));
    EXPECT_TRUE(odd.startsWith(QStringLiteral("/dashboards/d/")));
    EXPECT_EQ(odd.count(QLatin1Char('/')), 3);
    EXPECT_FALSE(odd.contains(QLatin1Char('?')));
    EXPECT_FALSE(odd.contains(QLatin1Char('#')));
    // A panel id, when given, becomes the focusPanel query after the encoded uid. Without one no
    // query is added, as the first case shows.
    EXPECT_EQ(dashboardDrillLocation(QStringLiteral("u1"), 42), QStringLiteral("/dashboards/d/u1?focusPanel=42"));

    reactive::Container container;
    QStringList went;
    // Building the action must not navigate. The location goes to the callback when the action
    // runs, so the list holds exactly one entry after one call, with the space in "u 1" sent as
    // %20.
    const auto drill = dashboardDrill(container, QStringLiteral("u 1"), std::nullopt,
                                      [&went](const QString &l) { went << l; });
    drill();
    EXPECT_EQ(went, QStringList{QStringLiteral("/dashboards/d/u%201")});
}

TEST(SlotTileText, SpokenLabelAndMiniCellHeight)
{
    EXPECT_EQ(slotTileSpokenLabel(QStringLiteral("Boiler 1")), QStringLiteral("Boiler 1 — open dashboard"));
    // An empty title drops the dash too, so a screen reader is not given a label that starts with
    // a separator.
    EXPECT_EQ(slotTileSpokenLabel(QString()), QStringLiteral("Open dashboard"));
    // The height falls as the argument grows: 8 gives 100 and 12 gives 98.
    EXPECT_DOUBLE_EQ(miniCellHeight(8), 100);
    EXPECT_DOUBLE_EQ(miniCellHeight(12), 98);
}

// Records what reaches it.
class PressRecorder : public QWidget {
public:
    // Counts presses rather than clicks, so a held press that leaked through to the tile would
    // show up as well.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        ++presses;
        // Accepting the event stops Qt from passing it on to the parent, so the wrap does not see
        // a press that the tile has handled.
        e->accept();
    }
};

class DrillWrapTest : public GroupWidgetTest {};

// With empty options the wrap adds neither surface nor chevron, so childAt() finds the tile itself
// and the click lands there. A tile with controls of its own depends on this.
TEST_F(DrillWrapTest, WithoutATapActionTheTileTakesItsOwnClicks)
{
    auto *tile = new PressRecorder;
    auto *wrap = new DrillWrap(tile, {});
    place(wrap, QSize(200, 100));
    EXPECT_EQ(wrap->surface(), nullptr);
    EXPECT_EQ(findByKey(wrap, QStringLiteral("drill-chevron")), nullptr);
    QTest::mouseClick(wrap->childAt(50, 50), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(tile->presses, 1);
}

// The surface lies over the whole tile and turns pointer input into either a tap or a long press.
// The press count of the tile underneath must stay at 0 throughout.
TEST_F(DrillWrapTest, TheInkSurfaceTakesEveryTapAndLongPress)
{
    auto *tile = new PressRecorder;
    int taps = 0;
    int longPresses = 0;
    auto *wrap = new DrillWrap(tile, {[&taps] { ++taps; }, [&longPresses] { ++longPresses; },
                                      QStringLiteral("Boiler 1 — open dashboard")});
    place(wrap, QSize(200, 100));
    ASSERT_NE(wrap->surface(), nullptr);
    // Because the surface starts at the wrap's origin and has its size, a point in wrap
    // coordinates can be passed unchanged as a point on the surface below.
    EXPECT_EQ(wrap->surface()->geometry(), wrap->rect());
    EXPECT_EQ(wrap->surface()->accessibleName(), QStringLiteral("Boiler 1 — open dashboard"));
    QWidget *chevron = findByKey(wrap, QStringLiteral("drill-chevron"));
    ASSERT_NE(chevron, nullptr);
    EXPECT_EQ(chevron->geometry().top(), 6);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge. In a tile 200 wide
    // that edge is at 194, 6 in from the side, like the 6 from the top.
    EXPECT_EQ(chevron->geometry().right() + 1, 200 - 6);
    // childAt() skips widgets with this attribute, and so does mouse delivery. Without it the
    // chevron would swallow clicks in its corner, and the point (190, 10) below would not resolve
    // to the surface.
    EXPECT_TRUE(chevron->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Anywhere on the tile, even under the chevron, a click is a tap.
    for (const QPoint at : {QPoint(50, 50), QPoint(190, 10), QPoint(1, 99)}) {
        QWidget *target = wrap->childAt(at);
        ASSERT_EQ(target, wrap->surface());
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(tile->presses, 0);

    // Held past the platform's hold interval: a long press, not a tap.
    QTest::mousePress(wrap->surface(), Qt::LeftButton, {}, QPoint(50, 50));
    // This wait runs in real time and ends as soon as the long press fires. The 5000 ms are just
    // the upper limit before the test gives up.
    ASSERT_TRUE(vo::test::processUntil([&] { return longPresses == 1; }, 5000));
    QTest::mouseRelease(wrap->surface(), Qt::LeftButton, {}, QPoint(50, 50));
    // The release that ends a long press must not count as a tap as well, so the count stays at
    // the 3 clicks made above.
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(tile->presses, 0);
}

// A hold without a long-press action must not turn into a tap on release. The fake clock handed to
// the wrap lets the hold run out without real waiting.
TEST_F(DrillWrapTest, WithoutALongPressActionAHeldPressDoesNothing)
{
    auto *tile = new PressRecorder;
    int taps = 0;
    // Outlives the window the wrap sits in.
    static vo::test::FakeClock clock{QDateTime(QDate(2026, 12, 19), QTime(10, 0), QTimeZone::utc())};
    auto *wrap =
        new DrillWrap(tile, {[&taps] { ++taps; }, {}, QStringLiteral("Boiler 1 — open dashboard"), &clock});
    place(wrap, QSize(200, 100));
    EXPECT_FALSE(wrap->hasLongPress());
    QTest::mousePress(wrap->surface(), Qt::LeftButton, {}, QPoint(50, 50));
    // Goes 200 ms past the platform's interval, read from the style hints, so the press counts as
    // held whatever that interval is set to.
    clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200));
    QTest::mouseRelease(wrap->surface(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(wrap->surface(), Qt::LeftButton, {}, QPoint(50, 50));
    // An ordinary click afterwards still counts, which shows that the ignored hold left no state
    // behind to block the next tap.
    EXPECT_EQ(taps, 1);
}

// Shared ground for the slot tile tests. The sources are filled first, then a tile is built and
// placed at a size, and its content is read back through tile().
class SlotTileTest : public GroupWidgetTest {
protected:
    // An empty onDrill gives a tile without a drill surface; tests that need one pass a callback,
    // even an empty lambda. The slot and the callback are moved into the tile's options. Set the
    // snapshot before calling this if the tile should show it from the start.
    SlotTile *tileFor(CcSlotPtr slot, std::function<void()> onDrill = {}, QSize size = QSize(200, 100))
    {
        auto *t = new SlotTile(make(), {std::move(slot), kSlug, kUid, std::move(onDrill)});
        place(t, size);
        return t;
    }
};

// The snapshot has no readings, so the slot's kind alone decides the widget. Gauge, value and
// passthrough slots share the dashboard's own panel tile, while status, chart and composite slots
// have dedicated ones.
TEST_F(SlotTileTest, EachSlotKindGetsItsTile)
{
    sources.snapshot = snapshotOf({}, {});
    struct Case {
        CcSlotPtr slot;
        const char *widget;
    };
    const Case cases[] = {
        {status(1), "vo::StatusTile"},
        {chart(2), "vo::PanelChrome"},
        {composite(EquipmentRef{QStringLiteral("c1")}, {value(3)}), "vo::CompositeEquipmentCard"},
        {gauge(4), "vo::DashboardPanelTile"},
        {value(5), "vo::DashboardPanelTile"},
        {passthrough(6), "vo::DashboardPanelTile"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.widget);
        SlotTile *t = tileFor(c.slot);
        ASSERT_NE(t->tile(), nullptr);
        // inherits() compares class names as the meta-object spells them, so the table needs the
        // full name with its namespace. On failure the actual class name is printed.
        EXPECT_TRUE(t->tile()->inherits(c.widget)) << t->tile()->metaObject()->className();
        delete t;
    }
}

// The title's $site variable is replaced by its dashboard value, here "North", and the spoken
// label is built from the result and not from the raw title.
TEST_F(SlotTileTest, TitleIsInterpolatedAndTheTapOpensTheDashboard)
{
    sources.snapshot = snapshotOf({}, {});
    int drills = 0;
    SlotTile *t = tileFor(status(1, QStringLiteral("Feed pump $site")), [&drills] { ++drills; });
    EXPECT_EQ(t->title(), QStringLiteral("Feed pump North"));
    EXPECT_EQ(t->spokenLabel(), QStringLiteral("Feed pump North — open dashboard"));
    ASSERT_NE(t->drillWrap()->surface(), nullptr);
    QTest::mouseClick(t->drillWrap()->surface(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(drills, 1);
    // A long press reports the slot's panel.
    EXPECT_TRUE(t->drillWrap()->hasLongPress());

    // The trend band passes no drill action: no surface at all.
    SlotTile *plain = tileFor(chart(2));
    EXPECT_EQ(plain->drillWrap()->surface(), nullptr);
}

// Walks the tile through its fallbacks in turn: a reading with a usable colour, one with an
// unusable colour, a snapshot without this panel, and no snapshot at all. The last two must both
// give the dash.
TEST_F(SlotTileTest, StatusTileShowsTheReadingOrNoData)
{
    sources.snapshot = snapshotOf({}, {{1, reading(QStringLiteral("RUNNING"), HealthLevel::healthy,
                                                   QStringLiteral("#ff0000"))},
                                       {2, reading(QStringLiteral("OPEN"), HealthLevel::healthy, QStringLiteral("nonsense"))}});
    auto *withReading = qobject_cast<StatusTile *>(tileFor(status(1, QStringLiteral("Pump $site")))->tile());
    ASSERT_NE(withReading, nullptr);
    EXPECT_EQ(withReading->content().title, QStringLiteral("Pump North"));
    EXPECT_EQ(withReading->content().status, QStringLiteral("RUNNING"));
    EXPECT_EQ(withReading->content().color, QColor(255, 0, 0));
    EXPECT_TRUE(withReading->content().hasData);
    EXPECT_TRUE(withReading->content().expand);

    // A colour the panel cannot name falls back to the primary text colour.
    auto *fallback = qobject_cast<StatusTile *>(tileFor(status(2))->tile());
    EXPECT_EQ(fallback->content().color, colors().textPrimary);

    // No reading: the neutral no-data look.
    auto *none = qobject_cast<StatusTile *>(tileFor(status(3))->tile());
    EXPECT_EQ(none->content().status, QStringLiteral("—"));
    EXPECT_FALSE(none->content().hasData);
    // No data is marked by a fully transparent colour, so code that paints with it must check
    // hasData or the alpha first.
    EXPECT_EQ(none->content().color.alpha(), 0);

    // No snapshot at all: the same.
    sources.snapshot = nullptr;
    // The container is dropped so that the next tile gets a fresh one and is not served the
    // snapshot already held for the tiles above.
    container.reset();
    auto *early = qobject_cast<StatusTile *>(tileFor(status(1))->tile());
    EXPECT_EQ(early->content().status, QStringLiteral("—"));
}

// Each colour text is checked in two places, on a status tile and on a composite card, so that
// both read it by the same rules.
TEST_F(SlotTileTest, ReadingColoursReadTheWayTheReadingsReadThem)
{
    const struct {
        const char *text;
        QColor color;
    } cases[] = {
        {"#F2495C80", QColor(0xF2, 0x49, 0x5C, 0x80)}, // Grafana's alarm red at half opacity, still red
        {"rgb(300,0,0)", QColor(255, 0, 0)},           // clamped, not cut to eight bits
        {"#F2495C", QColor(0xF2, 0x49, 0x5C)},
        {"rgba(242, 73, 92, 0.5)", QColor(242, 73, 92, 128)},
        {"red", colors().textPrimary}, // names are the theme's to resolve, not the tile's
    };
    std::vector<std::pair<qint64, std::shared_ptr<const PanelReading>>> readings;
    std::vector<CcSlotPtr> members;
    for (const auto &c : cases) {
        // Taken before the push, so the id is 100 plus the case's index: 100 for the first case
        // and 104 for the last. The loop at the end finds each reading again by the same sum.
        const qint64 id = 100 + qint64(readings.size());
        readings.push_back(
            {id, reading(QStringLiteral("ON"), HealthLevel::healthy, QString::fromLatin1(c.text))});
        // The colour text doubles as the panel title, so each figure on the card can be looked up
        // by its label afterwards.
        members.push_back(std::make_shared<CcValueSlot>(
            equipmentPanel(id, "stat", QString::fromLatin1(c.text), QStringLiteral("eq1"))));
    }
    sources.snapshot = snapshotOf({}, readings);

    auto *card = qobject_cast<CompositeEquipmentCard *>(
        tileFor(composite(EquipmentRef{QStringLiteral("eq1")}, members), {}, QSize(560, 208))->tile());
    ASSERT_NE(card, nullptr);
    // One member becomes the headline and the others are supporting figures. Collecting both into
    // one map keeps the check independent of which member the card picked.
    QHash<QString, QColor> onCard;
    onCard.insert(card->content().headline.label, card->content().headline.color);
    for (const CompositeReading &r : card->content().supporting)
        onCard.insert(r.label, r.color);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.text);
        auto *tile = qobject_cast<StatusTile *>(tileFor(status(100 + qint64(i)))->tile());
        ASSERT_NE(tile, nullptr);
        // Compared as 8-bit RGBA, because QColor's own equality also looks at the colour spec and
        // the 16-bit channels, which can differ for the same visible colour.
        EXPECT_EQ(tile->content().color.rgba(), c.color.rgba());
        ASSERT_TRUE(onCard.contains(QString::fromLatin1(c.text)));
        EXPECT_EQ(onCard.value(QString::fromLatin1(c.text)).rgba(), c.color.rgba());
    }
}

// Staleness comes from the panel data's cache flag and not from the snapshot's reading. The
// StatusTile pointer is kept across the change, so the test relies on the tile being updated in
// place.
TEST_F(SlotTileTest, StatusTileIsStaleWhileItsDataComesFromTheLocalCache)
{
    sources.snapshot = snapshotOf({}, {{1, reading(QStringLiteral("RUNNING"), HealthLevel::healthy)}});
    auto *tile = qobject_cast<StatusTile *>(tileFor(status(1))->tile());
    EXPECT_FALSE(tile->content().stale); // no data yet
    sources.complete(1, /*fromCache=*/true);
    settle();
    EXPECT_TRUE(tile->content().stale);
}

// A chart takes its content from the panel data, with an empty snapshot here, and passes through
// loading, cached data and failure.
TEST_F(SlotTileTest, ChartTileFollowsItsPanelData)
{
    sources.snapshot = snapshotOf({}, {});
    SlotTile *t = tileFor(chart(7, QStringLiteral("Flow $site")), {}, QSize(300, 240));
    auto *chrome = qobject_cast<PanelChrome *>(t->tile());
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(chrome->options().title, QStringLiteral("Flow North"));
    EXPECT_FALSE(chrome->options().hasError);
    EXPECT_EQ(chrome->child(), nullptr); // loading: an empty body

    sources.complete(7, /*fromCache=*/true);
    settle();
    // The tile is asked for again after the data arrives, so the test does not depend on the old
    // chrome surviving the rebuild.
    chrome = qobject_cast<PanelChrome *>(t->tile());
    ASSERT_NE(chrome, nullptr);
    EXPECT_TRUE(chrome->options().isStale);
    auto *trend = chrome->findChild<RecorderTrend *>();
    ASSERT_NE(trend, nullptr);
    EXPECT_FALSE(trend->input().showLegend);
    // The stale flag has to reach both the chrome around the chart and the trend drawn inside it.
    EXPECT_TRUE(trend->input().isStale);
    EXPECT_EQ(trend->input().panel.title, QStringLiteral("Flow North"));

    SlotTile *failing = tileFor(chart(8), {}, QSize(300, 240));
    // The tile is already waiting for panel 8 when the failure arrives, so this covers the change
    // from loading to error.
    sources.fail(8);
    settle();
    chrome = qobject_cast<PanelChrome *>(failing->tile());
    ASSERT_NE(chrome, nullptr);
    EXPECT_TRUE(chrome->options().hasError);
    // Its error form reports the panel.
    EXPECT_TRUE(bool(chrome->options().onReport));
}

// Of the four members, the run state becomes the headline and the second entry for panel 21 is
// dropped as a duplicate. Supply and flow are left, hence two supporting figures in member order.
TEST_F(SlotTileTest, CompositeCardTakesNameHeadlineAndStatusFromItsMembers)
{
    const auto run = std::make_shared<CcStatusSlot>(
        equipmentPanel(21, "stat", QStringLiteral("Run state"), QStringLiteral("ch1"), {}, true));
    const auto supply = std::make_shared<CcValueSlot>(equipmentPanel(22, "stat", QStringLiteral("Supply $site"), QStringLiteral("ch1")));
    // The headline's panel listed a second time among the members.
    const auto again = std::make_shared<CcValueSlot>(equipmentPanel(21, "stat", QStringLiteral("Run again"), QStringLiteral("ch1")));
    const auto flow = std::make_shared<CcValueSlot>(equipmentPanel(23, "stat", QStringLiteral("Flow"), QStringLiteral("ch1")));
    const auto named = composite(EquipmentRef{QStringLiteral("ch1"), std::nullopt, QStringLiteral("Chiller 1")},
                                 {run, supply, again, flow});
    sources.snapshot =
        snapshotOf({}, {{21, reading(QStringLiteral("RUNNING"), HealthLevel::healthy)},
                        {22, reading(QStringLiteral("9.8 °C"), HealthLevel::warning, QStringLiteral("#ffaa00"))}});
    auto *card = qobject_cast<CompositeEquipmentCard *>(tileFor(named, {}, QSize(560, 208))->tile());
    ASSERT_NE(card, nullptr);
    const auto &c = card->content();
    EXPECT_EQ(c.name, QStringLiteral("Chiller 1"));
    EXPECT_EQ(c.headline.label, QStringLiteral("Run state"));
    EXPECT_TRUE(c.headline.isStatus);
    ASSERT_EQ(c.supporting.size(), 2u);
    EXPECT_EQ(c.supporting[0].label, QStringLiteral("Supply North"));
    EXPECT_EQ(c.supporting[0].value, QStringLiteral("9.8 °C"));
    EXPECT_FALSE(c.supporting[0].isStatus);
    // Panel 23 has no reading in the snapshot, yet it keeps its place with a dash, so the card's
    // layout does not depend on which readings have arrived.
    EXPECT_EQ(c.supporting[1].value, QStringLiteral("—"));
    EXPECT_FALSE(c.supporting[1].hasData);
    // The worst member reading sets the card's status: healthy and warning give WARNING, and the
    // member without a reading does not change that.
    EXPECT_EQ(c.statusLabel, QStringLiteral("WARNING"));
    EXPECT_EQ(c.severity, SafetySeverity::warning);
    EXPECT_EQ(c.statusColor, colors().warning);
    // The equipment art keeps its neutral colour even while the status colour shows a warning.
    EXPECT_EQ(c.art.color, colors().textSecondary);
    // Dark has the backdrop gradient: the ornament comes along.
    EXPECT_TRUE(c.ornament.has_value());
}

// The name falls back in steps: the row title if there is one, otherwise the panel title passed
// in.
TEST_F(SlotTileTest, CompositeWithoutANameShowsTheInterpolatedPanelTitleAndGreyWithoutSnapshot)
{
    const auto member = std::make_shared<CcValueSlot>(equipmentPanel(31, "stat", QStringLiteral("Boiler $site"), QStringLiteral("b1")));
    const auto unnamed = composite(EquipmentRef{QStringLiteral("b1")}, {member});
    EXPECT_EQ(compositeDisplayName(*unnamed, QStringLiteral("Boiler North")), QStringLiteral("Boiler North"));
    const auto withRow = composite(EquipmentRef{QStringLiteral("b1")}, {member}, QStringLiteral("Steam $site"));
    // The row title comes back with $site still in it, so this function does not interpolate. The
    // fallback looks resolved because the caller passed it in that way.
    EXPECT_EQ(compositeDisplayName(*withRow, QStringLiteral("Boiler North")), QStringLiteral("Steam $site"));

    sources.snapshot = nullptr;
    SlotTile *t = tileFor(unnamed, [] {}, QSize(560, 208));
    EXPECT_EQ(t->title(), QStringLiteral("Boiler North"));
    auto *card = qobject_cast<CompositeEquipmentCard *>(t->tile());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->content().name, QStringLiteral("Boiler North"));
    // Without a snapshot the card makes no claim about health: the label is empty, the severity is
    // unset and the colour is the no-data grey.
    EXPECT_EQ(card->content().statusLabel, QString());
    EXPECT_FALSE(card->content().severity.has_value());
    EXPECT_EQ(card->content().statusColor, colors().noData);
    EXPECT_EQ(card->content().headline.value, QStringLiteral("—"));
}

// One healthy and one alarm member give ALARM. The reading's alarm level maps to the critical
// severity, while the label and colour keep the alarm wording.
TEST_F(SlotTileTest, CompositeAlarmMapsToTheCriticalCard)
{
    const auto a = std::make_shared<CcValueSlot>(equipmentPanel(41, "stat", QStringLiteral("Pressure"), QStringLiteral("p1")));
    const auto b = std::make_shared<CcValueSlot>(equipmentPanel(42, "stat", QStringLiteral("Temp"), QStringLiteral("p1")));
    sources.snapshot = snapshotOf({}, {{41, reading(QStringLiteral("1 bar"), HealthLevel::healthy)},
                                       {42, reading(QStringLiteral("99 °C"), HealthLevel::alarm)}});
    auto *card = qobject_cast<CompositeEquipmentCard *>(
        tileFor(composite(EquipmentRef{QStringLiteral("p1")}, {a, b}), {}, QSize(560, 208))->tile());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->content().statusLabel, QStringLiteral("ALARM"));
    EXPECT_EQ(card->content().severity, SafetySeverity::critical);
    EXPECT_EQ(card->content().statusColor, colors().alarm);
}

class ArrivalFadeTest : public SlotTileTest {};

// The fade takes its panel from the slot tile it wraps, so it needs no key of its own: panel 51
// gives "arrival-51".
TEST_F(ArrivalFadeTest, TransparentUntilThePanelHasAValue)
{
    sources.snapshot = snapshotOf({}, {});
    auto *tile = new SlotTile(make(), {status(51), kSlug, kUid, {}});
    auto *fade = new ArrivalFade(tile);
    place(fade, QSize(200, 100));
    EXPECT_EQ(fade->key(), QStringLiteral("arrival-51"));
    EXPECT_EQ(fade->child(), tile);
    EXPECT_FALSE(fade->arrived());
    EXPECT_EQ(fade->opacity(), 0);

    // Animations are off here: the value shows at once.
    sources.complete(51);
    settle();
    EXPECT_TRUE(fade->arrived());
    EXPECT_EQ(fade->opacity(), 1);

    // A first load that failed leaves the tile transparent.
    auto *failed = new ArrivalFade(new SlotTile(make(), {status(52), kSlug, kUid, {}}));
    place(failed, QSize(200, 100));
    sources.fail(52);
    settle();
    EXPECT_FALSE(failed->arrived());
    EXPECT_EQ(failed->opacity(), 0);

    // Anything but a slot tile has nothing to wait for.
    auto *other = new ArrivalFade(new QWidget);
    // A plain widget passed without a key has no panel data to follow, so it counts as arrived
    // from the start and is fully opaque.
    EXPECT_TRUE(other->arrived());
    EXPECT_EQ(other->opacity(), 1);
    // This one was not placed in a window and has no parent to delete it.
    delete other;
}

// Here the container and panel key are passed explicitly, which lets a plain widget wait for panel
// 61.
TEST_F(ArrivalFadeTest, FadesInOverTwoHundredMilliseconds)
{
    UiContext::current().setAnimationsDisabled(false);
    auto &clock = UiContext::current().animationClock();
    // In manual mode the animation moves on by step() alone, so the opacity checks do not depend
    // on how fast the test runs.
    clock.setManual(true);
    sources.snapshot = snapshotOf({}, {});
    auto *fade = new ArrivalFade(make(), new QWidget, ArrivalFade::Key{kSlug, kUid, 61});
    place(fade, QSize(200, 100));
    sources.complete(61);
    settle();
    // True as soon as the data is in, while the fade is still running. It reports the value's
    // arrival, not the end of the animation.
    EXPECT_TRUE(fade->arrived());
    clock.step(std::chrono::milliseconds(100));
    EXPECT_GT(fade->opacity(), 0);
    EXPECT_LT(fade->opacity(), 1);
    // The steps add up to 250 ms, past the 200 ms of the fade, so the opacity must be exactly 1
    // and not merely close to it.
    clock.step(std::chrono::milliseconds(150));
    EXPECT_EQ(fade->opacity(), 1);
    // The clock belongs to the shared UI context, so it is handed back to normal running for
    // whatever uses it next.
    clock.setManual(false);
}

// Writes pictures for viewing and checks nothing, so it is skipped unless a target directory is
// set. The empty lambdas count as drill actions, which puts the chevron in the pictures.
TEST_F(SlotTileTest, Pictures)
{
    if (snapshotDir().isEmpty())
        GTEST_SKIP() << "VO_SNAPSHOT_DIR not set";
    const auto run = std::make_shared<CcStatusSlot>(
        equipmentPanel(21, "stat", QStringLiteral("Run state"), QStringLiteral("ch1"), {}, true));
    const auto supply = std::make_shared<CcValueSlot>(equipmentPanel(22, "stat", QStringLiteral("Supply $site"), QStringLiteral("ch1")));
    sources.snapshot =
        snapshotOf({}, {{21, reading(QStringLiteral("RUNNING"), HealthLevel::healthy, QStringLiteral("#73bf69"))},
                        {22, reading(QStringLiteral("9.8 °C"), HealthLevel::warning, QStringLiteral("#ff9830"))},
                        {1, reading(QStringLiteral("OPEN"), HealthLevel::healthy, QStringLiteral("#73bf69"))}});
    snapshot(tileFor(status(1, QStringLiteral("Feed valve $site")), [] {}, QSize(194, 100)), QStringLiteral("slot-status"));
    snapshot(tileFor(composite(EquipmentRef{QStringLiteral("ch1"), std::nullopt, QStringLiteral("Chiller 1")}, {run, supply}),
                     [] {}, QSize(597, 208)),
             QStringLiteral("slot-composite"));
}

} // namespace
} // namespace vo::overview
