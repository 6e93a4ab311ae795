/*
 * Drives the sections picker, a list of tiles that hide or show dashboard rows, and the button
 * that counts the hidden ones. The picker gets three callbacks from a FakeViewer: one tells
 * whether a row is collapsed, one changes it, one gives its counts. A click goes to the setter and
 * the picker then rebuilds from the getter, so the viewer's map is the single state and the tests
 * read both sides after a step. The later tests open the picker as a modal, remove its owner while
 * it is open, and probe a rendered image for colours.
 */
#include "app/design_system/components/overlays/modal_route.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/colors.h"
#include "app/features/dashboard_viewer/sections_picker.h"

#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/site_fixture.h"
#include "tests/support/snapshot.h"

#include <QAccessible>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace vo;

namespace {

Panel row(qint64 id, const char *title, bool collapsed = false)
{
    Panel p;
    p.type = QStringLiteral("row");
    p.id = id;
    p.title = QString::fromUtf8(title);
    p.collapsed = collapsed;
    return p;
}

// The viewer's side: which rows are collapsed, and every change it was told.
struct FakeViewer {
    // Both maps are read by row id. The callbacks below capture `this`, so the viewer must outlive
    // their use by the picker.
    std::map<qint64, bool> collapsed;
    std::map<qint64, SectionCounts> counts;
    QList<std::pair<qint64, bool>> calls;

    IsRowCollapsed isCollapsed()
    {
        // An id without an entry reads as false, so a row that a test leaves out is showing.
        return [this](const Panel &r) { return collapsed[r.id]; };
    }
    SetRowCollapsed setCollapsed()
    {
        return [this](const Panel &r, bool c) {
            // Logs the call and then applies it, so the next question about this row gets the new
            // answer.
            calls.append({r.id, c});
            collapsed[r.id] = c;
        };
    }
    SectionCountsFor countsFor()
    {
        return [this](const Panel &r) { return counts.count(r.id) ? counts[r.id] : SectionCounts::zero; };
    }
};

std::vector<Panel> threeRows()
{
    return {row(10, "Boilers"), row(20, "Feedwater", true), row(30, "Condensate")};
}

QAccessibleInterface *a11y(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w);
}

} // namespace

TEST(SectionsPicker, Texts)
{
    EXPECT_EQ(sectionsButtonLabel(0), "Sections");
    EXPECT_EQ(sectionsButtonLabel(1), "Sections · 1 hidden");
    EXPECT_EQ(sectionsButtonLabel(12), "Sections · 12 hidden");
    EXPECT_EQ(sectionsSummaryText(0, 3), "Every section is showing.");
    EXPECT_EQ(sectionsSummaryText(1, 3), "1 of 3 sections are hidden.");
    EXPECT_EQ(sectionsSummaryText(3, 3), "3 of 3 sections are hidden.");
}

// Animations are off so that toggles and modals reach their end state without the clock being
// stepped.
class SectionsPickerScreen : public ::testing::Test {
protected:
    ScopedUiContext ui;
    test::ThemeScope theme{AppearanceMode::dark};
    void SetUp() override { UiContext::current().setAnimationsDisabled(true); }
};

TEST_F(SectionsPickerScreen, ButtonCountsHiddenSectionsInTheAccent)
{
    int presses = 0;
    SectionsButton button(1, [&] { ++presses; });
    button.show();
    EXPECT_EQ(button.label(), "Sections · 1 hidden");
    EXPECT_EQ(button.accessibleName(), "Sections · 1 hidden");
    EXPECT_EQ(button.foreground(), VorantisColors::dark().accent);
    // The button keeps at least 44 in height here, and below in width, where the shorter label
    // might make it narrower.
    EXPECT_GE(button.sizeHint().height(), 44);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    // The same button changes text and colour in place; zero drops the number and the accent.
    button.setHiddenCount(0);
    EXPECT_EQ(button.label(), "Sections");
    EXPECT_EQ(button.foreground(), VorantisColors::dark().textSecondary);
    EXPECT_GE(button.sizeHint().width(), 44);
}

