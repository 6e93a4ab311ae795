// The system group card: the status it states, how its header lines break,
// opening and shutting the body, and how it looks around a grid of tiles.

#include "app/design_system/components/instruments/status_pill.h"
#include "app/features/overview/group_grid.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/overview/system_group.h"
#include "tests/features/overview/groups_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using namespace test;
using vo::test::findByKey;
using vo::test::snapshot;
using vo::test::snapshotDir;

// Checks the order of precedence: a critical count beats a warning count, either beats missing
// data, and OK is left when all are absent. The first number in GroupHealth counts criticals and
// the second warnings, so {1, 0} with no data is still CRITICAL and {0, 3} is WARNING.
TEST(SystemGroupStatus, WorstLevelFirstThenNoDataThenOk)
{
    struct Case {
        GroupHealth health;
        bool noData;
        GroupStatus status;
    };
    const Case cases[] = {
        {{2, 1}, false, {QStringLiteral("CRITICAL"), QStringLiteral("critical"), GroupStatusTone::alarm}},
        {{1, 0}, true, {QStringLiteral("CRITICAL"), QStringLiteral("critical"), GroupStatusTone::alarm}},
        {{0, 3}, true, {QStringLiteral("WARNING"), QStringLiteral("warning"), GroupStatusTone::warning}},
        {{0, 0}, true, {QStringLiteral("NO DATA"), QStringLiteral("no data"), GroupStatusTone::noData}},
        {{0, 0}, false, {QStringLiteral("OK"), QStringLiteral("OK"), GroupStatusTone::ok}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.text.toStdString());
        EXPECT_EQ(groupStatusFor(c.health, c.noData), c.status);
    }
    // The pill whenever asked for; else the chip text only when there is something to count.
    EXPECT_EQ(groupStatusElementFor({0, 0}, true), GroupStatusElement::pill);
    EXPECT_EQ(groupStatusElementFor({0, 1}, false), GroupStatusElement::chip);
    EXPECT_EQ(groupStatusElementFor({0, 0}, false), GroupStatusElement::none);
}

