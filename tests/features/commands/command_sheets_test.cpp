// The run sheet, the command-result landing, the history sheet and the step
// rows they draw, against the stand-in on a fake clock: slow and failing
// progress reads, final and stale runs, the landing's one opening, a history
// in the backend's order with runs that open to their steps, ages that
// count on and runs under way read again until they end.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/commands/command_history_sheet.h"
#include "app/features/commands/command_result_landing.h"
#include "app/features/commands/command_run_sheet.h"
#include "app/features/commands/command_step_rows.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "tests/features/commands/commands_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_probe.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace command_sheets {

using namespace std::chrono_literals;

constexpr const char *kManager = "manager@demo.vorantis.test";
constexpr const char *kOperator = "operator@demo.vorantis.test";

// parse() throws on malformed text, so a slip in a test's JSON ends that test instead of handing
// it an empty object.
boost::json::object objectOf(const char *text)
{
    return boost::json::parse(text).as_object();
}

// Opens run sheets in the rig's window and reads them back through widget keys. A test starts the
// rig, calls open(), then checks the texts, the polling state and the number of reads, and ends
// with close() before it opens another sheet.
struct RunSheetTest : ::testing::Test {
    CommandsRig rig;
    std::shared_ptr<TaskProbe<void>> shown;

    // Looked up anew on each call, because closing deletes the sheet. Null means that none is
    // open, which open() and close() both wait on.
    CommandRunSheet *sheet()
    {
        return findByKey<CommandRunSheet>(&rig.window, QStringLiteral("command-run-sheet"));
    }
    QString banner() { return rig.text(QStringLiteral("command-run-banner")); }
    // Empty when there is no such button, so a comparison with a label fails instead of crashing.
    QString action()
    {
        auto *b = qobject_cast<SolvaneButton *>(rig.part(QStringLiteral("command-run-action")));
        return b ? b->label() : QString();
    }
    // A row without a value adds an empty string, so the list still has one entry for each row
    // found.
    QStringList stepValues()
    {
        QStringList out;
        for (QWidget *w : findAllByKey(&rig.window, QStringLiteral("command-step-row-line")))
            out << static_cast<SolvaneSettingRow *>(w)->value().value_or(QString());
        return out;
    }
    // The default label differs from the seeded runs' own labels, which lets a test tell whose
    // label the title shows. Passing nullopt leaves the title to the run, and passing steps gives
    // the sheet rows to draw before its first answer.
    void open(const QString &runId, const QString &site = QStringLiteral("north-works"),
              std::vector<CommandStep> steps = {}, std::optional<QString> label = QStringLiteral("Open vent"))
    {
        shown = probe(showCommandRunSheet(&rig.window, *rig.container, runId, site, label, std::move(steps)));
        ASSERT_TRUE(processUntil([&] { return sheet() != nullptr; }));
        drainEvents();
    }
    // Presses the sheet's one action button, which has the same key whether it reads "Close" or
    // "Done". Closing is complete once the task behind the sheet has ended and the widget is gone.
    void close()
    {
        ASSERT_TRUE(rig.tap(QStringLiteral("command-run-action")));
        ASSERT_TRUE(processUntil([&] {
            // Qt holds back deleteLater() deletions until control returns to the event loop they
            // belong to, and a test runs none. Without sending them here the sheet would stay
            // findable and the wait would run out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return shown->done && !sheet();
        }));
    }
};