TEST_F(SectionsPickerScreen, TogglingAskAndTellTheViewerAndShowAllExpandsEveryHiddenRow)
{
    FakeViewer viewer;
    viewer.collapsed = {{10, false}, {20, true}, {30, false}};
    // The first two numbers are the alarms and warnings read out in the accessible name below: 1
    // alarm, 2 warnings.
    viewer.counts[10] = SectionCounts{1, 2, 0, 0, 0, 6};
    // The last argument says that the picker is not in a dialog, which leaves out the close
    // button.
    SectionsPickerContent picker(threeRows(), viewer.isCollapsed(), viewer.setCollapsed(), viewer.countsFor(),
                                 false);
    picker.resize(420, picker.sizeHint().height());
    picker.show();

    auto tiles = picker.tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(picker.hiddenCount(), 1);
    EXPECT_EQ(picker.summaryText(), "1 of 3 sections are hidden.");
    EXPECT_EQ(tiles[0]->stateWord(), "Showing");
    EXPECT_EQ(tiles[1]->stateWord(), "Hidden");
    // Counts: chips only where something counts; the label carries them.
    ASSERT_NE(tiles[0]->chips(), nullptr);
    EXPECT_EQ(tiles[0]->chips()->counts(), viewer.counts[10]);
    EXPECT_EQ(tiles[0]->accessibleName(), "Boilers, 1 alarm, 2 warnings");
    EXPECT_EQ(tiles[2]->chips(), nullptr);
    EXPECT_EQ(tiles[2]->accessibleName(), "Condensate");
    EXPECT_EQ(a11y(tiles[0])->role(), QAccessible::CheckBox);
    EXPECT_TRUE(a11y(tiles[0])->state().checked);
    EXPECT_FALSE(a11y(tiles[1])->state().checked);
    EXPECT_GE(tiles[0]->height(), 44 + 8);
    auto *showAll = test::findByKey<SolvaneControl>(&picker, "sections-picker-show-all");
    ASSERT_NE(showAll, nullptr);
    EXPECT_TRUE(showAll->isActivatable());
    EXPECT_EQ(test::findByKey(&picker, "sections-picker-close"), nullptr) << "no close button on a sheet";

    // Hiding a showing section tells the viewer and shows the new state at once.
    QTest::mouseClick(tiles[2], Qt::LeftButton);
    EXPECT_EQ(viewer.calls, (QList<std::pair<qint64, bool>>{{30, true}}));
    // A toggle replaces the tiles, so they are fetched again; the old pointers must not be used
    // once events have been drained.
    tiles = picker.tiles();
    EXPECT_EQ(tiles[2]->stateWord(), "Hidden");
    EXPECT_EQ(picker.summaryText(), "2 of 3 sections are hidden.");

    // The picker keeps no copy: a change made by the viewer shows on the next rebuild.
    viewer.collapsed[10] = true;
    // Row 10 was just hidden behind the picker's back. Showing row 20 leaves 10 and 30 hidden, so
    // the count stays 2; a picker with its own copy would say 1.
    QTest::mouseClick(picker.tiles()[1], Qt::LeftButton); // shows Feedwater
    EXPECT_EQ(viewer.calls.back(), (std::pair<qint64, bool>{20, false}));
    EXPECT_EQ(picker.summaryText(), "2 of 3 sections are hidden.");
    EXPECT_EQ(picker.tiles()[0]->stateWord(), "Hidden");

    // Cleared so that the list below holds the calls of this one action. Rows 10 and 30 are hidden
    // and get a call in row order; row 20 is showing and gets none.
    viewer.calls.clear();
    test::findByKey<SolvaneControl>(&picker, "sections-picker-show-all")->activate();
    EXPECT_EQ(viewer.calls, (QList<std::pair<qint64, bool>>{{10, false}, {30, false}}));
    EXPECT_EQ(picker.hiddenCount(), 0);
    EXPECT_EQ(picker.summaryText(), "Every section is showing.");
    EXPECT_FALSE(test::findByKey<SolvaneControl>(&picker, "sections-picker-show-all")->isActivatable());
    for (auto *tile : picker.tiles())
        EXPECT_EQ(tile->stateWord(), "Showing");
    test::drainEvents(); // the replaced tiles go
}

