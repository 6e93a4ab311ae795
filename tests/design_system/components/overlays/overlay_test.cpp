// The window's overlay stack: adaptive modals, confirmations, pickers, a
// menu over a dialog and the snack bar above them all, driven offscreen on a
// manual animation clock and fake timers.

#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_calendar.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/controls/solvane_time_field.h"
#include "app/design_system/components/overlays/modal_route.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_menu.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/color/contrast.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_probe.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace vo;
using vo::test::findAllByKey;
using vo::test::findByKey;

// The window is the parent of the openers and hosts the overlay stack. A test opens a modal
// through a probe that holds the running task, lets the clock run, acts on the route it finds and
// then reads the probe.
class Overlays : public vo::test::ControlsTest {
protected:
    // Lets fades run out and posted answers arrive.
    void settle()
    {
        // The events go first so that a posted close can start its fade, then the clock runs it
        // out, and the second pass delivers what the end of the fade has posted. With one pass
        // alone a route could still be around when the test looks.
        vo::test::drainEvents();
        step(1000);
        vo::test::drainEvents();
    }
    SolvaneButton *button(
        const QString &label, QWidget *parent, std::function<void()> onPressed = [] {})
    {
        auto *b = new SolvaneButton(label, parent);
        // The label doubles as the object name, so a button made again with the same label also
        // has the same name. The test with the rebuilt opener depends on that.
        b->setObjectName(label);
        b->setOnPressed(std::move(onPressed));
        return b;
    }
    // Looked up anew at each call and not kept, because one test destroys the window. It must not
    // be called while there is none.
    OverlayStack *stack() { return OverlayStack::find(window.get()); }
};

template <typename T>
std::optional<T> answer(const std::shared_ptr<vo::test::TaskProbe<std::optional<T>>> &probe)
{
    // The probe's value has two layers: the outer one says whether the task returned something,
    // the inner one is the modal's own answer. Both collapse to none in the return value, so a
    // task that hasn't finished or has failed is caught by these checks and not mistaken for a
    // dismissal.
    EXPECT_TRUE(probe->done);
    EXPECT_FALSE(probe->failed()) << probe->errorText();
    return probe->value ? *probe->value : std::nullopt;
}

// A body without a title: one line and a Save action that closes with "saved".
QWidget *untitledBody(QWidget *parent)
{
    auto *body = new SolvaneModalBody(parent);
    body->addParagraph(QStringLiteral("Changes apply to every site."));
    auto *save = new SolvaneButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("save"));
    // The modal to close is found from the button inside it, so the same body works in a dialog, a
    // sheet or a page without knowing which one holds it.
    save->setOnPressed([save] { closeModal(save, QStringLiteral("saved")); });
    body->addAction(save);
    return body;
}

TEST_F(Overlays, AdaptiveModalIsASheetBelow600AndADialogFrom600)
{
    struct Case {
        int width;
        bool dialog;
        bool closeByChrome; // the close button or the handle, else the Save action
    };
    // Both sides of the limit are opened twice, closed once by the frame's own control and once by
    // the Save action, as the two must give different answers.
    for (const Case c :
         {Case{599, false, false}, Case{599, false, true}, Case{600, true, false}, Case{600, true, true}}) {
        SCOPED_TRACE(c.width);
        // The width has to be set before the modal opens, as it decides between sheet and dialog.
        window->resize(c.width, 760);
        auto *opener = button(QStringLiteral("Open"), window.get());
        showWindow();
        opener->show();
        // Takes the focus first, so the end of the loop can check that it was given back.
        opener->setFocus();
        auto probe = vo::test::probe(showAdaptiveModal<QString>(opener, untitledBody));
        // Lets the opening animation run, so that the geometry read below is the final one.
        step(300);
        auto *route = window->findChild<ModalRoute *>();
        ASSERT_NE(route, nullptr);
        auto *body = route->findChild<SolvaneModalBody *>();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(SolvaneDialogScope::hosts(body), c.dialog);
        EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget())) << "focus moved into the modal";
        if (c.dialog) {
            EXPECT_EQ(route->presentation(), ModalPresentation::dialog);
            auto *dialog = findByKey<SolvaneDialog>(route, "solvane-dialog");
            ASSERT_NE(dialog, nullptr);
            EXPECT_LE(route->frame().width(), 560);
            EXPECT_LE(route->frame().height(), 640);
            // The two forms exclude each other's controls: a dialog has a close button and no
            // handle, a sheet has a handle and no close button. Both at once would give a screen
            // reader two ways to do the same thing.
            EXPECT_EQ(findByKey(route, "solvane-sheet-handle"), nullptr);
            // No title, yet a close button of its own.
            ASSERT_NE(body->closeButton(), nullptr);
            EXPECT_EQ(body->titleLabel(), nullptr);
            EXPECT_TRUE(body->closeButton()->isVisibleTo(route));
            EXPECT_EQ(body->closeButton()->toolTip(), "Close");
            // 48 x 48 is the smallest touch target accepted here, for this button and for the
            // sheet's handle alike.
            EXPECT_GE(body->closeButton()->width(), 48);
            EXPECT_GE(body->closeButton()->height(), 48);
            if (!c.closeByChrome)
                vo::test::snapshot(window.get(), QStringLiteral("modal-dialog"));
        } else {
            EXPECT_EQ(route->presentation(), ModalPresentation::bottomSheet);
            auto *sheet = findByKey<SheetWithDismissHandle>(route, "solvane-sheet");
            ASSERT_NE(sheet, nullptr);
            // QRect::bottom() is the last row inside the rectangle, not the one after it, hence
            // the height less 1.
            EXPECT_EQ(route->frame().bottom(), window->height() - 1) << "on the bottom edge";
            EXPECT_EQ(route->frame().width(), c.width);
            auto *handle = sheet->handle();
            EXPECT_EQ(handle->size(), QSize(48, 48));
            // Centred on the top edge: at a width of 599 the handle starts at (599 - 48) / 2 =
            // 275.
            EXPECT_EQ(handle->geometry().topLeft(), QPoint((sheet->width() - 48) / 2, 0));
            EXPECT_EQ(QAccessible::queryAccessibleInterface(handle)->text(QAccessible::Name), "Dismiss");
            EXPECT_EQ(QAccessible::queryAccessibleInterface(handle)->role(), QAccessible::Button);
            EXPECT_EQ(sheet->content()->y(), 48) << "the content starts under the handle";
            EXPECT_EQ(body->closeButton(), nullptr) << "the handle closes a sheet";
            EXPECT_EQ(findByKey(route, "solvane-dialog-close"), nullptr);
            if (!c.closeByChrome)
                vo::test::snapshot(window.get(), QStringLiteral("modal-sheet"));
        }
        if (c.closeByChrome) {
            // The two controls have different types, so both are brought to their common base and
            // pressed through the same activate().
            auto *chrome = c.dialog ? static_cast<SolvaneControl *>(body->closeButton())
                                    : findByKey<SolvaneControl>(route, "solvane-sheet-handle");
            chrome->activate();
        } else {
            findByKey<SolvaneButton>(route, "save")->activate();
        }
        settle();
        // The close button and the handle answer with none, which a caller can tell from the text
        // that Save sends.
        EXPECT_EQ(answer(probe), c.closeByChrome ? std::nullopt : std::optional<QString>("saved"));
        EXPECT_EQ(window->findChild<ModalRoute *>(), nullptr);
        EXPECT_TRUE(opener->hasFocus()) << "focus came back to the opener";
        // Removed so that the next round has a single opener named Open in the window.
        delete opener;
    }
}