TEST_F(RunSheetTest, SlowAnswersNeverOverlap)
{
    rig.start(kOperator);
    // Holds back each answer to a run read for three seconds, longer than the gap between the
    // sheet's ticks.
    rig.fault("GET /clients/*/commands/runs/* delay_ms=3000");
    const sim::PlantCommand *reset = rig.sim.backend().commands().command("north-works", "site-trip-reset");
    std::vector<CommandStep> steps;
    // The backend's plant command keeps its steps as JSON; they are turned into the app's own
    // type, as the sheet expects them from its caller.
    for (const boost::json::value &s : reset->steps)
        steps.push_back(CommandStep::fromJson(s.as_object()));
    // A run that stays running at the site.
    open(QStringLiteral("run-north-works-013"), QStringLiteral("north-works"), steps);

    EXPECT_EQ(banner(), "Starting…");
    EXPECT_EQ(action(), "Close");
    EXPECT_EQ(stepValues(), QStringList{"Waiting"}) << "the steps the caller passed, before any answer";
    auto *dot = rig.part(QStringLiteral("command-step-row"))->findChild<StatusDot *>();
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->color(), voColors(dot).inactive);
    EXPECT_EQ(rig.client->runReads, 1) << "the first read at once";

    // Every answer takes three seconds: the ticks inside one ask nothing.
    for (int i = 0; i < 12; ++i) {
        // Moves the fake clock by one second, then handles events for 50 ms of waiting: a
        // condition that stays false makes processUntil use up its whole time.
        rig.clock.advance(1s);
        processUntil([] { return false; }, 50);
    }
    // Twelve seconds hold at most four answers of three seconds, so with the read at the start
    // there can be five reads at most. The lower bound of three leaves room for a read that waits
    // for the next tick after an answer.
    EXPECT_EQ(rig.client->mostInFlight, 1);
    EXPECT_GE(rig.client->runReads, 3);
    EXPECT_LE(rig.client->runReads, 5);
    EXPECT_EQ(banner(), "Running. Each step reports as it finishes.");
    EXPECT_TRUE(sheet()->isPolling());
    close();
}

TEST_F(RunSheetTest, AFinalRunStopsAsking)
{
    rig.start(kOperator);
    const QString runId = rig.startRun(QStringLiteral("north-works"), QStringLiteral("vent-boiler-2"));
    ASSERT_FALSE(runId.isEmpty());
    // No steps are passed here, so the "Done" row checked below can only come from the run's own
    // answer.
    open(runId);
    ASSERT_TRUE(rig.runUntil([&] { return banner() == QStringLiteral("Done. Every step succeeded."); }, 200));
    EXPECT_EQ(action(), "Done");
    EXPECT_EQ(stepValues(), QStringList{"Done"});
    EXPECT_FALSE(sheet()->isPolling());
    EXPECT_EQ(rig.text(QStringLiteral("command-run-started")).left(8), "Started ");
    drainEvents();
    snapshot(sheet(), QStringLiteral("command-run-sheet-done"));
    // The count is taken once the run is final. The five seconds after it would bring more reads
    // if the sheet were still polling.
    const int reads = rig.client->runReads;
    rig.clock.advance(5s);
    drainEvents();
    EXPECT_EQ(rig.client->runReads, reads) << "a final run is not asked for again";
    close();
}

TEST_F(RunSheetTest, AFailedReadShowsUntilTheNextAnswerAndARefusedOneStops)
{
    rig.start(kOperator);
    const QString runId = rig.startRun(QStringLiteral("north-works"), QStringLiteral("vent-boiler-2"));
    // Fails two run reads and lets the third through, so the error first shows and then clears
    // without the sheet being opened again.
    rig.fault("GET /clients/*/commands/runs/* status=503 count=2");
    open(runId);
    ASSERT_TRUE(processUntil([&] { return sheet()->progressError().has_value(); }));
    EXPECT_TRUE(rig.part(QStringLiteral("command-run-error"))->isVisible());
    EXPECT_EQ(banner(), "Starting…") << "the banner keeps what it had";
    EXPECT_TRUE(sheet()->isPolling()) << "a passing failure is asked again on the next tick";
    // Waits for both: the error has to be gone and a run has to be there, since an absent error
    // alone could also mean that nothing was answered yet.
    ASSERT_TRUE(rig.runUntil([&] { return !sheet()->progressError() && sheet()->run(); }));
    EXPECT_FALSE(rig.part(QStringLiteral("command-run-error"))->isVisible());
    close();

    // A run nobody has (a stale link) is not asked for again.
    open(QStringLiteral("run-north-works-999"));
    ASSERT_TRUE(processUntil([&] { return sheet()->progressError().has_value(); }));
    // Unlike the 503 above, this failure ends the polling. The action still reads "Close", because
    // no final run was ever received.
    EXPECT_FALSE(sheet()->isPolling());
    const int reads = rig.client->runReads;
    rig.clock.advance(3s);
    drainEvents();
    EXPECT_EQ(rig.client->runReads, reads);
    EXPECT_EQ(action(), "Close");
    close();
}