TEST(SystemGroupHeaderLayout, StatusAndNoteMoveDownAsRoomRunsOut)
{
    // u = 4: the status gap d = 8, the note gap 2u = 8, the chevron c = 20.
    const auto m = [](double title, std::optional<double> status, std::optional<double> note, bool chevron) {
        GroupHeaderMeasures g;
        g.title = title;
        g.hasStatus = status.has_value();
        g.status = status.value_or(0);
        g.note = note;
        g.hasChevron = chevron;
        return g;
    };
    struct Case {
        const char *name;
        double width;
        GroupHeaderMeasures measures;
        GroupHeaderLayout layout;
    };
    // The break points are sums of the parts: 100 + 8 + 60 + 8 + 100 + 20 = 296 with the note, 188
    // without the note and its gap, and 168 when the chevron goes too. An exact fit counts as
    // fitting, so 295 and 187 each move one part down. The first layout flag is for the status,
    // the second for the note; the second is false when there is no note, and the first stays true
    // when there is no status, even at width 50 under a title of 100.
    const Case cases[] = {
        {"all on one line", 400, m(100, 60, 100, true), {true, true}},
        {"exactly fits with the note", 296, m(100, 60, 100, true), {true, true}},
        {"one pixel short for the note", 295, m(100, 60, 100, true), {true, false}},
        {"title and status fit, the note goes under", 200, m(100, 60, 100, true), {true, false}},
        {"exactly fits without the note", 188, m(100, 60, std::nullopt, true), {true, false}},
        {"status goes under the title", 187, m(100, 60, std::nullopt, true), {false, false}},
        {"status and note both go under", 150, m(100, 60, 100, true), {false, false}},
        {"no status element: nothing to move", 50, m(100, std::nullopt, std::nullopt, false), {true, false}},
        {"no chevron leaves more room", 168, m(100, 60, std::nullopt, false), {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groupHeaderLayoutFor(c.width, c.measures), c.layout);
    }
}

class SystemGroupTest : public GroupWidgetTest {
protected:
    // Places the new card at the height it asks for at that width, so header and body geometry can
    // be read straight after the call.
    SystemGroup *card(SystemGroupProps props, int width = 600)
    {
        auto *c = new SystemGroup(std::move(props));
        place(c, QSize(width, c->heightForWidth(width)));
        return c;
    }
    // The minimum height gives the card a known amount to grow by, which the height checks in the
    // tests subtract. The widget starts without a parent, and each card needs one of its own.
    static QWidget *body(int height)
    {
        auto *b = new QWidget;
        b->setObjectName(QStringLiteral("test-body"));
        b->setMinimumHeight(height);
        return b;
    }
};

// The open or shut state belongs to the card and not to its props: a click shuts it, new props
// leave it shut, and toggle() opens it again.
TEST_F(SystemGroupTest, CollapsibleHeaderOpensAndShutsTheBodyAndKeepsItAcrossNewData)
{
    QWidget *b = body(300);
    SystemGroup *c = card({QStringLiteral("Boilers"), {1, 0}, b, true, true, false, QStringLiteral("Boiler 2 above 12 bar"), true});
    ASSERT_NE(c->header(), nullptr);
    EXPECT_EQ(c->header()->accessibleName(),
              QStringLiteral("Boilers, Group status: critical, Boiler 2 above 12 bar"));
    EXPECT_TRUE(c->expanded());
    EXPECT_TRUE(b->isVisible());
    const int open = c->heightForWidth(600);
    EXPECT_GE(c->header()->height(), 44); // a tap target

    QTest::mouseClick(c->header(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(c->expanded());
    EXPECT_FALSE(b->isVisible());
    // Strictly more than the body's 300 must go, so a card that hides the body but keeps the space
    // around it fails.
    EXPECT_LT(c->heightForWidth(600), open - 300);

    // New counts for the same group: still shut, same body.
    c->setProps({QStringLiteral("Boilers"), {0, 1}, nullptr, true, true, false, std::nullopt, true});
    EXPECT_FALSE(c->expanded());
    // The new props carried a null body, which setProps must take as keeping the present one, not
    // as removing it.
    EXPECT_EQ(c->body(), b);
    EXPECT_EQ(c->status().text, QStringLiteral("WARNING"));

    c->toggle();
    EXPECT_TRUE(c->expanded());
    EXPECT_TRUE(b->isVisible());
}

TEST_F(SystemGroupTest, ANonCollapsibleCardIsAlwaysOpen)
{
    QWidget *b = body(100);
    SystemGroup *c = card({QStringLiteral("Water"), {}, b, false, false, false, std::nullopt, false});
    // A click and toggle() are two separate ways to shut a card; neither may have an effect when
    // it is not collapsible.
    QTest::mouseClick(c->header(), Qt::LeftButton, {}, QPoint(10, 10));
    c->toggle();
    EXPECT_TRUE(c->expanded());
    EXPECT_TRUE(b->isVisible());

    // A body deleted from outside leaves a card with just its header.
    const int withBody = c->heightForWidth(600);
    // Deleting the body directly, while the card still refers to it, must turn body() null and
    // give back its space; a kept raw pointer would dangle here.
    delete b;
    EXPECT_EQ(c->body(), nullptr);
    EXPECT_LT(c->heightForWidth(600), withBody - 100);
}

TEST_F(SystemGroupTest, StatusElementFollowsPillChipOrNothing)
{
    // The "NO DATA" pill once a snapshot exists.
    SystemGroup *noData = card({QStringLiteral("Tanks"), {}, body(50), true, true, true, std::nullopt, true});
    auto *pill = findByKey<StatusPill>(noData, QStringLiteral("group-status-pill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(noData->status().text, QStringLiteral("NO DATA"));
    // Compared with a recipe resolved for the same pill and the theme's noData colour, so the
    // check holds when the theme's values change.
    EXPECT_EQ(pill->recipe(), StatusRecipe::resolve(pill, colors().noData, false));

    // The board: counted chip text, no pill.
    SystemGroup *chip = card({QStringLiteral("Pumps"), {2, 1}, body(50), false, false, false, std::nullopt, false});
    EXPECT_EQ(findByKey(chip, QStringLiteral("group-status-pill")), nullptr);
    EXPECT_EQ(chip->statusElement(), GroupStatusElement::chip);
    EXPECT_EQ(chip->statusSpoken(), QStringLiteral("Group status: 2 FAULTS · 1 WARNING"));

    // No snapshot yet: neither pill nor chip; without a title there is no header at all.
    SystemGroup *bare = card({QString(), {}, body(50), false, false, false, std::nullopt, false});
    EXPECT_EQ(bare->statusElement(), GroupStatusElement::none);
    EXPECT_EQ(bare->header(), nullptr);
}

TEST_F(SystemGroupTest, NarrowCardsPutTheStatusAndTheNoteOnLinesOfTheirOwn)
{
    const SystemGroupProps props{QStringLiteral("Compressed air"), {0, 2}, body(50), true, true, false,
                                 QStringLiteral("2 unwatched breaches · 1 stale reading"), true};
    SystemGroup *wide = card(props, 900);
    EXPECT_EQ(wide->headerLayout(), (GroupHeaderLayout{true, true}));
    SystemGroupProps narrowProps = props;
    // The body in props is already in use by the wide card, and a widget can have only one parent,
    // so the narrow card gets a new one.
    narrowProps.body = body(50);
    SystemGroup *narrow = card(narrowProps, 220);
    // Only the note is checked, since whether the status also moves at 220 depends on the measured
    // text; the taller header below shows that a line was added.
    EXPECT_EQ(narrow->headerLayout().noteOnFirstLine, false);
    EXPECT_GT(narrow->header()->height(), wide->header()->height());
    // The pill stays inside the card.
    auto *pill = findByKey(narrow, QStringLiteral("group-status-pill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_LE(pill->geometry().right(), narrow->header()->width());
}

TEST_F(SystemGroupTest, Pictures)
{
    // The test itself asserts nothing and exists for its pictures, so it is skipped when there is
    // no directory for them.
    if (snapshotDir().isEmpty())
        GTEST_SKIP() << "VO_SNAPSHOT_DIR not set";
    // Panels 1 and 2 have readings, one healthy and one in alarm; the gauge 5 and value 3 below
    // have none, so the grid shows tiles of both sorts.
    sources.snapshot = snapshotOf({}, {{1, reading(QStringLiteral("RUNNING"), HealthLevel::healthy, QStringLiteral("#73bf69"))},
                                       {2, reading(QStringLiteral("TRIPPED"), HealthLevel::alarm, QStringLiteral("#f2495c"))}});
    reactive::Container &c = make();
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        // Set before the grid and card are built, so each picture is of widgets made under its own
        // appearance.
        useAppearance(mode);
        const std::vector<CcSlotPtr> list{gauge(5, QStringLiteral("Header pressure")), status(1, QStringLiteral("Feed pump")),
                                          status(2, QStringLiteral("Recirc pump $site")), value(3, QStringLiteral("Flow"))};
        auto *grid = new GroupGrid({list, false, [&c](const CcSlotPtr &s) -> QWidget * {
                                        return new SlotTile(c, {s, kSlug, kUid, [] {}});
                                    }});
        auto *group = new SystemGroup({QStringLiteral("Boiler house — feedwater and steam distribution"), {1, 0}, grid,
                                       true, true, false, QStringLiteral("Recirc pump North tripped"), true});
        place(group, QSize(640, group->heightForWidth(640)));
        snapshot(group, QStringLiteral("system-group-%1").arg(int(mode)));
        delete group;
    }
    // Narrow: the pill and the note each on a line of their own; collapsed.
    useAppearance(AppearanceMode::dark);
    auto *narrow = new SystemGroup({QStringLiteral("Compressed air and nitrogen supply"), {0, 2}, body(40), true, true,
                                    false, QStringLiteral("2 unwatched breaches · 1 stale reading"), true});
    // Shut before placing, because heightForWidth then returns the height without the body and the
    // card is placed at its collapsed size.
    narrow->toggle();
    place(narrow, QSize(240, narrow->heightForWidth(240)));
    snapshot(narrow, QStringLiteral("system-group-narrow"));
}

} // namespace
} // namespace vo::overview
