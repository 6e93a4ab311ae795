// The on-call edits as a user makes them, on the stand-in, through the real
// sheets: a cover booked and undone after the page closed, a step's wait
// changed, a step added, a person's hours edited, a policy edited by a
// second editor meanwhile, what a site manager may not touch, and writes
// whose answer is lost on the way back.

#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/team/escalation_step_card.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/escalation_side_card.h"
#include "app/features/team/oncall_board_flows.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/oncall_modals.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/team/oncall_time.h"
#include "lib/async/spawn.h"
#include "sim/faults/fault_rule.h"
#include "sim/oncall/oncall_book.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"
#include "tests/features/team/team_rig.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vo::test {
namespace oncall_flows {

// The client id every test works on. The request prefixes in the tests spell it out again as
// "/clients/north-works/", so a change here must be made there too.
const QString kNorth = QStringLiteral("north-works");

// Fixture that puts the real board view in a test window and connects it to the simulated server
// through a real client. Tests act through widget keys and then check two places: the board as the
// client reads it with board(), and the server's own state with site().
struct Flows : ::testing::Test {
    BoardRig rig;
    // Handed to the HTTP layer in open(). Retry waits pass on this clock, so they end only when a
    // test advances it, as settleRetrying() does.
    FakeClock backoff;
    FakeClock time;
    SimHarness sim;
    std::shared_ptr<OrbendOnCallBoardClient> client;
    // Becomes null once the view is destroyed, so a test may delete the view itself and the
    // destructor's delete then does nothing.
    QPointer<OnCallBoardView> view;