TEST_F(RunSheetTest, StatesOfTheSeededRuns)
{
    rig.start(kOperator);
    // A hand-over that failed: final, amber, offers Done.
    open(QStringLiteral("run-north-works-007"));
    ASSERT_TRUE(processUntil([&] { return sheet()->run().has_value(); }));
    EXPECT_EQ(banner(), "Not sent. The command could not be handed to the site.");
    // The colours compared are pointers to members of VorantisColors, so the check is on the role
    // the banner uses and holds whatever value a theme gives it.
    EXPECT_EQ(static_cast<SolvaneTextLabel *>(rig.part(QStringLiteral("command-run-banner")))->textColor(),
              &VorantisColors::warningText);
    EXPECT_FALSE(sheet()->isPolling());
    EXPECT_EQ(action(), "Done");
    EXPECT_EQ(sheet()->body()->titleLabel()->text(), "Open vent") << "the caller's label first";
    close();

    // Confirming a hand-over keeps asking.
    open(QStringLiteral("run-north-works-015"), QStringLiteral("north-works"), {}, std::nullopt);
    // Opened with nullopt for the label, so the title checked below has nothing from the caller to
    // prefer and falls back on the run's label.
    ASSERT_TRUE(processUntil([&] { return sheet()->run().has_value(); }));
    EXPECT_EQ(banner(), "Confirming with the site…");
    EXPECT_TRUE(sheet()->isPolling());
    EXPECT_EQ(sheet()->body()->titleLabel()->text(), "Start fire pump weekly test") << "the run's own label";
    close();

    // A failed PLC write: its reason and the check that refused it.
    open(QStringLiteral("run-north-works-009"));
    ASSERT_TRUE(processUntil([&] { return sheet()->run().has_value(); }));
    EXPECT_EQ(banner(), "Failed. No step succeeded.");
    auto *line = static_cast<SolvaneSettingRow *>(rig.part(QStringLiteral("command-step-row-line")));
    EXPECT_EQ(line->subtitle(), "Precondition not met");
    EXPECT_TRUE(line->attention());
    QWidget *check = rig.part(QStringLiteral("command-step-check"));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->accessibleName(), R"(TANK2.MODE — expected "AUTO", read "MANUAL", not met)");
    // Nothing read back to prove the write: what would have proven it, not checked.
    QWidget *proof = rig.part(QStringLiteral("command-step-checks-proven-by"));
    ASSERT_TRUE(proof);
    // Searched inside the proof block, because precondition checks use the same key and a search
    // from the window could find one of those.
    QWidget *expected = proof->findChild<QWidget *>(QStringLiteral("command-step-check"));
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->accessibleName(), "TANK2.HL_SP = 88.5 · not checked");
    close();

    // A verify that timed out: the write's outcome is unknown.
    open(QStringLiteral("run-north-works-010"));
    ASSERT_TRUE(processUntil([&] { return sheet()->run().has_value(); }));
    EXPECT_TRUE(rig.part(QStringLiteral("command-step-write-unknown")));
    // The outcome being unknown does not hide the checks: both stay listed beside the notice.
    EXPECT_EQ(findAllByKey(&rig.window, QStringLiteral("command-step-check")).size(), 2);
    drainEvents();
    snapshot(sheet(), QStringLiteral("command-run-sheet-verify-timeout"));
    close();
}

