// The order Tab follows, worked out from where widgets stand: rows before
// columns, a column read whole before the next, a container before what it
// holds, whatever order the widgets were made in; hidden and passed-over
// parts are left out, and a stop that has just gone away still finds its
// neighbours.

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "tests/design_system/components/controls/controls_fixture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using namespace vo;

struct Place {
    const char *name;
    const char *parent; // "" for the window
    QRect rect;
    bool stop = true;
};

struct Layout {
    const char *what;
    std::vector<Place> places; // in the order they are made
    QStringList expected;
};

class ReadingOrder : public vo::test::ControlsTest {
protected:
    QWidget *make(const std::vector<Place> &places)
    {
        for (const Place &p : places) {
            QWidget *parent = *p.parent ? window->findChild<QWidget *>(QString::fromLatin1(p.parent)) : window.get();
            auto *w = new QWidget(parent);
            w->setObjectName(QString::fromLatin1(p.name));
            w->setGeometry(p.rect);
            w->setFocusPolicy(p.stop ? Qt::StrongFocus : Qt::NoFocus);
        }
        return window.get();
    }
    static QStringList names(const QList<QWidget *> &widgets)
    {
        QStringList out;
        for (QWidget *w : widgets)
            out << w->objectName();
        return out;
    }
};

TEST_F(ReadingOrder, FollowsThePageAsItIsRead)
{
    const std::vector<Layout> layouts{
        {"a row, made right to left",
         {{"c", "", {200, 0, 50, 40}}, {"b", "", {100, 4, 50, 30}}, {"a", "", {0, 0, 50, 44}}},
         {"a", "b", "c"}},
        {"a grid, row by row",
         {{"d", "", {100, 100, 90, 90}}, {"c", "", {0, 100, 90, 90}}, {"b", "", {100, 0, 90, 90}},
          {"a", "", {0, 0, 90, 90}}},
         {"a", "b", "c", "d"}},
        // A block of two stops beside a tall strip that spans them both: the
        // block is read whole first (the hero's figures come after its lines).
        {"a column beside a tall strip",
         {{"strip", "", {300, 0, 100, 200}}, {"lower", "", {0, 120, 200, 40}}, {"upper", "", {0, 10, 120, 40}}},
         {"upper", "lower", "strip"}},
        // A big card on the left and a stack of rows on the right (the alarm band).
        {"a card and a stack of rows",
         {{"row2", "", {320, 60, 200, 50}}, {"row1", "", {320, 0, 200, 50}}, {"card", "", {0, 0, 300, 200}},
          {"row3", "", {320, 120, 200, 50}}},
         {"card", "row1", "row2", "row3"}},
        // Widgets that overlap a little (rounding, shadows) still stand in rows.
        {"rows that touch",
         {{"second", "", {0, 49, 100, 50}}, {"first", "", {0, 0, 100, 50}}},
         {"first", "second"}},
        // A card is a stop before the buttons it holds; a box that is no stop
        // is read where it stands.
        {"a card before its buttons",
         {{"card", "", {0, 100, 400, 200}}, {"open", "card", {200, 150, 80, 40}}, {"ack", "card", {10, 150, 80, 40}},
          {"title", "", {0, 0, 400, 60}, false}, {"report", "title", {300, 10, 80, 40}}},
         {"report", "card", "ack", "open"}},
        // Two panes as columns (a list and its detail), each with its own rows.
        {"two panes",
         {{"detail", "", {300, 0, 500, 600}, false}, {"list", "", {0, 0, 280, 600}, false},
          {"d1", "detail", {0, 0, 200, 40}}, {"l2", "list", {0, 50, 200, 40}}, {"l1", "list", {0, 0, 200, 40}},
          {"d2", "detail", {0, 50, 200, 40}}},
         {"l1", "l2", "d1", "d2"}},
        // Two widgets in one place: the one made first.
        {"one place, two widgets",
         {{"under", "", {0, 0, 100, 100}}, {"over", "", {0, 0, 100, 100}}},
         {"under", "over"}},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.what);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        make(layout.places);
        EXPECT_EQ(names(readingOrder(window.get())), layout.expected);
    }
}

TEST_F(ReadingOrder, LeavesOutWhatTabCannotReach)
{
    make({{"shown", "", {0, 0, 100, 40}},
          {"hidden", "", {0, 50, 100, 40}},
          {"off", "", {0, 100, 100, 40}},
          {"covered", "", {0, 150, 100, 100}, false},
          {"inside", "covered", {0, 0, 100, 40}},
          {"proxied", "", {0, 300, 100, 40}},
          {"last", "", {0, 400, 100, 40}}});
    const auto w = [&](const char *name) { return window->findChild<QWidget *>(QString::fromLatin1(name)); };
    w("hidden")->hide();
    w("off")->setEnabled(false);
    keepTabOut(w("covered"));
    w("proxied")->setFocusProxy(w("last"));
    EXPECT_EQ(names(readingOrder(window.get())), (QStringList{"shown", "last"}));

    keepTabOut(w("covered"), false);
    EXPECT_EQ(names(readingOrder(window.get())), (QStringList{"shown", "inside", "last"}));
}

