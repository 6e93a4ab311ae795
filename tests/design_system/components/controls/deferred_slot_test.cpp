/*
 * Checks that slots on a long page make their content only when it comes near the view, takes the
 * focus by Tab or is asked for by buildUpTo, and that the page keeps its height and scroll
 * position meanwhile. The fixture stacks the slots between two line edits and counts the calls of
 * their content factories. Building goes on while events run, so the tests scroll or press a key,
 * drain the event loop and only then look at the rows. The remembered heights belong to the
 * fixture rather than the window, so a page made a second time starts from what the first one
 * learned.
 */
#include "app/design_system/components/controls/deferred_slot.h"

#include "controls_fixture.h"
#include "tests/support/event_loop.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace vo::test {
namespace {

constexpr int kSlots = 20;
// Only slot 4 really has this height (60 + 10 · 4), so a row left standing at the guess fails the
// height checks of the others.
constexpr int kGuess = 100;

// Slot i holds two fields, "slot-i-a" and "slot-i-b", in a box 60 + 10·i px high.
int contentHeight(int i)
{
    return 60 + 10 * i;
}

// The box comes back without a parent, for the slot to take in. Its fixed height overrides what
// the two fields would ask for, which makes the row positions predictable, and the object names
// let tests find a field or tell where the focus is.
QWidget *slotContent(int i)
{
    auto *box = new QWidget();
    box->setFixedHeight(contentHeight(i));
    auto *column = new QVBoxLayout(box);
    for (const char *part : {"a", "b"}) {
        auto *field = new QLineEdit();
        field->setObjectName(QStringLiteral("slot-%1-%2").arg(i).arg(QLatin1String(part)));
        column->addWidget(field);
    }
    return box;
}

class DeferredSlotTest : public ControlsTest {
protected:
    // A page of kSlots rows between two fields, in a scroll area 300 px high
    // unless `scrolled` is false.
    void makePage(bool scrolled = true)
    {
        auto *outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        page = new QWidget();
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        before = new QLineEdit();
        column->addWidget(before);
        // A test may call makePage again after replacing the window; the old pointers then refer
        // to deleted slots.
        rows.clear();
        for (int i = 0; i < kSlots; ++i) {
            auto *slot = new DeferredSlot({QStringLiteral("s%1").arg(i), QStringLiteral("row"), kGuess,
                                           QStringLiteral("Row %1").arg(i)},
                                          heights, [this, i] {
                                              // Counted before the choice below, so a slot that
                                              // turns out to have no content still counts as one
                                              // call.
                                              ++made;
                                              return i == nothingAt ? nullptr : slotContent(i);
                                          });
            column->addWidget(slot);
            rows << slot;
        }
        after = new QLineEdit();
        column->addWidget(after);
        // Takes up any spare height, so that the rows are not stretched when the page is taller
        // than its content.
        column->addStretch(1);
        if (scrolled) {
            scroll = new QScrollArea();
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(page);
            outer->addWidget(scroll);
            window->resize(400, 300);
        } else {
            outer->addWidget(page);
            // The rows add up to 3100 px (20 · 60 + 10 · 190), so this height holds all of them
            // and both fields.
            window->resize(400, 4000);
        }
        showWindow();
        drainEvents();
    }
    // Indexes come out in ascending order, so front() and back() are the topmost and lowest rows
    // made; there may be gaps in between.
    QList<int> built() const
    {
        QList<int> out;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i]->isBuilt())
                out << i;
        return out;
    }
    QWidget *findByName(const QString &name) const { return window->findChild<QWidget *>(name); }
    QWidget *focused() const { return QApplication::focusWidget(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    // The key goes to the widget that has the focus, so one must be focused first. Draining
    // afterwards lets a slot reached by the key finish its work before the test reads the focus.
    void tab(bool back = false)
    {
        QTest::keyClick(focused(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        drainEvents();
    }

    // Shared by every slot of the test, and kept when the window is replaced.
    std::shared_ptr<DeferredHeights> heights = std::make_shared<DeferredHeights>();
    QWidget *page = nullptr;
    QScrollArea *scroll = nullptr;
    QLineEdit *before = nullptr;
    QLineEdit *after = nullptr;
    QList<DeferredSlot *> rows;
    int made = 0;
    // Index of the slot whose factory returns nullptr; -1 matches none. It is read when a content
    // is made, so set it before makePage.
    int nothingAt = -1;
};

TEST_F(DeferredSlotTest, OnlyWhatIsNearTheViewIsMadeAndScrollingMakesTheRest)
{
    makePage();
    // 300 px in view and half a view either way: the rows down to about 450 px.
    const QList<int> first = built();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.front(), 0);
    // Rows 0 to 4 take 400 px and row 5 ends at 510, so the 450 px mark falls in row 5. The limit
    // of 8 leaves some slack for the field above them.
    EXPECT_LT(first.size(), 8) << "rows far below the view were made";
    for (int i : first) {
        EXPECT_EQ(rows[i]->height(), contentHeight(i));
        EXPECT_TRUE(findByName(QStringLiteral("slot-%1-a").arg(i)));
    }
    EXPECT_EQ(made, first.size()) << "each content is made once";
    // Rows not yet made stand at the height of the last row made.
    const int last = first.back();
    EXPECT_EQ(rows[kSlots - 1]->height(), contentHeight(last));
    EXPECT_FALSE(findByName(QStringLiteral("slot-19-a")));
    EXPECT_EQ(rows[kSlots - 1]->accessibleName(), QStringLiteral("Row 19"));

    // Straight to the end: the last rows are made, those passed over are not.
    // (The page grows as they are made: the end moves on a few times.)
    QScrollBar *bar = scroll->verticalScrollBar();
    // The test for 0 forces at least one jump. After that the loop follows the growing maximum
    // until the bar rests on it, and the guard ends it if that never happens.
    for (int guard = 0; guard < 10 && (bar->value() == 0 || bar->value() != bar->maximum()); ++guard) {
        bar->setValue(bar->maximum());
        drainEvents();
    }
    EXPECT_TRUE(rows[kSlots - 1]->isBuilt());
    EXPECT_TRUE(findByName(QStringLiteral("slot-19-b")));
    EXPECT_FALSE(rows[kSlots / 2]->isBuilt());
    EXPECT_TRUE(rows[kSlots - 1]->accessibleName().isEmpty()) << "made, it reads as its content";
    const QRect inView(rows[kSlots - 1]->mapTo(scroll->viewport(), QPoint(0, 0)), rows[kSlots - 1]->size());
    EXPECT_TRUE(scroll->viewport()->rect().intersects(inView));
}

TEST_F(DeferredSlotTest, OutsideAScrollAreaEverySlotIsMadeWhenShownAndAnEmptyOneTakesNoRoom)
{
    nothingAt = 3;
    makePage(false);
    EXPECT_EQ(built().size(), kSlots);
    EXPECT_EQ(made, kSlots);
    EXPECT_FALSE(rows[3]->isVisible());
    // The layout passes over a hidden widget and has no spacing, so row 4 begins where row 2 ends,
    // 80 px below its top.
    EXPECT_EQ(rows[4]->y(), rows[2]->y() + contentHeight(2)) << "the empty slot is left out";
}

TEST_F(DeferredSlotTest, ARebuiltPageStandsAtTheHeightsItsContentHadAndKeepsItsPlace)
{
    makePage();
    // Walk down the page so that every row is made once.
    QScrollBar *bar = scroll->verticalScrollBar();
    for (int guard = 0; guard < 100 && !rows[kSlots - 1]->isBuilt(); ++guard) {
        // Steps of half the view height are no longer than the margin in which rows are made, so
        // no row is jumped over.
        bar->setValue(bar->value() + 150);
        drainEvents();
    }
    ASSERT_EQ(built().size(), kSlots);
    const int pageHeight = page->height();
    const int value = bar->value();
    const int topOf19 = rows[19]->mapTo(scroll->viewport(), QPoint(0, 0)).y();

    // The same rows again, as after a reload: the page is made anew with the
    // same heights, scrolled where it was.
    window = std::make_unique<QWidget>();
    // The new window has had none of the fixture's set-up, so it needs its theme again before the
    // page is made.
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
    made = 0;
    makePage();
    bar = scroll->verticalScrollBar();
    // Rows not yet made must stand at their own earlier height, neither at the guess nor at the
    // height of the last row made.
    for (int i = 0; i < kSlots; ++i)
        if (!rows[i]->isBuilt()) {
            EXPECT_EQ(rows[i]->height(), contentHeight(i)) << "row " << i;
        }
    bar->setValue(value);
    drainEvents();
    EXPECT_EQ(page->height(), pageHeight);
    EXPECT_EQ(rows[19]->mapTo(scroll->viewport(), QPoint(0, 0)).y(), topOf19);
    // Row 8 lies about 760 to 900 px down: below what the first view reaches and well above the
    // place scrolled to in one jump.
    EXPECT_FALSE(rows[8]->isBuilt()) << "rows passed over by the scroll stay unmade";
}

// A card of wrapped text: 60 px high at the page's width, though it could
// not be squeezed below 300 px at its narrowest.
class WrappedCard final : public QWidget {
public:
    WrappedCard()
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override { return {300, 60}; }
    // Were this minimum taken as the row height, twenty cards would stand 6000 px high instead of
    // 1200.
    QSize minimumSizeHint() const override { return {40, 300}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return 60; }
};

TEST_F(DeferredSlotTest, APageOfWrappedCardsKeepsItsHeightAndPlaceWhenItsSlotsAreMadeAnew)
{
    // The page holds its rows in a part that a rebuild replaces, as a view
    // drawing a board again does; the heights are kept for the page's life.
    auto *outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    page = new QWidget();
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    window->resize(400, 300);
    QWidget *part = nullptr;
    const auto draw = [&] {
        if (part) {
            // The old part leaves the layout and is hidden at once, because deleteLater keeps it
            // alive for a while and it must not take room beside the new one.
            column->removeWidget(part);
            part->hide();
            part->deleteLater();
        }
        part = new QWidget(page);
        auto *rowsOf = new QVBoxLayout(part);
        rowsOf->setContentsMargins(0, 0, 0, 0);
        rowsOf->setSpacing(0);
        rows.clear();
        for (int i = 0; i < kSlots; ++i) {
            auto *slot = new DeferredSlot({QStringLiteral("w%1").arg(i), QStringLiteral("card"), kGuess, QString()},
                                          heights, [] { return new WrappedCard(); });
            rowsOf->addWidget(slot);
            rows << slot;
        }
        column->insertWidget(0, part);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        part->show();
        drainEvents();
    };
    draw();
    showWindow();
    drainEvents();
    QScrollBar *bar = scroll->verticalScrollBar();
    // Both conditions matter: the last card is made before the bar arrives, and the bar has to
    // stand at the very end for the checks below.
    for (int guard = 0; guard < 100 && (!rows[kSlots - 1]->isBuilt() || bar->value() < bar->maximum()); ++guard) {
        bar->setValue(bar->value() + 150);
        drainEvents();
    }
    ASSERT_TRUE(rows[kSlots - 1]->isBuilt());
    EXPECT_EQ(page->height(), kSlots * 60) << "the page is as high as its cards, with nothing under them";
    const int value = bar->value();
    ASSERT_EQ(value, bar->maximum());

    std::vector<int> ranges;
    // Records each maximum passed through during the redraw. A brief shrink would pull the scroll
    // value down with it, yet could be gone again when the final height is read.
    QObject::connect(bar, &QScrollBar::rangeChanged, [&](int, int max) { ranges.push_back(max); });
    draw();
    EXPECT_EQ(page->height(), kSlots * 60);
    EXPECT_EQ(bar->value(), value) << "scrolled to the end, the page stays there";
    for (int max : ranges) {
        EXPECT_EQ(max, value) << "the page shrank while its cards were made anew";
    }
    EXPECT_EQ(rows[kSlots - 1]->mapTo(scroll->viewport(), QPoint(0, 0)).y(), scroll->viewport()->height() - 60);
}

TEST_F(DeferredSlotTest, TabReachesAContentWhereItStandsOnThePage)
{
    makePage();
    const int last = built().back();
    // Leaves at least two rows unmade below the last one made, as the steps below go on to last +
    // 2.
    ASSERT_LT(last, kSlots - 2);
    // Forwards through made rows, then into the first row not yet made.
    before->setFocus(Qt::TabFocusReason);
    drainEvents();
    tab();
    EXPECT_EQ(focusedName(), QStringLiteral("slot-0-a"));
    tab();
    EXPECT_EQ(focusedName(), QStringLiteral("slot-0-b"));
    findByName(QStringLiteral("slot-%1-b").arg(last))->setFocus(Qt::TabFocusReason);
    tab();
    EXPECT_TRUE(rows[last + 1]->isBuilt());
    EXPECT_EQ(focusedName(), QStringLiteral("slot-%1-a").arg(last + 1));
    tab();
    EXPECT_EQ(focusedName(), QStringLiteral("slot-%1-b").arg(last + 1));
    tab();
    EXPECT_EQ(focusedName(), QStringLiteral("slot-%1-a").arg(last + 2));

    // Backwards from the field after the rows: into the last row, at its end.
    after->setFocus(Qt::TabFocusReason);
    drainEvents();
    tab(true);
    EXPECT_TRUE(rows[kSlots - 1]->isBuilt());
    EXPECT_EQ(focusedName(), QStringLiteral("slot-19-b"));
    tab(true);
    EXPECT_EQ(focusedName(), QStringLiteral("slot-19-a"));
}

TEST_F(DeferredSlotTest, BuildingUpToATargetMakesEveryRowAboveItAndNoMore)
{
    makePage();
    // Returns true when it made something. Row 12 itself is included, and no scrolling is needed.
    EXPECT_TRUE(DeferredSlot::buildUpTo(page, rows[12]));
    for (int i = 0; i < kSlots; ++i)
        EXPECT_EQ(rows[i]->isBuilt(), i <= 12) << "row " << i;
    EXPECT_FALSE(DeferredSlot::buildUpTo(page, rows[12])) << "nothing left to make";
    EXPECT_FALSE(DeferredSlot::buildUpTo(page, window.get())) << "not on the page";
}

} // namespace
} // namespace vo::test