    // The view goes first, while the container, client and clocks it was built on still exist. The
    // clocks are retired before the members are destroyed.
    ~Flows() override
    {
        delete view;
        backoff.retire();
        time.retire();
    }
    // Starts a session for the given role and shows one section of the board. The ASSERT inside
    // returns only from this helper, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop
    // when the board does not appear.
    void open(const char *role, const char *email, OnCallSection section,
              SolvaneFormFactor tier = SolvaneFormFactor::medium)
    {
        client = std::make_shared<OrbendOnCallBoardClient>(standInHttp(sim, email, &backoff, &time));
        // The overrides have to be in place before the view is built from this container. They
        // swap in the client made above and the real sheet prompts.
        rig.start(claimsAs(role),
                  {orbendOnCallBoardClientProvider.overrideWithValue(client),
                   onCallPromptsProvider.overrideWithValue(makeOnCallSheetPrompts())});
        rig.window.resize(1100, 900);
        auto *layout = new QVBoxLayout(&rig.window);
        view = new OnCallBoardView(*rig.container, kNorth, QStringLiteral("North Works"), section, tier,
                                   [](const QString &) {});
        layout->addWidget(view);
        // Waits for the root widget of the section asked for, so a test never starts on a board
        // that has not been drawn yet.
        ASSERT_TRUE(rig.settle([&] {
            return find(section == OnCallSection::onCall ? "oncall-section" : "escalation-section") != nullptr;
        }));
    }
    QWidget *find(const char *key) { return findByKey(&rig.window, QString::fromLatin1(key)); }
    template <typename T> T *part(const char *key) { return findByKey<T>(&rig.window, QString::fromLatin1(key)); }
    // Looks the key up afresh on each pass, because the widget may not exist yet or may be
    // replaced while the board redraws. A widget that exists but is hidden does not count.
    bool waitFor(const char *key)
    {
        return rig.settle([&] { return find(key) != nullptr && find(key)->isVisible(); });
    }
    // Activates the control directly, without a mouse event, so it does not show that a click
    // would land there. A widget that is not a SolvaneControl fails with its object name.
    void tap(QWidget *w)
    {
        ASSERT_TRUE(w);
        auto *c = qobject_cast<SolvaneControl *>(w);
        ASSERT_TRUE(c) << w->objectName().toStdString();
        c->activate();
        rig.settle();
    }
    // Waits for the widget before tapping, so steps can follow each other without a wait between
    // them. A failure here returns from the helper and not from the test.
    void tap(const char *key)
    {
        ASSERT_TRUE(waitFor(key)) << key;
        tap(find(key));
    }
    // The row of the open choice sheet with that label.
    void choose(const QString &label)
    {
        ASSERT_TRUE(waitFor("oncall-choice"));
        QWidget *sheet = find("oncall-choice");
        // Only a visible row with exactly this label matches. The return right after the tap
        // matters: the tap may close the sheet, and the remaining row pointers must not be used
        // after that.
        for (SolvaneSettingRow *row : sheet->findChildren<SolvaneSettingRow *>())
            if (row->label() == label && row->isVisible()) {
                tap(row);
                return;
            }
        FAIL() << "no choice " << label.toStdString();
    }
    // Reads over HTTP with the same client as the view, so the request is counted and is subject
    // to any fault rule that matches it.
    OnCallBoard board() { return runTask(client->readBoard(kNorth)); }
    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromLatin1(text));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
    // Counts the requests that reach the stand-in, by "METHOD /path".
    void countRequests()
    {
        sim.server().onReply([this](const QByteArray &method, const QString &path, int) {
            reached << QString::fromLatin1(method) + u' ' + path;
        });
    }
    // Counts by prefix so that paths ending in a generated id can be matched: "DELETE
    // /clients/north-works/oncall/cover/" counts the cancel of any cover. Gives 0 unless
    // countRequests() was called first.
    int requests(const QString &prefix) const
    {
        return int(std::count_if(reached.begin(), reached.end(),
                                 [&](const QString &r) { return r.startsWith(prefix); }));
    }
    // Settles while the transport's retry waits pass on its own clock.
    bool settleRetrying(const std::function<bool()> &pred)
    {
        // Each round lets events run and, if the condition still does not hold, moves the retry
        // clock on by one second. Forty rounds therefore cover at most 40 seconds of simulated
        // waiting before giving up.
        for (int i = 0; i < 40 && !pred(); ++i) {
            processUntil(pred, 100);
            if (!pred())
                backoff.advance(std::chrono::seconds(1));
        }
        rig.settle();
        // Asked again after the last settle, since work finished there can still change the
        // outcome.
        return pred();
    }
    // Books Lena Shift as an extra person on the first schedule for 8 hours, through the sheets.
    void bookCover()
    {
        // Returns as soon as the confirmation is tapped, without waiting for the result, because
        // callers expect different messages and may have set a fault on the request.
        tap("schedule-cover");
        ASSERT_TRUE(waitFor("cover-sheet"));
        tap("cover-on");
        choose(QStringLiteral("Lena Shift"));
        // The chosen name has to be back in the sheet's row before going on, as booking is
        // disabled while nobody is chosen.
        ASSERT_TRUE(rig.settle(
            [&] { return part<SolvaneSettingRow>("cover-on")->value() == QStringLiteral("Lena Shift"); }));
        tap("cover-preset-1");
        tap("cover-book");
        ASSERT_TRUE(waitFor("oncall-confirm-accept"));
        tap("oncall-confirm-accept");
    }
    // One "METHOD /path" entry per reply, in order. Clear it to count only what comes after.
    QStringList reached;
    // Looks straight into the server's state with no request, so it neither adds to the counts nor
    // meets a fault rule. The site must exist, since the pointer is dereferenced unchecked.
    const sim::oncall::GoAlertSite &site() { return *sim.backend().onCall().site(kNorth); }
    // The board must have at least one policy. The result refers into the board passed in, so
    // after mainPolicy(board()) either copy the policy or finish reading it within the same
    // expression; a kept reference would dangle.
    static const ChainPolicy &mainPolicy(const OnCallBoard &b) { return b.policies.front(); }
};

TEST_F(Flows, OnALargeWindowEverySideCardHasTheHeightItsTextNeeds)
{
    ASSERT_NO_FATAL_FAILURE(
        open("client_admin", "admin@demo.vorantis.test", OnCallSection::escalation, SolvaneFormFactor::large));
    rig.window.resize(1600, 900);
    rig.settle();
    const QList<EscalationSideCard *> cards = rig.window.findChildren<EscalationSideCard *>();
    // Without a minimum the loop below would pass on an empty list. Hidden cards are then skipped.
    ASSERT_GE(cards.size(), 4);
    for (EscalationSideCard *card : cards) {
        if (card->isVisible()) {
            EXPECT_EQ(card->height(), card->heightForWidth(card->width()))
                << card->objectName().toStdString() << " " << card->content().title.toStdString();
        }
    }
}

