/*
 * Checks that a list whose rows are only reordered slides them from their old places to the new
 * ones, and that other changes jump. Tests pass a list of keys, reusing the widget of each key
 * already shown, let the queued measurement run, then step the manual clock to see where the rows
 * are drawn. That order matters: offsets exist only after the events have run, and a slide moves
 * only when the clock is stepped. The rest covers presses, which a row refuses until it has stood
 * still for a while, and the entry that fades and collapses when a row leaves.
 */
#include "app/design_system/components/controls/flip_resort.h"

#include "app/design_system/tokens/motion.h"
#include "controls_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace vo::test {
namespace {

constexpr int kRowHeight = 40;

class FlipResortTest : public ControlsTest {
protected:
    void SetUp() override
    {
        // The base makes the window that the layout below is installed on, so it has to run first.
        ControlsTest::SetUp();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        resort = new FlipResort(window.get());
        layout->addWidget(resort);
        // Keeps the list at its own height in the 600 px window, so that row i is laid out at
        // exactly i · 40.
        layout->addStretch();
    }

    QWidget *makeRow(const QString &name)
    {
        auto *row = new QLineEdit(name);
        row->setObjectName(name);
        row->setFixedHeight(kRowHeight);
        return row;
    }

    // The rows by key, keeping the widgets of the keys already shown.
    void show(const QStringList &keys)
    {
        QList<FlipResortChild> children;
        for (const auto &key : keys) {
            QWidget *row = resort->row(key);
            children.append({key, row ? row : makeRow(key)});
        }
        resort->setChildren(children);
    }

    // Runs the queued measurement after the new order was laid out.
    void settle() { QApplication::processEvents(); }

    // Position of the slot within its parent, any running slide included. The key must be one that
    // is shown.
    int drawnY(const QString &key) { return resort->slotOf(key)->y(); }