TEST_F(RunSheetTest, ASimulatedRunSaysSo)
{
    rig.start(kOperator);
    open(QStringLiteral("run-harbour-depot-001"), QStringLiteral("harbour-depot"));
    ASSERT_TRUE(processUntil([&] { return sheet()->run().has_value(); }));
    EXPECT_EQ(banner(), "Simulated run");
    // A simulated run gets the plain text colour, unlike the failed hand-over, whose banner uses
    // the warning colour.
    EXPECT_EQ(static_cast<SolvaneTextLabel *>(rig.part(QStringLiteral("command-run-banner")))->textColor(),
              &VorantisColors::textPrimary);
    EXPECT_EQ(rig.text(QStringLiteral("command-step-simulated")),
              "Simulated — nothing was written at the site");
    close();
}

// Draws a single row without rig or backend: first from a step alone, then from the same step with
// a result. The expectations keep their text and gain "not checked" once a result exists that
// carries no readings for them.
TEST(CommandStepRowWidget, ExpectationsAreNotCheckedOnceAResultCame)
{
    CommandsUi ui;
    QWidget window;
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
    const CommandStep step = CommandStep::fromJson(objectOf(
        R"({"position":1,"kind":"plc_write","device_name":"Tank farm PLC",
            "plc":{"tag":"TANK2.HL_SP","value":88.5,"preconditions":[{"tag":"TANK2.MODE","equals":"AUTO"}],
                   "verify":[{"tag":"TANK2.HL_SP","equals":88.5}]}})"));
    std::vector<CommandStepRowSpec> specs = commandStepRows({}, {step});
    // The window is the row's parent and deletes it; the window is a local, so this happens at the
    // end of the test.
    auto *row = new CommandStepRow(specs[0], true, &window);
    window.resize(480, 300);
    window.show();
    drainEvents();
    // Searches again on each call, so it reads the checks present after setSpec() and keeps no
    // pointers to earlier ones.
    auto lines = [&] {
        QStringList out;
        for (QWidget *w : findAllByKey(&window, QStringLiteral("command-step-check")))
            out << w->accessibleName();
        return out;
    };
    EXPECT_EQ(row->row()->value(), "Waiting");
    EXPECT_EQ(lines(), (QStringList{"TANK2.MODE = \"AUTO\"", "TANK2.HL_SP = 88.5"}));

    // The result has a position and a status but no check readings. Position 1 is also the step's,
    // which is how the two come to share one row.
    specs = commandStepRows({CommandStepResult::fromJson(objectOf(R"({"position":1,"status":"running"})"))},
                            {step});
    row->setSpec(specs[0], true);
    drainEvents();
    EXPECT_EQ(row->row()->value(), "running") << "a status the rows do not word, as sent";
    EXPECT_TRUE(row->row()->attention());
    EXPECT_EQ(lines(),
              (QStringList{"TANK2.MODE = \"AUTO\" · not checked", "TANK2.HL_SP = 88.5 · not checked"}));
    snapshot(row, QStringLiteral("command-step-row-not-checked"));
}

// Runs the landing with a real router, so that a test can see both the sheet that opens and what
// happens to the location when it closes.
struct LandingTest : ::testing::Test {
    CommandsRig rig;
    std::shared_ptr<router::Router> router;

