// The controls driven offscreen: clicks, keys and focus, found by key.

#include "app/design_system/components/solvane_button.h"
#include "app/design_system/components/solvane_disclose_row.h"
#include "app/design_system/components/solvane_list_card.h"
#include "app/design_system/components/solvane_menu.h"
#include "app/design_system/components/solvane_nav_rail.h"
#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/components/solvane_segmented.h"
#include "app/design_system/components/solvane_setting_row.h"
#include "app/design_system/components/solvane_switch_row.h"
#include "app/design_system/components/solvane_theme_picker.h"
#include "app/design_system/components/time_range_control.h"
#include "tests/controls/controls_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"

#include <QAccessible>
#include <QCoroTimer>
#include <QLabel>
#include <QTest>

namespace {

using namespace vo;
using vo::test::findByKey;

// Gives the accessibility view of a widget, so tests can check the role, state and text a screen
// reader would get. Qt's accessibility cache keeps ownership of the interface, so callers must not
// delete it.
QAccessibleInterface *a11y(QWidget *w) { return QAccessible::queryAccessibleInterface(w); }

class Controls : public vo::test::ControlsTest {};

TEST_F(Controls, ButtonClickKeyboardAndLoading)
{
    int presses = 0;
    auto *button = new SolvaneButton(QStringLiteral("Acknowledge"), window.get());
    button->setOnPressed([&] { ++presses; });
    // Takes exactly the hinted size, which lets the loading step further down compare the stored
    // size with a new hint.
    button->resize(button->sizeHint());
    showWindow();

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(button->focusRingShown()) << "a mouse click gives no ring";

    // The focus reason matters here: the ring is expected after Tab focus, while the click above
    // left it hidden.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(button->focusRingShown());
    // The ring is compared in the same coordinates as the button and reaches 3 pixels past each
    // edge. A button of 100 by 44 would therefore have a ring of 106 by 50.
    EXPECT_EQ(button->focusRing()->geometry(), button->geometry().adjusted(-3, -3, 3, 3));

    // The size is kept from before loading starts. The hint has to stay equal to it when the
    // spinner replaces the content, or the surrounding layout would jump.
    const QSize before = button->size();
    button->setLoading(true);
    EXPECT_EQ(button->sizeHint(), before);
    // While loading, both ways of pressing are swallowed, so the count stays at 2 from the earlier
    // click and Return.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(a11y(button)->state().disabled);
    EXPECT_EQ(a11y(button)->role(), QAccessible::Button);
    EXPECT_TRUE(findByKey(button, "solvane-button-spinner")->isVisible());
    EXPECT_FALSE(findByKey(button, "solvane-button-content")->isVisible());

    // An empty callback leaves nothing to press, and the button then drops out of the focus order.
    button->setOnPressed({});
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

TEST_F(Controls, MenuChoosesOrDismisses)
{
    auto *anchor = new SolvaneButton(QStringLiteral("Pick"), window.get());
    anchor->setOnPressed([] {});
    // The top edge sits at y 500, which is the limit the panel's bottom edge is held to when the
    // menu opens upwards.
    anchor->setGeometry(100, 500, 120, 44);
    showWindow();

    // Each entry is a label, whether it is the chosen one, and whether it can be chosen. "Two"
    // therefore starts with focus and "Off" is disabled.
    SolvaneMenu *menu = SolvaneMenu::open(anchor, {{"One", false, true}, {"Two", true, true}, {"Off", false, false}});
    // The menu reports a row index, or -1 when dismissed. Starting from -2 keeps "nothing reported
    // yet" apart from both.
    int result = -2;
    QObject::connect(menu, &SolvaneMenu::finished, [&](int i) { result = i; });
    // More room above than below: the panel opens upwards.
    EXPECT_LE(menu->panel()->geometry().bottom(), 500);
    EXPECT_TRUE(menu->rows()[1]->hasFocus()) << "focus lands on the chosen row";
    QTest::mouseClick(menu->rows()[2], Qt::LeftButton);
    EXPECT_EQ(result, -2) << "a disabled row cannot be chosen";
    // The click on the disabled row left the menu open, so the same menu can still take a valid
    // choice.
    QTest::mouseClick(menu->rows()[0], Qt::LeftButton);
    EXPECT_EQ(result, 0);

    // A fresh menu is needed to see the dismissal. The result still holds 0 from the first one, so
    // -1 can only come from Escape.
    SolvaneMenu *second = SolvaneMenu::open(anchor, {{"One", false, true}});
    QObject::connect(second, &SolvaneMenu::finished, [&](int i) { result = i; });
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_EQ(result, -1);
}

TEST_F(Controls, TimeRangeMenuReportsTheChoiceAndReturnsFocus)
{
    auto *control = new TimeRangeControl(TimeRangeControlVariant::medium, window.get());
    control->setPresets(standardTimeRangePresets());
    control->setActiveId(QStringLiteral("24h"));
    // Choices are collected in a list rather than one variable, so a choice reported twice would
    // fail the comparison.
    std::vector<QString> chosen;
    control->setOnSelected([&](const TimeRangePreset &p) { chosen.push_back(p.id); });
    int refreshes = 0;
    control->setOnRefresh([&] { ++refreshes; });
    control->move(10, 10);
    showWindow();

    auto *trigger = findByKey<SolvaneControl>(window.get(), "solvane-time-range-menu");
    ASSERT_TRUE(trigger);
    EXPECT_EQ(a11y(trigger)->text(QAccessible::Name), "Time range: Last 24 hours");
    trigger->setFocus(Qt::TabFocusReason);
    QTest::keyClick(trigger, Qt::Key_Return);
    QTest::keyClick(trigger, Qt::Key_Return); // a second activation opens no second menu
    // Lets queued work run before the menus are counted, so a second menu opened late by the
    // repeated Return would be found too.
    QApplication::processEvents();
    const auto menus = window->findChildren<SolvaneMenu *>();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_TRUE(a11y(trigger)->state().expanded);
    // The already active preset still reports.
    QTest::mouseClick(menus[0]->rows()[2], Qt::LeftButton);
    // Closing the menu and handing focus back may finish through the event loop, so it is run
    // before focus and the expanded state are checked.
    QApplication::processEvents();
    EXPECT_EQ(chosen, std::vector<QString>{"24h"});
    EXPECT_TRUE(trigger->hasFocus());
    EXPECT_FALSE(a11y(trigger)->state().expanded);

    QTest::mouseClick(findByKey(window.get(), "solvane-time-range-refresh"), Qt::LeftButton);
    EXPECT_EQ(refreshes, 1);

    auto *compact = new TimeRangeControl(TimeRangeControlVariant::compact, window.get());
    // The handler is set on purpose: the compact variant has no refresh button even when there is
    // something to call.
    compact->setOnRefresh([] {});
    EXPECT_FALSE(findByKey(compact, "solvane-time-range-refresh"));
}

TEST_F(Controls, TimeRangeSegmentsHighlightTheActivePreset)
{
    auto *control = new TimeRangeControl(TimeRangeControlVariant::segments, window.get());
    control->setPresets(standardTimeRangePresets());
    // This id matches none of the standard presets, so it stands for a custom window and leaves
    // every segment unselected.
    control->setActiveId(QStringLiteral("12h"));
    QString chosen;
    control->setOnSelected([&](const TimeRangePreset &p) { chosen = p.id; });
    showWindow();
    for (auto *w : window->findChildren<SolvaneControl *>())
        EXPECT_FALSE(a11y(w)->state().selected) << "a custom window highlights nothing";
    QTest::mouseClick(findByKey(window.get(), "solvane-time-range-segment-7d"), Qt::LeftButton);
    EXPECT_EQ(chosen, "7d");
}

TEST_F(Controls, SegmentedAndThemePickerReport)
{
    auto *seg = new SolvaneSegmented({{"auto", "Auto"}, {"compact", "Compact"}, {"comfortable", "Comfortable"}},
                                     window.get());
    seg->setSelected("compact");
    QString chosen;
    // The callback is attached after the initial selection, so the value stays empty until the
    // click below reports.
    seg->setOnChanged([&](const QString &v) { chosen = v; });
    // The height depends on the width through wrapping, so it is asked for at the width the
    // control is about to get.
    seg->resize(400, seg->heightForWidth(400));
    auto *picker = new SolvaneThemePicker(AppearanceMode::dark, window.get());
    std::optional<AppearanceMode> mode;
    picker->setOnChanged([&](AppearanceMode m) { mode = m; });
    picker->setGeometry(0, 100, 700, picker->heightForWidth(700));
    showWindow();

    QTest::mouseClick(findByKey(seg, "solvane-segment-compact"), Qt::LeftButton);
    EXPECT_EQ(chosen, "compact") << "the selected segment still reports";
    EXPECT_TRUE(a11y(findByKey(seg, "solvane-segment-compact"))->state().selected);

    auto *hc = findByKey(picker, "solvane-theme-cell-highContrast");
    ASSERT_TRUE(hc);
    EXPECT_EQ(a11y(hc)->text(QAccessible::Name), "High contrast");
    // The cell is focused directly and activated with Space, which covers the keyboard path; the
    // segment above covered the mouse.
    hc->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hc, Qt::Key_Space);
    EXPECT_EQ(mode, AppearanceMode::highContrast);
    // The picker only reports the new mode. The check mark stays on dark, the mode it was built
    // with, because nobody has handed the new one back to it.
    EXPECT_TRUE(findByKey(picker, "solvane-theme-check-dark")->isVisible());
    EXPECT_FALSE(findByKey(picker, "solvane-theme-check-light")->isVisible());
    // The light cell has its own ground widget to find, while the system cell has none under that
    // key.
    EXPECT_TRUE(findByKey(picker, "solvane-theme-ground-light"));
    EXPECT_FALSE(findByKey(picker, "solvane-theme-ground-system"));

    // At 120 pixels there is no room for cells side by side, so the grid falls back to a single
    // column.
    picker->resize(120, picker->heightForWidth(120));
    EXPECT_EQ(picker->columns(), 1);
}

TEST_F(Controls, SettingRowValueMovesUnderTheLabelWhenNarrow)
{
    auto *row = new SolvaneSettingRow(QStringLiteral("Notification sound"), window.get());
    row->setValue(QStringLiteral("Default alarm tone"));
    row->setSubtitle(QStringLiteral("Plays on new alarms"));
    row->setKind(SolvaneRowKind::select);
    row->resize(600, row->heightForWidth(600));
    showWindow();
    EXPECT_TRUE(row->valueInline());
    EXPECT_TRUE(findByKey(row, "solvane-setting-row-value-inline")->isVisible());
    EXPECT_FALSE(findByKey(row, "solvane-setting-row-kind-glyph")->isVisible()) << "select rows have no glyph";
    // Height with the value beside the label, kept to show that the narrow layout grows taller
    // once the value takes a line of its own.
    const int wide = row->height();
    row->resize(180, row->heightForWidth(180));
    EXPECT_FALSE(row->valueInline());
    EXPECT_TRUE(findByKey(row, "solvane-setting-row-value-reflowed")->isVisible());
    EXPECT_GT(row->height(), wide);
    // The accessible value is checked in the narrow layout, where the inline label is no longer
    // the one in use.
    EXPECT_EQ(a11y(row)->text(QAccessible::Value), "Default alarm tone");

    row->setAttention(true);
    EXPECT_TRUE(findByKey(row, "solvane-setting-row-attention-glyph")->isVisible());
    row->setSelected(true);
    EXPECT_TRUE(findByKey(row, "solvane-setting-row-selection-bar")->isVisible());
    EXPECT_EQ(findByKey(row, "solvane-setting-row-selection-bar")->width(), 3);
}

// Stands in for a confirmation dialog. The task starts at once, so the count goes up before the
// first suspension, and the zero sleep then makes the answer arrive through the event loop. The
// answer is copied into the coroutine when called, but the counter is a pointer and must outlive
// the task.
QCoro::Task<bool> answerLater(bool answer, int *asked)
{
    ++*asked;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return answer;
}

TEST_F(Controls, SwitchRowAsksBeforeTurningOff)
{
    auto *row = new SolvaneSwitchRow(QStringLiteral("Push alerts"), false, window.get());
    std::vector<bool> changes;
    int asked = 0;
    bool answer = false;
    row->setOnChanged([&](bool v) { changes.push_back(v); });
    // The lambda reads the answer by reference each time it is asked, so changing the variable
    // later changes the reply to the next question.
    row->setConfirmOff([&]() { return answerLater(answer, &asked); });
    row->resize(400, row->heightForWidth(400));
    showWindow();
    EXPECT_EQ(a11y(row)->role(), QAccessible::CheckBox);

    // The row starts off, so this toggle turns it on and reports true without calling the confirm
    // callback.
    vo::test::runTask(row->toggle());
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(asked, 0) << "turning on never asks";

    // Puts the row on explicitly, so the next toggle is a turn-off and has to ask first.
    row->setValue(true);
    EXPECT_TRUE(a11y(row)->state().checked);
    // This toggle is held unfinished at the question, which makes the row busy. The second toggle
    // returns without asking, and only then is the first one run to its end, so the count is 1 and
    // the refusal adds no change.
    auto first = row->toggle();
    EXPECT_TRUE(row->isBusy());
    vo::test::runTask(row->toggle()); // ignored while the question is open
    vo::test::runTask(std::move(first));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(changes.size(), 1u) << "a refusal changes nothing";

    // The same path with consent: the question is asked again, false is reported after the earlier
    // true, and the row is no longer busy.
    answer = true;
    vo::test::runTask(row->toggle());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(row->isBusy());
}

TEST_F(Controls, SwitchAnimatesOnTheClockAndJumpsUnderReducedMotion)
{
    auto *row = new SolvaneSwitchRow(QStringLiteral("Sound"), false, window.get());
    showWindow();
    row->setValue(true);
    // No time has passed on the test clock since the value changed, so the thumb is still at its
    // starting end.
    EXPECT_DOUBLE_EQ(row->displaySwitch()->position(), 0);
    // 75 ms lands inside the animation, so the position is strictly between the ends. Another 100
    // ms, 175 in total, is enough to finish it.
    step(75);
    EXPECT_GT(row->displaySwitch()->position(), 0);
    EXPECT_LT(row->displaySwitch()->position(), 1);
    step(100);
    EXPECT_DOUBLE_EQ(row->displaySwitch()->position(), 1);

    ReducedMotion::setAnimationsDisabled(true);
    row->setValue(false);
    // No step is taken here: with animations disabled the position must already be at the end when
    // the setter returns.
    EXPECT_DOUBLE_EQ(row->displaySwitch()->position(), 0);
}

TEST_F(Controls, DiscloseRowKeepsContentUntilCollapsed)
{
    auto *content = new QLabel(QStringLiteral("Details"));
    auto *row = new SolvaneDiscloseRow(QStringLiteral("Advanced"), content, window.get());
    std::optional<bool> asked;
    row->setOnChanged([&](bool v) { asked = v; });
    showWindow();
    // A click on the header only asks for the change through the callback. The test then expands
    // the row itself, as an owner would.
    QTest::mouseClick(row->header(), Qt::LeftButton);
    EXPECT_EQ(asked, true);

    row->setExpanded(true);
    step(250);
    EXPECT_TRUE(content->isVisible());
    row->setExpanded(false);
    // During the collapse the content is still mounted, so it can be seen closing, but it is
    // disabled. It is unmounted only once the animation has run out.
    EXPECT_TRUE(row->isCollapsing());
    EXPECT_TRUE(row->contentMounted());
    EXPECT_FALSE(content->isEnabled()) << "collapsing content takes no focus";
    step(250);
    EXPECT_FALSE(row->contentMounted());

    ReducedMotion::setAnimationsDisabled(true);
    row->setExpanded(true);
    row->setExpanded(false);
    EXPECT_FALSE(row->contentMounted()) << "with reduced motion it goes at once";
}

TEST_F(Controls, ListCardBorderFollowsPressAndHover)
{
    auto *card = new SolvaneListCard(QStringLiteral("Boiler house"), 0xE0FF, window.get());
    int taps = 0;
    card->setOnTap([&] { ++taps; });
    card->resize(320, card->heightForWidth(320));
    // With animations off the border takes its final colour at once, so the checks below need no
    // clock steps.
    ReducedMotion::setAnimationsDisabled(true);
    showWindow();
    const auto &c = voColors(card);
    // The pointer is never really moved over the card offscreen, so the enter event is built and
    // sent by hand.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(card, &enter);
    ASSERT_TRUE(card->isHovered());
    EXPECT_EQ(card->borderColor(), withAlpha(c.accent, 0.4));
    QTest::mousePress(card, Qt::LeftButton);
    EXPECT_EQ(card->borderColor(), withAlpha(c.accent, 0.7));
    // Release counts the tap and returns the border to 0.4 rather than to the resting colour,
    // because the card is still hovered.
    QTest::mouseRelease(card, Qt::LeftButton);
    EXPECT_EQ(card->borderColor(), withAlpha(c.accent, 0.4));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(card->toolTip().isEmpty());

    // Three words of 40 wide letters, far more than a card 240 pixels wide can show. The tooltip
    // appears only for such a cut title; the short one above has none.
    auto *longCard = new SolvaneListCard(QString(40, QChar('W')) + " " + QString(40, QChar('W')) + " " +
                                             QString(40, QChar('W')),
                                         0xE0FF, window.get());
    longCard->resize(240, longCard->heightForWidth(240));
    // The window is already visible, and Qt does not show children added after that by itself.
    longCard->show();
    EXPECT_TRUE(longCard->titleOverflows());
    EXPECT_FALSE(longCard->toolTip().isEmpty());
}

TEST_F(Controls, NavRailSelectsAndTicksOnTheMinute)
{
    // Half a second before the hour, so a small advance crosses a minute boundary and changes both
    // hour and minute.
    vo::test::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(10, 59, 59, 500), Qt::UTC));
    // The last field marks the item that carries the alert badge, here only "Alerts".
    const QList<SolvaneNavItem> items = {{"Overview", 0xE0FF, false}, {"Alerts", 0xE05A, true}};
    auto *rail = new SolvaneNavRail(items, RailDensity::expanded, window.get());
    // The rail gets both a way to read the time and the clock that runs its timer, so the test
    // controls when it ticks.
    rail->setClock([&] { return clock.now(); }, &clock);
    rail->setBadge(AlertBadgeSummary{true, 3});
    rail->setSelectedIndex(1);
    int selected = -1;
    rail->setOnSelect([&](int i) { selected = i; });
    rail->resize(220, 500);
    showWindow();

    EXPECT_FALSE(rail->items()[0]->badge()) << "only badge items show it";
    ASSERT_TRUE(rail->items()[1]->badge());
    EXPECT_EQ(rail->items()[1]->badge()->text(), "3");
    EXPECT_EQ(rail->items()[1]->badge()->fillColor(), voColors(rail).alarm);
    QTest::mouseClick(rail->items()[0], Qt::LeftButton);
    // The rail reports index 0 but keeps item 1 selected until it is told otherwise through
    // setSelectedIndex.
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(a11y(rail->items()[1])->state().selected);

    EXPECT_EQ(rail->railClock()->text(), "10:59");
    // Exactly the time left until 11:00:00, so the timer has to be aimed at the minute boundary
    // and not a full minute ahead.
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(rail->railClock()->text(), "11:00");
    // The medium density has no clock, and its timer must go with it, or it would keep firing for
    // a label that no longer exists.
    rail->setDensity(RailDensity::medium);
    EXPECT_FALSE(rail->railClock());
    EXPECT_EQ(clock.pendingTimers(), 0) << "the clock's timer is cancelled with it";
}

} // namespace
