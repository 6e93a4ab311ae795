// The controls driven offscreen: clicks, keys and focus, found by key.

#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_disclose_row.h"
#include "app/design_system/components/controls/solvane_header.h"
#include "app/design_system/components/controls/solvane_list_card.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/overlays/solvane_menu.h"
#include "app/design_system/components/controls/solvane_nav_rail.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "app/design_system/components/controls/solvane_segmented.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/controls/solvane_theme_picker.h"
#include "app/design_system/components/controls/time_range_control.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/ui_context.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QBackingStore>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QCoroTimer>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

using namespace vo;
using vo::test::findByKey;

// Drives real widgets in a window: synthetic clicks, keys and events go in, and the results are
// read from callbacks, accessibility states, geometry and rendered pixels. A control without a
// layout around it is sized by hand, mostly from sizeHint() or heightForWidth(), before it is
// clicked or measured. Calls that answer later return a task, which a test keeps while it plays
// the user and hands to runTask() to collect the answer. Animations move only as far as step()
// takes them, so a half-finished state can be checked. This helper gives what a screen reader
// would be told about a widget.
QAccessibleInterface *a11y(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w);
}

// Adds nothing to the shared fixture but a suite name; the window the tests put their widgets in
// is inherited from it.
class Controls : public vo::test::ControlsTest {};

// A tip shown literally is read as its words: a screen reader, which takes a
// tip as the description, hears neither the markup that keeps it literal nor
// a label given a role lose its words.
TEST_F(Controls, TipsAndHeadingsAreReadAsTheirWords)
{
    // The name holds a tag-like piece and an ampersand, so a tip handed on with its markup, or
    // stripped of it carelessly, would not read back the same.
    auto *tile = new QWidget(window.get());
    tile->setToolTip(plainToolTip(QStringLiteral("Tank <2> & pump")));
    // One interface is kept through three tips, so the expectations hold only if the description
    // is worked out when it is asked for, not stored when the interface is made.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(tile);
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("Tank <2> & pump"));
    tile->setToolTip(plainToolTip(QStringLiteral("Boiler 1")));
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("Boiler 1"));
    // Clearing the tip has to clear the description too, or a reader would go on hearing the last
    // one.
    tile->setToolTip(QString());
    EXPECT_EQ(iface->text(QAccessible::Description), QString());

    // A widget with a description of its own keeps it: the tip stands in only where none was set.
    auto *gate = new QWidget(window.get());
    gate->setAccessibleDescription(QStringLiteral("Read-only while viewing as someone else"));
    gate->setToolTip(plainToolTip(QStringLiteral("Actions are off")));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(gate)->text(QAccessible::Description),
              QStringLiteral("Read-only while viewing as someone else"));

    auto *heading =
        new SolvaneTextLabel(QStringLiteral("Report filed"), QStringLiteral("title"),
                             &VorantisTypography::titleLarge, &VorantisColors::textPrimary, window.get());
    // The role is given after the label is built; it must change what the label is announced as
    // and leave its text as its name.
    setAccessibleRole(heading, QAccessible::Heading);
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(heading);
    EXPECT_EQ(read->role(), QAccessible::Heading);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Report filed"));
    // The name has to follow the text through the interface already handed out.
    heading->setText(QStringLiteral("Saved on this device"));
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Saved on this device"));
}

// Takes one button through its three states in turn: with a handler, loading, and with no handler.
// The running count of presses shows which inputs got through.
TEST_F(Controls, ButtonClickKeyboardAndLoading)
{
    int presses = 0;
    auto *button = new SolvaneButton(QStringLiteral("Acknowledge"), window.get());
    button->setOnPressed([&] { ++presses; });
    // No layout places this button, so it takes its own hint as its size; mouseClick() aims at the
    // middle of that area.
    button->resize(button->sizeHint());
    showWindow();

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(button->focusRingShown()) << "a mouse click gives no ring";

    // Tab as the focus reason, followed by a key press, is keyboard use, which is what brings the
    // ring that the mouse click did not.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(button->focusRingShown());
    // The ring's widget reaches 3 beyond the button on each side: a 120 by 44 button at 0,0 gets a
    // ring at -3,-3 that is 126 by 50. The two rectangles compare directly only while both are in
    // the same parent's coordinates.
    EXPECT_EQ(button->focusRing()->geometry(), button->geometry().adjusted(-3, -3, 3, 3));

    // The hint is compared across the change because a layout would otherwise shift the button's
    // neighbours when loading starts.
    const QSize before = button->size();
    button->setLoading(true);
    EXPECT_EQ(button->sizeHint(), before);
    // Mouse and keyboard are both tried while loading, and the count has to stay at 2.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(a11y(button)->state().disabled);
    EXPECT_EQ(a11y(button)->role(), QAccessible::Button);
    // Spinner and content both exist while loading and only their visibility differs, so the
    // content is still there to come back.
    EXPECT_TRUE(findByKey(button, "solvane-button-spinner")->isVisible());
    EXPECT_FALSE(findByKey(button, "solvane-button-content")->isVisible());

    // An empty handler leaves nothing to press, so the button also leaves the tab order.
    button->setOnPressed({});
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

// Makes the content of a menu from pairs of label and enabled. A row whose label equals the
// selected one is marked as chosen; with the default empty string, no row with a real label is.
SolvaneMenu::ContentBuilder rowsOf(QList<std::pair<QString, bool>> rows, QString selected = {})
{
    // The rows are captured by copy because the callers pass temporaries, and the builder must not
    // depend on their lifetime.
    return [rows, selected](SolvaneMenu &menu) {
        QList<QWidget *> widgets;
        for (const auto &[label, enabled] : rows) {
            std::function<void()> tap;
            // Only an enabled row gets a tap function; the empty one left otherwise is what makes
            // a row disabled. The value popped is a QString, the type the callers ask for, and a
            // different type here would fail their cast.
            if (enabled)
                tap = [&menu, label] { menu.pop(label); };
            widgets.push_back(new SolvaneMenuItem(label, label == selected, tap));
        }
        return solvaneMenuColumn(widgets);
    };
}

// Opens a menu of two enabled rows and a disabled last one, walks the focus through it by
// keyboard, and ends by choosing the row it began on.
TEST_F(Controls, MenuPopsTheValueOfItsContent)
{
    auto *anchor = new SolvaneButton(QStringLiteral("Pick"), window.get());
    anchor->setOnPressed([] {});
    anchor->setGeometry(100, 500, 120, 44);
    showWindow();

    // The task is kept rather than run here: waiting for it now would never end, as the choice it
    // waits for is made further down.
    auto pick =
        showSolvaneMenu<QString>(anchor, rowsOf({{"One", true}, {"Two", true}, {"Off", false}}, "Two"));
    // Lets the events posted by the opening run, so the panel has its place and the focus has
    // settled before they are read.
    QApplication::processEvents();
    auto *menu = window->findChild<SolvaneMenu *>();
    ASSERT_TRUE(menu);
    const auto items = menu->items();
    // The checks below index rows 0 to 2, so a wrong count has to end the test here.
    ASSERT_EQ(items.size(), 3);
    // More room above than below: the panel opens upwards.
    EXPECT_LE(menu->panel()->geometry().bottom(), 500 + 8);
    EXPECT_TRUE(items[1]->hasFocus()) << "focus lands on the chosen row";
    EXPECT_EQ(a11y(items[1])->role(), QAccessible::Button);
    EXPECT_TRUE(a11y(items[1])->state().selected);
    EXPECT_TRUE(a11y(items[2])->state().disabled);
    // Arrows and Tab stay inside the menu and skip the disabled row.
    QTest::keyClick(items[1], Qt::Key_Down);
    // From row 1, Down meets row 2, which is disabled, passes over it and starts again at row 0.
    EXPECT_TRUE(items[0]->hasFocus()) << "wraps past the disabled last row";
    // Tab steps like Down, from row 0 to row 1, and does not leave for the window behind.
    QTest::keyClick(items[0], Qt::Key_Tab);
    EXPECT_TRUE(items[1]->hasFocus());
    // Home and End go to the first and the last row that can be chosen.
    QTest::keyClick(items[1], Qt::Key_Home);
    EXPECT_TRUE(items[0]->hasFocus());
    // The last row is disabled, so End stops at row 1.
    QTest::keyClick(items[0], Qt::Key_End);
    EXPECT_TRUE(items[1]->hasFocus());
    // A click on the disabled row must neither choose it nor count as a click outside that would
    // close the menu.
    QTest::mouseClick(items[2], Qt::LeftButton);
    EXPECT_FALSE(menu->isClosing()) << "a disabled row cannot be chosen";
    // Return chooses the focused row, and only then is the kept task run to its end; it is moved
    // in because a task has a single owner.
    QTest::keyClick(items[1], Qt::Key_Return);
    EXPECT_EQ(vo::test::runTask(std::move(pick)), std::optional<QString>("Two"));
}

// Tries three ways of leaving without a choice: Escape, a click beside the panel, and the loss of
// the window. In each the waiting caller must get an empty optional rather than wait for ever.
TEST_F(Controls, MenuDismissedGivesNothing)
{
    auto *anchor = new SolvaneButton(QStringLiteral("Pick"), window.get());
    anchor->setOnPressed([] {});
    anchor->setGeometry(100, 100, 120, 44);
    showWindow();

    auto byKey = showSolvaneMenu<QString>(anchor, rowsOf({{"One", true}}));
    QApplication::processEvents();
    // The key goes to the menu itself, not to one of its rows.
    QTest::keyClick(window->findChild<SolvaneMenu *>(), Qt::Key_Escape);
    EXPECT_EQ(vo::test::runTask(std::move(byKey)), std::nullopt);
    // The answer comes before the menu has faded, so time is moved on well past the fade. The
    // deletion that follows is a deferred one, which processEvents() outside a running event loop
    // does not carry out, so it is sent by hand.
    step(200);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A menu left over here would be the one found by the next lookup, so the test stops instead
    // of clicking on the wrong one.
    ASSERT_FALSE(window->findChild<SolvaneMenu *>()) << "gone once faded out";

    auto byBarrier = showSolvaneMenu<QString>(anchor, rowsOf({{"One", true}}));
    QApplication::processEvents();
    // The point is in the menu's own coordinates, far from the panel that hangs by the anchor near
    // 100,100. The menu takes the click because it covers the area around its panel as well.
    QTest::mouseClick(window->findChild<SolvaneMenu *>(), Qt::LeftButton, {}, QPoint(700, 550));
    EXPECT_EQ(vo::test::runTask(std::move(byBarrier)), std::nullopt);
    step(200);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window->findChild<SolvaneMenu *>()) << "gone once faded out";

    // The window going away answers the waiting caller too.
    auto gone = showSolvaneMenu<QString>(anchor, rowsOf({{"One", true}}));
    QApplication::processEvents();
    // Destroys the anchor and the open menu while the task still waits on them. This has to be the
    // last case, since the anchor pointer and the window are gone afterwards.
    window.reset();
    EXPECT_EQ(vo::test::runTask(std::move(gone)), std::nullopt);
}