    // The router is built before the rig starts, because it goes into the container as an override
    // of the app's router provider. Its first location already names a run in the query, as if a
    // link had been followed.
    void startWithRouter()
    {
        router::RouterConfig config;
        router::Route home(QStringLiteral("/"), [](const router::RouteState &) { return new QWidget; });
        home.queryChanged = [](QWidget *, const router::RouteState &) {};
        config.routes.push_back(home);
        config.initialLocation = QStringLiteral("/?commandRun=run-north-works-001");
        router = std::make_shared<router::Router>(std::move(config));
        rig.start(kOperator, {appRouterProvider.overrideWithValue(router)});
    }
    CommandRunSheet *sheet()
    {
        return findByKey<CommandRunSheet>(&rig.window, QStringLiteral("command-run-sheet"));
    }
    // There is no task to probe here, since the landing opens the sheet itself; the wait is for
    // the widget to go. The drain at the end lets the landing finish what follows a closed sheet
    // before the location is read.
    void closeSheet()
    {
        ASSERT_TRUE(rig.tap(QStringLiteral("command-run-action")));
        ASSERT_TRUE(processUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !sheet();
        }));
        drainEvents();
    }
};

TEST_F(LandingTest, OpensARunOnceAndTakesItOutOfTheLocation)
{
    startWithRouter();
    // Owned by the rig's window through the parent argument, so the test does not delete it.
    auto *landing = new CommandResultLanding(*rig.container, QStringLiteral("north-works"),
                                             QStringLiteral("run-north-works-001"), &rig.window);
    landing->setChild(new QWidget);
    landing->show();
    ASSERT_TRUE(processUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->body()->titleLabel()->text(), "Command") << "no label before the run answers";
    ASSERT_TRUE(processUntil([&] { return sheet()->run().has_value(); }));
    EXPECT_EQ(sheet()->body()->titleLabel()->text(), "Open boiler 2 steam vent");
    closeSheet();
    EXPECT_EQ(router->location(), "/") << "the run is taken out of the location";

    // The same run again opens nothing; another run does, and then the first again.
    landing->setRunId(QStringLiteral("run-north-works-001"));
    drainEvents();
    EXPECT_FALSE(sheet());
    // An empty id names nothing, and "." and ".." are dot segments in a URL path, so a request
    // built from them would point at a different path from a run's own.
    for (const char *id : {"", ".", ".."}) {
        landing->setRunId(QString::fromLatin1(id));
        drainEvents();
        EXPECT_FALSE(sheet()) << "no run is named by \"" << id << '"';
    }
    landing->setRunId(QStringLiteral("run-north-works-002"));
    ASSERT_TRUE(processUntil([&] { return sheet() != nullptr; }));
    // Moves the location while the sheet is still open. Closing may only take the landing's own
    // run out, so a query that by now names something else has to survive.
    router->go(QStringLiteral("/?commandRun=other"));
    closeSheet();
    EXPECT_EQ(router->location(), "/?commandRun=other") << "a location that moved on is left as it is";
    // This run was opened at the start of the test, but another came in between. What holds an
    // opening back is the same run twice in a row, not having been seen before.
    landing->setRunId(QStringLiteral("run-north-works-001"));
    ASSERT_TRUE(processUntil([&] { return sheet() != nullptr; }));
    closeSheet();

    // A landing not shown yet (its branch is still coming) opens once it is.
    landing->hide();
    // The id arrives while the landing is hidden. It has to be kept until show(), because nothing
    // sets it a second time.
    landing->setRunId(QStringLiteral("run-north-works-002"));
    drainEvents();
    EXPECT_FALSE(sheet());
    landing->show();
    ASSERT_TRUE(processUntil([&] { return sheet() != nullptr; }));
    closeSheet();
}

// Opens a command's history the way a caller would and finds its rows by run id. As in the run
// sheet tests, a test closes one sheet before it opens the next.
struct HistoryTest : ::testing::Test {
    CommandsRig rig;
    std::shared_ptr<TaskProbe<void>> shown;