// The title and the action row are the same in both forms; what differs is the close button beside
// the title. One action is loading, so the row's spacing is checked with a busy button in it as
// well.
TEST_F(Overlays, ABodyShowsItsTitleWithTheCloseButtonOnlyInADialog)
{
    for (const bool dialog : {true, false}) {
        window->resize(dialog ? 900 : 420, 700);
        showWindow();
        auto probe = vo::test::probe(showAdaptiveModal<QString>(window.get(), [](QWidget *parent) {
            auto *body = new SolvaneModalBody(parent);
            body->setTitle(QStringLiteral("Delete account"));
            body->addParagraph(QStringLiteral("This removes your sign-in and your devices."));
            body->addParagraph(QStringLiteral("Couldn't reach the server."), SolvaneModalText::error);
            auto *keep = new SolvaneButton(QStringLiteral("Keep"));
            keep->setVariant(SolvaneButtonVariant::secondary);
            auto *remove = new SolvaneButton(QStringLiteral("Delete"));
            remove->setOnPressed([] {});
            remove->setLoading(true);
            body->addAction(keep);
            body->addAction(remove);
            return body;
        }));
        step(300);
        auto *body = window->findChild<SolvaneModalBody *>();
        ASSERT_NE(body, nullptr);
        ASSERT_NE(body->titleLabel(), nullptr);
        EXPECT_EQ(body->titleLabel()->text(), "Delete account");
        EXPECT_EQ(body->closeButton() != nullptr, dialog);
        const QRect title = body->titleLabel()->geometry();
        EXPECT_EQ(title.topLeft(), QPoint(0, 0)) << "inside the header, after the 16 of padding";
        if (dialog) {
            const QRect close = body->closeButton()->geometry();
            // right() is the last column inside the title, so the free space between the two is
            // left - right - 1. The gap between the actions below is counted the same way.
            EXPECT_EQ(close.left() - title.right() - 1, 4) << "title, a 4 gap, the close button";
        }
        // The actions end at the right edge of the padded column, 8 apart.
        const QList<QWidget *> actions = body->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[1]->geometry().left() - actions[0]->geometry().right() - 1, 8);
        // The point is the action's right edge, one past its last column, in the body's
        // coordinates. It must stand 16 short of the viewport's width, the padding on that side.
        EXPECT_EQ(actions[1]->mapTo(body, QPoint(actions[1]->width(), 0)).x(),
                  body->viewport()->width() - 16);
        // Closing without a value is a dismissal, so the answer below is none.
        closeModal(body);
        settle();
        EXPECT_EQ(answer(probe), std::nullopt);
    }
}

// A dialog taller than its room scrolls only its content, with the design
// system's thin bar inside its edge: the title and the buttons stay put.
TEST_F(Overlays, ATallDialogScrollsItsContentUnderAFixedTitleAndButtons)
{
    window->resize(1200, 900);
    showWindow();
    auto probe = vo::test::probe(showAdaptiveModal<QString>(window.get(), [](QWidget *parent) {
        auto *body = new SolvaneModalBody(parent);
        body->setTitle(QStringLiteral("Cover a shift"));
        // Forty paragraphs are far more than the 640 a dialog may be high, while the 900 high
        // window would have room for a taller one. It is the dialog's own limit that forces the
        // scrolling.
        for (int i = 0; i < 40; ++i)
            body->addParagraph(QStringLiteral("Line %1 of what the cover changes.").arg(i));
        auto *book = new SolvaneButton(QStringLiteral("Book it"));
        book->setObjectName(QStringLiteral("book"));
        body->addAction(book);
        return body;
    }));
    step(300);
    auto *route = window->findChild<ModalRoute *>();
    ASSERT_NE(route, nullptr);
    auto *body = route->findChild<SolvaneModalBody *>();
    ASSERT_NE(body, nullptr);
    auto *dialog = findByKey<SolvaneDialog>(route, "solvane-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->height(), 640);
    auto *bar = findByKey<QScrollBar>(body, "solvane-modal-scrollbar");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible()) << "the content is taller than its room";
    // The body scrolls with Qt's own bar, which stays hidden and keeps the position; the visible
    // thin bar is a second one that has to agree with it.
    EXPECT_FALSE(body->verticalScrollBar()->isVisible()) << "the stock bar gives way";
    EXPECT_FALSE(bar->styleSheet().isEmpty()) << "the design system's bar, not the stock one";
    // Bar, title and button have different parents, so they are mapped into the dialog before they
    // are compared.
    const QRect barInDialog(bar->mapTo(dialog, QPoint(0, 0)), bar->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), dialog->size()).contains(barInDialog)) << "inside the dialog";
    const QRect titleBefore(body->titleLabel()->mapTo(dialog, QPoint(0, 0)), body->titleLabel()->size());
    QWidget *book = findByKey(route, "book");
    const QPoint bookBefore = book->mapTo(dialog, QPoint(0, 0));
    EXPECT_LT(titleBefore.bottom(), barInDialog.top()) << "the title stands above the scrolled part";
    EXPECT_GT(bookBefore.y(), barInDialog.bottom()) << "the buttons stand below it";
    // Moves the thin bar and then reads the hidden one, which proves that dragging the visible bar
    // scrolls the content.
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(body->verticalScrollBar()->value(), body->verticalScrollBar()->maximum()) << "the content scrolled";
    // Compared with the places noted before the scroll: an equal rectangle means the title is not
    // part of what moves.
    EXPECT_EQ(QRect(body->titleLabel()->mapTo(dialog, QPoint(0, 0)), body->titleLabel()->size()), titleBefore);
    EXPECT_EQ(book->mapTo(dialog, QPoint(0, 0)), bookBefore);
    EXPECT_TRUE(book->isVisible());
    vo::test::snapshot(window.get(), QStringLiteral("modal-dialog-tall"));
    closeModal(body);
    settle();
    EXPECT_EQ(answer(probe), std::nullopt);
}