// Follows one menu through opening and closing in steps of 60, where two steps complete a fade,
// then repeats both with animations off and no steps at all.
TEST_F(Controls, MenuFadesInAndOutUnlessMotionIsReduced)
{
    auto *anchor = new SolvaneButton(QStringLiteral("Pick"), window.get());
    anchor->setOnPressed([] {});
    anchor->setGeometry(100, 100, 120, 44);
    showWindow();

    // Opens the menu directly instead of through a task, so its opacity can be read from the first
    // moment. The guarded pointer turns null when the menu is deleted, which is how its end is
    // seen below.
    QPointer<SolvaneMenu> menu = SolvaneMenu::open(anchor, rowsOf({{"One", true}}));
    EXPECT_DOUBLE_EQ(menu->panelOpacity(), 0);
    // Half of the 120 the fade takes, so the opacity must lie strictly between its ends.
    step(60);
    EXPECT_GT(menu->panelOpacity(), 0);
    EXPECT_LT(menu->panelOpacity(), 1);
    step(60);
    EXPECT_DOUBLE_EQ(menu->panelOpacity(), 1);
    // The result carries its value type-erased and optional. Reading it without a check is right
    // here because a row was chosen; after a dismissal there would be no value to read.
    std::optional<QString> chosen;
    QObject::connect(menu, &SolvaneMenu::closed,
                     [&](const SolvaneMenuResult &r) { chosen = std::any_cast<QString>(*r.value); });
    QTest::mouseClick(menu->items()[0], Qt::LeftButton);
    // Checked straight after the click with no step between, so a caller does not have to wait for
    // the animation.
    EXPECT_EQ(chosen, "One") << "the value is reported before the fade-out";
    step(60);
    // The menu must outlive its own fade-out, and the next lines read from it.
    ASSERT_TRUE(menu);
    EXPECT_LT(menu->panelOpacity(), 1);
    EXPECT_TRUE(menu->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a closing menu takes no input";
    // Completes the 120 of the fade-out; the pointer turns null only after the deferred deletion
    // has been sent.
    step(60);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(menu);

    // With animations off the panel is opaque as soon as it opens, and after dismiss() only the
    // deferred deletion is left to do.
    UiContext::current().setAnimationsDisabled(true);
    menu = SolvaneMenu::open(anchor, rowsOf({{"One", true}}));
    EXPECT_DOUBLE_EQ(menu->panelOpacity(), 1);
    menu->dismiss();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(menu);
}

// The anchor ends at 64 in a window 300 high, which leaves 236 below it. Thirty rows would have
// less than 8 each there, so the panel has to scroll.
TEST_F(Controls, MenuPanelScrollsWhenTallerThanTheRoom)
{
    window->resize(400, 300);
    auto *anchor = new SolvaneButton(QStringLiteral("Pick"), window.get());
    anchor->setOnPressed([] {});
    anchor->setGeometry(20, 20, 120, 44);
    showWindow();
    QList<std::pair<QString, bool>> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back({QStringLiteral("Row %1").arg(i), true});
    // The chosen row is the last, so opening the menu has to scroll all the way down to show where
    // the focus is.
    QPointer<SolvaneMenu> menu = SolvaneMenu::open(anchor, rowsOf(rows, "Row 29"));
    // The panel (with its shadow margin) stays inside the safe area below the anchor.
    EXPECT_LE(menu->panel()->geometry().bottom(), 300 - 8 + 8);
    EXPECT_GE(menu->panel()->width(), SolvaneMenu::kMinWidth);
    for (auto *row : menu->items())
        EXPECT_EQ(row->height(), row->sizeHint().height()) << "the bar takes no width from the labels";
    auto *last = menu->items().last();
    EXPECT_TRUE(last->hasFocus());
    // The visible region of a widget that its parents clip away is empty, so anything left of it
    // means the row was brought into view, at least in part.
    EXPECT_TRUE(last->visibleRegion().isEmpty() == false) << "the focused row is scrolled into view";
}

// Follows one choice from the trigger through the menu and back: the trigger opens it, a row
// reports, the menu closes, and the focus returns to the trigger.
TEST_F(Controls, TimeRangeMenuReportsTheChoiceAndReturnsFocus)
{
    auto *control = new TimeRangeControl(TimeRangeControlVariant::medium, window.get());
    control->setPresets(standardTimeRangePresets());
    control->setActiveId(QStringLiteral("24h"));
    std::vector<QString> chosen;
    control->setOnSelected([&](const TimeRangePreset &p) { chosen.push_back(p.id); });
    int refreshes = 0;
    control->setOnRefresh([&] { ++refreshes; });
    control->move(10, 10);
    showWindow();

    auto *trigger = findByKey<SolvaneControl>(window.get(), "solvane-time-range-menu");
    ASSERT_TRUE(trigger);
    // The name joins what the control is with the preset in force, so a reader hears the current
    // range without opening the menu.
    EXPECT_EQ(a11y(trigger)->text(QAccessible::Name), "Time range: Last 24 hours");
    trigger->setFocus(Qt::TabFocusReason);
    QTest::keyClick(trigger, Qt::Key_Return);
    QTest::keyClick(trigger, Qt::Key_Return); // a second activation opens no second menu
    QApplication::processEvents();
    const auto menus = window->findChildren<SolvaneMenu *>();
    // Exactly one menu must be open after two activations, and the lines below take the first.
    ASSERT_EQ(menus.size(), 1);
    EXPECT_TRUE(a11y(trigger)->state().expanded);
    ASSERT_EQ(menus[0]->items().size(), 9);
    // The row at index 2 is the one for the active id, 24h, so the menu opens with the current
    // preset marked.
    EXPECT_TRUE(menus[0]->items()[2]->isSelected());
    // The already active preset still reports.
    QTest::mouseClick(menus[0]->items()[2], Qt::LeftButton);
    // The click only answers the menu; the control waiting on that answer goes on when events run,
    // and its report, the focus and the collapsed state are checked after that.
    QApplication::processEvents();
    EXPECT_EQ(chosen, std::vector<QString>{"24h"});
    EXPECT_TRUE(trigger->hasFocus());
    EXPECT_FALSE(a11y(trigger)->state().expanded);

    QTest::mouseClick(findByKey(window.get(), "solvane-time-range-refresh"), Qt::LeftButton);
    EXPECT_EQ(refreshes, 1);

    // The compact form has no refresh button even when it is given a handler for one.
    auto *compact = new TimeRangeControl(TimeRangeControlVariant::compact, window.get());
    compact->setOnRefresh([] {});
    EXPECT_FALSE(findByKey(compact, "solvane-time-range-refresh"));
}

// Gives the control an active id that none of its segments carries, and checks that this neither
// marks a segment nor stops one from being chosen.
TEST_F(Controls, TimeRangeSegmentsHighlightTheActivePreset)
{
    auto *control = new TimeRangeControl(TimeRangeControlVariant::segments, window.get());
    control->setPresets(standardTimeRangePresets());
    control->setActiveId(QStringLiteral("12h"));
    QString chosen;
    control->setOnSelected([&](const TimeRangePreset &p) { chosen = p.id; });
    showWindow();
    // Goes through the controls in the window rather than one segment, so a fallback to the first
    // or the nearest preset would be caught.
    for (auto *w : window->findChildren<SolvaneControl *>())
        EXPECT_FALSE(a11y(w)->state().selected) << "a custom window highlights nothing";
    QTest::mouseClick(findByKey(window.get(), "solvane-time-range-segment-7d"), Qt::LeftButton);
    EXPECT_EQ(chosen, "7d");
}

// Two pickers that report a choice by value. Each is also checked for what it shows as chosen,
// which is a separate matter from what it reports.
TEST_F(Controls, SegmentedAndThemePickerReport)
{
    // Each option is a value and its label; the callback gets the value, such as compact, not the
    // words shown.
    auto *seg = new SolvaneSegmented(
        {{"auto", "Auto"}, {"compact", "Compact"}, {"comfortable", "Comfortable"}}, window.get());
    seg->setSelected("compact");
    QString chosen;
    seg->setOnChanged([&](const QString &v) { chosen = v; });
    seg->resize(400, seg->heightForWidth(400));
    auto *picker = new SolvaneThemePicker(AppearanceMode::dark, window.get());
    std::optional<AppearanceMode> mode;
    picker->setOnChanged([&](AppearanceMode m) { mode = m; });
    // Set below the segmented control so the two do not cover each other and the clicks reach the
    // right one.
    picker->setGeometry(0, 100, 700, picker->heightForWidth(700));
    showWindow();

    QTest::mouseClick(findByKey(seg, "solvane-segment-compact"), Qt::LeftButton);
    EXPECT_EQ(chosen, "compact") << "the selected segment still reports";
    EXPECT_TRUE(a11y(findByKey(seg, "solvane-segment-compact"))->state().selected);

    auto *hc = findByKey(picker, "solvane-theme-cell-highContrast");
    ASSERT_TRUE(hc);
    EXPECT_EQ(a11y(hc)->text(QAccessible::Name), "High contrast");
    hc->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hc, Qt::Key_Space);
    // The choice is only reported. The picker goes on marking dark, as the next check shows, until
    // its owner gives it the new mode.
    EXPECT_EQ(mode, AppearanceMode::highContrast);
    EXPECT_TRUE(findByKey(picker, "solvane-theme-check-dark")->isVisible());
    EXPECT_FALSE(findByKey(picker, "solvane-theme-check-light")->isVisible());
    // The light cell has a ground of its own to draw on; the system cell has none under that kind
    // of key.
    EXPECT_TRUE(findByKey(picker, "solvane-theme-ground-light"));
    EXPECT_FALSE(findByKey(picker, "solvane-theme-ground-system"));

    // At 120 wide there is no room for two cells side by side, so the form falls back to a single
    // column.
    picker->resize(120, picker->heightForWidth(120));
    EXPECT_EQ(picker->columns(), 1);
}

