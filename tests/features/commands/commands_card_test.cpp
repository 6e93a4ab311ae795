// The commands card against the stand-in: who may run what, last-run lines
// that age and follow runs under way to their end, the set-up row
// for a user without two-step verification, and the run flow through the real
// confirmation and step-up sheet (a double press, cancelling each dialog, a
// changed command, a dropped challenge, a run to its end), resume and view-as.

#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/alarm_cards/section_header.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/commands/command_run_sheet.h"
#include "app/features/commands/commands_card.h"
#include "app/features/stepup/stepup_sheet.h"
#include "tests/features/commands/commands_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vo::test {
namespace commands_card {

using namespace std::chrono_literals;

// The accounts the rig signs in with. Expected lines depend on their seeded names: runs started by
// this one read "by Max Manager", those by the operator "by Olivia Operator".
constexpr const char *kManager = "manager@demo.vorantis.test";
constexpr const char *kOperator = "operator@demo.vorantis.test";
// This account has the role for each command here but no two-step verification, so it gets the
// set-up row in place of the catalogue.
constexpr const char *kClientAdmin = "admin@demo.vorantis.test";

const QString kSite = QStringLiteral("north-works");
// Method and path together, as the requests are recorded. Counts go by part of that text: a
// shorter path such as "POST /clients/" takes in this request as well.
const QString kChallengePath = QStringLiteral("POST /clients/north-works/commands/vent-boiler-2/challenge");

// The window is the card's Qt parent and deletes it, so the pointer here owns nothing. It is null
// until place() runs, or until a test builds the card itself.
struct CardTest : ::testing::Test {
    CommandsRig rig;
    CommandsCard *card = nullptr;

    // Start and placing in one step. A test that needs something to happen in between, such as a
    // run already started, calls rig.start and place() itself.
    void show(const char *email, std::vector<reactive::Override> more = {})
    {
        rig.start(email, std::move(more));
        place();
    }
    // Needs a started rig, since the card is built on its container. The card stays invisible
    // until the catalogue has been read, so a test that expects the read to fail cannot use this
    // and builds its card by hand.
    void place()
    {
        auto *column = new QVBoxLayout(&rig.window);
        card = new CommandsCard(*rig.container, kSite, SolvaneFormFactor::large, &rig.window);
        column->addWidget(card);
        column->addStretch(1);
        rig.window.resize(1000, 1600); // room for every row: the overview scrolls, this window does not
        ASSERT_TRUE(processUntil([&] { return card->isVisible(); })) << "the catalogue arrives";
        drainEvents();
    }
    OverviewSectionHeader *header() { return findByKey<OverviewSectionHeader>(card, "commands-header"); }
    QWidget *inCard(const QString &key) { return findByKey(card, key); }
    // Searches from the window and not from the card, because the dialogs are not among the card's
    // own children.
    bool modalOpen(const char *key) { return findByKey(&rig.window, QString::fromLatin1(key)) != nullptr; }
    // Waits until the dialogs that went have gone.
    bool settled(const std::function<bool()> &pred)
    {
        // A widget closed with deleteLater stays findable until its DeferredDelete event is
        // delivered, which plain event processing may not do at this loop level. Sending those
        // events before each check lets a condition such as "the sheet is gone" come true.
        return processUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        });
    }
    // Returns right after the press, before the challenge is answered, so each caller has to wait
    // for the outcome it expects: the step-up sheet or a notice.
    void confirm()
    {
        ASSERT_TRUE(processUntil([&] { return modalOpen("commands-confirm-accept"); }));
        ASSERT_TRUE(rig.tap(QStringLiteral("commands-confirm-accept")));
    }
    // Null while no sheet is open, so that tests can use it as a condition to wait for.
    StepUpSheet *stepUp() { return findByKey<StepUpSheet>(&rig.window, QStringLiteral("stepup-sheet")); }
};

