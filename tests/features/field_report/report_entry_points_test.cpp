// Where a report starts: the "Report" action at the end of title rows and
// section headers (its look, compact in narrow rows, gone in the demo
// account), and the long press on a panel, which only reaches for the report
// where reporting is allowed and leaves taps to what lies under it.

#include "app/core/config/config_providers.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/auth/demo_session.h"
#include "app/features/field_report/report_entry_points.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/snapshot.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Checks the report button and the long press on real widgets, and their look and painting without
// a widget. GateRig carries what the gated tests need: a container whose preferences are
// overridden by a file in a temporary folder, and a window to hold the widgets. Its demo()
// switches the demo session, flushes the container and then drains the event loop, so an
// expectation on the next line already sees the outcome. Members die in reverse order, so the
// window deletes its child widgets while the container they were built with is still alive.
struct GateRig {
    ReportUi ui;
    QTemporaryDir dir;
    // Must stay below dir, because members are initialised in declared order and this path is
    // asked of dir.
    std::shared_ptr<Preferences> prefs =
        std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
    reactive::Container container{{sharedPreferencesProvider.overrideWithValue(prefs)}};
    QWidget window;

    void demo(bool on)
    {
        container.notifier(demoSessionProvider).set(on);
        container.flush();
        drainEvents();
    }
};

TEST(ReportActionLook, DropsItsLabelAndPaddingWhenCompact)
{
    ReportUi ui;
    // Two themes, since minSide depends on the mode: 48 in high contrast, 44 in dark, though the
    // size passed in is 44 high both times.
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::highContrast}) {
        const ThemePtr theme = vorantisTheme(mode);
        const ReportActionLook wide = reportActionLook({theme, QSizeF(100, 44), false});
        const ReportActionLook narrow = reportActionLook({theme, QSizeF(44, 44), true});
        EXPECT_TRUE(wide.showsLabel);
        EXPECT_FALSE(narrow.showsLabel);
        EXPECT_EQ(wide.horizontalPadding, 8);
        EXPECT_EQ(narrow.horizontalPadding, 0);
        EXPECT_EQ(wide.glyphSize, 18);
        EXPECT_EQ(wide.foreground, theme->colors->textSecondary);
        EXPECT_EQ(wide.minSide, mode == AppearanceMode::highContrast ? 48 : 44);
        EXPECT_FALSE(wide.ink.isValid());
        // The fourth value is left out for wide and narrow, which leaves ink invalid; only setting
        // it yields a colour.
        EXPECT_TRUE(reportActionLook({theme, QSizeF(100, 44), false, true}).ink.isValid());
    }
}

TEST(ReportAction, SpeaksAsOneButtonAndIsGoneInTheDemoAccount)
{
    GateRig rig;
    auto *action = new ReportAction(rig.container, &rig.window);
    rig.window.show();
    drainEvents();
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->toolTip(), QStringLiteral("Report a problem with this screen"));
    EXPECT_EQ(action->accessibleName(), QStringLiteral("Report a problem with this screen"));
    // Taken before setCompact, because the hint drops to 44 by 44 once the action is compact.
    const QSize wide = action->sizeHint();
    action->setCompact(true);
    EXPECT_EQ(action->sizeHint(), QSize(44, 44));
    EXPECT_GT(wide.width(), 44);
    // Compact, it keeps its tooltip and its name.
    EXPECT_EQ(action->toolTip(), QStringLiteral("Report a problem with this screen"));

    rig.demo(true);
    // The window stays shown throughout, so it is the action itself that hides, and it has to come
    // back when the demo ends.
    EXPECT_FALSE(action->isVisible());
    rig.demo(false);
    EXPECT_TRUE(action->isVisible());
}

TEST(ReportAction, TurnsCompactInANarrowTitleRow)
{
    GateRig rig;
    auto *title = new ScreenTitle(QStringLiteral("Tanks"), &rig.window);
    auto *action = new ReportAction(rig.container);
    // The row tells the action to shrink only through this callback. It captures a bare pointer,
    // so the action must live as long as the row may call it.
    title->setReportAction(action, [action](bool compact) { action->setCompact(compact); });
    rig.window.show();
    title->resize(800, 64);
    drainEvents();
    EXPECT_FALSE(action->isCompact());
    snapshot(title, QStringLiteral("field-report-title-action"));
    // The switch to compact lies somewhere between 800 and 420 wide; the test does not pin the
    // exact width.
    title->resize(420, 64);
    drainEvents();
    EXPECT_TRUE(action->isCompact());
    snapshot(title, QStringLiteral("field-report-title-action-compact"));
}

TEST(ReportAction, PaintsItsGlyphAndLabel)
{
    ReportUi ui;
    const ThemePtr theme = vorantisTheme(AppearanceMode::dark);
    QImage image(QSize(120, 44), QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent means that an alpha above zero can only come from
    // paintReportAction.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintReportAction(p, {theme, QSizeF(120, 44), false});
    p.end();
    // Ink in the glyph's box at the left and in the label after it.
    const auto inked = [&](int from, int to) {
        // Scans columns from up to but not including to, in the middle rows 10 to 33 of 44, and
        // stops at the first painted pixel.
        for (int x = from; x < to; ++x)
            for (int y = 10; y < 34; ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 60));
    EXPECT_TRUE(inked(60, 120));
}

TEST(PanelLongPress, AContextMenuOnThePanelReportsIt)
{
    ReportUi ui;
    int presses = 0;
    QWidget window;
    auto *child = new QWidget;
    auto *target = new PanelLongPressTarget([&presses] { ++presses; }, child, &window);
    target->resize(200, 100);
    window.show();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), target->mapToGlobal(QPoint(10, 10)));
    // Sent to the child, not the target, so the target has to catch what happens on the panel it
    // wraps. sendEvent delivers at once, so the count can be read without draining events.
    QCoreApplication::sendEvent(child, &menu);
    EXPECT_EQ(presses, 1);
    target->longPress();
    EXPECT_EQ(presses, 2);
    // Withdrawn: the panel alone.
    target->setOnLongPress({});
    QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(10, 10), target->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(child, &again);
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(target->hasGesture());
}

// Counts what reaches it.
class ClickCounter : public QWidget {
public:
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        ++presses;
        // Accepting stops Qt from passing the event on to the parent widget.
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        ++releases;
        e->accept();
    }
};

TEST(PanelLongPress, TapsStillReachThePanel)
{
    ReportUi ui;
    int presses = 0;
    QWidget window;
    auto *child = new ClickCounter;
    auto *target = new PanelLongPressTarget([&presses] { ++presses; }, child, &window);
    target->resize(200, 100);
    window.show();
    drainEvents();
    // The press and release land at (20, 20) in the child's own coordinates, with no hold between
    // them.
    QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(child->presses, 1);
    EXPECT_EQ(child->releases, 1);
    EXPECT_EQ(presses, 0); // a tap is no long press
}

TEST(ReportLongPress, FollowsTheReportingGate)
{
    GateRig rig;
    auto *press = new ReportLongPress(rig.container, 7, new QWidget, &rig.window);
    rig.window.show();
    EXPECT_TRUE(press->target()->hasGesture());
    rig.demo(true);
    // The same state that clearing the callback with setOnLongPress leaves, reached here through
    // the demo session alone.
    EXPECT_FALSE(press->target()->hasGesture());
}

} // namespace
} // namespace vo::test
