/*
 * Tests how a dashboard's template variables are shown and changed, first through plain functions
 * and then through real widgets. The function tests pass stored value strings, where selections
 * are joined by commas and "$__all" stands for everything, through labelling, toggling and
 * menu-row building. The widget tests put a dashboard into a reactive container under kKey, build
 * a DashboardVariableBar on it, and check the outcome in variableStateProvider and in the chips
 * and menus. Each container is declared before the widgets that use it, so it is destroyed after
 * them. Updates arrive through the event loop, so steps drain events or poll before they check.
 */
#include "app/data/grafana/template_variables.h"
#include "app/design_system/components/overlays/solvane_menu.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/colors.h"
#include "app/features/dashboard_viewer/dashboard_variable_bar.h"

#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/site_fixture.h"
#include "tests/support/snapshot.h"

#include "lib/async/delay.h"

#include <QApplication>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// With both flags left out, the variable holds one value and its menu has no "All" row; the tests
// turn on multi, includeAll or both to get the other behaviours.
TemplateVariable variable(const char *name, const char *type, const char *query, const char *current,
                          bool multi = false, bool includeAll = false)
{
    TemplateVariable v;
    v.name = QString::fromUtf8(name);
    v.type = QString::fromUtf8(type);
    v.query = QString::fromUtf8(query);
    v.current = QString::fromUtf8(current);
    v.multi = multi;
    v.includeAll = includeAll;
    return v;
}

// The provider override and the bar must use the same key, or the bar would not find the dashboard
// that the test supplies. tanks() copies the uid from here for the same reason.
const DashboardKey kKey{QStringLiteral("north-works"), QStringLiteral("tanks")};

Dashboard tanks()
{
    Dashboard d;
    d.uid = kKey.uid;
    d.title = QStringLiteral("Tanks");
    // One variable for each kind of behaviour: a constant that gets no picker, a plain single
    // choice, a multi-value one with two values chosen, and a single one that includes all. Their
    // order is also the order expected of the pickers.
    d.templating = {variable("schema", "constant", "plant", "plant"),
                    variable("area", "custom", "North,South,East", "North"),
                    variable("tank", "custom", "T1,T2,T3,T4", "T1,T2", true),
                    variable("line", "custom", "L1,L2", "$__all", false, true)};
    return d;
}

QStringList labels(const std::vector<VariableMenuRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.label;
    return out;
}

} // namespace