TEST_F(CardTest, WhoMayRunWhat)
{
    show(kOperator);
    // The six include commands the operator cannot run, because the rows that are gated or not
    // ready are counted like the rest.
    EXPECT_EQ(header()->props().count, 6);
    EXPECT_EQ(header()->props().caption, std::nullopt);
    // The operator floor: Run… and History.
    EXPECT_TRUE(rig.enabled(CommandsCard::runButtonKey("vent-boiler-2")));
    EXPECT_TRUE(rig.enabled(CommandsCard::historyKey("vent-boiler-2")));
    // The accessible name carries the command's title, since the visible button text alone would
    // not tell one row from another.
    EXPECT_EQ(inCard(CommandsCard::runButtonKey("vent-boiler-2"))->accessibleName(),
              "Run Open boiler 2 steam vent");
    EXPECT_EQ(rig.text("commands-last-run-vent-boiler-2"), "Last run 1d ago · Succeeded · by Olivia Operator")
        << "the pending run after it is left out";
    // A manager's command and one locked to the highest role: the gate, no Run….
    EXPECT_EQ(rig.text(CommandsCard::roleGateKey("pump-3-standby")), "Needs Manager or above to run");
    // The button is absent, not disabled: the gate line takes its place.
    EXPECT_FALSE(inCard(CommandsCard::runButtonKey("pump-3-standby")));
    EXPECT_EQ(rig.text(CommandsCard::roleGateKey("site-trip-reset")), "Needs Client admin or above to run");
    // Not ready: its line and History only.
    EXPECT_EQ(rig.text(CommandsCard::notReadyKey("dosing-flush")), "Not ready to run yet");
    EXPECT_FALSE(inCard(CommandsCard::runButtonKey("dosing-flush")));
    EXPECT_TRUE(inCard(CommandsCard::historyKey("dosing-flush")));
    EXPECT_EQ(rig.text("commands-last-run-dosing-flush"), "Never run");
    EXPECT_EQ(rig.text("commands-last-run-site-trip-reset"), "Running now");
    snapshot(card, QStringLiteral("commands-card-operator"));
}

// The last-run lines count on with the clock, and a run under way when the
// catalogue was read is followed: once the backend no longer reports it under
// way (it ended, or the backend gave it up), neither does the card, which then
// stops reading.
TEST_F(CardTest, LastRunLinesAgeAndRunsUnderWayAreFollowedToTheirEnd)
{
    rig.start(kOperator);
    // Started at the backend before the card exists, so that the card's first reading already
    // finds the run under way. This is why show() is not used here.
    ASSERT_FALSE(rig.startRun(kSite, QStringLiteral("vent-boiler-2")).isEmpty());
    place();
    const QString vent = QStringLiteral("commands-last-run-vent-boiler-2");
    const QString reset = QStringLiteral("commands-last-run-site-trip-reset");
    const QString firePump = QStringLiteral("commands-last-run-fire-pump-test");
    // The three lines cover three kinds of unfinished run: one just sent, one running and one
    // whose dispatch is not confirmed. The card has to follow all of them.
    EXPECT_EQ(rig.text(vent), "Sending…");
    EXPECT_EQ(rig.text(reset), "Running now");
    EXPECT_EQ(rig.text(firePump), "Confirming with the site…");

    // The run ends at the site seconds later; the card reads it soon after.
    ASSERT_TRUE(rig.runUntil([&] {
        // The age is left out of the comparison because the seconds that pass before the card's
        // next reading are not fixed. The two checks below cover the start of the line and the
        // unit.
        return rig.text(vent).endsWith(QStringLiteral(" · Succeeded · by Olivia Operator"));
    })) << rig.text(vent).toStdString();
    EXPECT_TRUE(rig.text(vent).startsWith(QStringLiteral("Last run "))) << rig.text(vent).toStdString();
    EXPECT_TRUE(rig.text(vent).contains(QStringLiteral("s ago · "))) << rig.text(vent).toStdString();

    // A minute on, by the same clock.
    rig.clock.advance(60s);
    // The backend keeps its own time. It is set to the client's clock after each jump, so that
    // start times, ages and the ten-minute limit are measured on the same scale.
    rig.sim.now = rig.clock.now();
    ASSERT_TRUE(processUntil([&] {
        return rig.text(vent) == QStringLiteral("Last run 1m ago · Succeeded · by Olivia Operator");
    })) << rig.text(vent).toStdString();

    // The seeded runs the site never finishes are given up ten minutes after
    // their start, and the card says so at its next reading.
    rig.clock.advance(6min);
    rig.sim.now = rig.clock.now();
    ASSERT_TRUE(rig.runUntil([&] {
        // Both lines have to change, as the two runs are given up separately. The first names
        // nobody, so its line ends at the status, while the second gives the email of the person
        // who started it.
        return rig.text(reset).endsWith(QStringLiteral(" · Interrupted")) &&
               rig.text(firePump).endsWith(
                   QStringLiteral(" · Interrupted · by shift.lead@north-works.example"));
    })) << rig.text(reset).toStdString()
        << " / " << rig.text(firePump).toStdString();
    EXPECT_EQ(rig.text(reset), "Last run 10m ago · Interrupted");

    // Nothing under way: no more reading.
    drainEvents();
    // Counted after draining, so a reading already on its way is included. The space at the end
    // closes the path and keeps requests under commands/runs/ out of the count. Twenty seconds on,
    // an unchanged number shows that the polling has stopped.
    const int lists = rig.sent(QStringLiteral("GET /clients/north-works/commands "));
    rig.clock.advance(20s);
    drainEvents();
    EXPECT_EQ(rig.sent(QStringLiteral("GET /clients/north-works/commands ")), lists);
}