// Shows the same row wide and then narrow, and then turns on its attention mark and its selection
// bar.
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
    // The glyph may be missing altogether or be there and hidden; either is right, so the pointer
    // is tested before its visibility.
    const QWidget *kindGlyph = findByKey(row, "solvane-setting-row-kind-glyph");
    EXPECT_FALSE(kindGlyph && kindGlyph->isVisible()) << "select rows have no glyph";
    // Kept from the wide form, since moving the value to a line of its own must make the row
    // taller than this.
    const int wide = row->height();
    row->resize(180, row->heightForWidth(180));
    EXPECT_FALSE(row->valueInline());
    EXPECT_TRUE(findByKey(row, "solvane-setting-row-value-reflowed")->isVisible());
    EXPECT_GT(row->height(), wide);
    // What is read out as the value does not depend on which of the two places shows it.
    EXPECT_EQ(a11y(row)->text(QAccessible::Value), "Default alarm tone");

    row->setAttention(true);
    QWidget *mark = findByKey(row, "solvane-setting-row-attention-glyph");
    EXPECT_TRUE(mark->isVisible());
    // The mark is the alert glyph, not the crossed-out wifi that means offline.
    QImage drawn(row->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // Only the children are drawn, without the row's background, so the alpha in the image is the
    // ink of the parts and nothing else.
    row->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // Cuts out the mark by its own geometry, which fits the picture because the mark is placed in
    // the row's coordinates.
    drawn = drawn.copy(mark->geometry());
    // Draws a glyph alone at the size of the cut-out and counts the pixels whose alpha differs by
    // more than 64. Soft edges are forgiven: 255 against 200 differs by 55 and does not count, 200
    // against 120 differs by 80 and does.
    const auto unlike = [&](char16_t glyph) {
        QImage alone(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        QPainter p(&alone);
        icons::paintIcon(p, QRectF(QPointF(0, 0), QSizeF(alone.size())), glyph, alone.height(),
                         voColors(row).warning);
        // Painting has to be finished before the pixels are read.
        p.end();
        int differ = 0;
        for (int y = 0; y < alone.height(); ++y)
            for (int x = 0; x < alone.width(); ++x)
                differ += std::abs(qAlpha(alone.pixel(x, y)) - qAlpha(drawn.pixel(x, y))) > 64 ? 1 : 0;
        return differ;
    };
    // Compares the two counts instead of asking for none, because the mark need not match a fresh
    // drawing to the pixel, only be nearer to the alert than to the other glyph.
    EXPECT_LT(unlike(icons::attention), unlike(icons::offline));
    row->setSelected(true);
    EXPECT_TRUE(findByKey(row, "solvane-setting-row-selection-bar")->isVisible());
    EXPECT_EQ(findByKey(row, "solvane-setting-row-selection-bar")->width(), 3);
}

// Rows of ink (any alpha) in a widget painted on a clear image.
std::pair<int, int> inkRows(QWidget *widget)
{
    // Gives the first and last row that holds any ink. It starts clear and leaves out the widget's
    // own background, which would otherwise count as ink over the full height.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Both stay at -1 when nothing was drawn, so a blank widget fails a check for a first row at
    // or below the padding.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                // The first row is set once and the last is overwritten by each later one: ink in
                // rows 4 to 9 and 14 to 19 gives 4 and 19. One pixel settles a row, so the scan
                // then goes to the next.
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

// Lets a layout size a row whose label needs several lines, then checks that the height given is
// enough both in numbers and in the pixels drawn.
TEST_F(Controls, SettingRowGrowsWithALabelThatWraps)
{
    // In a card, as settings sections use it: the card's layout, not the
    // test, sizes the rows.
    auto *host = new QVBoxLayout(window.get());
    host->setContentsMargins(0, 0, 0, 0);
    auto *card = new SolvaneSettingCard(QStringLiteral("Passkeys"), window.get());
    auto *row = new SolvaneSettingRow(
        QStringLiteral("This is a shared demo account, so its sign-in and verification settings can't be "
                       "changed. On your own account, this is where you add passkeys and choose how you "
                       "prove it's you."));
    row->setKind(SolvaneRowKind::readOnly);
    // A short row after the long one shows whether the long one runs over what follows it.
    auto *next = new SolvaneSettingRow(QStringLiteral("YubiKey 5C"));
    next->setKind(SolvaneRowKind::readOnly);
    card->addRows({row, next});
    host->addWidget(card);
    // Takes the spare height of the window, so the card is not stretched and the row's height can
    // be compared exactly with what it needs.
    host->addStretch(1);
    window->resize(360, 600);
    showWindow();

    const double xs = row->spacing().xs;
    // A read-only row has no leading or trailing part: its label takes the whole width.
    PaintedText label = PaintedText::forWidget(row, row->typography().body, row->label());
    // Lays out the same text at the row's real width, as a measure that does not depend on the
    // row's own arithmetic.
    label.layout(row->width());
    // With fewer lines the label would hardly wrap, and the checks below would prove little.
    ASSERT_GE(label.lineCount(), 3);
    const double lineH = label.height() / label.lineCount();
    EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
    // The padding is 0.75 xs above and again below. With an xs of 8, that is 12 more than the
    // text.
    EXPECT_GE(row->height(), label.height() + 1.5 * xs);
    // The position is relative to the card, so it measures the card's own padding and not the
    // place in the window.
    EXPECT_EQ(row->y(), int(xs)) << "the row starts where the card's padding ends";
    EXPECT_LE(row->geometry().bottom(), next->y());

    const auto [first, last] = inkRows(row);
    EXPECT_GE(first, int(0.75 * xs)) << "first line starts at the top padding";
    EXPECT_LT(first, 0.75 * xs + lineH / 2);
    // In the same example three lines are 60 high, so ink must reach below 46: the last line is
    // drawn and not cut off.
    EXPECT_GT(last, 0.75 * xs + label.height() - lineH) << "last line is inside the row";
    EXPECT_LT(last, row->height());
}

// Stands in for a question put to the user. The count goes up before the wait, so it tells how
// often the question was asked, not how often it was answered; the counter must outlive the task.
QCoro::Task<bool> answerLater(bool answer, int *asked)
{
    ++*asked;
    // Even a wait of zero goes through the event loop, so the question stays open for a moment and
    // a second toggle can come in between.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return answer;
}

// Turns a switch on, then tries to turn it off with a refusal and with a consent. The list of
// changes and the number of questions together show what was reported and what was held back.
TEST_F(Controls, SwitchRowAsksBeforeTurningOff)
{
    auto *row = new SolvaneSwitchRow(QStringLiteral("Push alerts"), false, window.get());
    std::vector<bool> changes;
    int asked = 0;
    bool answer = false;
    row->setOnChanged([&](bool v) { changes.push_back(v); });
    // The answer is captured by reference, so setting it later changes what the next question
    // returns.
    row->setConfirmOff([&]() { return answerLater(answer, &asked); });
    row->resize(400, row->heightForWidth(400));
    showWindow();
    EXPECT_EQ(a11y(row)->role(), QAccessible::CheckBox);

    vo::test::runTask(row->toggle());
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(asked, 0) << "turning on never asks";

    // Puts the row on, so the next toggle is one towards off and has to ask.
    row->setValue(true);
    EXPECT_TRUE(a11y(row)->state().checked);
    // Kept without being run to its end, which leaves the question open and the row busy for the
    // lines that follow.
    auto first = row->toggle();
    EXPECT_TRUE(row->isBusy());
    vo::test::runTask(row->toggle()); // ignored while the question is open
    vo::test::runTask(std::move(first));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(changes.size(), 1u) << "a refusal changes nothing";

    // Now the question is answered with yes, so the change to off is reported, and the row is free
    // again when the task ends.
    answer = true;
    vo::test::runTask(row->toggle());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(row->isBusy());
}

// Reads the thumb's position from 0 for off to 1 for on, before, during and after the move.
TEST_F(Controls, SwitchAnimatesOnTheClockAndJumpsUnderReducedMotion)
{
    auto *row = new SolvaneSwitchRow(QStringLiteral("Sound"), false, window.get());
    showWindow();
    row->setValue(true);
    // Setting the value starts the move but does not jump, so the position is still 0 until time
    // passes.
    EXPECT_DOUBLE_EQ(row->displaySwitch()->position(), 0);
    step(75);
    EXPECT_GT(row->displaySwitch()->position(), 0);
    EXPECT_LT(row->displaySwitch()->position(), 1);
    // Brings the total to 175, enough for the move to have ended exactly on 1.
    step(100);
    EXPECT_DOUBLE_EQ(row->displaySwitch()->position(), 1);

    // With animations off the same call must land on the end position with no time passing.
    UiContext::current().setAnimationsDisabled(true);
    row->setValue(false);
    EXPECT_DOUBLE_EQ(row->displaySwitch()->position(), 0);
}

// Collapsing is a state of its own between open and closed: the content is still mounted for the
// animation but can no longer be used.
TEST_F(Controls, DiscloseRowKeepsContentUntilCollapsed)
{
    auto *content = new QLabel(QStringLiteral("Details"));
    auto *row = new SolvaneDiscloseRow(QStringLiteral("Advanced"), content, window.get());
    std::optional<bool> asked;
    row->setOnChanged([&](bool v) { asked = v; });
    showWindow();
    QTest::mouseClick(row->header(), Qt::LeftButton);
    // The callback gets the state that was asked for, true for a closed row; the row is then
    // opened by an explicit call.
    EXPECT_EQ(asked, true);

    row->setExpanded(true);
    step(250);
    EXPECT_TRUE(content->isVisible());
    row->setExpanded(false);
    // Read before any step, when the collapse has begun and nothing may have been removed yet.
    EXPECT_TRUE(row->isCollapsing());
    EXPECT_TRUE(row->contentMounted());
    EXPECT_FALSE(content->isEnabled()) << "collapsing content takes no focus";
    step(250);
    EXPECT_FALSE(row->contentMounted());

    UiContext::current().setAnimationsDisabled(true);
    row->setExpanded(true);
    // Opened and closed with no time between, which leaves no animation to wait for before the
    // content is removed.
    row->setExpanded(false);
    EXPECT_FALSE(row->contentMounted()) << "with reduced motion it goes at once";
}

// Sends hover, press, release and leave in order and reads the border after most of them; then
// checks the card's tip for a short and for a long title.
TEST_F(Controls, ListCardBorderFollowsPressAndHover)
{
    auto *card = new SolvaneListCard(QStringLiteral("Boiler house"), 0xE0FF, window.get());
    int taps = 0;
    card->setOnTap([&] { ++taps; });
    card->resize(320, card->heightForWidth(320));
    // With animations off the colours can be compared exactly after each event, without a step in
    // between.
    UiContext::current().setAnimationsDisabled(true);
    showWindow();
    const auto &c = voColors(card);
    // The enter event is made by hand, so the hover does not depend on where a real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(card, &enter);
    ASSERT_TRUE(card->isHovered());
    EXPECT_EQ(card->borderColor(), withAlpha(c.accent, 0.4));
    QTest::mousePress(card, Qt::LeftButton);
    // Press wins over hover while both hold: 0.7 of the accent instead of 0.4.
    EXPECT_EQ(card->borderColor(), withAlpha(c.accent, 0.7));
    QTest::mouseRelease(card, Qt::LeftButton);
    // The pointer is still inside after the release, so the border goes back to the hover
    // strength, not to its resting colour.
    EXPECT_EQ(card->borderColor(), withAlpha(c.accent, 0.4));
    EXPECT_EQ(taps, 1);
    // A title that fits needs no tip.
    EXPECT_TRUE(card->toolTip().isEmpty());
    // The hover has to end before the theme changes, or the border would be an accent tint rather
    // than the plain border colour.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    setTheme(window.get(), vorantisTheme(AppearanceMode::highContrast));
    // The colours are looked up again here because the ones taken earlier belong to the theme
    // before the change.
    EXPECT_EQ(card->borderColor(), voColors(card).border) << "the border follows an appearance change";

    // A title from a dashboard shows in its tip as typed, markup and all.
    const QString longTitle = QStringLiteral("<b>Tank</b> <img src=\"x.png\"> ") + QString(40, QChar('W')) +
                              " " + QString(40, QChar('W'));
    auto *longCard = new SolvaneListCard(longTitle, 0xE0FF, window.get());
    // Eighty wide letters cannot fit in 240, so the title is certain to overflow and the tip to be
    // needed.
    longCard->resize(240, longCard->heightForWidth(240));
    // Added after its window was shown, so it stays hidden until it is shown itself.
    longCard->show();
    EXPECT_TRUE(longCard->titleOverflows());
    // Reads the tip as rich text, the way it would be displayed. Had the markup not been escaped,
    // the bold tag and the image would vanish from the plain text and the comparison would fail.
    QTextDocument shown;
    shown.setHtml(longCard->toolTip());
    EXPECT_EQ(shown.toPlainText(), longTitle);
}

// Checks the rail's badge, its choice and its clock, with time that moves only when the test
// advances it.
TEST_F(Controls, NavRailSelectsAndTicksOnTheMinute)
{
    // Half a second before the hour. A clock that counted a full minute from its start would still
    // show the old time after the small advance below.
    vo::test::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(10, 59, 59, 500), Qt::UTC));
    const QList<SolvaneNavItem> items = {{"Overview", 0xE0FF, false}, {"Alerts", 0xE05A, true}};
    auto *rail = new SolvaneNavRail(items, RailDensity::expanded, window.get());
    // The rail takes the time from the function and its timers from the object, so both have to
    // come from the same clock.
    rail->setClock([&] { return clock.now(); }, &clock);
    rail->setBadge(AlertBadgeSummary{true, 3});
    rail->setSelectedIndex(1);
    int selected = -1;
    rail->setOnSelect([&](int i) { selected = i; });
    rail->resize(220, 500);
    showWindow();

    EXPECT_FALSE(rail->items()[0]->badge()) << "only badge items show it";
    // The badge is used through its pointer in the next lines, so it has to exist.
    ASSERT_TRUE(rail->items()[1]->badge());
    EXPECT_EQ(rail->items()[1]->badge()->text(), "3");
    EXPECT_EQ(rail->items()[1]->badge()->fillColor(), voColors(rail).alarm);
    QTest::mouseClick(rail->items()[0], Qt::LeftButton);
    // A click only reports the index: item 1 stays the selected one, as the next line shows, until
    // the owner sets another.
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(a11y(rail->items()[1])->state().selected);

    EXPECT_EQ(rail->railClock()->text(), "10:59 AM");
    // 10:59:59.500 and 500 milliseconds make 11:00 exactly, the moment at which the text has to
    // change.
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(rail->railClock()->text(), "11:00 AM");
    // The medium form has no clock. Its pending timer must go with it, or it would fire for
    // something that no longer exists.
    rail->setDensity(RailDensity::medium);
    EXPECT_FALSE(rail->railClock());
    EXPECT_EQ(clock.pendingTimers(), 0) << "the clock's timer is cancelled with it";
}