    FlipResort *resort = nullptr;
};

TEST_F(FlipResortTest, AMovedRowSlidesFromItsOldPlaceAlongTheCurve)
{
    show({"a", "b", "c"});
    showWindow();
    QPointer<QWidget> c = resort->row("c");
    ASSERT_EQ(drawnY("c"), 2 * kRowHeight);

    show({"c", "a", "b"});
    settle();
    const auto offsets = resort->activeOffsets();
    // An offset is the old place minus the new one: c goes from 80 to 0 and gets +80, a goes from
    // 0 to 40 and gets -40. Added to the new place, it draws the row where it was.
    EXPECT_EQ(offsets.value("c"), QPointF(0, 2 * kRowHeight));
    EXPECT_EQ(offsets.value("a"), QPointF(0, -kRowHeight));
    EXPECT_EQ(offsets.value("b"), QPointF(0, -kRowHeight));
    // The same widget, drawn where it stood before.
    EXPECT_EQ(resort->row("c"), c.data());
    EXPECT_EQ(drawnY("c"), 2 * kRowHeight);
    EXPECT_EQ(drawnY("a"), 0);

    const auto &motion = VorantisMotion::standardSet();
    step(int(motion.reorder.count() / 4));
    const double eased = motion.curve().valueForProgress(0.25);
    // What is left of the offset is 80 · (1 - eased). The tolerance covers rounding to whole
    // pixels.
    EXPECT_NEAR(drawnY("c"), 2 * kRowHeight * (1 - eased), 1.0);
    EXPECT_GT(drawnY("c"), 0);

    // A full duration on top of the quarter already run passes the end for certain.
    step(int(motion.reorder.count()));
    EXPECT_FALSE(resort->isSliding());
    EXPECT_EQ(drawnY("c"), 0);
    EXPECT_EQ(drawnY("a"), kRowHeight);
    EXPECT_EQ(drawnY("b"), 2 * kRowHeight);
}

TEST_F(FlipResortTest, OnlyRowsThatMovedGetAnOffset)
{
    show({"a", "b", "c"});
    showWindow();
    show({"b", "a", "c"});
    settle();
    const auto offsets = resort->activeOffsets();
    EXPECT_TRUE(offsets.contains("a"));
    EXPECT_TRUE(offsets.contains("b"));
    // c is laid out at 80 both before and after the swap, so there is nothing to slide.
    EXPECT_FALSE(offsets.contains("c"));
}

TEST_F(FlipResortTest, SameOrderKeepsARunningSlide)
{
    show({"a", "b"});
    showWindow();
    show({"b", "a"});
    settle();
    step(100);
    const int midway = drawnY("b");
    // Shows that b is still on its way from 40 to 0; a finished slide would make the checks below
    // meaningless.
    ASSERT_GT(midway, 0);

    show({"b", "a"});
    settle();
    EXPECT_TRUE(resort->isSliding());
    // The clock has not moved since, so any difference would mean that setting the same order
    // restarted or ended the slide.
    EXPECT_EQ(drawnY("b"), midway);
    step(100);
    EXPECT_LT(drawnY("b"), midway);
}

TEST_F(FlipResortTest, ChangesThatAreNoPureResortJumpToTheNewPlaces)
{
    struct Case {
        const char *name;
        QStringList next;
        bool animationsOff;
    };
    const Case cases[] = {
        {"a row added with the re-sort", {"c", "a", "b", "d"}, false},
        {"a row removed with the re-sort", {"c", "a"}, false},
        {"animations off", {"c", "a", "b"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UiContext::current().setAnimationsDisabled(false);
        show({"a", "b", "c"});
        showWindow();
        // Switched only after the starting order is in place, and before the change under test.
        UiContext::current().setAnimationsDisabled(c.animationsOff);
        show(c.next);
        settle();
        EXPECT_FALSE(resort->isSliding());
        // No step comes before this: the rows have to be in place without the clock moving.
        for (int i = 0; i < c.next.size(); ++i)
            EXPECT_EQ(drawnY(c.next[i]), i * kRowHeight) << c.next[i].toStdString();
    }
}

TEST_F(FlipResortTest, AResortDuringASlideRestartsFromTheLaidOutPlaces)
{
    show({"a", "b", "c"});
    showWindow();
    show({"c", "a", "b"});
    settle();
    step(100);
    show({"a", "b", "c"});
    settle();
    // Measured from layout positions, not from where the rows were drawn.
    EXPECT_EQ(resort->activeOffsets().value("c"), QPointF(0, -2 * kRowHeight));
    // Laid out at 80 with an offset of -80. c was drawn somewhere between 80 and 0 when the order
    // changed back, so it starts again from 0 and not from there.
    EXPECT_EQ(drawnY("c"), 0);
}

TEST_F(FlipResortTest, RowsThatLeaveAreDeletedAndAFocusedRowKeepsFocus)
{
    show({"a", "b", "c"});
    showWindow();
    QPointer<QWidget> b = resort->row("b");
    QPointer<QWidget> c = resort->row("c");
    c->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(c->hasFocus());

    show({"c", "a", "b"});
    settle();
    // The row must hold the focus through the move; losing it would interrupt someone typing in
    // it.
    EXPECT_TRUE(c->hasFocus());

    show({"c", "a"});
    QApplication::processEvents();
    EXPECT_TRUE(b.isNull());
    EXPECT_FALSE(c.isNull());
    EXPECT_EQ(resort->keys(), (QStringList{"c", "a"}));
}

TEST_F(FlipResortTest, ABuilderPlacesTheRowsAndTheyKeepTheirWidgetsAcrossZones)
{
    // Two zones: the first key in one, the rest in the other.
    QWidget *top = new QWidget(resort);
    QWidget *rest = new QWidget(resort);
    auto *column = new QVBoxLayout(resort);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(rest);
    auto *topLayout = new QVBoxLayout(top);
    auto *restLayout = new QVBoxLayout(rest);
    for (auto *l : {topLayout, restLayout}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    // The items come in the order of the keys. Adding one to a zone's layout also moves it to that
    // zone's widget, so a row can change its parent in a re-sort.
    resort->setBuilder([&](QWidget *, const QList<QWidget *> &items) {
        for (int i = 0; i < items.size(); ++i)
            (i == 0 ? topLayout : restLayout)->addWidget(items[i]);
    });
    show({"a", "b", "c"});
    showWindow();
    QPointer<QWidget> c = resort->row("c");
    ASSERT_EQ(resort->slotOf("c")->parentWidget(), rest);

    show({"c", "a", "b"});
    settle();
    EXPECT_EQ(resort->row("c"), c.data());
    EXPECT_EQ(resort->slotOf("c")->parentWidget(), top);
    // c was second in the lower zone, 40 px inside it, and that zone starts at 40. The offset of
    // 80 shows that places are compared across zones, not within each parent.
    EXPECT_EQ(resort->activeOffsets().value("c"), QPointF(0, 2 * kRowHeight));
}

// Rows with a button each, counting the clicks every row took.
class FlipResortPressTest : public FlipResortTest {
protected:
    void showButtons(const QStringList &keys)
    {
        QList<FlipResortChild> children;
        for (const auto &key : keys) {
            QWidget *row = resort->row(key);
            if (!row) {
                auto *button = new QPushButton(key);
                button->setObjectName(key);
                button->setFixedHeight(kRowHeight);
                // Connected only when the button is made. A kept button is passed on as it is, or
                // one click would be counted several times.
                QObject::connect(button, &QPushButton::clicked, [this, key] { clicks << key; });
                row = button;
            }
            children.append({key, row});
        }
        resort->setChildren(children);
        QApplication::processEvents();
    }
    // A click where a row stands, through the window as a pointer would.
    void clickAt(int y)
    {
        // Sent to the window and not to a button, so that the row under the point receives it, or
        // is kept from receiving it, as with a real press.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(100, y));
        QApplication::processEvents();
    }
    QStringList clicks;
};

TEST_F(FlipResortPressTest, APressOnARowThatJustMovedOrChangedIsDropped)
{
    // Run without and with slides, since a row that jumps under the pointer has to refuse the
    // press just the same.
    for (const bool animations : {false, true}) {
        SCOPED_TRACE(animations ? "sliding" : "jumping");
        UiContext::current().setAnimationsDisabled(!animations);
        clicks.clear();
        showButtons({"ack-a", "ack-b", "ack-c"});
        showWindow();
        // Newly shown rows get time to settle, so that the first click counts.
        step(1000);
        const int firstRow = kRowHeight / 2;
        clickAt(firstRow);
        EXPECT_EQ(clicks, QStringList{"ack-a"});

        // The list re-sorts just before the click: the row now under the
        // pointer is another one, and it takes no press.
        showButtons({"ack-c", "ack-a", "ack-b"});
        clickAt(firstRow);
        EXPECT_EQ(clicks, QStringList{"ack-a"});
        EXPECT_TRUE(resort->settling("ack-c"));

        // Once it has stood still for a moment it takes clicks again.
        step(int(VorantisMotion::standardSet().reorder.count())); // the slide, when there is one
        // The waiting time comes after the slide, hence two steps; without animations the first
        // one is merely extra time.
        step(int(FlipResort::kSettleBeforePress.count()));
        EXPECT_FALSE(resort->settling("ack-c"));
        clickAt(firstRow);
        EXPECT_EQ(clicks, (QStringList{"ack-a", "ack-c"}));

        // A row whose actions changed in place is treated the same; others are not.
        resort->noteChanged("ack-c");
        clickAt(firstRow);
        // At 40 + 20 = 60 px this hits ack-a in the second row, which did not change and takes its
        // click at once.
        clickAt(kRowHeight + firstRow);
        EXPECT_EQ(clicks, (QStringList{"ack-a", "ack-c", "ack-a"}));
        step(int(FlipResort::kSettleBeforePress.count()));
        clickAt(firstRow);
        EXPECT_EQ(clicks, (QStringList{"ack-a", "ack-c", "ack-a", "ack-c"}));
        // Empties the list so that the next pass makes new buttons for the same keys.
        resort->setChildren({});
        QApplication::processEvents();
    }
}

TEST_F(FlipResortTest, LeavingEntryFadesCollapsesAndReportsOnce)
{
    int done = 0;
    // The cast relies on the QVBoxLayout that SetUp installed on the window.
    auto *layout = static_cast<QVBoxLayout *>(window->layout());
    auto *entry = new LeavingEntry(makeRow("gone"), [&] { ++done; });
    layout->insertWidget(0, entry);
    showWindow();
    const int full = kRowHeight;
    EXPECT_EQ(entry->sizeHint().height(), full);

    const auto reorder = VorantisMotion::standardSet().reorder;
    step(int(reorder.count() / 2));
    EXPECT_NEAR(entry->progress(), 0.5, 0.01);
    // The entry closes up through its size hint: at half the time it asks for 20 of its 40 px, and
    // the layout can draw the rows below upwards.
    EXPECT_NEAR(entry->sizeHint().height(), full / 2, 1);
    EXPECT_EQ(done, 0);

    step(int(reorder.count()));
    EXPECT_EQ(done, 1);
    // Stepping on past the end must not call back a second time.
    step(int(reorder.count()));
    EXPECT_EQ(done, 1);
}

TEST_F(FlipResortTest, LeavingEntryRemovedEarlyNeverReports)
{
    int done = 0;
    auto *entry = new LeavingEntry(
        makeRow("gone"), [&] { ++done; }, window.get());
    showWindow();
    entry->show();
    step(100);
    delete entry;
    // Long enough to have finished the run, had the entry lived. Its callback must go with it, or
    // it would report a removal that was cut short.
    step(1000);
    QApplication::processEvents();
    EXPECT_EQ(done, 0);
}

} // namespace
} // namespace vo::test