TEST_F(CardTest, WithoutTwoStepVerificationOnlyTheSetUpRowShows)
{
    show(kClientAdmin);
    // No count is given, since none of the commands are shown to this user. The caption says what
    // is missing instead.
    EXPECT_EQ(header()->props().count, std::nullopt);
    EXPECT_EQ(header()->props().caption, QStringLiteral("Verification needed"));
    auto *setup = findByKey<SolvaneSettingRow>(card, "commands-setup-row");
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->label(), "Set up two-step verification to use commands");
    EXPECT_TRUE(setup->isTappable());
    EXPECT_FALSE(inCard(CommandsCard::rowKey("vent-boiler-2")));
    snapshot(card, QStringLiteral("commands-card-setup"));

    // The set-up row opens the enrolment; however it ends, the catalogue is read again.
    const int lists = rig.sent(QStringLiteral("GET /clients/north-works/commands "));
    ASSERT_TRUE(rig.tap(QStringLiteral("commands-setup-row")));
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("enrollment-flow")) != nullptr; }));
    // Escape leaves the enrolment unfinished. The catalogue must be read again all the same,
    // because the card does not rely on how the flow ended.
    QTest::keyClick(rig.part(QStringLiteral("enrollment-flow")), Qt::Key_Escape);
    ASSERT_TRUE(settled([&] { return !rig.part(QStringLiteral("enrollment-flow")); }));
    ASSERT_TRUE(
        processUntil([&] { return rig.sent(QStringLiteral("GET /clients/north-works/commands ")) > lists; }));
}

TEST_F(CardTest, ADoublePressOpensOneConfirmationAndPostsOneChallenge)
{
    show(kManager);
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("vent-boiler-2")));
    // Calls the card directly, past the button. Together with the presses before and after it this
    // makes three attempts, and one confirmation must come of them.
    card->run(QStringLiteral("vent-boiler-2"));
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("vent-boiler-2")));
    drainEvents();
    EXPECT_EQ(findAllByKey(&rig.window, QStringLiteral("commands-confirm-accept")).size(), 1);
    EXPECT_FALSE(card->startingId()) << "busy only once confirmed";
    confirm();
    // On failure the message prints the requests sent and the card's notice, which shows whether
    // the challenge was not posted or was refused.
    ASSERT_TRUE(processUntil([&] { return stepUp() != nullptr; }, 2000))
        << rig.requests.join('\n').toStdString() << "\n"
        << card->notice(QStringLiteral("vent-boiler-2")).value_or("-").toStdString();
    // The id is set from the confirmation until the step-up sheet is gone. Meanwhile the command's
    // own Run button is busy, and the other rows' buttons are disabled without looking busy.
    EXPECT_EQ(card->startingId(), QStringLiteral("vent-boiler-2"));
    EXPECT_EQ(rig.sent(kChallengePath), 1);
    EXPECT_TRUE(rig.busy(CommandsCard::runButtonKey("vent-boiler-2")));
    for (const char *id : {"vent-boiler-2", "tank-2-high-level", "pump-3-standby"})
        EXPECT_FALSE(rig.enabled(CommandsCard::historyKey(id))) << id;
    EXPECT_FALSE(rig.enabled(CommandsCard::runButtonKey("pump-3-standby")));
    EXPECT_FALSE(rig.busy(CommandsCard::runButtonKey("pump-3-standby")));
    // The same check without the button: the card itself has to turn down a second command while
    // one is starting, even when run() is called directly.
    card->run(QStringLiteral("pump-3-standby"));
    drainEvents();
    // The path stops before the command's id, so a challenge for any command would count. The one
    // found is the first command's.
    EXPECT_EQ(rig.sent(QStringLiteral("POST /clients/north-works/commands/")), 1)
        << "nothing else while starting";

    // Closing the step-up sheet: idle again, no notice.
    ASSERT_TRUE(rig.tap(QStringLiteral("stepup-close")));
    // Both conditions are needed: the card must be idle again and the sheet really deleted.
    // Closing it is the user's choice and not a failure, so no notice follows.
    ASSERT_TRUE(settled([&] { return !card->startingId() && !stepUp(); }));
    EXPECT_EQ(card->notice(QStringLiteral("vent-boiler-2")), std::nullopt);
    EXPECT_TRUE(rig.enabled(CommandsCard::runButtonKey("vent-boiler-2")));
    EXPECT_TRUE(rig.enabled(CommandsCard::historyKey("pump-3-standby")));
}