// A clock that gains a digit at ten o'clock still has room for all of it.
TEST_F(Controls, NavRailClockKeepsRoomForALongerTime)
{
    // Thirty seconds before ten, so the advance below takes the text from seven characters to
    // eight.
    vo::test::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 59, 30), Qt::UTC));
    auto *rail = new SolvaneNavRail({{"Overview", 0xE0FF, false}}, RailDensity::expanded, window.get());
    rail->setClock([&] { return clock.now(); }, &clock);
    rail->resize(220, 500);
    showWindow();
    ASSERT_EQ(rail->railClock()->text(), "9:59 AM");
    clock.advance(std::chrono::seconds(30));
    // The new text changes the clock's hint, and the rail gives it the new room only when the
    // posted events have run.
    vo::test::drainEvents();
    ASSERT_EQ(rail->railClock()->text(), "10:00 AM");
    EXPECT_GE(rail->railClock()->width(), rail->railClock()->sizeHint().width());
    // The room must be gained inside the rail, not by running over its right edge.
    EXPECT_LE(rail->railClock()->geometry().right(), rail->rect().right());
}

// Goes through the widths at which the picker changes its form. In each, the cells must hold their
// content and the picker must end exactly with its last row.
TEST_F(Controls, ThemePickerCellsAreAsTallAsTheirContentNeeds)
{
    auto *picker = new SolvaneThemePicker(AppearanceMode::light, window.get());
    showWindow();
    const ThemePickerMetrics m = picker->metrics();
    // Four columns, two, one, and the narrowest: each form gives its cells
    // the height their texts need, and the picker is as tall as its rows.
    for (const int width : {int(4 * m.verticalMin + 3 * m.gap) + 40, int(2 * m.horizontalMin + m.gap) + 10,
                            int(m.horizontalMin), 120}) {
        const int h = picker->heightForWidth(width);
        picker->setGeometry(0, 0, width, h);
        int bottom = 0;
        for (auto *cell : picker->cells()) {
            // Asks each cell for its layout with the form the picker is in now. With four columns
            // the preview size is left empty; the other forms pass one worked out from the cell's
            // width.
            const auto g = cell->layoutAt(
                cell->width(), picker->columns() == 4,
                picker->columns() == 4 ? QSizeF() : themePickerHorizontalPreview(cell->width(), m),
                cell->height());
            // The layout works in fractions and the widget in whole pixels, so up to one pixel of
            // rounding is allowed.
            EXPECT_LE(g.height, cell->height() + 1) << width;
            EXPECT_GE(g.texts.top(), 0) << width;
            EXPECT_LE(g.texts.bottom(), cell->height()) << width;
            EXPECT_LE(g.preview.bottom(), cell->height()) << width;
            // QRect::bottom() is the last row inside, so a cell at 0 that is 80 high gives 79, and
            // the 1 makes it comparable with a height.
            bottom = std::max(bottom, cell->geometry().bottom() + 1);
        }
        EXPECT_EQ(bottom, h) << "the picker ends with its last row at width " << width;
    }
    // In the narrowest box the captions wrap, and the cells grow for them.
    picker->setGeometry(0, 0, 120, picker->heightForWidth(120));
    EXPECT_EQ(picker->columns(), 1);
    // The fourth cell is High contrast, whose caption is long enough to wrap at this width.
    auto *hc = picker->cells()[3];
    const auto g =
        hc->layoutAt(hc->width(), false, themePickerHorizontalPreview(hc->width(), m), hc->height());
    // One line would give about 1 times the text height and two lines about 2, so 1.5 separates
    // them with room for rounding on either side.
    EXPECT_GT(g.caption, textHeight(voType(hc).caption) * 1.5) << "High contrast wraps to two lines";
    EXPECT_EQ(g.preview.width(), 10 * m.u);
}

