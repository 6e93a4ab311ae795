// The title row of full-page screens: padding against the gutter, where the
// leading control's ink lands, the one-line title and the report action's
// compact form taken from the row's own width.

#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/tokens/spacing.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/find_by_key.h"

#include <QAccessible>
#include <QLayout>
#include <QToolButton>

namespace {

using namespace vo;

// Supplies the window for the tests that lay out real widgets. The arithmetic tests use the
// separate ScreenTitleLayout suite, since GoogleTest does not allow TEST and TEST_F under one
// suite name.
struct ScreenTitleRow : vo::test::ControlsTest {};

TEST(ScreenTitleLayout, LeadingSlotAndInkInsetFromTheSpacingUnit)
{
    const VorantisSpacing &s = VorantisSpacing::regular();
    // The row test below meets these numbers again: a 24 icon in a 40 button, and 48 from the
    // slot's start to the title. The button is centred in its slot, so its ink is inset by (48 -
    // 40) / 2 = 4.
    EXPECT_EQ(leadingSlotMetricsFor(s), (LeadingSlotMetrics{24, 8, 40, 48}));
    EXPECT_DOUBLE_EQ(ScreenTitle::leadingInkInset(s), 4);
    // High contrast raises the minimum target, not this slot.
    EXPECT_DOUBLE_EQ(ScreenTitle::leadingInkInset(VorantisSpacing::highContrast()), 4);
}

// With a gutter, the sides are 16, 24 or 32 by form factor, and a leading control takes its inset
// of 4 off the start alone: 16 becomes 12. Without one both sides are 0 and nothing is taken off,
// so the padding never goes negative. Widths 599 and 600 sit on either side of the compact limit.
TEST(ScreenTitleLayout, PaddingFollowsTheGutterOfTheRowsWidth)
{
    struct Case {
        double width;
        bool gutter;
        bool leading;
        SolvaneFormFactor formFactor;
        double start;
        double end;
        bool compactReport;
    };
    using F = SolvaneFormFactor;
    const Case cases[] = {
        {599, true, false, F::compact, 16, 16, true}, {599, true, true, F::compact, 12, 16, true},
        {600, true, false, F::medium, 24, 24, false}, {600, true, true, F::medium, 20, 24, false},
        {1200, true, false, F::large, 32, 32, false}, {1200, true, true, F::large, 28, 32, false},
        {599, false, false, F::compact, 0, 0, true},  {599, false, true, F::compact, 0, 0, true},
        {600, false, false, F::medium, 0, 0, false},  {600, false, true, F::medium, 0, 0, false},
        {1200, false, false, F::large, 0, 0, false},  {1200, false, true, F::large, 0, 0, false},
    };
    for (const Case &c : cases) {
        const ScreenTitleLayout l =
            screenTitleLayoutFor(c.width, c.gutter, c.leading, VorantisSpacing::regular());
        const QString what =
            QStringLiteral("%1 gutter=%2 leading=%3").arg(c.width).arg(c.gutter).arg(c.leading);
        EXPECT_EQ(l.formFactor, c.formFactor) << qPrintable(what);
        // Top 16 and bottom 8 hold for every width, with or without gutter and leading control.
        EXPECT_EQ(l.padding, QMarginsF(c.start, 16, c.end, 8)) << qPrintable(what);
        EXPECT_EQ(l.compactReport, c.compactReport) << qPrintable(what);
    }
}

// Checks the padding on placed widgets. At 599 the row starts at 12 and the button sits 4 into its
// slot, so its ink lands at 16, level with the gutter.
TEST_F(ScreenTitleRow, ScreenTitleLinesTheLeadingInkUpWithTheGutter)
{
    struct Case {
        int width;
        bool gutter;
        int inkX; // where the back button's 40-wide ink starts
    };
    // Without the gutter the button is not shifted: the inset is the smaller of 0 and 4.
    const Case cases[] = {{599, true, 16}, {600, true, 24}, {1200, true, 32}, {800, false, 4}};
    for (const Case &c : cases) {
        auto *title = new ScreenTitle(QStringLiteral("Boiler house"), window.get());
        // Made without a parent; setLeading() has to place it inside the title, because mapTo()
        // below works only towards an ancestor.
        auto *back = new QToolButton;
        title->setLeading(back);
        title->setGutter(c.gutter);
        title->setGeometry(0, 0, c.width, title->sizeHint().height());
        title->show();
        showWindow();
        // Runs the pending layout now, so the positions read below are final without waiting for
        // the event loop.
        title->layout()->activate();

        EXPECT_EQ(back->mapTo(title, QPoint(0, 0)).x(), c.inkX) << c.width;
        EXPECT_EQ(back->size(), QSize(40, 40));
        EXPECT_EQ(back->iconSize(), QSize(24, 24));
        QWidget *text = vo::test::findByKey(title, QStringLiteral("solvane-screen-title-text"));
        ASSERT_TRUE(text);
        // inkX - 4 is the start of the slot and the title follows 48 later: at width 599 that is
        // 16 - 4 + 48 = 60.
        EXPECT_EQ(text->x(), c.inkX - 4 + 48) << c.width;
        // The text is centred in the 48 px height of the slot, so taking off half the spare height
        // must leave the top padding of 16.
        EXPECT_EQ(text->y() - (48 - text->height()) / 2, 16) << c.width;
        // Each case builds its own title; deleting it keeps earlier rows out of the window for the
        // next width.
        delete title;
    }
}

TEST_F(ScreenTitleRow, ScreenTitleIsOneElidedHeadingLine)
{
    const QString name = QStringLiteral("Line 4 packaging hall — north cold store and compressor room");
    auto *title = new ScreenTitle(name, window.get());
    title->setGutter(true);
    title->setGeometry(0, 0, 1400, title->sizeHint().height());
    showWindow();
    title->layout()->activate();
    EXPECT_FALSE(title->isTitleCut());
    // Height of the row while the whole name fits; the narrow row must ask for the same, which
    // shows that the title is cut and not wrapped.
    const int oneLine = title->height();

    title->setGeometry(0, 0, 240, title->sizeHint().height());
    title->layout()->activate();
    EXPECT_TRUE(title->isTitleCut());
    EXPECT_EQ(title->sizeHint().height(), oneLine);

    QWidget *text = vo::test::findByKey(title, QStringLiteral("solvane-screen-title-text"));
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(text);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->role(), QAccessible::Heading);
    // The accessible name stays the full text even while the visible title is cut, so a screen
    // reader still gets the whole name.
    EXPECT_EQ(a11y->text(QAccessible::Name), name);
}