TEST_F(CardTest, CancellingTheConfirmationSendsNothing)
{
    show(kManager);
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("pump-3-standby")));
    ASSERT_TRUE(processUntil([&] { return modalOpen("commands-confirm-cancel"); }));
    // The text is the command's own confirmation text from the catalogue, so the user reads what
    // this command will do before agreeing.
    EXPECT_EQ(rig.text("commands-confirm-body"),
              "Stop pump 3 and hand its duty to pump 1 — discharge pressure dips for about 20 s.");
    ASSERT_TRUE(rig.tap(QStringLiteral("commands-confirm-cancel")));
    ASSERT_TRUE(settled([&] { return !modalOpen("commands-confirm"); }));
    // Covers every POST under clients, not just this command's challenge.
    EXPECT_EQ(rig.sent(QStringLiteral("POST /clients/")), 0);
    EXPECT_FALSE(card->startingId());
    EXPECT_EQ(card->notice(QStringLiteral("pump-3-standby")), std::nullopt);
    // The next press opens the confirmation again.
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("pump-3-standby")));
    EXPECT_TRUE(processUntil([&] { return modalOpen("commands-confirm-cancel"); }));
    // Closes the second confirmation, so the test does not end with a dialog open.
    ASSERT_TRUE(rig.tap(QStringLiteral("commands-confirm-cancel")));
}

TEST_F(CardTest, AChangedCommandIsRefusedAndTheCatalogueReloads)
{
    show(kManager);
    // Changed at the backend after the card has read the catalogue. The card still shows and
    // confirms the old text, which is how a command edited between reading and pressing comes
    // about.
    rig.sim.backend().commands().command(kSite, "vent-boiler-2")->confirmationText =
        QStringLiteral("Open the boiler 2 steam vent for 30 s.");
    const int lists = rig.sent(QStringLiteral("GET /clients/north-works/commands "));
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("vent-boiler-2")));
    confirm();
    ASSERT_TRUE(processUntil([&] { return card->notice(QStringLiteral("vent-boiler-2")).has_value(); }));
    EXPECT_EQ(*card->notice(QStringLiteral("vent-boiler-2")),
              "This command changed since you confirmed it. Start again.");
    ASSERT_TRUE(
        processUntil([&] { return rig.sent(QStringLiteral("GET /clients/north-works/commands ")) > lists; }));
    // The request having been sent does not mean its answer has arrived. Waiting for the provider
    // to finish loading makes sure the checks below see the card after the reload.
    ASSERT_TRUE(processUntil([&] { return !rig.container->read(siteCommandsProvider(kSite)).isLoading(); }));
    drainEvents();
    EXPECT_FALSE(card->startingId());
    EXPECT_FALSE(stepUp());
    // The notice survives the reload and goes when the command is started again.
    ASSERT_TRUE(processUntil([&] { return rig.text(CommandsCard::noticeKey("vent-boiler-2")).size() > 0; }));
    snapshot(card, QStringLiteral("commands-card-notice"));
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("vent-boiler-2")));
    ASSERT_TRUE(processUntil([&] { return modalOpen("commands-confirm-accept"); }));
    EXPECT_EQ(rig.text("commands-confirm-body"), "Open the boiler 2 steam vent for 30 s.")
        << "as the site has it now";
    confirm();
    // Checked straight after the confirmation and before the wait for the sheet, so it is the new
    // start that clears the notice and not its success.
    EXPECT_EQ(card->notice(QStringLiteral("vent-boiler-2")), std::nullopt);
    ASSERT_TRUE(processUntil([&] { return stepUp() != nullptr; }, 2000))
        << rig.requests.join('\n').toStdString() << "\n"
        << card->notice(QStringLiteral("vent-boiler-2")).value_or("-").toStdString();
    ASSERT_TRUE(rig.tap(QStringLiteral("stepup-close")));
}