// Builds the same row with no alert pills and with six, at one width, so the difference in height
// can only come from the pills.
TEST_F(Controls, InlineMemberRowGrowsForWrappedPills)
{
    auto make = [&](int alertPills) {
        auto *row = new SolvaneMemberRow(
            new SolvaneAvatar(QStringLiteral("Ana Ruiz"), 40), QStringLiteral("Ana Ruiz"),
            new RolePill(QStringLiteral("Manager"), RoleEmphasis::primary), window.get());
        QList<QWidget *> pills;
        for (int i = 0; i < alertPills; ++i)
            pills.push_back(new RolePill(QStringLiteral("On call %1").arg(i), RoleEmphasis::secondary));
        row->setAlertPills(pills);
        // Pills and density are set before the geometry, because the height asked for in the next
        // line depends on both.
        row->setDensity(TeamRowDensity::inline_);
        row->setGeometry(0, 0, 420, row->heightForWidth(420));
        return row;
    };
    // Both rows lie at the same place in the window; that does no harm, as only their geometry is
    // read.
    auto *one = make(0);
    auto *many = make(6);
    showWindow();
    EXPECT_GT(many->height(), one->height()) << "pills that do not fit go to further lines and the row grows";
    QList<QRect> placed;
    // The search takes in the role pill as well as the six alert pills, so these must not collide
    // with it either.
    for (auto *pill : many->findChildren<RolePill *>()) {
        const QRect r = pill->geometry();
        EXPECT_TRUE(many->rect().contains(r)) << "every pill stays inside the row";
        // Each pill is compared with the ones placed before it, which covers each pair once.
        for (const QRect &other : placed)
            EXPECT_FALSE(r.intersects(other)) << "pills never overlap";
        placed.push_back(r);
    }
    // The actions area keeps its place at the end of the row, and the pills have to wrap before
    // they reach it.
    const QRect actions = findByKey(many, "solvane-member-row-actions-track")->geometry();
    for (const QRect &r : placed)
        EXPECT_LE(r.right(), actions.left()) << "pills end before the actions area";
}