    CommandHistorySheet *sheet()
    {
        return findByKey<CommandHistorySheet>(&rig.window, QStringLiteral("command-history-sheet"));
    }
    void open(const char *commandId, const char *site = "north-works")
    {
        const auto list =
            rig.sim.backend().commands().command(QString::fromLatin1(site), QString::fromLatin1(commandId));
        ASSERT_TRUE(list);
        // Passes the backend's command through JSON, so the sheet is given what the app would
        // parse from an answer and not the simulator's own type.
        SiteCommand command = SiteCommand::fromJson(list->toJson());
        shown =
            probe(showCommandHistorySheet(&rig.window, *rig.container, command, QString::fromLatin1(site)));
        ASSERT_TRUE(processUntil([&] { return sheet() != nullptr; }));
    }
    // Null when the run is not listed, and also when its row is not built, as happens in a long
    // history for rows far out of view.
    SolvaneSettingRow *row(const QString &id)
    {
        return findByKey<SolvaneSettingRow>(&rig.window, QStringLiteral("command-history-run-") + id);
    }
    void close()
    {
        ASSERT_TRUE(rig.tap(QStringLiteral("command-history-close")));
        ASSERT_TRUE(processUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return shown->done && !sheet();
        }));
    }
};

TEST_F(HistoryTest, RunsInTheBackendsOrderOpeningToTheirSteps)
{
    rig.start(kManager);
    // The delay keeps the answer away long enough for the loading line to be checked.
    rig.fault("GET /clients/*/commands/pump-3-standby/history delay_ms=500");
    open("pump-3-standby");
    EXPECT_EQ(rig.text(QStringLiteral("command-history-loading")), "Loading the history…");
    EXPECT_EQ(sheet()->body()->titleLabel()->text(), "Put pump 3 on standby · History");
    ASSERT_TRUE(rig.runUntil([&] { return !sheet()->listedRunIds().empty(); }));
    drainEvents(); // the rows are placed at the end of the turn
    EXPECT_EQ(sheet()->listedRunIds(),
              (std::vector<QString>{"run-north-works-005", "run-north-works-006", "run-north-works-007"}));

    SolvaneSettingRow *partial = row(QStringLiteral("run-north-works-005"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->label(), "Partly done · 2h ago");
    EXPECT_EQ(partial->subtitle(), "by Max Manager");
    EXPECT_EQ(partial->accessibleName(), "Partly done · 2h ago, by Max Manager, show steps");
    // The steps block is absent before the row is opened, so finding it after the click shows that
    // the click made it.
    EXPECT_FALSE(rig.part(QStringLiteral("command-history-steps-run-north-works-005")));

    SolvaneSettingRow *notSent = row(QStringLiteral("run-north-works-007"));
    ASSERT_TRUE(notSent);
    EXPECT_FALSE(notSent->isTappable()) << "a run without step results does not open";
    // Rules out "show steps" and "hide steps" alike: a row that cannot open must not announce that
    // it can.
    EXPECT_EQ(notSent->accessibleName().indexOf(QStringLiteral("steps")), -1);

    QTest::mouseClick(partial, Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(sheet()->isExpanded(QStringLiteral("run-north-works-005")));
    QWidget *steps = rig.part(QStringLiteral("command-history-steps-run-north-works-005"));
    ASSERT_TRUE(steps);
    EXPECT_TRUE(steps->isVisible());
    QStringList values;
    // Limited to this run's block, so step rows from elsewhere in the window cannot mix in.
    for (QWidget *w : steps->findChildren<QWidget *>(QStringLiteral("command-step-row-line")))
        values << static_cast<SolvaneSettingRow *>(w)->value().value_or(QString());
    EXPECT_EQ(values, (QStringList{"Done", "Failed"})) << "sorted by position";
    EXPECT_EQ(partial->accessibleName(), "Partly done · 2h ago, by Max Manager, hide steps");
    // The rows below moved down under the steps.
    EXPECT_GE(row(QStringLiteral("run-north-works-006"))->geometry().top(), steps->geometry().bottom());
    drainEvents();
    snapshot(sheet(), QStringLiteral("command-history-sheet"));
    close();
}

TEST_F(HistoryTest, NeverRunTesselRunsAndAFailedRead)
{
    rig.start(kManager);
    open("dosing-flush");
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("command-history-empty")); }));
    EXPECT_EQ(rig.text(QStringLiteral("command-history-empty")), "This command has never been run.");
    close();

    open("site-trip-reset");
    // The dialog grows to its rows a turn after they arrive.
    ASSERT_TRUE(processUntil([&] {
        // Waits for both rows, because they are read straight after and a missing one would be a
        // null pointer there.
        return row(QStringLiteral("run-north-works-013")) != nullptr && row(QStringLiteral("run-north-works-012"));
    }));
    EXPECT_EQ(row(QStringLiteral("run-north-works-012"))->subtitle(), "from Tessel");
    EXPECT_EQ(row(QStringLiteral("run-north-works-013"))->label(), "Running · 3m ago");
    close();

    // One failure only: the first opening gets the error, and the later one gets its answer
    // without the fault being taken back.
    rig.fault("GET /clients/*/commands/*/history status=503 count=1");
    open("vent-boiler-2");
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("command-history-error")); }));
    EXPECT_FALSE(rig.text(QStringLiteral("command-history-error")).isEmpty());
    // Taken after the failure, this count serves twice: it must not change while the clock moves
    // ten seconds, and it must be exactly one higher after the next opening.
    const int reads = rig.sent(QStringLiteral("GET /clients/north-works/commands/vent-boiler-2/history"));
    rig.clock.advance(10s);
    drainEvents();
    EXPECT_EQ(rig.sent(QStringLiteral("GET /clients/north-works/commands/vent-boiler-2/history")), reads)
        << "a failed read is not repeated by itself";
    close();

    // Each opening reads the history afresh.
    open("vent-boiler-2");
    ASSERT_TRUE(processUntil([&] { return !sheet()->listedRunIds().empty(); }));
    EXPECT_EQ(rig.sent(QStringLiteral("GET /clients/north-works/commands/vent-boiler-2/history")), reads + 1);
    EXPECT_EQ(sheet()->listedRunIds().size(), 3u) << "the pending run is left out";
    close();
}