// Three ways of backing out and one of agreeing. Each starts from a new dialog on the same opener,
// so a leftover of the round before would show up.
TEST_F(Overlays, ConfirmAnswersTrueOnlyOnTheConfirmButton)
{
    struct Case {
        const char *name;
        std::function<void(ModalRoute *)> act;
        bool expected;
    };
    const std::vector<Case> cases{
        {"escape", [](ModalRoute *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, false},
        {"barrier", [](ModalRoute *r) { QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(5, 5)); }, false},
        {"cancel", [](ModalRoute *r) { findByKey<SolvaneButton>(r, "solvane-confirm-cancel")->activate(); },
         false},
        {"confirm", [](ModalRoute *r) { findByKey<SolvaneButton>(r, "solvane-confirm-accept")->activate(); },
         true},
    };
    auto *opener = button(QStringLiteral("Acknowledge"), window.get());
    showWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = vo::test::probe(showSolvaneConfirm(
            opener, {QStringLiteral("Acknowledge alarm?"),
                     QStringLiteral("The crew on call stops being paged."), QStringLiteral("Acknowledge")}));
        step(300);
        auto *route = window->findChild<ModalRoute *>();
        ASSERT_NE(route, nullptr);
        auto *body = route->findChild<SolvaneModalBody *>();
        EXPECT_EQ(findByKey<QLabel>(route, "solvane-confirm-title")->text(), "Acknowledge alarm?");
        EXPECT_EQ(findByKey<QLabel>(route, "solvane-confirm-body")->text(),
                  "The crew on call stops being paged.");
        const QList<QWidget *> actions = body->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->objectName(), "solvane-confirm-cancel");
        EXPECT_EQ(static_cast<SolvaneButton *>(actions[0])->label(), "Cancel");
        EXPECT_EQ(static_cast<SolvaneButton *>(actions[1])->label(), "Acknowledge");
        EXPECT_EQ(actions[1]->height(), 48) << "the confirm button has the taller height";
        EXPECT_EQ(body->closeButton(), nullptr) << "a confirmation is answered by its buttons";
        if (c.expected)
            vo::test::snapshot(window.get(), QStringLiteral("modal-confirm"));
        // A tap on the dialog itself is no answer.
        QTest::mouseClick(route, Qt::LeftButton, {}, route->frame().topLeft() + QPoint(30, 10));
        settle();
        EXPECT_FALSE(probe->done);
        c.act(route);
        settle();
        ASSERT_TRUE(probe->done);
        // Backing out answers false, not none. A caller can act on the plain value without telling
        // a dismissal from Cancel.
        EXPECT_EQ(probe->value, std::optional<bool>(c.expected));
        EXPECT_EQ(window->findChild<ModalRoute *>(), nullptr);
    }
}

// A confirmation opens with the focus on Cancel, which Enter presses: its
// ring shows though the dialog was opened by a click, stands out from the
// dialog in each appearance, and moves with the focus.
TEST_F(Overlays, AConfirmationShowsWhichButtonEnterPressesInEachAppearance)
{
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        const ThemePtr theme = vorantisTheme(mode);
        SCOPED_TRACE(mode == AppearanceMode::dark ? "dark" : "light");
        // Set for the application and for the window, before the dialog is made, so that both
        // sources a widget may take its theme from agree.
        setApplicationTheme(theme);
        setTheme(window.get(), theme);
        auto *opener = button(QStringLiteral("Remove"), window.get());
        showWindow();
        // Outside keyboard mode a ring could be left out. The confirmation must show it all the
        // same, because Enter would press a button the user otherwise can't tell.
        UiContext::current().setKeyboardFocusMode(false); // opened by a click
        auto probe = vo::test::probe(showSolvaneConfirm(
            opener, {QStringLiteral("Remove Ada?"), QStringLiteral("She loses access to this site."),
                     QStringLiteral("Remove")}));
        settle();
        auto *route = window->findChild<ModalRoute *>();
        ASSERT_TRUE(route);
        auto *cancel = findByKey<SolvaneButton>(route, "solvane-confirm-cancel");
        auto *accept = findByKey<SolvaneButton>(route, "solvane-confirm-accept");
        ASSERT_TRUE(cancel && accept);
        ASSERT_TRUE(cancel->hasFocus());
        EXPECT_TRUE(cancel->focusRingShown());
        EXPECT_FALSE(accept->focusRingShown());

        // Drawn into an image in the window's own coordinates, so that the box mapped to the
        // window below can be used to pick pixels directly.
        QImage drawn(window->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::black);
        window->render(&drawn);
        vo::test::snapshot(window.get(), mode == AppearanceMode::dark ? QStringLiteral("modal-confirm-focus-dark")
                                                                      : QStringLiteral("modal-confirm-focus-light"));
        // The 2-wide ring lies just outside the button; the dialog 6 further out.
        const QRect box(cancel->mapTo(window.get(), QPoint(0, 0)), cancel->size());
        const QColor dialog = drawn.pixelColor(box.left() - 8, box.center().y());
        // Two pixels left of the button is within the ring, and eight pixels left is past it on
        // the dialog's ground. Both are taken at mid height, away from the rounded corners.
        const QColor ring = drawn.pixelColor(box.left() - 2, box.center().y());
        EXPECT_TRUE(vo::test::colorNear(ring, theme->effects->focusBorder.color, 24))
            << ring.name().toStdString() << " is the focus border of the appearance";
        // The ring must stand out from the dialog behind it, so the contrast is measured between
        // two drawn pixels and not between two theme values.
        EXPECT_GE(contrastRatio(ring, dialog), 3.0)
            << ring.name().toStdString() << " on " << dialog.name().toStdString();
        // The three other sides. right() and bottom() are the last pixels inside the button, so
        // adding 2 there mirrors taking 2 away at the left and the top. A ring cut off on one side
        // fails here.
        for (const QPoint at : {QPoint(box.center().x(), box.top() - 2), QPoint(box.right() + 2, box.center().y()),
                                QPoint(box.center().x(), box.bottom() + 2)})
            EXPECT_TRUE(vo::test::colorNear(drawn.pixelColor(at), ring, 24)) << "whole at " << at.x() << "," << at.y();

        QTest::keyClick(cancel, Qt::Key_Tab);
        EXPECT_TRUE(accept->hasFocus());
        EXPECT_TRUE(accept->focusRingShown()) << "the ring goes with the focus";
        EXPECT_FALSE(cancel->focusRingShown());
        // Escape goes to the button that would confirm, and the answer is still false: the key
        // dismisses whatever has the focus.
        QTest::keyClick(accept, Qt::Key_Escape);
        settle();
        ASSERT_TRUE(probe->done);
        EXPECT_EQ(probe->value, std::optional<bool>(false));
        delete opener;
    }
}