TEST_F(SectionsPickerScreen, OpensAsASheetWhenCompactAndAsADialogWhenWider)
{
    // One width on either side of 600, the point where this test expects the sheet to give way to
    // the dialog.
    for (const int width : {420, 1000}) {
        SCOPED_TRACE(width);
        FakeViewer viewer;
        viewer.collapsed = {{20, true}};
        QWidget window;
        window.resize(width, 760);
        window.show();
        bool closed = false;
        // The coroutine sets `closed` after its await, so the flag turns true only once the picker
        // is closed. `run` has to stay in scope until then, because the coroutine still uses the
        // lambda's captures.
        auto run = [&]() -> QCoro::Task<> {
            co_await showSectionsPicker(&window, viewer.countsFor(), viewer.isCollapsed(),
                                        viewer.setCollapsed(), threeRows());
            closed = true;
        };
        auto task = run();
        test::drainEvents();
        auto *route = window.findChild<ModalRoute *>();
        ASSERT_NE(route, nullptr);
        auto *picker = test::findByKey<SectionsPickerContent>(route, "sections-picker");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->tiles().size(), 3);
        QTest::mouseClick(picker->tiles()[0], Qt::LeftButton);
        EXPECT_TRUE(viewer.collapsed[10]);
        // The tiles are fetched anew after the click: the replacement has to be visible inside the
        // open modal, not just created.
        EXPECT_TRUE(picker->tiles()[0]->isVisible());
        if (width < 600) {
            EXPECT_EQ(route->presentation(), ModalPresentation::bottomSheet);
            EXPECT_NE(test::findByKey<SheetWithDismissHandle>(route, "solvane-sheet"), nullptr);
            EXPECT_FALSE(picker->inDialog());
            EXPECT_EQ(test::findByKey(picker, "sections-picker-close"), nullptr);
            test::snapshot(&window, "sections_picker_sheet_dark");
            // The two forms are closed in different ways: Escape for the sheet, the close button
            // for the dialog.
            QTest::keyClick(route, Qt::Key_Escape);
        } else {
            EXPECT_EQ(route->presentation(), ModalPresentation::dialog);
            EXPECT_LE(route->frame().width(), 520);
            EXPECT_LE(route->frame().height(), 640);
            EXPECT_TRUE(picker->inDialog());
            auto *close = test::findByKey<SolvaneControl>(picker, "sections-picker-close");
            ASSERT_NE(close, nullptr);
            close->activate();
        }
        ASSERT_TRUE(test::processUntil([&] { return closed; }));
    }
}

TEST_F(SectionsPickerScreen, AViewerThatWentAwayIsNotCalled)
{
    FakeViewer viewer;
    QWidget window;
    window.resize(1000, 700);
    auto *viewerWidget = new QWidget(&window);
    window.show();
    auto task = showSectionsPicker(viewerWidget, viewer.countsFor(), viewer.isCollapsed(),
                                   viewer.setCollapsed(), threeRows());
    test::drainEvents();
    auto *picker = test::findByKey<SectionsPickerContent>(&window, "sections-picker");
    ASSERT_NE(picker, nullptr);
    // No events run between this deletion and the tap, so the picker still exists and its tile
    // pointer is valid. The tap must find the viewer gone and skip the callback; the picker then
    // closes by itself once events run.
    delete viewerWidget;
    // A tap that arrives before the picker has closed changes nothing.
    picker->tiles()[0]->activate();
    EXPECT_TRUE(viewer.calls.isEmpty());
    ASSERT_TRUE(
        test::processUntil([&] { return !window.findChild<SectionsPickerContent *>("sections-picker"); }));
}

