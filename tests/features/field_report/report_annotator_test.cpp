// The markup editor over the whole window: drags make marks in the picture's
// own pixels, Undo and Clear follow the marks, "Done" hands them back and
// "Back" leaves the composer's markup as it was.

#include "app/features/field_report/report_annotator.h"
#include "app/design_system/components/overlays/modal_route.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/tokens/colors.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// The editor is opened through showReportAnnotator and driven with mouse events, as a user would
// do it. The constructor starts open(), which waits in a coroutine until the page closes and then
// stores the answer in result. In between, drag() and tap() work on widgets found by key, and the
// tests read the editor's markup and tool directly. After "Done" or "Back" a test must wait for
// result to be filled before reading it, because the answer arrives through the event loop.
struct AnnotatorRig {
    ReportUi ui;
    QWidget window;
    // The outer optional says whether the page has answered, the inner one whether it handed
    // markup back. "Back" therefore gives a filled outer and an empty inner one.
    std::optional<std::optional<ReportMarkup>> result;
    // Holds the task for as long as the page is open; open() writes to this rig when it resumes.
    QCoro::Task<> running;

    explicit AnnotatorRig(ReportMarkup start = {})
    {
        window.resize(1000, 700);
        // The window is shown and its events delivered before the page opens over it, so the page
        // is laid out against the final size.
        window.show();
        drainEvents();
        running = open(std::move(start));
        drainEvents();
    }
    QCoro::Task<> open(ReportMarkup start)
    {
        QWidget *context = &window;
        // drag() maps its points for a picture of this same size, so the two must change together.
        QByteArray png = samplePng(320, 200);
        std::optional<ReportMarkup> got =
            co_await showReportAnnotator(context, std::move(start), std::move(png));
        // Set only after the await returns, which makes a filled result mean that the page has
        // closed.
        result = std::move(got);
    }
    // The page is closed and its answer taken while the rig still holds the
    // place the answer goes to.
    ~AnnotatorRig()
    {
        // Null when there is no page left to close. The wait below then ends as soon as the answer
        // is in.
        if (ReportAnnotator *open = editor())
            closeModal(open);
        processUntil([this] { return result.has_value(); });
    }
    // Looked up on each call, so it never hands out a pointer kept from before the page closed.
    ReportAnnotator *editor() { return window.findChild<ReportAnnotator *>(); }
    QWidget *part(const QString &key) { return findByKey(&window, key); }
    void tap(const QString &key)
    {
        QWidget *w = part(key);
        // A fatal assertion leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(w) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        drainEvents();
    }
    // A drag on the canvas between two points of the picture's own pixels.
    void drag(QPointF fromPicture, QPointF toPicture)
    {
        QWidget *canvas = part(QStringLiteral("report-annotator-canvas"));
        const FittedFrame fit = fittedFrame(QSizeF(320, 200), QSizeF(canvas->size()));
        // With a frame at (10, 0) and a scale of 2, picture point (20, 20) lands on canvas point
        // (50, 40). toPoint() rounds to whole widget pixels, so a mark can come back slightly off
        // the point asked for.
        const auto at = [&](QPointF p) { return (fit.frame.topLeft() + p * fit.scale).toPoint(); };
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(fromPicture));
        // Four moves at the quarter points, the last on the end point itself. From (20, 20) to
        // (120, 80) they go through (45, 35), (70, 50), (95, 65) and (120, 80), which gives a
        // circle stroke several points.
        for (int i = 1; i <= 4; ++i) {
            // The event names no button as its cause but lists the left one as held, which is how
            // Qt reports a move during a drag.
            QMouseEvent move(QEvent::MouseMove, at(fromPicture + (toPicture - fromPicture) * (i / 4.0)),
                             canvas->mapToGlobal(at(fromPicture)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(toPicture));
        drainEvents();
    }
};

TEST(ReportAnnotator, OpensOverTheWholeWindow)
{
    AnnotatorRig rig;
    ReportAnnotator *editor = rig.editor();
    ASSERT_TRUE(editor);
    ModalRoute *route = ModalRoute::of(editor);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->presentation(), ModalPresentation::page);
    EXPECT_EQ(route->frame(), rig.window.rect());
    // Later tests count on this tool being on at the start: they drag without picking one first.
    EXPECT_EQ(editor->tool(), MarkupTool::circle);
}