TEST_F(Controls, WidthDrivenControlsInANarrowColumnGetTheHeightTheyNeedThere)
{
    // Each control's size hint is its height at some wider width; in a column
    // narrower than that it needs more lines, and the column must give it them.
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *member =
        new SolvaneMemberRow(new SolvaneAvatar(QStringLiteral("Ada Admin"), 40), QStringLiteral("Ada Admin"),
                             new RolePill(QStringLiteral("Manager"), RoleEmphasis::secondary));
    member->setSecondaryLine(QStringLiteral("admin@demo.vorantis.test \u00b7 Active 2 hours ago"));
    member->setDensity(TeamRowDensity::stacked);
    auto *header = new SolvaneIdentityHeader(new SolvaneAvatar(QStringLiteral("Ada Admin"), 48),
                                             QStringLiteral("Ada Admin"));
    // The zero-width space gives the address a place to break that does not show.
    header->setSubtitle(QStringLiteral("admin\u200b@demo.vorantis.test"));
    header->setTag(new RolePill(QStringLiteral("Manager"), RoleEmphasis::secondary));
    header->setPadded(true);
    auto *segmented = new SolvaneSegmented({{QStringLiteral("a"), QStringLiteral("Automatic choice")},
                                            {QStringLiteral("b"), QStringLiteral("Compact layout")},
                                            {QStringLiteral("c"), QStringLiteral("Comfortable layout")}});
    const QList<QWidget *> controls{member, header, segmented};
    for (QWidget *w : controls)
        column->addWidget(w);
    // Takes what is left of the 900, so the controls get the height they need and no more, and can
    // be checked for equality.
    column->addStretch(1);
    window->resize(180, 900);
    showWindow();
    for (QWidget *w : controls) {
        EXPECT_EQ(w->height(), w->heightForWidth(w->width())) << w->objectName().toStdString();
        // Only direct children are checked, since a deeper widget's geometry is in the coordinates
        // of its own parent and would not compare with this one.
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Hidden parts and parts without an area take up no room, and their stale geometry
            // could lie anywhere.
            if (!child->isVisibleTo(w) || child->geometry().isEmpty())
                continue;
            EXPECT_TRUE(w->rect().contains(child->geometry()))
                << w->objectName().toStdString() << ": " << child->objectName().toStdString();
        }
    }
}