TEST_F(CardTest, ADroppedChallengeIsPostedOnceAndStartsNoRun)
{
    show(kManager);
    // The backend carries the request out and then the answer is lost, for the first matching
    // request alone. The client cannot tell this from a request that never arrived, and a repeat
    // would make a second challenge.
    rig.fault("POST /clients/*/commands/*/challenge commit_then_drop count=1");
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("vent-boiler-2")));
    confirm();
    ASSERT_TRUE(processUntil([&] { return card->notice(QStringLiteral("vent-boiler-2")).has_value(); }));
    EXPECT_EQ(*card->notice(QStringLiteral("vent-boiler-2")), "Check your connection and try again.");
    // Ten seconds give a delayed retry time to fire. The two counts below then look at the
    // client's calls and at the requests sent, so a repeat at either level would be noticed.
    rig.clock.advance(10s);
    drainEvents();
    EXPECT_EQ(rig.client->challenges, 1);
    EXPECT_EQ(rig.sent(kChallengePath), 1) << "never posted twice";
    EXPECT_FALSE(stepUp());
    EXPECT_FALSE(findByKey(&rig.window, QStringLiteral("command-run-sheet")));
    EXPECT_FALSE(card->startingId());
}

TEST_F(CardTest, ARunByEmailedCodeToItsEndThenItsHistory)
{
    show(kManager);
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("vent-boiler-2")));
    confirm();
    ASSERT_TRUE(processUntil([&] { return stepUp() != nullptr; }));
    drainEvents();
    ASSERT_TRUE(rig.tap(QStringLiteral("stepup-row-email")));
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("code-entry-field")) != nullptr; }));
    // Read after the code field has appeared, because the code is mailed once the email row has
    // been chosen.
    const QString code = rig.mailedCode(kManager);
    ASSERT_EQ(code.size(), 6);
    QTest::keyClicks(qobject_cast<QLineEdit *>(rig.part(QStringLiteral("code-entry-field"))), code);
    ASSERT_TRUE(rig.tap(QStringLiteral("code-entry-verify")));

    // The run sheet follows, with the card idle again.
    ASSERT_TRUE(
        settled([&] { return findByKey(&rig.window, QStringLiteral("command-run-sheet")) && !stepUp(); }));
    // The card is free as soon as the run sheet takes over. It does not stay locked for as long as
    // the run lasts.
    EXPECT_FALSE(card->startingId());
    EXPECT_TRUE(rig.enabled(CommandsCard::historyKey("pump-3-standby")));
    ASSERT_TRUE(rig.runUntil(
        [&] {
            return rig.text(QStringLiteral("command-run-banner")) ==
                   QStringLiteral("Done. Every step succeeded.");
        },
        200));
    // Counted just before the sheet is closed, since closing it must make the card read the
    // catalogue again and pick up the new run.
    const int lists = rig.sent(QStringLiteral("GET /clients/north-works/commands "));
    ASSERT_TRUE(rig.tap(QStringLiteral("command-run-action")));
    ASSERT_TRUE(
        processUntil([&] { return rig.sent(QStringLiteral("GET /clients/north-works/commands ")) > lists; }));
    ASSERT_TRUE(processUntil([&] {
        return rig.text("commands-last-run-vent-boiler-2")
            .endsWith(QStringLiteral(" · Succeeded · by Max Manager"));
    }));
    EXPECT_FALSE(rig.text("commands-last-run-vent-boiler-2").contains(QStringLiteral("1d ago")))
        << "the new run, not the seeded one";
    EXPECT_EQ(rig.sent(kChallengePath), 1);
    const QList<const sim::CommandRunRecord *> runs =
        rig.sim.backend().commands().runs(kSite, QStringLiteral("vent-boiler-2"));
    ASSERT_FALSE(runs.isEmpty());
    // The backend lists the newest run first, so this is the run just made. Its id is part of the
    // history row's key, which ties the row below to this run and not to a seeded one.
    const QString newest = runs.first()->id;
    EXPECT_EQ(runs.first()->status, "succeeded");

    ASSERT_TRUE(rig.tap(CommandsCard::historyKey("vent-boiler-2")));
    ASSERT_TRUE(
        processUntil([&] { return rig.part(QStringLiteral("command-history-run-") + newest) != nullptr; }));
    auto *row = findByKey<SolvaneSettingRow>(&rig.window, QStringLiteral("command-history-run-") + newest);
    // The age follows the dot and depends on how long the run took, so only the start of the label
    // is compared.
    EXPECT_TRUE(row->label().startsWith(QStringLiteral("Succeeded · "))) << row->label().toStdString();
    EXPECT_EQ(row->subtitle(), "by Max Manager");
}