TEST_F(Flows, ACoverIsBookedFromTheSheetAndItsUndoWorksAfterThePageClosed)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::onCall));
    const qsizetype before = site().overrides.size();
    tap("schedule-cover");
    ASSERT_TRUE(waitFor("cover-sheet"));
    EXPECT_TRUE(part<SolvaneSettingRow>("cover-kind-add")->isSelected());
    // Checked before a person is picked, which is what keeps the button disabled.
    EXPECT_TRUE(part<SolvaneButton>("cover-book")->isDisabledButton());
    tap("cover-on");
    choose(QStringLiteral("Lena Shift"));
    ASSERT_TRUE(rig.settle([&] { return part<SolvaneSettingRow>("cover-on")->value() == QStringLiteral("Lena Shift"); }));
    tap("cover-preset-1"); // 8 hours
    snapshot(find("cover-sheet"), QStringLiteral("oncall_cover_sheet"));
    tap("cover-book");
    ASSERT_TRUE(waitFor("oncall-confirm-accept"));
    tap("oncall-confirm-accept");
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    ASSERT_TRUE(rig.settle([&] { return snack->text() == QStringLiteral("Cover booked"); }));
    EXPECT_EQ(snack->actionLabel(), QStringLiteral("Undo"));
    ASSERT_EQ(site().overrides.size(), before + 1);
    // The count has just grown by one, so the last override is the new one. The second preset must
    // span 8 * 3600 = 28800 seconds.
    const auto &booked = site().overrides.last();
    EXPECT_EQ(booked.start.secsTo(booked.end), 8 * 3600);
    EXPECT_EQ(booked.start.time().second(), 0) << "cut to the minute";

    // The message stays while the user is away from it.
    rig.clock.advance(std::chrono::seconds(30));
    rig.settle();
    EXPECT_EQ(snack->text(), QStringLiteral("Cover booked"));

    // The page goes; Undo still cancels the cover.
    delete view;
    rig.settle();
    snack->triggerAction();
    ASSERT_TRUE(rig.settle([&] { return snack->text() == QStringLiteral("Cover cancelled"); }));
    EXPECT_EQ(site().overrides.size(), before);
}

TEST_F(Flows, TheUndoIsClickedOnTheSnackBarAndNothingElseTakesTheClick)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::onCall));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    int undone = 0;
    // Shown directly with a counter as its action, so the test is about where clicks go and needs
    // no booking or server.
    snack->show(QStringLiteral("Cover booked"), SolvaneSnackHost::Action{QStringLiteral("Undo"), [&] { ++undone; }});
    rig.settle();
    // A click beside the message reaches the page under it.
    const QPoint beside = view->mapTo(&rig.window, QPoint(view->width() / 2, 40));
    QWidget *under = rig.window.childAt(beside);
    ASSERT_NE(under, nullptr);
    EXPECT_TRUE(view->isAncestorOf(under)) << under->objectName().toStdString();
    // A click on "Undo" is the snack bar's, and runs the action once.
    const QPoint onUndo(snack->width() - int(voSpacing(snack).minTapTarget) - 20, snack->height() / 2);
    // mouseClick() below delivers to the widget it is given, whatever lies on top of it. This
    // check is what shows that a real click at that point would reach the snack bar.
    EXPECT_EQ(rig.window.childAt(snack->mapTo(&rig.window, onUndo)), snack);
    QTest::mouseClick(snack, Qt::LeftButton, {}, onUndo);
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(snack->isShowing());
    EXPECT_EQ(rig.window.childAt(snack->mapTo(&rig.window, onUndo)) == snack, false) << "gone with the message";
}

TEST_F(Flows, AStepsWaitIsChangedFromItsWaitRow)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::escalation));
    ASSERT_TRUE(waitFor("wait-row-0"));
    snapshot(find("escalation-section"), QStringLiteral("oncall_escalation_section"));
    QWidget *row = find("wait-row-0");
    // The key belongs to the row, while the part that can be tapped is a control inside it. A
    // manager's row has no such control.
    tap(row->findChild<SolvaneControl *>());
    // Labels come from the app's own formatter, so the choice still matches if the wording of
    // delays changes.
    choose(formatDelay(10));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    ASSERT_TRUE(rig.settle([&] { return snack->text() == QStringLiteral("Step now escalates after 10 minutes"); }));
    // Read again from the server, so the message alone is not taken as proof of the change.
    EXPECT_EQ(mainPolicy(board()).steps.front().delayMinutes, 10);
}