// A task waiting for a modal must end when what it belongs to is destroyed, otherwise its caller
// would wait for ever. Two modals hang on the opener: one opened directly, one by a coroutine that
// holds the opener the way a screen would.
TEST_F(Overlays, AModalWhoseOpenerOrWindowGoesAwayAnswersNone)
{
    for (const bool windowGoes : {false, true}) {
        SCOPED_TRACE(windowGoes ? "window" : "opener");
        if (!window) {
            window = std::make_unique<QWidget>();
            window->resize(800, 600);
            setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
        }
        // Weak pointers for the opener and the content, since both are destroyed during the test
        // and then have to read as null.
        QPointer<QWidget> opener = button(QStringLiteral("Open"), window.get());
        showWindow();
        opener->show();
        QPointer<QWidget> content;
        auto probe =
            vo::test::probe(showAdaptiveModal<QString>(opener, [&content](QWidget *parent) -> QWidget * {
                content = untitledBody(parent);
                return content;
            }));
        // The caller's usual shape: it holds its opener weakly across the wait.
        bool resumedWithOpener = false;
        // The coroutine's parameters are copied into its frame, so self survives the wait as a
        // weak pointer. resumed is a reference to the local above, which outlives the task because
        // the probe is declared after it.
        auto caller = [](QPointer<QWidget> self, bool &resumed) -> QCoro::Task<> {
            ModalBuilder body = untitledBody;
            const std::optional<QString> value = co_await showSolvaneDialog<QString>(self, std::move(body));
            // Needs both a living opener and a value. After the wait the opener has to be tested
            // before it is used, as it may have been destroyed in the meantime.
            resumed = self && value;
        };
        auto callerProbe = vo::test::probe(caller(opener, resumedWithOpener));
        step(300);
        ASSERT_TRUE(content);
        // Both modals must be open before something is destroyed, or the test would prove nothing
        // about the second one.
        ASSERT_EQ(stack()->entries().size(), 2);
        if (windowGoes)
            window.reset();
        else
            delete opener.data();
        // Works without a window too: the clock and the event queue don't depend on it.
        settle();
        EXPECT_EQ(answer(probe), std::nullopt);
        EXPECT_TRUE(callerProbe->done);
        EXPECT_FALSE(resumedWithOpener);
        EXPECT_FALSE(content) << "the modal and its content are gone";
        // Without a window there is no stack to ask. With it, the stack must have let go of both
        // entries although just the opener was deleted.
        if (window) {
            EXPECT_TRUE(stack()->entries().isEmpty());
        }
    }
}

// The menu is opened from a button inside the dialog, so there are two layers with their own focus
// to return: the menu's goes back to the button, the dialog's to the opener.
TEST_F(Overlays, AMenuFromADialogStacksAboveItAndEscapeClosesOnlyTheTop)
{
    auto *opener = button(QStringLiteral("Open"), window.get());
    showWindow();
    opener->setFocus();
    QPointer<SolvaneButton> pick;
    auto dialog = vo::test::probe(showSolvaneDialog<QString>(opener, [&pick](QWidget *parent) {
        // The builder makes the dialog itself here, with a size of its own, in place of the
        // adaptive frame. The body is put into it with setChild.
        auto *page = new SolvaneDialog(QSizeF(400, 300), parent);
        auto *body = new SolvaneModalBody(page);
        pick = new SolvaneButton(QStringLiteral("Pick"));
        pick->setOnPressed([] {});
        auto *other = new SolvaneButton(QStringLiteral("Other"));
        other->setOnPressed([] {});
        body->addAction(pick);
        body->addAction(other);
        page->setChild(body);
        return page;
    }));
    step(300);
    auto *route = window->findChild<ModalRoute *>();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->frame().size(), QSize(400, route->frame().height()));
    // Tab keeps to the dialog.
    pick->setFocus(Qt::TabFocusReason);
    // Four presses are more than the dialog's controls, so the focus has to wrap round at least
    // once without leaving for the opener behind.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget())) << i;
    }
    // The tabbing left the focus somewhere in the dialog. It goes back to the menu's anchor, where
    // it is expected again once the menu closes.
    pick->setFocus(Qt::TabFocusReason);

    auto menu = vo::test::probe(showSolvaneMenu<QString>(pick, [](SolvaneMenu &m) {
        // The item closes its own menu with a value through m.pop. This test dismisses the menu
        // instead and expects none.
        return solvaneMenuColumn(
            {new SolvaneMenuItem(QStringLiteral("One"), false, [&m] { m.pop(QString("One")); })});
    }));
    step(300);
    auto *open = window->findChild<SolvaneMenu *>();
    ASSERT_NE(open, nullptr);
    // The entries run from the bottom to the top, in the order they were opened.
    ASSERT_EQ(stack()->entries(), (QList<OverlayEntry *>{route, open}));
    // Among sibling widgets the later child is painted above the earlier one, so the order of the
    // children must agree with the order of the entries.
    EXPECT_GT(stack()->children().indexOf(open), stack()->children().indexOf(route)) << "the menu lies above";
    EXPECT_TRUE(open->isAncestorOf(QApplication::focusWidget()));

    // Sent to whatever has the focus, as a real key press would be. The menu takes it, and it must
    // not travel on to the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(menu->done);
    EXPECT_EQ(answer(menu), std::nullopt);
    EXPECT_FALSE(dialog->done) << "the dialog under the menu stays";
    EXPECT_EQ(stack()->entries(), QList<OverlayEntry *>{route});
    EXPECT_TRUE(pick->hasFocus()) << "focus went back to the menu's anchor";

    // The same key again, now with the dialog on top. The first Escape closed one layer and this
    // one closes the next.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(answer(dialog), std::nullopt);
    EXPECT_TRUE(opener->hasFocus());
    // The stack lies over the window, so it has to hide when its last entry goes.
    EXPECT_FALSE(stack()->isVisible()) << "an empty stack hides";
}