TEST_F(SectionsPickerScreen, PickerAndButtonInEveryAppearance)
{
    const std::pair<const char *, AppearanceMode> modes[] = {{"dark", AppearanceMode::dark},
                                                             {"light", AppearanceMode::light},
                                                             {"hc", AppearanceMode::highContrast}};
    for (const auto &[mode, appearance] : modes) {
        test::ThemeScope scope(appearance);
        FakeViewer viewer;
        viewer.collapsed = {{20, true}};
        viewer.counts[10] = SectionCounts{1, 2, 1, 0, 0, 6};
        viewer.counts[30] = SectionCounts{0, 0, 0, 3, 0, 3};
        std::vector<Panel> rows = threeRows();
        // Row 40 has neither a collapsed entry nor counts, so it is showing without chips; its
        // long title has to make room for the state word.
        rows.push_back(row(40, "Cooling water circuit and the long-named auxiliary condenser bank"));
        QWidget sheet;
        // Painted in the overlay surface colour so that pixels outside the controls have a known
        // value.
        sheet.setAutoFillBackground(true);
        QPalette palette = sheet.palette();
        palette.setColor(QPalette::Window, VorantisColors::forAppearance(appearance).surfaceOverlay);
        sheet.setPalette(palette);
        auto *hidden = new SectionsButton(
            1, [] {}, &sheet);
        hidden->setGeometry(QRect(QPoint(8, 8), hidden->sizeHint()));
        auto *none = new SectionsButton(
            0, [] {}, &sheet);
        // QRect::right() is x + width - 1: a first button 100 wide at x 8 ends at 107, and this
        // one starts at 123.
        none->setGeometry(QRect(QPoint(hidden->geometry().right() + 16, 8), none->sizeHint()));
        auto *picker = new SectionsPickerContent(rows, viewer.isCollapsed(), viewer.setCollapsed(),
                                                 viewer.countsFor(), true, &sheet);
        const int top = hidden->geometry().bottom() + 16;
        picker->setGeometry(0, top, 520, picker->sizeHint().height());
        sheet.resize(520, top + picker->height());
        sheet.show();
        test::drainEvents();
        const QImage shot = test::snapshot(&sheet, QStringLiteral("sections_picker_%1").arg(mode));

        // What each part shows, in this appearance's colours.
        SCOPED_TRACE(mode);
        const VorantisColors &c = VorantisColors::forAppearance(appearance);
        // Tiles and buttons measure in their own coordinates, the snapshot in the sheet's; this
        // shifts a rectangle from one to the other.
        const auto inSheet = [&](const QWidget *w, QRectF local) {
            return local.translated(QPointF(w->mapTo(&sheet, QPoint(0, 0))));
        };
        // Counts pixels close to a colour. Text that should be there is checked with a minimum, as
        // its soft edges blend into other shades, and a colour that should be absent with exactly
        // 0.
        const auto inked = [&](const QWidget *w, QRectF local, const QColor &color) {
            return test::pixelsNear(shot, inSheet(w, local), color, 6);
        };
        EXPECT_TRUE(test::colorNear(test::pixelAt(shot, QPointF(sheet.width() - 4, 4)), c.surfaceOverlay));
        // The button says hidden sections are there in the accent; without any, in the secondary text colour.
        EXPECT_GT(inked(hidden, hidden->rect(), c.accent), 40);
        EXPECT_EQ(inked(none, none->rect(), c.accent), 0);
        EXPECT_GT(inked(none, none->rect(), c.textSecondary), 40);

        const auto tiles = picker->tiles();
        ASSERT_EQ(tiles.size(), 4);
        for (SectionTile *tile : tiles) {
            SCOPED_TRACE(tile->row().id);
            const bool hiddenTile = tile->row().id == 20;
            const double h = tile->height();
            EXPECT_TRUE(tile->isVisible());
            // One width for every tile, the long title's included, inside the picker.
            EXPECT_EQ(tile->width(), tiles.first()->width());
            EXPECT_LE(tile->mapTo(picker, QPoint(tile->width(), 0)).x(), picker->width());
            EXPECT_TRUE(
                test::colorNear(test::pixelAt(shot, &sheet, tile, QPointF(8, h / 2)), c.surfaceVariant));
            // Text is read from a band about the middle line, clear of the tile's border
            // (as dark as the text in high contrast).
            const double band = 9;
            // The title, dimmed while the section is hidden.
            const QRectF title(42, h / 2 - band, 80, 2 * band);
            EXPECT_GT(inked(tile, title, hiddenTile ? c.textTertiary : c.textPrimary), 15);
            if (hiddenTile) {
                EXPECT_EQ(inked(tile, title, c.textPrimary), 0);
            }
            // The state word at the end: the accent while showing, dimmed while hidden. A
            // long title gives way to it.
            const QRectF word(tile->width() - 16 - 30, h / 2 - band, 30, 2 * band);
            // The probed area is the last 30 pixels before a 16 pixel margin: in a tile 480 wide,
            // x 434 to 464.
            EXPECT_GT(inked(tile, word, hiddenTile ? c.textTertiary : c.accent), 8);
            EXPECT_EQ(inked(tile, word, hiddenTile ? c.accent : c.textTertiary), 0);
            // Text in the primary colour here would mean that a title had run into the state word.
            EXPECT_EQ(inked(tile, word, c.textPrimary), 0);
            // Count chips only for sections with something to count.
            const bool counted = tile->row().id == 10 || tile->row().id == 30;
            // Rows 20 and 40 have no entry in viewer.counts, so they get the zero counts and no
            // chips.
            EXPECT_EQ(tile->chips() != nullptr && tile->chips()->isVisible(), counted);
        }
    }
}