TEST_F(Flows, AStepIsAddedWithItsWaitAndTarget)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::escalation));
    // Counted before the edit. The new step must then be the last one, with the earlier ones still
    // there.
    const size_t steps = mainPolicy(board()).steps.size();
    tap("policy-add-step");
    // Two choice sheets follow one another under the same key: first the wait, then whom the step
    // notifies.
    choose(formatDelay(5));
    choose(QStringLiteral("Lena Shift"));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    ASSERT_TRUE(rig.settle([&] { return snack->text() == QStringLiteral("Step added to North Works main"); }));
    const ChainPolicy after = mainPolicy(board());
    ASSERT_EQ(after.steps.size(), steps + 1);
    EXPECT_EQ(after.steps.back().targets.front().label, QStringLiteral("Lena Shift"));
}

// Every kind of schedule row as the admin sees it, a list of shifts opened,
// and a shift covered from its row.
TEST_F(Flows, TheScheduleCardsShowEveryKindOfRowAndOpenTheirShifts)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::onCall));
    ASSERT_TRUE(waitFor("oncall-schedules"));
    snapshot(find("oncall-schedules"), QStringLiteral("oncall_schedules_admin"));
    // Each key stands for a different kind of row. EXPECT rather than ASSERT lets one run name
    // every missing kind.
    for (const char *key : {"schedule-blocks", "schedule-nobody", "schedule-add-person", "oncall-delete-row"})
        EXPECT_TRUE(find(key)) << key;
    EXPECT_EQ(find("schedule-shift-0"), nullptr) << "shifts are made only while their list is open";
    const QList<QWidget *> lists = findAllByKey(&rig.window, QStringLiteral("schedule-shifts"));
    ASSERT_FALSE(lists.isEmpty());
    tap(lists.front());
    ASSERT_TRUE(waitFor("schedule-shift-0"));
    snapshot(find("oncall-schedules"), QStringLiteral("oncall_schedules_open"));
    tap("schedule-shift-0");
    ASSERT_TRUE(waitFor("cover-sheet"));
    EXPECT_TRUE(part<SolvaneSettingRow>("cover-kind-replace")->isSelected()) << "covering a shift replaces its person";
}

// Viewing as someone with actions off, the cards offer no edit the gate would
// refuse once its sheet was filled in; turned on, they offer them again.
TEST_F(Flows, WithActionsOffTheCardsOfferNoEditToStart)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::onCall));
    ASSERT_TRUE(waitFor("schedule-add-person"));
    // allowActions is left at its default here and set to true further down; the two halves of the
    // test differ in nothing else.
    ActingAs acting;
    acting.username = QStringLiteral("olivia");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    acting.name = QStringLiteral("Olivia Operator");
    rig.container->notifier(actingAsProvider).adopt(acting);
    rig.settle();
    tap("schedule-add-person");
    // Settling on a condition that should not come true gives a sheet the time to open, so one
    // that appears late is caught too.
    EXPECT_FALSE(rig.settle([&] { return find("oncall-choice") != nullptr; }))
        << "no sheet the gate would refuse once filled in";

    acting.allowActions = true;
    rig.container->notifier(actingAsProvider).adopt(acting);
    rig.settle();
    tap("schedule-add-person");
    EXPECT_TRUE(waitFor("oncall-choice"));
}