// Escape closes every kind of modal and the keys go back to what opened it;
// a tap on the barrier does not close the animated general dialog (the
// report composer's, whose outcome page "Report filed" waits to be read).
TEST_F(Overlays, EscapeClosesEveryModalAndTheKeysGoBackToItsOpener)
{
    struct Case {
        const char *name;
        // The three openers differ in their arguments. Wrapping them gives one signature that the
        // loop can call with the opener.
        std::function<QCoro::Task<std::optional<QString>>(QWidget *)> open;
        bool barrierCloses;
    };
    // Fixes the return type to QWidget *, so the same builder fits the three openers.
    const auto page = [](QWidget *parent) -> QWidget * { return untitledBody(parent); };
    const std::vector<Case> cases{
        {"dialog", [page](QWidget *o) { return showSolvaneDialog<QString>(o, page); }, true},
        {"general dialog",
         [page](QWidget *o) { return showSolvaneGeneralDialog<QString>(o, page, fadeInTransition); }, false},
        {"bottom sheet", [page](QWidget *o) { return showSolvaneBottomSheet<QString>(o, page); }, true},
    };
    button(QStringLiteral("Before"), window.get()); // where a lost focus would land first
    auto *opener = button(QStringLiteral("Report"), window.get());
    // Moved down so that it doesn't lie under the other button.
    opener->move(0, 100);
    showWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool byEscape : {false, true}) {
            // The focus is set anew for each round, so the last check is about this modal and not
            // about what the round before left behind.
            opener->setFocus(Qt::TabFocusReason);
            auto probe = vo::test::probe(c.open(opener));
            step(300);
            auto *route = window->findChild<ModalRoute *>();
            ASSERT_NE(route, nullptr);
            ASSERT_TRUE(route->isAncestorOf(QApplication::focusWidget())) << "the keys are in the modal";
            if (byEscape)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
            settle();
            const bool closes = byEscape || c.barrierCloses;
            EXPECT_EQ(probe->done, closes) << (byEscape ? "escape" : "barrier");
            if (!closes) {
                // A modal that ignored the barrier is still open and must be closed before the
                // next round. It is closed without a value, so the answer is none on this road as
                // well.
                closeModal(findByKey(route, "save"));
                settle();
            }
            EXPECT_EQ(answer(probe), std::nullopt);
            EXPECT_EQ(QApplication::focusWidget(), opener);
        }
    }
}

// A modal with steps: a Next button that replaces the step with another
// whose controls are made after it shows, as a step built from an answer is.
class Steps final : public QWidget {
public:
    explicit Steps(QWidget *parent) : QWidget(parent)
    {
        // The layout installs itself on the widget given to it. It has to be there before body()
        // adds the first step to layout().
        new QVBoxLayout(this);
        m_step = body(QStringLiteral("Add an email"), {QStringLiteral("next")});
    }

private:
    SolvaneModalBody *body(const QString &title, const QStringList &keys)
    {
        auto *b = new SolvaneModalBody(this);
        b->setTitle(title);
        for (const QString &key : keys) {
            auto *button = new SolvaneButton(key);
            button->setObjectName(key);
            // Whatever key the first step's button has, it leads on to next(). The second step
            // gets no keys here and adds its own buttons, which close the modal.
            button->setOnPressed([this] { next(); });
            b->addAction(button);
        }
        layout()->addWidget(b);
        // A widget added to a parent that is already on screen stays hidden until it is shown. The
        // first step could do without this, the second one could not.
        b->show();
        return b;
    }
    void next()
    {
        // next() runs inside the press of a button that belongs to this very step, so the step is
        // handed to retireView and not deleted here, under the running call.
        retireView(m_step);
        m_step = body(QStringLiteral("Done"), {});
        // The new step's controls come once it shows.
        for (const char *key : {"close", "route"}) {
            auto *button = new SolvaneButton(QString::fromLatin1(key));
            button->setObjectName(QString::fromLatin1(key));
            button->setOnPressed([this] { closeModal(this); });
            // Added to a body that has been shown already, so for a moment the new step has
            // nothing of its own to focus. The focus has to find its way once the buttons arrive.
            m_step->addAction(button);
        }
    }
    // Points at the step in use. The widget belongs to its parent, so nothing has to be deleted
    // here, but the pointer must move on whenever a step is retired.
    SolvaneModalBody *m_step;
};

// The keys stay with the modal on top whatever happens to what held them:
// a step replaced by the next lands them on the new step's first control,
// keys that reach the window go to the modal, and closing gives them to the
// opener, or to the control made in its place when the opener was rebuilt.
TEST_F(Overlays, TheModalOnTopKeepsTheKeysAndGivesThemBackToItsOpener)
{
    auto *opener = button(QStringLiteral("Report"), window.get());
    showWindow();
    opener->setFocus(Qt::TabFocusReason);
    // The screen opens it; the keys were on one of its buttons.
    auto probe = vo::test::probe(showAdaptiveModal<QString>(
        window.get(), [](QWidget *parent) -> QWidget * { return new Steps(parent); }));
    settle();
    auto *route = window->findChild<ModalRoute *>();
    ASSERT_NE(route, nullptr);
    // The title's close button is there too, but the modal starts on the control that moves the
    // user on.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("next")) << "past the close button";

    // Space presses the focused button, which replaces the step that holds it. The focus loses its
    // widget in the middle of the key press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    ASSERT_TRUE(findByKey(route, "route"));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("close"))
        << "the new step's first control";

    // With the keys nowhere, they come to the window: Tab and Escape are the modal's.
    QApplication::focusWidget()->clearFocus();
    // No widget in the modal has the focus now, so the key is sent to the window. It must lead
    // into the modal and not to the button behind it.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()));

    // The button is made anew while the modal is open: the keys go to the new one.
    delete opener;
    // Not the same object but one with the same label and object name, as a screen that rebuilds
    // itself would make. It is created while the modal is still open.
    auto *again = button(QStringLiteral("Report"), window.get());
    again->show();
    // Once more without a focused widget, so this covers Escape reaching the window as well as
    // giving the focus to a replacement.
    QApplication::focusWidget()->clearFocus();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(probe->done);
    EXPECT_EQ(QApplication::focusWidget(), again);
}