TEST(VariableBar, LabelsOfSelections)
{
    // Empty pieces between commas do not count as selections: ",," has none left and reads "All",
    // while "a,b,c,d," has four, not five. One or two values are spelled out, and from three on
    // the label becomes a count.
    const struct {
        const char *value;
        const char *label;
    } cases[] = {
        {"", "All"},
        {"$__all", "All"},
        {",", "All"},
        {",,", "All"},
        {"T1", "T1"},
        {",T1", "T1"},
        {"T1,", "T1"},
        {"T1,,", "T1"},
        {"a,b", "a, b"},
        {"a,,b", "a, b"},
        {"a,b,c", "3 selected"},
        {"a,b,c,d,", "4 selected"},
        {"North 1", "North 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(variableValueLabel(QString::fromUtf8(c.value)), QString::fromUtf8(c.label)) << c.value;
}

TEST(VariableBar, PickableVariablesLeaveOutConstants)
{
    // Null is an accepted argument and gives an empty list, the same result as the dashboard below
    // that holds only constants.
    EXPECT_TRUE(pickableVariables(nullptr).empty());
    const Dashboard d = tanks();
    QStringList names;
    for (const auto &v : pickableVariables(&d))
        names << v.name;
    EXPECT_EQ(names, (QStringList{"area", "tank", "line"}));
    Dashboard constantsOnly;
    constantsOnly.templating = {variable("schema", "constant", "plant", "plant")};
    EXPECT_TRUE(pickableVariables(&constantsOnly).empty());
}

TEST(VariableBar, TogglingCollectsValuesForMultiAndAllVariables)
{
    const TemplateVariable single = variable("area", "custom", "", "");
    const TemplateVariable multi = variable("tank", "custom", "", "", true);
    const TemplateVariable withAll = variable("line", "custom", "", "", false, true);
    // Each case gives the option picked, the value before and the value after. A single variable
    // just takes the option, even when it is already chosen. The collecting ones add or remove it:
    // "T1" on "T1,T2" leaves "T2", and taking away the last value gives "$__all" instead of an
    // empty string. Picking from "$__all" starts a new selection, and stray commas are dropped, so
    // "T2" on ",T1,," gives "T1,T2".
    const struct {
        const TemplateVariable *v;
        const char *option;
        const char *value;
        const char *next;
    } cases[] = {
        {&single, "South", "North", "South"},
        {&single, "North", "North", "North"},
        {&multi, "T3", "T1,T2", "T1,T2,T3"},
        {&multi, "T1", "T1,T2", "T2"},
        {&multi, "T1", "T1", "$__all"},
        {&multi, "T2", "$__all", "T2"},
        {&multi, "T2", "", "T2"},
        {&multi, "T2", ",T1,,", "T1,T2"},
        {&withAll, "L1", "$__all", "L1"},
        {&withAll, "L2", "L1", "L1,L2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toggledVariableValue(*c.v, QString::fromUtf8(c.option), QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.next))
            << c.v->name.toStdString() << ' ' << c.option << " on " << c.value;
    // The menu stays open where values are collected, and either flag is enough for that: withAll
    // has multi off and still keeps its menu open.
    EXPECT_FALSE(variableMenuStaysOpen(single));
    EXPECT_TRUE(variableMenuStaysOpen(multi));
    EXPECT_TRUE(variableMenuStaysOpen(withAll));
}

TEST(VariableBar, MenuRowsFollowTheSelectionAndTheOptionList)
{
    const TemplateVariable withAll = variable("line", "custom", "", "", true, true);
    const QStringList options{"L1", "L2", "L3"};

    auto rows = variableMenuRowsFor(withAll, "$__all", options, false, false);
    // "All" comes first and the three options follow. The size is asserted because the checks
    // below index into the rows.
    ASSERT_EQ(rows.size(), 4u);
    // The third field is the complete value that picking the row would store, not just its own
    // option. From "$__all", the L1 row therefore writes "L1" alone.
    EXPECT_EQ(rows[0], (VariableMenuRow{"All", true, QStringLiteral("$__all")}));
    EXPECT_EQ(rows[1], (VariableMenuRow{"L1", false, QStringLiteral("L1")}));

    rows = variableMenuRowsFor(withAll, "L1,L3", options, false, false);
    EXPECT_FALSE(rows[0].selected);
    EXPECT_TRUE(rows[1].selected);
    // L1 is selected in "L1,L3", so picking it removes it and leaves "L3". L2 is not, so it is
    // appended as "L1,L3,L2": values keep the order in which they were picked, not the order of
    // the option list.
    EXPECT_EQ(rows[1].writes, QStringLiteral("L3"));
    EXPECT_EQ(rows[2].writes, QStringLiteral("L1,L3,L2"));
    EXPECT_TRUE(rows[3].selected);

    // Loading or failed with nothing at hand: one disabled row after "All".
    rows = variableMenuRowsFor(withAll, "", std::nullopt, true, false);
    EXPECT_EQ(labels(rows), (QStringList{"All", "Loading…"}));
    // A row without a value to write is one that cannot be picked.
    EXPECT_EQ(rows[1].writes, std::nullopt);
    // The last two arguments are the loading and the failed flag. This variable does not include
    // all, so the message is the first row and not the second.
    rows = variableMenuRowsFor(variable("a", "query", "", ""), "", std::nullopt, false, true);
    EXPECT_EQ(labels(rows), QStringList{"Options unavailable"});
    EXPECT_EQ(rows[0].writes, std::nullopt);
    // Options at hand stay listed while they reload.
    rows = variableMenuRowsFor(withAll, "", options, true, false);
    EXPECT_EQ(labels(rows), (QStringList{"All", "L1", "L2", "L3"}));
}

// Shared ground for the widget tests. Members are constructed in order of declaration and
// destroyed in reverse, so the UI context is there before the theme scope and outlives it.
class VariableBarScreen : public ::testing::Test {
protected:
    ScopedUiContext ui;
    test::ThemeScope theme{AppearanceMode::dark};
    // Runs before each test body, so the bars and menus are created with animations already off.
    void SetUp() override { UiContext::current().setAnimationsDisabled(true); }

    // Returns a plain vector so that a test can append further overrides before it builds the
    // container, as the test of loading and failed options does.
    static std::vector<reactive::Override> overrides(Dashboard d)
    {
        std::vector<reactive::Override> o;
        // The provider is given a finished value, so the bar has its dashboard without any
        // request.
        o.push_back(
            dashboardProvider(kKey).overrideWithValue(CachedData<Dashboard>{std::move(d), {}, false}));
        return o;
    }

    // Draining events after the click lets queued work run before the menu is read. The options
    // may still be on their way then, so callers that need the full list poll itemLabels()
    // afterwards.
    static SolvaneMenu *openMenuOf(VariablePicker *picker)
    {
        QTest::mouseClick(picker, Qt::LeftButton);
        test::drainEvents();
        return picker->menu();
    }

    // No menu open (one fading out counts as closed).
    static bool menuClosed(QWidget &window)
    {
        // findChildren() searches the whole tree below the window, so a menu counts at whatever
        // depth it sits, whichever picker opened it.
        for (auto *menu : window.findChildren<SolvaneMenu *>())
            if (!menu->isClosing())
                return false;
        return true;
    }

    // Marks a selected row with a trailing "*", so that a single list comparison covers order,
    // text and selection, as in "North*", "South", "East".
    static QStringList itemLabels(SolvaneMenu *menu)
    {
        QStringList out;
        for (auto *item : menu->items())
            out << item->label() + (item->isSelected() ? "*" : "");
        return out;
    }
};

TEST_F(VariableBarScreen, PickingAValueChangesTheDashboardsVariables)
{
    reactive::Container c(overrides(tanks()));
    QWidget window;
    window.resize(900, 500);
    // The window is the parent and deletes the bar, so the raw pointer needs no cleanup.
    auto *bar = new DashboardVariableBar(c, kKey, &window);
    bar->setGeometry(8, 8, 880, 100);
    window.show();
    // Four variables give three pickers, because the constant gets none. The wait has to succeed
    // before the pickers are looked up by key.
    ASSERT_TRUE(test::processUntil([&] { return bar->pickers().size() == 3; }));

    auto *area = test::findByKey<VariablePicker>(bar, "variable-picker-area");
    auto *tank = test::findByKey<VariablePicker>(bar, "variable-picker-tank");
    auto *line = test::findByKey<VariablePicker>(bar, "variable-picker-line");
    ASSERT_TRUE(area && tank && line);
    EXPECT_EQ(area->label(), "North");
    EXPECT_EQ(tank->label(), "T1, T2");
    EXPECT_EQ(line->label(), "All");
    EXPECT_EQ(area->accessibleName(), "area: North");
    // In the position check that follows, QRect::right() is the last pixel inside the chip, hence
    // the extra 1 before the gap of 4.
    EXPECT_GE(area->height(), 44);
    // In one line, 4 apart, centred on the line.
    EXPECT_EQ(tank->x(), area->geometry().right() + 1 + 4);

    // A single-value pick writes the value and closes the menu.
    SolvaneMenu *menu = openMenuOf(area);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::processUntil([&] { return itemLabels(menu).size() == 3; }));
    EXPECT_EQ(itemLabels(menu), (QStringList{"North*", "South", "East"}));
    QTest::mouseClick(menu->items()[1], Qt::LeftButton);
    test::drainEvents();
    // The stored state and the chip's label are checked separately: the first shows that the pick
    // was written, the second that the chip followed it.
    EXPECT_EQ(valueOf(c.read(variableStateProvider(kKey)), "area"), "South");
    EXPECT_EQ(area->label(), "South");
    ASSERT_TRUE(menuClosed(window));

    // A multi-value pick stays open and shows the new selection at once.
    menu = openMenuOf(tank);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::processUntil([&] { return itemLabels(menu).size() == 4; }));
    EXPECT_EQ(itemLabels(menu), (QStringList{"T1*", "T2*", "T3", "T4"}));
    // Row 2 is T3, which is not chosen yet, so it is added to "T1,T2". With three values the chip
    // changes from names to a count.
    QTest::mouseClick(menu->items()[2], Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(valueOf(c.read(variableStateProvider(kKey)), "tank"), "T1,T2,T3");
    EXPECT_EQ(tank->label(), "3 selected");
    EXPECT_FALSE(menu->isClosing());
    // The same open menu is read again. Rows are fetched through items() each time and not kept,
    // so the test does not depend on row widgets surviving a pick.
    EXPECT_EQ(itemLabels(menu), (QStringList{"T1*", "T2*", "T3*", "T4"}));
    test::snapshot(&window, "variable_bar_menu_dark");
    // This menu does not close on a pick, so it has to be dismissed before the next one is opened.
    menu->dismiss();
    ASSERT_TRUE(menuClosed(window));

    // An all-including single variable collects values like a multi-value one.
    menu = openMenuOf(line);
    ASSERT_TRUE(test::processUntil([&] { return itemLabels(menu).size() == 3; }));
    EXPECT_EQ(itemLabels(menu), (QStringList{"All*", "L1", "L2"}));
    // The first pick replaces "$__all" with "L1", and the second adds to it, giving "L1,L2"
    // although the variable is not marked multi.
    QTest::mouseClick(menu->items()[1], Qt::LeftButton);
    test::drainEvents();
    QTest::mouseClick(menu->items()[2], Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(valueOf(c.read(variableStateProvider(kKey)), "line"), "L1,L2");
    EXPECT_EQ(itemLabels(menu), (QStringList{"All", "L1*", "L2*"}));
    // Removing every value means all.
    QTest::mouseClick(menu->items()[1], Qt::LeftButton);
    test::drainEvents();
    // L1 is already off and the value is "L2", so this click removes the last one and the stored
    // value falls back to "$__all".
    QTest::mouseClick(menu->items()[2], Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(valueOf(c.read(variableStateProvider(kKey)), "line"), "$__all");
    EXPECT_EQ(line->label(), "All");
    EXPECT_EQ(itemLabels(menu), (QStringList{"All*", "L1", "L2"}));
    // "All" itself, from a selection.
    QTest::mouseClick(menu->items()[1], Qt::LeftButton);
    test::drainEvents();
    // The click on L1 just before matters: without it the value would already be "$__all", and
    // picking "All" would prove nothing.
    QTest::mouseClick(menu->items()[0], Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(valueOf(c.read(variableStateProvider(kKey)), "line"), "$__all");
}

// A pick that keeps the menu open leaves the keyboard in it, on the row that
// was picked: the arrows walk on and Escape closes the menu, whether the pick
// was a click or a key.
TEST_F(VariableBarScreen, TheKeyboardStaysInAMenuThatStaysOpenAfterAPick)
{
    reactive::Container c(overrides(tanks()));
    QWidget window;
    window.resize(900, 500);
    auto *bar = new DashboardVariableBar(c, kKey, &window);
    bar->setGeometry(8, 8, 880, 100);
    window.show();
    // Keyboard focus belongs to a widget in the active window, so the window is activated before
    // anything depends on QApplication::focusWidget().
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::processUntil([&] { return bar->pickers().size() == 3; }));
    auto *tank = test::findByKey<VariablePicker>(bar, "variable-picker-tank");
    ASSERT_TRUE(tank);

    struct Case {
        const char *name;
        std::function<void(SolvaneMenuItem *)> pick;
    };
    // Both picks act on the same row by different routes. The key route gives the row focus first,
    // as a keyboard user would have reached it.
    const std::vector<Case> cases{
        {"a click", [](SolvaneMenuItem *row) { QTest::mouseClick(row, Qt::LeftButton); }},
        {"Return",
         [](SolvaneMenuItem *row) {
             row->setFocus(Qt::TabFocusReason);
             QTest::keyClick(row, Qt::Key_Return);
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        SolvaneMenu *menu = openMenuOf(tank);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(test::processUntil([&] { return itemLabels(menu).size() == 4; }));
        // Both rounds share one container, so the second starts from what the first stored: the
        // click adds T3 to "T1,T2", and Return then takes it out again. The check therefore
        // compares with the value before the pick and not with a fixed string.
        const QString before = valueOf(c.read(variableStateProvider(kKey)), "tank").value_or(QString());
        k.pick(menu->items()[2]);
        test::drainEvents();
        EXPECT_NE(valueOf(c.read(variableStateProvider(kKey)), "tank"), before) << "the pick was written";
        ASSERT_FALSE(menu->isClosing());
        QWidget *focus = QApplication::focusWidget();
        // isAncestorOf() is false for the menu itself, so the focus must be on something inside
        // it.
        ASSERT_TRUE(focus && menu->isAncestorOf(focus));
        auto *row = qobject_cast<SolvaneMenuItem *>(focus);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->label(), "T3") << "the row in the picked row's place";
        QTest::keyClick(focus, Qt::Key_Down);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(qobject_cast<SolvaneMenuItem *>(QApplication::focusWidget())->label(), "T4");
        // Escape goes to the row that now has the focus, T4. It also leaves no menu open for the
        // next round.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        test::drainEvents();
        EXPECT_TRUE(menuClosed(window));
    }
}

TEST_F(VariableBarScreen, ALoadingOrFailedOptionListSaysSo)
{
    Dashboard d = tanks();
    // The pump has no "All" row and the valve has one, so the message row is at index 0 for the
    // first and index 1 for the second.
    d.templating = {variable("pump", "query", "SELECT name FROM pumps", "P1"),
                    variable("valve", "query", "SELECT name FROM valves", "", false, true)};
    auto o = overrides(d);
    // The option task holds this clock by reference, so the clock is declared before the container
    // and outlives it. The test never moves it forward, which keeps the hour's delay, and so the
    // loading state, in place.
    test::FakeClock clock;
    o.push_back(variableOptionsProvider(VariableKey{kKey.siteId, kKey.uid, "pump"})
                    .overrideWith([&clock](reactive::Ref &) -> QCoro::Task<QStringList> {
                        co_await async::delay(clock, std::chrono::hours(1)); // still loading
                        co_return QStringList{};
                    }));
    o.push_back(variableOptionsProvider(VariableKey{kKey.siteId, kKey.uid, "valve"})
                    .overrideWith([](reactive::Ref &) -> QCoro::Task<QStringList> {
                        // The co_return after the throw is never reached, but it makes the lambda
                        // a coroutine. The exception is then stored in the task and surfaces as
                        // the provider's error, instead of leaving the call directly.
                        throw std::runtime_error("query failed");
                        co_return QStringList{};
                    }));
    reactive::Container c(std::move(o));
    QWidget window;
    window.resize(900, 500);
    auto *bar = new DashboardVariableBar(c, kKey, &window);
    bar->setGeometry(8, 8, 880, 100);
    window.show();
    ASSERT_TRUE(test::processUntil([&] { return bar->pickers().size() == 2; }));
    auto *valve = bar->pickers()[1];
    // Waiting for the error before any menu is opened ensures that the valve's menu is checked in
    // its failed state and not while loading.
    ASSERT_TRUE(test::processUntil([&] {
        return c.read(variableOptionsProvider(VariableKey{kKey.siteId, kKey.uid, "valve"})).hasError();
    })) << "the chip starts loading its options";

    SolvaneMenu *menu = openMenuOf(bar->pickers()[0]);
    ASSERT_TRUE(menu);
    EXPECT_EQ(itemLabels(menu), QStringList{"Loading…"});
    EXPECT_FALSE(menu->items()[0]->isActivatable());
    menu->dismiss();
    ASSERT_TRUE(menuClosed(window));

    menu = openMenuOf(valve);
    ASSERT_TRUE(menu);
    // The valve's value is empty, which counts as everything, so "All" is marked as selected even
    // though no options could be listed.
    EXPECT_EQ(itemLabels(menu), (QStringList{"All*", "Options unavailable"}));
    EXPECT_FALSE(menu->items()[1]->isActivatable());
}

TEST_F(VariableBarScreen, NoPickableVariableMeansNoBar)
{
    Dashboard d = tanks();
    d.templating = {variable("schema", "constant", "plant", "plant")};
    reactive::Container c(overrides(d));
    DashboardVariableBar bar(c, kKey);
    // Gives the bar a chance to react to the dashboard first; a missing picker would mean little
    // before that.
    test::drainEvents();
    EXPECT_TRUE(bar.pickers().isEmpty());
    // With nothing to pick, the bar asks for no space at all, neither as a size hint nor as a
    // height for a given width.
    EXPECT_EQ(bar.sizeHint(), QSize(0, 0));
    EXPECT_EQ(bar.heightForWidth(400), 0);
}

TEST_F(VariableBarScreen, ChipsInEveryAppearance)
{
    const std::pair<const char *, AppearanceMode> modes[] = {{"dark", AppearanceMode::dark},
                                                             {"light", AppearanceMode::light},
                                                             {"hc", AppearanceMode::highContrast}};
    Dashboard d = tanks();
    // A fourth, long value makes the chips too wide for one line, so that the wrapping can be
    // checked.
    d.templating.push_back(variable("instrument", "custom", "Level transmitter LT-4711 north bank",
                                    "Level "
                                    "transmitter LT-4711 north bank"));
    for (const auto &[mode, appearance] : modes) {
        // Replaces the fixture's dark theme for this round. The sheet is created after the scope
        // and destroyed before it, so it lives entirely within one appearance.
        test::ThemeScope scope(appearance);
        reactive::Container c(overrides(d));
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        QPalette palette = sheet.palette();
        palette.setColor(QPalette::Window, VorantisColors::forAppearance(appearance).background);
        sheet.setPalette(palette);
        auto *bar = new DashboardVariableBar(c, kKey, &sheet);
        sheet.resize(480, 140);
        // 464 is the sheet's 480 less 8 on each side. The height is asked for at that same width,
        // because it depends on how the chips wrap.
        bar->setGeometry(8, 8, 464, bar->heightForWidth(464));
        sheet.show();
        test::drainEvents();
        ASSERT_EQ(bar->pickers().size(), 4);
        // Four chips wrap onto a second line in 464 px.
        EXPECT_GT(bar->pickers()[3]->y(), bar->pickers()[0]->y());
        // High contrast uses taller chips, 48 against 44 in the other two appearances.
        EXPECT_EQ(bar->pickers()[0]->height(), appearance == AppearanceMode::highContrast ? 48 : 44);
        test::snapshot(&sheet, QStringLiteral("variable_bar_%1").arg(mode));
    }
}