TEST_F(Flows, APersonsHoursAreEditedWindowByWindow)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::onCall));
    const OnCallBoard b = board();
    // Refers into b, which therefore has to stay alive to the end of the test. The search result
    // is used unchecked and relies on a schedule whose name starts with "Day shift".
    const BoardSchedule &day = *std::find_if(b.schedules.begin(), b.schedules.end(),
                                             [](const BoardSchedule &s) { return s.name.startsWith("Day shift"); });
    const ScheduleTarget max = day.people().front();
    ASSERT_EQ(max.label, QStringLiteral("Max Manager"));
    // Kept in a variable because tap() takes a plain char pointer, which must stay valid while it
    // waits for the widget.
    const QByteArray key = ("schedule-person-" + max.id).toUtf8();
    tap(key.constData());
    choose(QStringLiteral("Change their hours"));
    ASSERT_TRUE(waitFor("hours-sheet"));
    tap("hours-window-0");
    ASSERT_TRUE(waitFor("window-sheet"));
    auto *saturday = part<SolvaneSwitchRow>("window-day-sat");
    ASSERT_TRUE(saturday);
    // Toggling flips the day, so the final check for "sat" holds only if Saturday starts switched
    // off. The task is run to its end before the window is saved.
    runTask(saturday->toggle());
    rig.settle();
    snapshot(find("window-sheet"), QStringLiteral("oncall_window_sheet"));
    tap("window-save");
    // The sheet may be destroyed or only hidden when it closes; both count. The hours sheet
    // beneath has its own save, and that one leads to the message.
    ASSERT_TRUE(rig.settle([&] { return find("window-sheet") == nullptr || !find("window-sheet")->isVisible(); }));
    tap("hours-save");
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    ASSERT_TRUE(rig.settle([&] { return snack->text() == QStringLiteral("Max Manager\u2019s hours saved"); }));
    const OnCallBoard after = board();
    // The second read gives new objects, so the schedule is found again by id and not through the
    // old reference.
    const BoardSchedule &saved = *std::find_if(after.schedules.begin(), after.schedules.end(),
                                               [&](const BoardSchedule &s) { return s.id == day.id; });
    EXPECT_TRUE(saved.people().front().rules.front().weekdays.contains(QStringLiteral("sat")));
}

TEST_F(Flows, AnEditOfAPolicyAnotherEditorChangedIsReadAgainAndExplained)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::escalation));
    ASSERT_TRUE(waitFor("repeat-row"));
    // Someone else changes the chain after this board was read.
    const ChainPolicy seen = mainPolicy(board());
    // Goes through the client and past the view, so the view still holds the fingerprint from
    // before this change. Its own edit below is then the stale one.
    runTask(client->setChainRepeat(kNorth, seen.id, 1, seen.fingerprint));
    tap(find("repeat-row")->findChild<SolvaneControl *>());
    choose(QStringLiteral("Repeat 3 times"));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    ASSERT_TRUE(rig.settle([&] { return snack->text().startsWith(QStringLiteral("This escalation policy changed")); }));
    // The whole reason reads, on as many lines as it takes, none cut off.
    EXPECT_GT(snack->shownLines().size(), 1);
    // Joining the drawn lines with spaces must give back the full message, which shows that
    // wrapping dropped no words.
    EXPECT_EQ(snack->shownLines().join(u' ').simplified(), snack->text());
    EXPECT_LE(snack->geometry().right(), rig.window.width());
    // The value is 1 from the other editor, not the 3 chosen in the sheet.
    EXPECT_EQ(mainPolicy(board()).repeat, 1) << "the stale edit was not made";
    // The board shown is the new one.
    ASSERT_TRUE(rig.settle([&] {
        // The card is looked up on each pass because the new board may replace it. A repeat of 1
        // is shown as "Once".
        auto *card = part<EscalationStepCard>("repeat-card");
        const StepCardLayout::Text *v = card ? card->currentLayout().text(QStringLiteral("repeat-title-value")) : nullptr;
        return v && v->text == QStringLiteral("Once");
    }));
}