// A scroll area that only frames its content is passed over for what it
// holds, even though Qt lets it take focus; one named as a pane is a stop.
TEST_F(ReadingOrder, AScrollAreaIsAStopOnlyAsANamedPane)
{
    auto *frame = new QScrollArea(window.get());
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, 0, 200, 100);
    auto *inside = new QWidget;
    inside->resize(200, 100);
    auto *button = new QWidget(inside);
    button->setObjectName(QStringLiteral("button"));
    button->setGeometry(0, 0, 80, 30);
    button->setFocusPolicy(Qt::StrongFocus);
    frame->setWidget(inside);
    auto *notes = new QScrollArea(window.get());
    notes->setObjectName(QStringLiteral("notes"));
    notes->setGeometry(0, 120, 200, 100);
    ASSERT_TRUE(frame->focusPolicy() & Qt::TabFocus) << "Qt's own default";
    EXPECT_EQ(names(readingOrder(window.get())), (QStringList{"button"}));
    nameScrollPane(notes, QStringLiteral("Shift notes"));
    EXPECT_EQ(names(readingOrder(window.get())), (QStringList{"button", "notes"}));
}

TEST_F(ReadingOrder, StepsOnFromAStopThatJustWentAway)
{
    make({{"a", "", {0, 0, 100, 40}}, {"b", "", {0, 50, 100, 40}}, {"c", "", {0, 100, 100, 40}}});
    showWindow();
    const auto w = [&](const char *name) { return window->findChild<QWidget *>(QString::fromLatin1(name)); };
    // Forwards and backwards, wrapping at the ends.
    EXPECT_EQ(nextInReadingOrder(window.get(), w("a"), true), w("b"));
    EXPECT_EQ(nextInReadingOrder(window.get(), w("c"), true), w("a"));
    EXPECT_EQ(nextInReadingOrder(window.get(), w("a"), false), w("c"));
    EXPECT_EQ(nextInReadingOrder(window.get(), nullptr, true), w("a"));
    EXPECT_EQ(nextInReadingOrder(window.get(), nullptr, false), w("c"));

    // The focused stop is hidden: Qt asks for the next one from it.
    w("b")->setFocus();
    w("b")->hide();
    EXPECT_EQ(QApplication::focusWidget(), w("c"));
    EXPECT_EQ(nextInReadingOrder(window.get(), w("b"), false), w("a"));
}

TEST_F(ReadingOrder, FocusMovedIntoAScrolledPaneIsScrolledIntoView)
{
    auto *area = new QScrollArea(window.get());
    area->setGeometry(0, 100, 300, 200);
    auto *page = new QWidget;
    page->resize(280, 1000);
    auto *top = new QWidget(page);
    top->setGeometry(0, 0, 200, 40);
    top->setFocusPolicy(Qt::StrongFocus);
    auto *far = new QWidget(page);
    far->setGeometry(0, 900, 200, 40);
    far->setFocusPolicy(Qt::StrongFocus);
    area->setWidget(page);
    area->setFocusPolicy(Qt::NoFocus);
    auto *above = new QWidget(window.get());
    above->setGeometry(0, 0, 100, 40);
    above->setFocusPolicy(Qt::StrongFocus);
    showWindow();

    above->setFocus();
    ASSERT_TRUE(focusNextInReadingOrder(window.get(), false)); // backwards, wrapping to the far end
    EXPECT_EQ(QApplication::focusWidget(), far);
    EXPECT_GT(area->verticalScrollBar()->value(), 600);
    ASSERT_TRUE(focusNextInReadingOrder(window.get(), true)); // round to the top
    EXPECT_EQ(QApplication::focusWidget(), above);
    ASSERT_TRUE(focusNextInReadingOrder(window.get(), true));
    EXPECT_EQ(QApplication::focusWidget(), top);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

// A long group of choices in a scrolled pane (a list of time zones): the
// choice the arrow keys move to is scrolled into view.
TEST_F(ReadingOrder, ArrowKeysScrollTheChoiceTheyMoveToIntoView)
{
    auto *area = new QScrollArea(window.get());
    area->setGeometry(0, 0, 300, 200);
    auto *group = new QWidget;
    group->resize(280, 40 * 30);
    QList<QWidget *> choices;
    for (int i = 0; i < 30; ++i) {
        auto *choice = new QWidget(group);
        choice->setGeometry(0, 40 * i, 200, 36);
        choice->setFocusPolicy(Qt::StrongFocus);
        choices << choice;
    }
    moveFocusWithArrows(group);
    area->setWidget(group);
    area->setFocusPolicy(Qt::NoFocus);
    showWindow();

    choices.front()->setFocus();
    QTest::keyClick(choices.front(), Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), choices.back());
    EXPECT_GT(area->verticalScrollBar()->value(), 900);
    QTest::keyClick(choices.back(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), choices[28]);
    QTest::keyClick(choices[28], Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), choices.front());
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