TEST_F(Overlays, TheSnackShowsAboveModalsAndHidesAfterItsDuration)
{
    vo::test::FakeClock clock;
    showWindow();
    SolvaneSnackHost *host = SolvaneSnackHost::of(window.get());
    // The snack bar's timers run on the fake clock, apart from the animation clock that step()
    // moves. Fading a modal in doesn't use up the message's time.
    host->setTimers(&clock);

    showSnackBar(window.get(), QStringLiteral("Report queued"), std::chrono::seconds(4));
    EXPECT_TRUE(host->isVisibleTo(window.get()));
    // The stack has to be visible to show the snack bar, and it lies over the window. While there
    // is no modal it must let the mouse through, or the window below would be dead for four
    // seconds.
    EXPECT_TRUE(stack()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "a lone snack bar lets taps through";

    auto modal = vo::test::probe(showAdaptiveModal<QString>(window.get(), untitledBody));
    step(300);
    EXPECT_FALSE(stack()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The snack bar was there before the modal, yet it has to stay the last child, which is
    // painted on top. Otherwise the barrier would dim the message.
    EXPECT_EQ(stack()->children().last(), host) << "the snack bar is the top layer";
    EXPECT_TRUE(host->isVisibleTo(window.get()));
    EXPECT_TRUE(host->geometry().bottom() < window->height());

    // One millisecond before the end of the first message.
    clock.advance(std::chrono::milliseconds(3999));
    EXPECT_TRUE(host->isShowing());
    // A newer message replaces the older one and its time.
    showSnackBar(window.get(), QStringLiteral("Report sent"), std::chrono::seconds(4));
    EXPECT_EQ(host->text(), "Report sent");
    // The clock is now at 4000 ms, when the first message would have ended. Had its timer been
    // left running, it would take the second one down here.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(host->isShowing());
    // 3999 + 1 + 3999 = 7999 ms, exactly 4000 after the second message was shown at 3999.
    clock.advance(std::chrono::milliseconds(3999));
    EXPECT_FALSE(host->isShowing());
    EXPECT_FALSE(host->isVisibleTo(window.get()));

    closeModal(window->findChild<SolvaneModalBody *>());
    settle();
    // With the snack bar's time over and the modal closed, nothing keeps the stack on screen.
    EXPECT_FALSE(stack()->isVisible());
}

// A long message must be shown whole and must stay long enough, so the test checks the lines, the
// painted pixels and the timing one after the other.
TEST_F(Overlays, ALongMessageWrapsWholeAndStaysLongEnoughToBeRead)
{
    vo::test::FakeClock clock;
    showWindow();
    SolvaneSnackHost *host = SolvaneSnackHost::of(window.get());
    host->setTimers(&clock);
    const QString reason = QStringLiteral(
        "This rotation changed since the board was read. The board now shows it as it stands: look it over and "
        "make your change again.");

    showSnackBar(window.get(), reason, std::chrono::seconds(4));
    const QStringList lines = host->shownLines();
    EXPECT_GE(lines.size(), 2) << "wider than the readable width, it wraps";
    // Joined with single blanks, the lines must give back the message exactly. An ellipsis, a lost
    // word or a word split in two would show here.
    EXPECT_EQ(lines.join(u' ').simplified(), reason) << "every word is shown, none cut";
    const QRect box = host->geometry();
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), window->width() - 1);
    EXPECT_LE(box.bottom(), window->height() - 1);
    // The bar must be at least as high as its lines in its own font, or text that was wrapped
    // correctly would still be cut off when painted.
    EXPECT_GE(box.height(), int(lines.size() * QFontMetrics(voType(host).body.font()).height()));
    // The first and the last line are both painted inside the bar.
    const QImage bar = host->grab().toImage();
    const QColor ink = voColors(host).textPrimary;
    // shownLines() tells what was laid out, not what was painted. Counting text-coloured pixels in
    // the upper and the lower half shows that ink reached both.
    EXPECT_GT(vo::test::pixelsNear(bar, QRectF(0, 0, box.width(), box.height() / 2.0), ink, 40), 20);
    EXPECT_GT(vo::test::pixelsNear(bar, QRectF(0, box.height() / 2.0, box.width(), box.height() / 2.0), ink, 40), 20);
    vo::test::snapshot(window.get(), QStringLiteral("snack_long_reason_800"));

    // Read at about fifteen characters a second, it outlasts the 4 s asked for.
    const std::chrono::milliseconds shown = SolvaneSnackHost::shownFor(reason, std::chrono::seconds(4));
    // The message has 125 characters, about 8.3 s at fifteen a second, so it passes 8 s. The upper
    // limit keeps a very long text from standing there without end.
    EXPECT_GT(shown, std::chrono::seconds(8));
    EXPECT_LE(shown, SolvaneSnackHost::kLongestShown);
    clock.advance(std::chrono::seconds(4) + std::chrono::milliseconds(1));
    EXPECT_TRUE(host->isShowing());
    // 4001 ms have gone by; this brings the total to shown - 1, and the single millisecond after
    // it to shown. The end is pinned to the millisecond.
    clock.advance(shown - std::chrono::seconds(4) - std::chrono::milliseconds(2));
    EXPECT_TRUE(host->isShowing());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(host->isShowing());

    // A short outcome keeps its one centred line and the time asked for.
    showSnackBar(window.get(), QStringLiteral("Step moved"), std::chrono::seconds(4));
    EXPECT_EQ(host->shownLines(), QStringList{QStringLiteral("Step moved")});
    // Ten characters would need less than a second to read. The longer of the two times counts, so
    // the 4 s asked for stand.
    EXPECT_EQ(SolvaneSnackHost::shownFor(QStringLiteral("Step moved"), std::chrono::seconds(4)), std::chrono::seconds(4));
}