// A write whose answer is lost reaches the stand-in once, and the user is told
// what the board read again shows: done (with what a success offers), or that
// it may have been saved when the board cannot be read to tell.
TEST_F(Flows, ACoverWhoseAnswerIsLostIsFoundOnTheBoardAndCanBeUndone)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::onCall));
    const qsizetype before = site().overrides.size();
    countRequests();
    // The server carries the booking out and then drops the answer, for one request only, so the
    // later cancel is not affected.
    fault("POST /clients/*/oncall/cover commit_then_drop count=1");
    ASSERT_NO_FATAL_FAILURE(bookCover());
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    // Waits for any message, not for the expected text, so a wrong one is reported by the
    // comparison below and not as a timeout.
    ASSERT_TRUE(rig.settle([&] { return snack->isShowing() && !view->busy(); }));
    EXPECT_EQ(snack->text(), QStringLiteral("Cover booked"));
    EXPECT_EQ(snack->actionLabel(), QStringLiteral("Undo"));
    // Exactly one request: a write with a lost answer must not be sent again, or the person could
    // be booked twice.
    EXPECT_EQ(requests(QStringLiteral("POST /clients/north-works/oncall/cover")), 1);
    ASSERT_EQ(site().overrides.size(), before + 1);

    // Undo cancels the cover the board showed, the one booked.
    snack->triggerAction();
    ASSERT_TRUE(rig.settle([&] { return snack->text() == QStringLiteral("Cover cancelled"); }));
    EXPECT_EQ(site().overrides.size(), before);
    EXPECT_EQ(requests(QStringLiteral("DELETE /clients/north-works/oncall/cover/")), 1);
}

TEST_F(Flows, AnUndoWhoseCoverIsGoneOrWhoseAnswerIsLostSaysItIsCancelled)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::onCall));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    countRequests();
    struct Case {
        const char *name;
        std::function<void()> meanwhile; // after the booking, before Undo
    };
    // Both cases end with the cover gone and the user told the same thing, though in one the
    // server did the cancel and in the other it had nothing left to cancel.
    const Case cases[] = {
        {"the answer to the cancel is lost",
         [&] { fault("DELETE /clients/*/oncall/cover/* commit_then_drop count=1"); }},
        {"the cover was cancelled meanwhile (404)",
         [&] { sim.backend().onCall().site(kNorth)->overrides.clear(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(bookCover());
        ASSERT_TRUE(
            rig.settle([&] { return snack->text() == QStringLiteral("Cover booked") && !view->busy(); }));
        c.meanwhile();
        // Drops the requests of the booking and of the earlier case, so the count of one below is
        // for this undo alone.
        reached.clear();
        snack->triggerAction();
        ASSERT_TRUE(rig.settle([&] { return snack->isShowing(); }));
        EXPECT_EQ(snack->text(), QStringLiteral("Cover cancelled"));
        EXPECT_EQ(requests(QStringLiteral("DELETE /clients/north-works/oncall/cover/")), 1);
        // Compares with empty and not with an earlier count, so the first case needs the site to
        // start without overrides.
        EXPECT_TRUE(site().overrides.isEmpty());
        snack->hideMessage();
    }
}

TEST_F(Flows, AStepsWaitWhoseAnswerIsLostIsToldAsSaved)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::escalation));
    ASSERT_TRUE(waitFor("wait-row-0"));
    countRequests();
    fault("PATCH /clients/*/oncall/chain/*/steps/* commit_then_drop count=1");
    tap(find("wait-row-0")->findChild<SolvaneControl *>());
    choose(formatDelay(10));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    ASSERT_TRUE(rig.settle([&] { return snack->isShowing() && !view->busy(); }));
    EXPECT_EQ(snack->text(), QStringLiteral("Step now escalates after 10 minutes"));
    // The prefix stops before the policy and step ids, so a second PATCH to any step would be
    // counted as well.
    EXPECT_EQ(requests(QStringLiteral("PATCH /clients/north-works/oncall/chain/")), 1);
    EXPECT_EQ(mainPolicy(board()).steps.front().delayMinutes, 10);
}

TEST_F(Flows, ADeleteWhoseAnswerIsLostIsToldAsDone)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::escalation));
    const OnCallBoard b = board();
    const auto draft = std::find_if(b.policies.begin(), b.policies.end(), [](const ChainPolicy &p) {
        return p.name == QStringLiteral("Weekend draft");
    });
    ASSERT_NE(draft, b.policies.end());
    // Makes sure the server allows this policy to be deleted, so a refusal is not mistaken for a
    // failure in handling the lost answer.
    ASSERT_TRUE(draft->deletable && draft->deletable->ok);
    countRequests();
    fault("DELETE /clients/*/oncall/chain/* commit_then_drop count=1");
    // Started in the background because the flow stops to ask for confirmation, which the next
    // line gives. The board b stays alive until the test ends.
    async::spawn(view->_deletePolicy(b, *draft), QStringLiteral("test delete"));
    tap("oncall-confirm-accept");
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    ASSERT_TRUE(rig.settle([&] { return snack->isShowing() && !view->busy(); }));
    EXPECT_EQ(snack->text(), QStringLiteral("Weekend draft deleted"));
    EXPECT_EQ(requests(QStringLiteral("DELETE /clients/north-works/oncall/chain/")), 1);
    EXPECT_EQ(site().policy(draft->id), nullptr);
}