// The header changes its picture with the appearance and with its width. The same lockup object is
// read throughout, so it has to update itself in place.
TEST_F(Controls, HeaderDrawsTheLockupForTheColourScheme)
{
    auto *header = new SolvaneHeader(window.get());
    header->setSiteName(QStringLiteral("North plant"));
    header->setGeometry(0, 0, 1200, 64);
    showWindow();
    HeaderLockup *lockup = header->lockup();
    EXPECT_EQ(lockup->objectName(), "solvane-header-lockup");
    EXPECT_EQ(a11y(lockup)->role(), QAccessible::Graphic);
    EXPECT_EQ(a11y(lockup)->text(QAccessible::Name), "Vorantis");
    EXPECT_FALSE(lockup->markOnly());
    // The argument is true for the dark appearance and false for the light one, which the theme
    // change below brings.
    EXPECT_EQ(lockup->picturePath(), vorantisLockupPath(true));
    EXPECT_EQ(lockup->height(), 24);
    setTheme(window.get(), vorantisTheme(AppearanceMode::light));
    QApplication::processEvents();
    EXPECT_EQ(lockup->picturePath(), vorantisLockupPath(false));
    // Too narrow for the full lockup, so the mark alone is drawn, at 26 instead of 24 high.
    header->resize(600, 64);
    EXPECT_TRUE(lockup->markOnly());
    EXPECT_EQ(lockup->picturePath(), vorantisMarkPath());
    EXPECT_EQ(lockup->height(), 26);
    EXPECT_EQ(lockup->width(), 26) << "the mark is square";
}

// Checks where the bar lies, what room the content keeps, and that the bar and the list share one
// position in both directions.
TEST_F(Controls, ScrollAffordanceKeepsItsBarInTheGutter)
{
    auto *list = new QListWidget;
    for (int i = 0; i < 40; ++i)
        list->addItem(QStringLiteral("Instrument %1").arg(i));
    auto *affordance = new SolvaneScrollAffordance(list, Qt::Vertical, window.get());
    affordance->setGeometry(0, 0, 200, 120);
    showWindow();
    EXPECT_FALSE(affordance->scrollbar()->isVisible());
    // The two flags say whether content is hidden before and after the view; at the top of the
    // list only the second holds.
    EXPECT_EQ(affordance->flags(), (ScrollFadeFlags{false, true}));

    affordance->setShowScrollbar(true);
    QScrollBar *bar = affordance->scrollbar();
    EXPECT_TRUE(bar->isVisible());
    // 197 and 3 make the full width of 200, so the bar ends flush with the edge.
    EXPECT_EQ(bar->geometry(), QRect(197, 0, 3, 120)) << "3 thick along the right edge";
    EXPECT_EQ(list->geometry(), QRect(0, 0, 200, 120)) << "without a gutter the bar lies over the content";
    affordance->setScrollbarGutter(true);
    // The 5 given up by the list hold the 3 of the bar and 2 of space between them.
    EXPECT_EQ(list->geometry(), QRect(0, 0, 195, 120)) << "the gutter keeps 5 clear for the bar";
    // The list's own bar stays off, or there would be two next to each other.
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // One scroll position: the bar follows the list and drives it.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    EXPECT_EQ(bar->value(), list->verticalScrollBar()->value());
    EXPECT_EQ(affordance->flags(), (ScrollFadeFlags{true, true}));
    // Now from the other side: moving the bar has to move the list, and at the end only the
    // content before is hidden.
    bar->setValue(bar->maximum());
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_EQ(affordance->flags(), (ScrollFadeFlags{true, false}));
}