// The rows' ages count on with the clock, and a run under way is read again
// until the backend no longer reports it so (here: it gave the run up).
TEST_F(HistoryTest, AgesCountOnAndARunUnderWayIsReadAgainUntilItEnds)
{
    rig.start(kManager);
    open("site-trip-reset");
    const QString running = QStringLiteral("run-north-works-013");
    const QString verified = QStringLiteral("run-north-works-014");
    ASSERT_TRUE(processUntil([&] { return row(running) && row(verified); }));
    EXPECT_EQ(row(running)->label(), "Running · 3m ago");
    EXPECT_EQ(row(verified)->label(), "Sending… · 5m ago");

    rig.clock.advance(60s);
    // The backend keeps its own time, apart from the rig's clock. Both have to move together, or
    // it would go on judging the runs by the old time.
    rig.sim.now = rig.clock.now();
    // Gives an empty string when the row is not there, so the waits below can keep asking while
    // the list changes.
    const auto label = [&](const QString &id) { return row(id) ? row(id)->label() : QString(); };
    ASSERT_TRUE(processUntil([&] { return label(running) == QStringLiteral("Running · 4m ago"); }))
        << label(running).toStdString();

    // With the minute above, seven minutes have passed in all: 3m becomes 10m for the running run,
    // and 5m becomes 12m for the one being sent.
    rig.clock.advance(6min);
    rig.sim.now = rig.clock.now();
    ASSERT_TRUE(rig.runUntil([&] {
        return label(running) == QStringLiteral("Interrupted · 10m ago") &&
               label(verified) == QStringLiteral("Interrupted · 12m ago");
    })) << label(running).toStdString()
        << " / " << label(verified).toStdString();

    drainEvents();
    const QString path = QStringLiteral("GET /clients/north-works/commands/site-trip-reset/history");
    // Counted after both runs were interrupted, so another read within the next twenty seconds
    // would mean that the sheet still took one of them to be under way.
    const int reads = rig.sent(path);
    rig.clock.advance(20s);
    drainEvents();
    EXPECT_EQ(rig.sent(path), reads) << "nothing under way is read again";
    close();
}