// Pressing OK without touching anything must answer with what the picker shows, so the starting
// value matters as much as the choice made.
TEST_F(Overlays, PickersStartAtTheirInitialValueAndAnswerWithIt)
{
    showWindow();
    const QDateTime first(QDate(2026, 3, 1), QTime(8, 0));
    const QDateTime last(QDate(2026, 3, 31), QTime(23, 0));
    struct Case {
        QDateTime initial;
        QDate shown;
    };
    // An initial date inside the range is taken as it is, one after the end is pulled back to the
    // last day, 31 March, and an invalid one falls back to the first day.
    for (const Case &c : {Case{QDateTime(QDate(2026, 3, 14), QTime(14, 30)), QDate(2026, 3, 14)},
                         Case{QDateTime(QDate(2026, 4, 2), QTime(1, 0)), QDate(2026, 3, 31)},
                         Case{QDateTime(), QDate(2026, 3, 1)}}) {
        SCOPED_TRACE(c.initial.toString().toStdString());
        auto date = vo::test::probe(
            showSolvaneDatePicker(window.get(), first, QStringLiteral("Cover starts"), c.initial, last));
        step(300);
        auto *calendar = findByKey<SolvaneCalendar>(window.get(), "solvane-date-picker-calendar");
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->selectedDate(), c.shown);
        // The limits come in as date and time, but the calendar works in whole days: 08:00 on the
        // first day doesn't rule that day out.
        EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2026, 3, 31));
        // Nothing is picked before this, so the answer is the date the picker opened with.
        findByKey<SolvaneButton>(window.get(), "solvane-date-picker-ok")->activate();
        settle();
        EXPECT_EQ(answer(date), std::optional<QDate>(c.shown));
    }

    // The initial date is valid and Cancel still answers none. A caller must not take the date
    // shown for one that was chosen.
    auto dismissed = vo::test::probe(showSolvaneDatePicker(window.get(), first, {}, first, last));
    step(300);
    findByKey<SolvaneButton>(window.get(), "solvane-date-picker-cancel")->activate();
    settle();
    EXPECT_EQ(answer(dismissed), std::nullopt);

    auto time =
        vo::test::probe(showSolvaneTimePicker(window.get(), QStringLiteral("Cover ends"), QTime(14, 30)));
    step(300);
    auto *field = findByKey<SolvaneTimeField>(window.get(), "solvane-time-picker-time");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->time(), std::optional<QTime>(QTime(14, 30)));
    // Changed after opening, so the answer must be read from the field when OK is pressed and not
    // remembered from the start.
    field->setTime(QTime(18, 45));
    findByKey<SolvaneButton>(window.get(), "solvane-time-picker-ok")->activate();
    settle();
    EXPECT_EQ(answer(time), std::optional<QTime>(QTime(18, 45)));

    // A text that is no time keeps the picker open and says so; Enter on a time answers with it.
    auto typed = vo::test::probe(showSolvaneTimePicker(window.get(), QStringLiteral("Cover ends"), QTime(9, 0)));
    step(300);
    field = findByKey<SolvaneTimeField>(window.get(), "solvane-time-picker-time");
    ASSERT_NE(field, nullptr);
    // The field starts with 9:00 in it. Selecting the text first makes the typed characters
    // replace it and not join it.
    field->field()->edit()->selectAll();
    QTest::keyClicks(field->field()->edit(), QStringLiteral("soon"));
    findByKey<SolvaneButton>(window.get(), "solvane-time-picker-ok")->activate();
    settle();
    // OK with a text that can't be read leaves the task waiting and puts an error on the field, so
    // the user can correct the entry in place.
    EXPECT_FALSE(typed->done) << "still open";
    EXPECT_FALSE(field->field()->errorText().isEmpty());
    field->field()->edit()->selectAll();
    // The same picker goes on after the error. The time is typed in the twelve-hour form, and 1:30
    // AM is answered as 01:30.
    QTest::keyClicks(field->field()->edit(), QStringLiteral("1:30 AM"));
    // Enter in the field answers by itself, without a press on OK.
    QTest::keyClick(field->field()->edit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(answer(typed), std::optional<QTime>(QTime(1, 30)));
}

TEST_F(Overlays, AValueOfAnotherTypeThanAskedForIsNone)
{
    showWindow();
    auto probe = vo::test::probe(showSolvaneDialog<QDate>(window.get(), untitledBody));
    step(300);
    // Save closes with a QString while the caller asked for a QDate. The mismatch must end as
    // none; answer() also checks that the task didn't fail over it.
    findByKey<SolvaneButton>(window.get(), "save")->activate(); // closes with a text
    settle();
    EXPECT_EQ(answer(probe), std::nullopt);
}

// A list read after its modal opened: a title over a scroll area as tall as
// its rows, which come later, as an answer from the backend does.
class LateList final : public QWidget {
public:
    explicit LateList(QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->addWidget(new QLabel(QStringLiteral("Your reports"), this));
        m_scroll = new FittingScroll(this);
        m_rows = new QWidget;
        new QVBoxLayout(m_rows);
        // The scroll gets its widget before it joins the layout. heightForWidth() below uses
        // widget() without testing it, so the layout must not ask before this line.
        m_scroll->setWidget(m_rows);
        column->addWidget(m_scroll, 1);
    }
    // Adds the rows after the modal has been laid out around an empty list. Nothing here touches
    // the modal itself: it has to notice from the changed size hints.
    void arrive(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto *row = new QLabel(QStringLiteral("Report %1").arg(i), m_rows);
            row->setObjectName(QStringLiteral("late-row"));
            // A fixed lower bound per row gives the test a number to count with: five rows need at
            // least 200 px.
            row->setMinimumHeight(40);
            m_rows->layout()->addWidget(row);
        }
        // The scroll area's hint is worked out from its rows, which changed without the layouts
        // knowing. It is told first, then the list around it, so that the news travels outwards to
        // the modal.
        m_scroll->updateGeometry();
        updateGeometry();
    }

private:
    // Exactly as tall as its rows; Qt's own scroll area leaves it at that.
    class FittingScroll final : public QScrollArea {
    public:
        explicit FittingScroll(QWidget *parent) : QScrollArea(parent)
        {
            setWidgetResizable(true);
            setFrameShape(QFrame::NoFrame);
        }
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int width) const override
        {
            const QWidget *w = widget();
            // Rows that wrap have a height that depends on the width and are asked for it. Others
            // give their plain hint.
            return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        }
        // The width of 200 is an assumption for callers that ask without one. Layouts that handle
        // height for width use the method above with the real width.
        QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
        // Lets the area shrink to nothing when the modal has no room, in which case it scrolls.
        QSize minimumSizeHint() const override { return QSize(0, 0); }
    };
    QScrollArea *m_scroll;
    QWidget *m_rows;
};

TEST_F(Overlays, RowsThatArriveAfterTheModalOpensGrowItToHoldThem)
{
    for (const int width : {800, 500}) { // a dialog, a sheet
        SCOPED_TRACE(width);
        window->resize(width, 700);
        showWindow();
        LateList *list = nullptr;
        auto probe = vo::test::probe(showAdaptiveModal<QString>(
            window.get(), [&list](QWidget *parent) { return list = new LateList(parent); }));
        settle();
        auto *route = window->findChild<ModalRoute *>();
        ASSERT_TRUE(route && list);
        // Measured with the empty list, after the opening has finished, so that the growth below
        // is due to the rows alone.
        const int before = route->frame().height();

        list->arrive(5);
        // The rows show on a later turn; a layout pass may measure the list before that.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The loop before it sends just the layout requests, without showing the rows. A modal
        // that took its height from such an early pass and kept it would fail the checks that
        // follow.
        settle();
        // Five rows of at least 40 px, and the spacing between them makes it more than 200.
        EXPECT_GT(route->frame().height(), before + 5 * 40);
        const QList<QWidget *> rows = findAllByKey(route, QStringLiteral("late-row"));
        ASSERT_EQ(rows.size(), 5);
        for (QWidget *row : rows) {
            EXPECT_TRUE(row->isVisible());
            // Mapped into the route, whose coordinates frame() uses as well. A row that exists but
            // sticks out below the modal counts as a failure.
            const QRect at(row->mapTo(route, QPoint()), row->size());
            EXPECT_TRUE(route->frame().contains(at)) << at.y() << " outside " << route->frame().bottom();
        }
        route->finish(std::nullopt);
        settle();
    }
}