// The code check reaches the stand-in, which starts the run, but its answer
// never comes back: the sheet reads the challenge and hands the run over, so
// the run sheet follows it without the user checking the code again.
TEST_F(CardTest, ARunWhoseCheckLostItsAnswerIsFollowedAllTheSame)
{
    show(kManager);
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("vent-boiler-2")));
    confirm();
    ASSERT_TRUE(processUntil([&] { return stepUp() != nullptr; }));
    drainEvents();
    ASSERT_TRUE(rig.tap(QStringLiteral("stepup-row-email")));
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("code-entry-field")) != nullptr; }));
    // Set after the challenge has been made and the code mailed, so the fault meets the code check
    // and nothing before it.
    rig.fault("POST /stepup/*/code/verify commit_then_drop count=1");
    QTest::keyClicks(qobject_cast<QLineEdit *>(rig.part(QStringLiteral("code-entry-field"))),
                     rig.mailedCode(kManager));
    ASSERT_TRUE(rig.tap(QStringLiteral("code-entry-verify")));

    ASSERT_TRUE(
        settled([&] { return findByKey(&rig.window, QStringLiteral("command-run-sheet")) && !stepUp(); }));
    int verifies = 0;
    // Counted by hand because the challenge's id sits in the middle of the path: one piece of text
    // cannot match both the beginning and the end.
    for (const QString &r : rig.requests)
        verifies +=
            r.startsWith(QStringLiteral("POST /stepup/")) && r.contains(QStringLiteral("/code/verify"));
    EXPECT_EQ(verifies, 1) << "checked once, never again";
    EXPECT_FALSE(card->notice(QStringLiteral("vent-boiler-2")).has_value());
    // Read as soon as the run sheet is up. The list's size is compared again after the run has
    // ended, so a second run started in the meantime would show as a difference.
    const QList<const sim::CommandRunRecord *> runs =
        rig.sim.backend().commands().runs(kSite, QStringLiteral("vent-boiler-2"));
    ASSERT_FALSE(runs.isEmpty());
    const QString started = runs.first()->id;
    ASSERT_TRUE(rig.runUntil(
        [&] {
            return rig.text(QStringLiteral("command-run-banner")) ==
                   QStringLiteral("Done. Every step succeeded.");
        },
        200));
    EXPECT_GE(rig.sent(QStringLiteral("GET /clients/north-works/commands/runs/") + started), 1)
        << "the sheet follows the run the check started";
    EXPECT_EQ(rig.sent(kChallengePath), 1);
    EXPECT_EQ(rig.sim.backend().commands().runs(kSite, QStringLiteral("vent-boiler-2")).size(), runs.size())
        << "one run";

    // The client ends with the sheet still up (the card and the container go
    // first); closing the sheet then finds nothing left to refresh.
    delete card;
    card = nullptr;
    rig.container.reset();
    // The sheet belongs to the window and outlives both. Its closing would normally refresh the
    // catalogue, and here it has to cope with the container being gone.
    ASSERT_TRUE(rig.tap(QStringLiteral("command-run-action")));
    ASSERT_TRUE(settled([&] { return !findByKey(&rig.window, QStringLiteral("command-run-sheet")); }));
    drainEvents();
}