TEST_F(HistoryTest, ALongHistoryBuildsOnlyTheRowsInView)
{
    rig.start(kManager);
    // Points into the backend's own command, whose site, id, label and first step are copied into
    // the made-up runs so that they belong to its history.
    sim::PlantCommand *vent = rig.sim.backend().commands().command("north-works", "vent-boiler-2");
    ASSERT_TRUE(vent);
    for (int i = 0; i < 90; ++i) {
        sim::CommandRunRecord run;
        // The number is padded to three digits: 7 gives "run-long-007". The prefix tells these
        // runs from the seeded ones later on.
        run.id = QStringLiteral("run-long-%1").arg(i, 3, 10, QLatin1Char('0'));
        run.site = vent->site;
        run.commandId = vent->id;
        run.label = vent->label;
        run.status = QStringLiteral("succeeded");
        run.requesterName = QStringLiteral("Olivia Brandt");
        run.createdAt = rig.clock.now().addDays(-30);
        // Spaces the runs one hour apart: i = 0 started 30 hours ago and i = 89 started 119 hours
        // ago. 3600LL makes the product 64 bits wide.
        run.startedAt = rig.clock.now().addSecs(-3600LL * (i + 30));
        // Gives each run one step result. A run without any could not be opened, and the last one
        // is expanded at the end of the test.
        run.stepResults =
            boost::json::array{sim::CommandBook::okResult(vent->steps.at(0).as_object(), false)};
        rig.sim.backend().commands().addRun(std::move(run));
    }
    open("vent-boiler-2");
    // The command already had three listed runs, so more than 90 means that the added and the
    // seeded ones have both arrived. listedRunIds() covers the rows that are not built as well.
    ASSERT_TRUE(processUntil([&] { return sheet()->listedRunIds().size() > 90; }));
    drainEvents();
    // Counts the history rows that exist and are visible, told by their key's prefix since other
    // setting rows may be in the window.
    const auto built = [&] {
        int n = 0;
        for (QWidget *w : rig.window.findChildren<SolvaneSettingRow *>())
            n += w->objectName().startsWith(QStringLiteral("command-history-run-")) && w->isVisible() ? 1 : 0;
        return n;
    };
    EXPECT_GT(built(), 3);
    EXPECT_LT(built(), 60) << "rows far out of view are not built";

    // Scrolled to the end, the last run is there.
    auto *scroll = sheet()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    drainEvents();
    const std::vector<QString> ids = sheet()->listedRunIds();
    // Searched from the back, because seeded runs may be listed after the added ones. The wait
    // above made sure that there is a match to dereference.
    const QString last = *std::find_if(ids.rbegin(), ids.rend(), [](const QString &id) {
        return id.startsWith(QStringLiteral("run-long-"));
    });
    // An index above 80 lies beyond the fewer than 60 rows built at first, so the row found next
    // is there because of the scrolling.
    EXPECT_GT(std::find(ids.begin(), ids.end(), last) - ids.begin(), 80);
    ASSERT_TRUE(row(last));
    EXPECT_TRUE(row(last)->isVisible());
    // Opens the row by its id rather than by a click; true confirms that the run could be
    // expanded, and its steps block has to be visible after the drain.
    EXPECT_TRUE(sheet()->setExpanded(last, true));
    drainEvents();
    EXPECT_TRUE(rig.part(QStringLiteral("command-history-steps-") + last)->isVisible());
    close();
}

} // namespace command_sheets
} // namespace vo::test