TEST(ReportAnnotator, DragsMakeMarksAndDoneHandsThemBack)
{
    AnnotatorRig rig;
    ReportAnnotator *editor = rig.editor();
    ASSERT_TRUE(editor);
    rig.drag(QPointF(20, 20), QPointF(120, 80)); // a circle stroke
    rig.tap(QStringLiteral("report-annotator-hide"));
    EXPECT_EQ(editor->tool(), MarkupTool::redact);
    // Dragged from the bottom right up past the picture's top-left corner.
    rig.drag(QPointF(300, 190), QPointF(-50, -50));
    // One pixel wide and 50 high: length in one direction does not make up for the other, so three
    // drags leave two marks.
    rig.drag(QPointF(10, 10), QPointF(11, 60)); // too thin to hide anything
    ASSERT_EQ(editor->markup().marks.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CircleMark>(editor->markup().marks[0]));
    const auto *hidden = std::get_if<RedactionMark>(&editor->markup().marks[1]);
    ASSERT_TRUE(hidden);
    // The end point at (-50, -50) is held at the picture's corner, and the corners are put in
    // order although the drag ran backwards. The zero edges are exact because they were clamped;
    // the other two went through whole canvas pixels, hence the wider tolerance.
    EXPECT_NEAR(hidden->rect.left(), 0, 1e-9);
    EXPECT_NEAR(hidden->rect.top(), 0, 1e-9);
    EXPECT_NEAR(hidden->rect.right(), 300, 1.5);
    EXPECT_NEAR(hidden->rect.bottom(), 190, 1.5);
    // Taken before the undo, while both marks are still on the picture.
    snapshot(&rig.window, QStringLiteral("field-report-annotator"));

    // Undo takes the newest mark, the redaction, so the circle is the one handed back below.
    rig.tap(QStringLiteral("report-annotator-undo"));
    EXPECT_EQ(editor->markup().marks.size(), 1u);
    rig.tap(QStringLiteral("report-annotator-done"));
    ASSERT_TRUE(processUntil([&] { return rig.result.has_value(); }));
    ASSERT_TRUE(rig.result->has_value());
    EXPECT_EQ((*rig.result)->circles(), 1);
    EXPECT_EQ((*rig.result)->redactions(), 0);
}

TEST(ReportAnnotator, UndoAndClearNeedAMark)
{
    ReportMarkup start;
    // A mark given at the start, not drawn here, so Clear must work on it too.
    start.marks = {RedactionMark{QRectF(5, 5, 30, 30)}};
    AnnotatorRig rig(start);
    ReportAnnotator *editor = rig.editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->markup(), start); // editing again starts from the current marks
    rig.tap(QStringLiteral("report-annotator-clear"));
    EXPECT_TRUE(editor->markup().isEmpty());
    // Clearing is not a step that Undo can take back: the mark does not return.
    rig.tap(QStringLiteral("report-annotator-undo")); // nothing to undo: disabled
    EXPECT_TRUE(editor->markup().isEmpty());
    // "Done" after "Clear" empties the markup.
    rig.tap(QStringLiteral("report-annotator-done"));
    ASSERT_TRUE(processUntil([&] { return rig.result.has_value(); }));
    // Empty markup is still an answer. If the inner optional were empty, this would look like
    // "Back" and the composer would keep its old marks.
    ASSERT_TRUE(rig.result->has_value());
    EXPECT_TRUE((*rig.result)->isEmpty());
}

TEST(ReportAnnotator, BackLeavesTheMarkupAsItWas)
{
    AnnotatorRig rig;
    // Something has to be drawn, or there would be no change for "Back" to drop.
    rig.drag(QPointF(20, 20), QPointF(120, 80));
    rig.tap(QStringLiteral("report-annotator-back"));
    ASSERT_TRUE(processUntil([&] { return rig.result.has_value(); }));
    EXPECT_FALSE(rig.result->has_value());
}