TEST_F(CardTest, AVerifiedChallengeWithoutARunSaysSo)
{
    show(kManager);
    // A challenge the backend bound to no run.
    rig.client->onChallenge = [&](const StepUpChallenge &) {
        const SimResponse r = rig.sim.postJson(
            QStringLiteral("/sim/stepup/challenges"),
            boost::json::object{{"email", kManager}, {"purpose", "command"}, {"client", "north-works"}});
        return StepUpChallenge::fromJson(r.json().as_object());
    };
    ASSERT_TRUE(rig.tap(CommandsCard::runButtonKey("vent-boiler-2")));
    confirm();
    ASSERT_TRUE(processUntil([&] { return stepUp() != nullptr; }));
    drainEvents();
    ASSERT_TRUE(rig.tap(QStringLiteral("stepup-row-email")));
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("code-entry-field")) != nullptr; }));
    QTest::keyClicks(qobject_cast<QLineEdit *>(rig.part(QStringLiteral("code-entry-field"))),
                     rig.mailedCode(kManager));
    ASSERT_TRUE(rig.tap(QStringLiteral("code-entry-verify")));
    // The code itself is right, so the step-up succeeds. The missing run is noticed afterwards,
    // and the card reports it in a notice instead of opening a run sheet with nothing to follow.
    ASSERT_TRUE(processUntil([&] { return card->notice(QStringLiteral("vent-boiler-2")).has_value(); }));
    EXPECT_EQ(*card->notice(QStringLiteral("vent-boiler-2")),
              "Verified, but the run was not started. Try again.");
    EXPECT_FALSE(findByKey(&rig.window, QStringLiteral("command-run-sheet")));
}

TEST_F(CardTest, ResumingReloadsAndViewingAsSomeoneHidesTheCard)
{
    show(kOperator);
    const int lists = rig.sent(QStringLiteral("GET /clients/north-works/commands "));
    // Paused comes first so that resumed is a real change of state, as when the user leaves the
    // app and returns.
    rig.lifecycle->set(AppLifecycleState::paused);
    rig.lifecycle->set(AppLifecycleState::resumed);
    ASSERT_TRUE(
        processUntil([&] { return rig.sent(QStringLiteral("GET /clients/north-works/commands ")) > lists; }));

    // Actions are allowed for this identity and the card still has to go: viewing as someone else
    // is enough to hide it.
    ActingAs acting;
    acting.username = QStringLiteral("operator");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    acting.allowActions = true;
    rig.container->notifier(actingAsProvider).adopt(acting);
    // isHidden is true for a widget that was itself hidden, not for one whose parent is merely not
    // shown. A layout gives no space to such a widget.
    ASSERT_TRUE(processUntil([&] { return card->isHidden(); })) << "it takes no room either";
}

TEST_F(CardTest, AFailedCatalogueHidesTheCardUntilTheNextResume)
{
    // Set before the card exists, so its first reading is the one that fails. The count of 1 uses
    // the fault up, and the reading after the resume succeeds.
    rig.fault("GET /clients/*/commands status=503 count=1");
    rig.start(kOperator);
    auto *column = new QVBoxLayout(&rig.window);
    card = new CommandsCard(*rig.container, kSite, SolvaneFormFactor::compact, &rig.window);
    column->addWidget(card);
    // Waits for the request and not for the card, which stays invisible here. Draining afterwards
    // lets the failed answer reach the card before it is checked.
    ASSERT_TRUE(
        processUntil([&] { return rig.sent(QStringLiteral("GET /clients/north-works/commands ")) == 1; }));
    drainEvents();
    EXPECT_FALSE(card->isVisible());
    // Time for a timed retry to show itself. The count must still be 1, which leaves the resume as
    // what brings the card back.
    rig.clock.advance(10s);
    drainEvents();
    EXPECT_EQ(rig.sent(QStringLiteral("GET /clients/north-works/commands ")), 1) << "no retry by itself";
    rig.lifecycle->set(AppLifecycleState::paused);
    rig.lifecycle->set(AppLifecycleState::resumed);
    ASSERT_TRUE(processUntil([&] { return card->isVisible(); }));
}

} // namespace commands_card
} // namespace vo::test