TEST_F(ScreenTitleRow, ScreenTitleAsksForTheCompactReportActionFromItsOwnWidth)
{
    // Wide enough to count as large, so a row that went by the window's width would never ask for
    // the compact form.
    window->resize(1400, 800);
    auto *title = new ScreenTitle(QStringLiteral("Team"), window.get());
    title->setGutter(true);
    QList<bool> asked;
    auto *report = new QToolButton;
    report->setObjectName(QStringLiteral("report"));
    title->setReportAction(report, [&](bool compact) { asked << compact; });
    auto *trailing = new QToolButton;
    title->setAfterTitle(trailing);
    showWindow();

    // A narrow row in a large window still asks for the compact form.
    for (int width : {500, 700, 1300, 599})
        title->setGeometry(0, 0, width, title->sizeHint().height());
    // Four widths but three calls, as the callback runs on a change: 500 gives true, 700 false,
    // 1300 is still false and stays silent, 599 gives true again.
    EXPECT_EQ(asked, (QList<bool>{true, false, true}));
    title->layout()->activate();
    // The report action comes last, after the control that follows the title.
    EXPECT_GT(report->x(), trailing->x());
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: at 599 wide with
    // an end padding of 16, it is 582.
    EXPECT_EQ(report->geometry().right(), title->width() - 16 - 1);
}

} // namespace