TEST_F(Flows, ANewScheduleWhoseAnswerIsLostIsFoundByItsName)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::onCall));
    countRequests();
    fault("POST /clients/*/oncall/schedules commit_then_drop count=1");
    // Runs in the background for the same reason as a delete: it waits first for a name and then
    // for a time zone, both supplied below.
    async::spawn(OnCallBoardFlows::_createSchedule(view), QStringLiteral("test create"));
    ASSERT_TRUE(waitFor("oncall-text-entry"));
    auto *name = part<QLineEdit>("oncall-text-entry");
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("Holiday cover"));
    tap("oncall-text-entry-submit");
    choose(QStringLiteral("UTC"));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    ASSERT_TRUE(rig.settle([&] { return snack->isShowing() && !view->busy(); }));
    EXPECT_EQ(snack->text(), QStringLiteral("Holiday cover created"));
    EXPECT_EQ(requests(QStringLiteral("POST /clients/north-works/oncall/schedules")), 1);
    // The lost answer carried the outcome of the create, so the server's own list is checked for
    // the name that was typed.
    EXPECT_TRUE(std::any_of(site().schedules.begin(), site().schedules.end(),
                            [](const sim::oncall::GoSchedule &s) { return s.name == QStringLiteral("Holiday cover"); }));
}

TEST_F(Flows, ALostAnswerWithABoardThatCannotBeReadAgainMayHaveBeenSaved)
{
    ASSERT_NO_FATAL_FAILURE(open("client_admin", "admin@demo.vorantis.test", OnCallSection::onCall));
    const qsizetype before = site().overrides.size();
    countRequests();
    fault("POST /clients/*/oncall/cover commit_then_drop count=1");
    // Has no count, unlike the rule above it, because the read after the lost answer and its
    // retries are all meant to fail.
    fault("GET /clients/*/oncall/board status=503");
    ASSERT_NO_FATAL_FAILURE(bookCover());
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&rig.window);
    // Plain settling would not be enough: the failing reads are retried after waits on the backoff
    // clock, which only settleRetrying() moves.
    ASSERT_TRUE(settleRetrying([&] { return snack->isShowing() && !view->busy(); }));
    EXPECT_EQ(snack->text(),
              QStringLiteral("This change may have been saved, but the board could not be read "
                             "again \u2014 reload it before trying again."));
    EXPECT_TRUE(snack->actionLabel().isEmpty()) << "nothing known to undo";
    EXPECT_EQ(requests(QStringLiteral("POST /clients/north-works/oncall/cover")), 1);
    // Taken from the server's state directly, since board() would run into the 503 rule set above.
    EXPECT_EQ(site().overrides.size(), before + 1) << "it was booked";
    EXPECT_TRUE(waitFor("oncall-unreadable-row")) << "the board says it cannot be read";
}

TEST_F(Flows, ASiteManagerIsToldWhoChangesTheChainAndGetsNoControlOfIt)
{
    ASSERT_NO_FATAL_FAILURE(open("manager", "manager@demo.vorantis.test", OnCallSection::escalation));
    // Collects every match, as a lookup of a single widget could not show that the note is missing
    // from the other policies.
    const QList<QWidget *> notes = findAllByKey(&rig.window, QStringLiteral("policy-chain-note"));
    EXPECT_EQ(notes.size(), 1) << "on the first policy only";
    EXPECT_EQ(find("policy-add-step"), nullptr);
    EXPECT_EQ(find("oncall-delete-row"), nullptr);
    // The row itself must be there, so that finding no control in it means a read-only wait and
    // not a missing step.
    QWidget *wait = find("wait-row-0");
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->findChild<SolvaneControl *>(), nullptr) << "a wait is plain text";
    snapshot(find("escalation-section"), QStringLiteral("oncall_escalation_manager"));
}

} // namespace oncall_flows
} // namespace vo::test