// What a screen reader calls a modal: its title, on a dialog and on a sheet
// alike, whether the body gives it or the content shows it as a heading.
TEST_F(Overlays, ADialogOrASheetIsNamedByItsTitle)
{
    // The body knows its title, as it was set through setTitle.
    const auto titled = [](QWidget *parent) -> QWidget * {
        auto *body = new SolvaneModalBody(parent);
        body->setTitle(QStringLiteral("Delete account"));
        body->addParagraph(QStringLiteral("This removes everything."));
        return body;
    };
    // A plain widget without a title of its own. The modal can learn its name just from a label
    // inside that says it is a heading.
    const auto headed = [](QWidget *parent) -> QWidget * {
        auto *content = new QWidget(parent);
        auto *column = new QVBoxLayout(content);
        auto *heading =
            new SolvaneTextLabel(QStringLiteral("Your reports"), QStringLiteral("title"),
                                 &VorantisTypography::titleLarge, &VorantisColors::textPrimary, content);
        // This role is what tells the heading from the ordinary label in the row below it.
        setAccessibleRole(heading, QAccessible::Heading);
        column->addWidget(heading);
        column->addWidget(new QLabel(QStringLiteral("FR-1001 · 3d ago"), content));
        return content;
    };
    struct Case {
        int width;
        ModalBuilder content;
        const char *name;
    };
    // 800 opens a dialog and 500 a sheet, so both ways of giving a title are tried in both forms.
    for (const Case &c : {Case{800, titled, "Delete account"}, Case{500, titled, "Delete account"},
                          Case{800, headed, "Your reports"}, Case{500, headed, "Your reports"}}) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.name);
        window->resize(c.width, 700);
        showWindow();
        auto probe = vo::test::probe(showAdaptiveModal<QString>(window.get(), c.content));
        settle();
        auto *route = window->findChild<ModalRoute *>();
        ASSERT_NE(route, nullptr);
        QAccessibleInterface *dialog = nullptr;
        // The widget with the dialog role isn't the same one in the two forms, so it is searched
        // for by role. The first match is kept.
        for (QWidget *w : route->findChildren<QWidget *>())
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
                iface && iface->role() == QAccessible::Dialog && !dialog)
                dialog = iface;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->text(QAccessible::Name), QString::fromLatin1(c.name));
        route->finish(std::nullopt);
        settle();
    }
}

// Every modal dims what it covers as the toolkit's own do: black at 54 %
// behind a dialog and a sheet, 50 % behind a dialog with a transition of its
// own, 87 % behind a page; a menu leaves the window as it is.
TEST_F(Overlays, TheBarrierDimsTheWindowAsTheToolkitsModalsDo)
{
    const QColor ground(240, 240, 240);
    window->resize(800, 700);
    // The window has to paint its own ground, or the pixel under the barrier would not be the grey
    // that the expected colour is mixed with.
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, ground);
    window->setPalette(palette);
    auto *opener = button(QStringLiteral("Open"), window.get());
    showWindow();
    struct Case {
        const char *name;
        std::function<QCoro::Task<std::optional<QString>>(QWidget *)> open;
        // The percentages as alpha out of 255, rounded: 54 % is 138, 50 % is 128 and 87 % is 222.
        int alpha;
    };
    const auto page = [](QWidget *parent) -> QWidget * { return untitledBody(parent); };
    const std::vector<Case> cases{
        {"dialog", [page](QWidget *o) { return showSolvaneDialog<QString>(o, page); }, 138},
        {"sheet", [page](QWidget *o) { return showSolvaneBottomSheet<QString>(o, page); }, 138},
        {"general dialog",
         [page](QWidget *o) { return showSolvaneGeneralDialog<QString>(o, page, fadeInTransition); }, 128},
        {"page",
         [](QWidget *o) {
             return showSolvanePage<QString>(o, [](QWidget *parent) -> QWidget * {
                 auto *small = untitledBody(parent);
                 // A page could fill the window and hide its barrier. The cap keeps it small
                 // enough to leave the corner free.
                 small->setMaximumSize(200, 100);
                 return small;
             });
         },
         222},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = vo::test::probe(c.open(opener));
        // The barrier fades in with the modal, so its full strength can be measured only after the
        // animation has ended.
        settle();
        auto *route = window->findChild<ModalRoute *>();
        ASSERT_NE(route, nullptr);
        QImage shot(window->size(), QImage::Format_ARGB32);
        window->render(&shot);
        // A corner the modal's page leaves to the barrier.
        const QPoint corner(window->width() - 4, 4);
        // Checked first, since a page under the sampled point would make the colour below say
        // nothing about the barrier.
        ASSERT_FALSE(route->page()->geometry().contains(corner));
        // Black at alpha 138 over 240 leaves about 240 x 117 / 255 = 110. The same blend is worked
        // out here from the alpha in the table.
        EXPECT_TRUE(vo::test::colorNear(vo::test::pixelAt(shot, corner),
                                        vo::test::over(QColor(0, 0, 0, c.alpha), ground)));
        route->finish(std::nullopt);
        settle();
    }
}

TEST_F(Overlays, ModalsFadeUnlessAnimationsAreOff)
{
    showWindow();
    auto probe = vo::test::probe(showAdaptiveModal<QString>(window.get(), untitledBody));
    // The route is there before the clock has moved or an event has run, so opening happens within
    // the call itself, with the fade still at 0.
    auto *route = window->findChild<ModalRoute *>();
    EXPECT_DOUBLE_EQ(route->progress(), 0);
    step(75);
    EXPECT_GT(route->progress(), 0);
    EXPECT_LT(route->progress(), 1);
    // 75 + 100 = 175 ms must be enough for the whole fade.
    step(100);
    EXPECT_DOUBLE_EQ(route->progress(), 1);
    QPointer<ModalRoute> closing = route;
    route->finish(std::nullopt);
    // Events are delivered but the clock stands still, so the modal is still on screen when the
    // answer arrives. A caller can go on at once.
    vo::test::drainEvents();
    EXPECT_TRUE(probe->done) << "the answer does not wait for the fade";
    ASSERT_TRUE(closing);
    // While it fades out the modal has already given its answer, so clicks have to pass through to
    // what is below.
    EXPECT_TRUE(closing->testAttribute(Qt::WA_TransparentForMouseEvents));
    settle();
    EXPECT_FALSE(closing);

    UiContext::current().setAnimationsDisabled(true);
    auto still = vo::test::probe(showAdaptiveModal<QString>(window.get(), untitledBody));
    // With animations off the modal stands at full progress straight after the call, without a
    // step of the clock.
    route = window->findChild<ModalRoute *>();
    EXPECT_DOUBLE_EQ(route->progress(), 1);
    closing = route;
    route->finish(std::nullopt);
    vo::test::drainEvents();
    // Delivering the events was enough to destroy the route. The clock hasn't moved, so no fade
    // was waited for.
    EXPECT_FALSE(closing);
    EXPECT_TRUE(still->done);
}

} // namespace