// The edge fade looks as the whole child under an opacity mask of the same
// stops would, scrolled to either end and the middle, along either axis: rendered
// into an image at ratio 2 (faded in place), into a pixmap (strips drawn
// offscreen) and painted by the window into its backing store.
TEST_F(Controls, ScrollAffordanceFadesLikeAnOpacityMask)
{
    // Builds the faded list and the reference list from one recipe, so a difference between the
    // pictures can come only from the fade.
    auto makeList = [](QWidget *parent, Qt::Orientation axis) {
        auto *list = new QListWidget(parent);
        list->setFlow(axis == Qt::Vertical ? QListView::TopToBottom : QListView::LeftToRight);
        // A list that took the focus could draw itself differently from the one beside it.
        list->setFocusPolicy(Qt::NoFocus);
        // A flat, strong blue on the black ground below makes the fade easy to measure in a single
        // channel.
        list->setStyleSheet(
            QStringLiteral("QListWidget { background: #2080ff; color: white; border: none; }"));
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (int i = 0; i < 60; ++i)
            list->addItem(QStringLiteral("Instrument %1").arg(i));
        return list;
    };
    // Draws at two pixels to the unit, so a 300 by 200 widget gives an image of 600 by 400; the
    // pixel positions checked below are in that scale.
    auto render = [](QWidget *w) {
        QImage image(w->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        QPainter p(&image);
        w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // The same drawing into a pixmap, which takes a different path through the fade and so needs a
    // comparison of its own.
    auto renderPixmap = [](QWidget *w) {
        QPixmap pixmap(w->size() * 2);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::black);
        QPainter p(&pixmap);
        w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.end();
        return pixmap.toImage();
    };
    // Gives the largest difference in any one colour channel, not an average, so a single wrong
    // line of pixels cannot hide among good ones. A pixel of 32,128,255 against 30,128,240 gives
    // 15, over the limit of 10.
    auto worstDifference = [](const QImage &a, const QImage &b) {
        int worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
            }
        return worst;
    };
    for (Qt::Orientation axis : {Qt::Vertical, Qt::Horizontal}) {
        auto *host = new QWidget(window.get());
        host->setGeometry(0, 0, 300, 200);
        // Lies right beside the host at the same size, so both can be cut from one picture of the
        // window.
        auto *reference = new QWidget(window.get());
        reference->setGeometry(300, 0, 300, 200);
        auto *list = makeList(nullptr, axis);
        auto *affordance = new SolvaneScrollAffordance(list, axis, host);
        affordance->setGeometry(host->rect());
        auto *plain = makeList(reference, axis);
        plain->setGeometry(reference->rect());
        showWindow();
        for (double where : {0.0, 0.5, 1.0}) {
            for (QListWidget *l : {list, plain}) {
                QScrollBar *bar = axis == Qt::Vertical ? l->verticalScrollBar() : l->horizontalScrollBar();
                // The position is a share of each list's own range: the start, the middle and the
                // end.
                bar->setValue(int(bar->maximum() * where));
            }
            const ScrollFadeFlags flags = affordance->flags();
            // Away from the start something is hidden before, away from the end something after;
            // in the middle both fades are on.
            EXPECT_EQ(flags, (ScrollFadeFlags{where > 0, where < 1})) << where;
            const int extent = axis == Qt::Vertical ? plain->height() : plain->width();
            QLinearGradient g(QPointF(0, 0), axis == Qt::Vertical ? QPointF(0, extent) : QPointF(extent, 0));
            g.setStops(scrollFadeStops(flags, extent));
            // A new effect is needed at each position, because the widget owns it and deletes it
            // when it is taken off below.
            auto *mask = new QGraphicsOpacityEffect(plain);
            // The effect is partly transparent by default, which would dim the whole list and not
            // just its edges.
            mask->setOpacity(1);
            mask->setOpacityMask(QBrush(g));
            plain->setGraphicsEffect(mask);
            const QImage faded = render(host), expected = render(reference);
            const QImage fadedPixmap = renderPixmap(host), expectedPixmap = renderPixmap(reference);
            // Paints at once instead of posting an update, so the backing store holds the current
            // position when it is read next.
            window->repaint();
            // The cast holds only where the window paints into a QImage, as it does with raster
            // painting offscreen; another kind of paint device would break it.
            const QImage store = *static_cast<QImage *>(window->backingStore()->paintDevice());
            plain->setGraphicsEffect(nullptr);
            const char *along = axis == Qt::Vertical ? "vertical" : "horizontal";
            // Within a few levels: the ramp is sampled at pixel centres, Qt's gradient from its table.
            EXPECT_LE(worstDifference(faded, expected), 10) << along << " at " << where;
            EXPECT_LE(worstDifference(fadedPixmap, expectedPixmap), 10)
                << "pixmap " << along << " at " << where;
            // The store covers the whole window, so each widget is cut out by its geometry. This
            // works because both are direct children of the window.
            EXPECT_LE(worstDifference(store.copy(host->geometry()), store.copy(reference->geometry())), 10)
                << "window " << along << " at " << where;
            // The hidden edge itself shows the background; the middle the list's own blue.
            const QPoint edge = axis == Qt::Vertical ? QPoint(300, 0) : QPoint(0, 200);
            if (flags.before) {
                // Where content is hidden before, the first pixel is almost wholly faded: the blue
                // of 255 drops to near the black behind it.
                EXPECT_LE(qBlue(faded.pixel(edge)), 40) << where;
            }
            // The middle of the 600 by 400 image, beyond the reach of both fades.
            EXPECT_GE(qBlue(faded.pixel(300, 200)), 200) << where;
        }
        // Removes both with their lists, so the next axis does not draw over what is left of this
        // one.
        delete host;
        delete reference;
    }
}

// Rows wider than their view, as a table's scrolling columns are: the range
// follows the width of the viewport, which a scroll area reports through its
// own resizeEvent.
class WideRows final : public QAbstractScrollArea {
public:
    // The content width is fixed for the widget's life; only the view of it changes.
    explicit WideRows(int contentWidth) : m_contentWidth(contentWidth)
    {
        // With both bars off, the viewport gets the whole width and the range below depends on
        // nothing else.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        // The range is what does not fit: 600 in a view of 300 gives 300, and in a view of 800 it
        // gives 0 rather than a negative number. Changing it is what makes the fade come and go.
        horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - viewport()->width()));
    }

private:
    int m_contentWidth;
};

// A page widened while hidden (a shell branch resized behind another one)
// shows again: the rows' viewport takes its new width while Qt is showing the
// rows' children, the rows now fit, and the fade goes while that showing is
// still under way. It must not be pulled from under it: the page shows whole,
// without the fade, and fades again once narrowed.
TEST_F(Controls, ScrollAffordanceOnAPageWidenedWhileHidden)
{
    auto *page = new QWidget(window.get());
    page->setGeometry(0, 0, 300, 100);
    auto *rows = new WideRows(600);
    auto *affordance = new SolvaneScrollAffordance(rows, Qt::Horizontal, page);
    affordance->setGeometry(page->rect());
    showWindow();
    // The starting point: content is hidden after the view but not before it. Without a fade here,
    // its removal later would prove nothing.
    ASSERT_EQ(affordance->flags(), (ScrollFadeFlags{false, true}));

    // The page has to be hidden before it is widened, so that the viewport's new size arrives
    // during the showing and not ahead of it.
    page->hide();
    page->setGeometry(0, 0, 800, 100);
    affordance->setGeometry(page->rect());
    page->show();
    QApplication::processEvents();
    // Visibility is checked first, because a showing disturbed halfway could leave the viewport
    // hidden while the range and the flags are right.
    EXPECT_TRUE(rows->viewport()->isVisible());
    EXPECT_EQ(rows->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(affordance->flags(), (ScrollFadeFlags{false, false}));

    // Narrowed again while visible, so the fade has to come back on an affordance that had dropped
    // it.
    affordance->setGeometry(0, 0, 300, 100);
    EXPECT_EQ(affordance->flags(), (ScrollFadeFlags{false, true}));
    // Scrolling to the end turns the flags round, which shows that the restored fade still follows
    // the position.
    rows->horizontalScrollBar()->setValue(rows->horizontalScrollBar()->maximum());
    EXPECT_EQ(affordance->flags(), (ScrollFadeFlags{true, false}));
}

TEST_F(Controls, IdentityHeaderPlacesItsTagAgainWhenTheAppearanceChanges)
{
    auto *header = new SolvaneIdentityHeader(new SolvaneAvatar(QStringLiteral("operator@plant.test"), 40),
                                             QStringLiteral("North Works Water Treatment"), window.get());
    header->setSubtitle(QStringLiteral("operator@plant.test"));
    // The tag is a plain widget around the pill, so a change in the pill's width reaches the
    // header only by way of the tag's layout.
    auto *tag = new QWidget;
    auto *row = new QHBoxLayout(tag);
    row->setContentsMargins(0, 0, 0, 0);
    auto *pill = new RolePill(QStringLiteral("Operator"), RoleEmphasis::secondary);
    row->addWidget(pill);
    header->setTag(tag);
    header->setGeometry(0, 0, 260, header->heightForWidth(260));
    showWindow();
    // The pill must fit before the change, or a fit afterwards would say nothing about being
    // placed again.
    ASSERT_EQ(pill->width(), pill->sizeHint().width());

    // High contrast sets the pill in a wider face: the pill keeps its whole label.
    setTheme(window.get(), vorantisTheme(AppearanceMode::highContrast));
    // A new hint travels upwards by posted layout requests, from the pill to its wrapper and on to
    // the header, and one turn may post work for the next.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(pill->width(), pill->sizeHint().width());
    // The wrapper is checked as well as the pill, since the header places the wrapper and a stale
    // width there would cut the label.
    EXPECT_EQ(tag->width(), tag->sizeHint().width());
}

} // namespace