// A screen reader hears which drawing tool is on, which actions can be
// taken now, and what is marked on the picture.
TEST(ReportAnnotator, AScreenReaderHearsTheToolsAndThePicture)
{
    AnnotatorRig rig;
    // A fatal assertion cannot be used in a lambda that returns a value. A missing part is
    // therefore noted here and returned as null, and the assertions on the results stop the test.
    const auto a = [&](const char *key) {
        QWidget *w = rig.part(QString::fromLatin1(key));
        EXPECT_TRUE(w) << key;
        return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    };
    // These interfaces are kept and asked again after the drags, so what they say has to follow
    // the widgets' current state.
    QAccessibleInterface *circle = a("report-annotator-circle");
    QAccessibleInterface *hide = a("report-annotator-hide");
    QAccessibleInterface *undo = a("report-annotator-undo");
    QAccessibleInterface *canvas = a("report-annotator-canvas");
    ASSERT_TRUE(circle && hide && undo && canvas);
    EXPECT_EQ(circle->role(), QAccessible::RadioButton);
    EXPECT_EQ(hide->role(), QAccessible::RadioButton);
    EXPECT_EQ(circle->text(QAccessible::Name), QStringLiteral("Circle"));
    EXPECT_TRUE(circle->state().checkable);
    // Exactly one of the two tools is checked, and picking the other moves the check, as seen
    // further down.
    EXPECT_TRUE(circle->state().checked);
    EXPECT_TRUE(hide->state().checkable);
    EXPECT_FALSE(hide->state().checked);
    EXPECT_FALSE(hide->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(undo->text(QAccessible::Name), QStringLiteral("Undo"));
    EXPECT_EQ(undo->role(), QAccessible::Button);
    EXPECT_FALSE(undo->state().checkable) << "an action, not a tool";
    EXPECT_TRUE(undo->state().disabled) << "nothing to undo yet";
    EXPECT_EQ(canvas->role(), QAccessible::Graphic);
    EXPECT_EQ(canvas->text(QAccessible::Name), QStringLiteral("Picture of the screen"));
    EXPECT_EQ(canvas->text(QAccessible::Description), QStringLiteral("Nothing marked yet"));
    QAccessibleInterface *title = a("report-annotator-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Mark it up"));

    // One mark of each kind, so that both singular forms are heard: "1 circle" and "1 area
    // hidden".
    rig.drag(QPointF(20, 20), QPointF(120, 80));
    rig.tap(QStringLiteral("report-annotator-hide"));
    rig.drag(QPointF(150, 100), QPointF(300, 190));
    EXPECT_FALSE(circle->state().checked);
    EXPECT_TRUE(hide->state().checked);
    EXPECT_FALSE(undo->state().disabled);
    EXPECT_EQ(canvas->text(QAccessible::Description), QStringLiteral("1 circle, 1 area hidden"));
}

TEST(ReportAnnotator, MarksInWords)
{
    ReportMarkup m;
    EXPECT_EQ(markupDescription(m), QStringLiteral("Nothing marked yet"));
    // Two marks of one kind give the plural, and a kind with no marks is left out instead of being
    // read as zero.
    m.marks = {CircleMark{{QPointF(1, 1), QPointF(5, 5)}}, CircleMark{{QPointF(9, 9), QPointF(20, 20)}}};
    EXPECT_EQ(markupDescription(m), QStringLiteral("2 circles"));
    m.marks.push_back(RedactionMark{QRectF(0, 0, 10, 10)});
    m.marks.push_back(RedactionMark{QRectF(20, 20, 10, 10)});
    EXPECT_EQ(markupDescription(m), QStringLiteral("2 circles, 2 areas hidden"));
}

TEST(ReportAnnotator, ToolsLookAsTheirStateSays)
{
    const VorantisColors &c = VorantisColors::dark();
    const ToolButtonLook selected = toolButtonLook(ToolButtonState::selected, c);
    EXPECT_EQ(selected.foreground, c.accent);
    EXPECT_EQ(selected.border, c.accent);
    EXPECT_EQ(selected.borderWidth, 1.5);
    // QColor keeps alpha as an integer, so 0.12 does not come back exactly.
    EXPECT_NEAR(selected.fill.alphaF(), 0.12, 0.01);
    EXPECT_EQ(toolButtonLook(ToolButtonState::enabled, c).foreground, c.textSecondary);
    EXPECT_EQ(toolButtonLook(ToolButtonState::enabled, c).border, c.hairline);
    EXPECT_EQ(toolButtonLook(ToolButtonState::disabled, c).foreground, c.textTertiary);
}

TEST(ReportAnnotator, APictureThatCannotBeReadOpensNothing)
{
    ReportUi ui;
    QWidget window;
    window.show();
    QWidget *context = &window;
    // Bytes that do not decode as a picture give the same empty answer as "Back", so a caller
    // keeps the markup it had. The task ends without anyone closing a page.
    EXPECT_EQ(runTask(showReportAnnotator(context, ReportMarkup{}, QByteArrayLiteral("no png"))),
              std::nullopt);
    EXPECT_EQ(window.findChild<ReportAnnotator *>(), nullptr);
}

} // namespace
} // namespace vo::test