// A choice of one of three (a radio group) between two plain stops: Tab
// stops once in it, on the chosen one, and the arrows choose as they move.
// The nine presets of a strip that Tab stops once among, beside other
// controls of the same strip: the arrows walk them without choosing.
TEST_F(ReadingOrder, ARadioGroupIsOneTabStopAndItsArrowsChoose)
{
    auto *before = new QWidget(window.get());
    before->setObjectName(QStringLiteral("before"));
    before->setGeometry(0, 0, 100, 40);
    before->setFocusPolicy(Qt::StrongFocus);
    auto *group = new QWidget(window.get());
    group->setGeometry(0, 60, 400, 40);
    QList<SolvaneControl *> choices;
    int chosen = 1;
    const auto sync = [&] {
        for (int i = 0; i < choices.size(); ++i)
            setAccessibleChecked(choices[i], i == chosen);
    };
    for (int i = 0; i < 3; ++i) {
        auto *c = new SolvaneControl(group);
        c->setObjectName(QStringLiteral("choice-%1").arg(i));
        c->setGeometry(120 * i, 0, 100, 40);
        c->setOnActivate([&, i] {
            chosen = i;
            sync();
        });
        choices << c;
    }
    sync();
    chooseWithArrows(group);
    auto *after = new QWidget(window.get());
    after->setObjectName(QStringLiteral("after"));
    after->setGeometry(0, 120, 100, 40);
    after->setFocusPolicy(Qt::StrongFocus);
    showWindow();

    EXPECT_EQ(names(tabOrder(window.get())), (QStringList{"before", "choice-1", "after"}));
    before->setFocus();
    EXPECT_TRUE(focusNextInReadingOrder(window.get(), true));
    EXPECT_EQ(QApplication::focusWidget(), choices[1]);
    QTest::keyClick(choices[1], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), choices[2]);
    EXPECT_EQ(chosen, 2);
    QTest::keyClick(choices[2], Qt::Key_Home);
    EXPECT_EQ(chosen, 0);
    QTest::keyClick(choices[0], Qt::Key_Left); // at the first: nothing moves, nothing is chosen again
    EXPECT_EQ(chosen, 0);
    EXPECT_TRUE(focusNextInReadingOrder(window.get(), true));
    EXPECT_EQ(QApplication::focusWidget(), after);
    // Back into the group: on the chosen one.
    EXPECT_TRUE(focusNextInReadingOrder(window.get(), false));
    EXPECT_EQ(QApplication::focusWidget(), choices[0]);

    // A strip: a menu, nine presets Tab stops once among, a refresh; one walk for the arrows.
    auto *strip = new QWidget(window.get());
    strip->setGeometry(0, 200, 800, 40);
    auto *menu = new QWidget(strip);
    menu->setObjectName(QStringLiteral("menu"));
    menu->setGeometry(0, 0, 60, 40);
    menu->setFocusPolicy(Qt::StrongFocus);
    QList<SolvaneControl *> presets;
    int picked = 0;
    for (int i = 0; i < 9; ++i) {
        auto *p = new SolvaneControl(strip);
        p->setObjectName(QStringLiteral("preset-%1").arg(i));
        p->setGeometry(70 + 60 * i, 0, 50, 40);
        p->setOnActivate([&picked] { ++picked; });
        setAccessibleSelected(p, i == 2);
        tabStopsOnceAmong(p, strip);
        presets << p;
    }
    auto *refresh = new QWidget(strip);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setGeometry(700, 0, 40, 40);
    refresh->setFocusPolicy(Qt::StrongFocus);
    moveFocusWithArrows(strip);
    strip->show();
    QApplication::processEvents();
    EXPECT_EQ(names(tabOrder(strip)), (QStringList{"menu", "preset-2", "refresh"}));
    presets[2]->setFocus();
    QTest::keyClick(presets[2], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), presets[3]);
    EXPECT_EQ(picked, 0);
    // Tab leaves the presets from the one that has focus.
    EXPECT_TRUE(focusNextInReadingOrder(window.get(), true));
    EXPECT_EQ(QApplication::focusWidget(), refresh);
}

} // namespace
