// A command's run without its card, against the stand-in, with the screens it
// shows answered by the test: how each answer ends the run, what is posted,
// and that a second run waits for the first.

#include "app/features/commands/command_run_flow.h"
#include "app/features/commands/commands_card.h"
#include "tests/features/commands/commands_rig.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace command_run_flow {

// The accounts differ in role: the manager may run the commands below, while the operator stands
// for a role that is too low.
constexpr const char *kManager = "manager@demo.vorantis.test";
constexpr const char *kOperator = "operator@demo.vorantis.test";

const QString kSite = QStringLiteral("north-works");
const QString kCommand = QStringLiteral("vent-boiler-2");

// Holds one flow together with the scripted screens it talks to. The screen lambdas capture this,
// so an object has to stay where it was built. Members are destroyed in reverse order: the flow
// goes before the subscription, and both go before the rig whose container they were given.
struct Running {
    CommandsRig rig;
    reactive::Subscription catalogue;
    std::unique_ptr<CommandRunFlow> flow;
    // What the screens answer, and what they were shown.
    bool confirmAnswer = true;
    // Left empty, or answering nullopt, it plays a user who leaves the second factor.
    std::function<std::optional<StepUpResult>(const StepUpChallenge &)> stepUpAnswer;
    QStringList shown; // "confirm <title>", "step-up <purpose>", "run <id>"

    explicit Running(const char *email)
    {
        rig.start(email);
        // Keeps the catalogue listened to for as long as the object lives. The callback ignores
        // the values because command() reads them from the container.
        catalogue = rig.container->listen(siteCommandsProvider(kSite), [](const auto &) {});
        CommandRunScreens screens;
        // Notes the question and answers without awaiting anything, so the flow gets its answer as
        // soon as it asks.
        screens.confirm = [this](SolvaneConfirmSpec question) -> QCoro::Task<bool> {
            shown << QStringLiteral("confirm ") + question.title;
            co_return confirmAnswer;
        };
        screens.stepUp = [this](StepUpChallenge challenge,
                                QString purpose) -> QCoro::Task<std::optional<StepUpResult>> {
            shown << QStringLiteral("step-up ") + purpose;
            co_return stepUpAnswer ? stepUpAnswer(challenge) : std::nullopt;
        };
        screens.runSheet = [this](QString runId, SiteCommand) -> QCoro::Task<> {
            shown << QStringLiteral("run ") + runId;
            co_return;
        };
        // Enrolment ends as not done and leaves no entry in shown.
        screens.enrollment = []() -> QCoro::Task<bool> { co_return false; };
        flow =
            std::make_unique<CommandRunFlow>(*rig.container, kSite, std::move(screens), [] { return true; });
    }
    // Waits for the catalogue's first value, then returns a copy of the command with this id, or
    // nullopt when the site has none.
    std::optional<SiteCommand> command(const QString &id)
    {
        EXPECT_TRUE(
            processUntil([&] { return rig.container->read(siteCommandsProvider(kSite)).hasValue(); }));
        for (const SiteCommand &c : rig.container->read(siteCommandsProvider(kSite)).value().commands)
            if (c.id == id)
                return c;
        return std::nullopt;
    }
    // A run counts as over only when the flow is inactive and no command is marked as starting;
    // false means the wait ran out first.
    bool ended()
    {
        return processUntil([&] { return !flow->state().active && !flow->state().startingId; });
    }
};

TEST(CommandRunFlow, EachAnswerEndsTheRunAsItSays)
{
    // One row is one way for a run to end. An empty stepUp leaves the second factor, shown lists
    // the screens in the order they came up, challenges counts the POSTs, and a notice of nullopt
    // means that none may be left.
    struct Case {
        const char *name;
        const char *email;
        const char *command;
        bool confirm;
        std::function<std::optional<StepUpResult>(const StepUpChallenge &)> stepUp;
        std::function<void(CommandsRig &)> arrange;
        QStringList shown;
        int challenges;
        std::optional<QString> notice;
    };
    const QString confirm = QStringLiteral("confirm Open boiler 2 steam vent");
    const QString stepUp = QStringLiteral("step-up Run Open boiler 2 steam vent");
    const std::vector<Case> cases = {
        {"not confirmed: nothing is posted",
         kManager,
         "vent-boiler-2",
         false,
         {},
         {},
         {confirm},
         0,
         std::nullopt},
        {"the second factor left",
         kManager,
         "vent-boiler-2",
         true,
         {},
         {},
         {confirm, stepUp},
         1,
         std::nullopt},
        {"verified with its run: the run sheet follows",
         kManager,
         "vent-boiler-2",
         true,
         [](const StepUpChallenge &c) {
             // The run id is made up here, so the expected "run run-77" shows that the sheet gets
             // the id from the step-up result.
             return StepUpResult{c.challengeId, QStringLiteral("run-77")};
         },
         {},
         {confirm, stepUp, QStringLiteral("run run-77")},
         1,
         std::nullopt},
        {"verified without a run",
         kManager,
         "vent-boiler-2",
         true,
         [](const StepUpChallenge &c) {
             return StepUpResult{c.challengeId, std::nullopt};
         },
         [](CommandsRig &rig) {
             // Takes the run id out of the challenge too. With none in the result either, the flow
             // has no run to show and leaves a notice instead.
             rig.client->onChallenge = [](const StepUpChallenge &c) {
                 StepUpChallenge unbound = c;
                 unbound.runId.reset();
                 return unbound;
             };
         },
         {confirm, stepUp},
         1,
         QStringLiteral("Verified, but the run was not started. Try again.")},
        {"a changed command is refused",
         kManager,
         "vent-boiler-2",
         true,
         {},
         [](CommandsRig &rig) {
             // Alters the backend's text after the flow's copy was read. The POST still goes out,
             // hence one challenge, but it is refused before the step-up screen comes up.
             rig.sim.backend().commands().command(kSite, "vent-boiler-2")->confirmationText =
                 QStringLiteral("Open the boiler 2 steam vent for 30 s.");
         },
         {confirm},
         1,
         QStringLiteral("This command changed since you confirmed it. Start again.")},
        {"a role below the command's",
         kOperator,
         "pump-3-standby",
         true,
         {},
         {},
         {},
         0,
         commandRoleGateLine(VoRole::manager)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Running r(c.email);
        r.confirmAnswer = c.confirm;
        r.stepUpAnswer = c.stepUp;
        const QString id = QString::fromLatin1(c.command);
        const std::optional<SiteCommand> command = r.command(id);
        ASSERT_TRUE(command);
        // Has to come after the command was read: only then does the changed-command row run with
        // a copy older than what the backend holds.
        if (c.arrange)
            c.arrange(r.rig);
        r.flow->run(command);
        ASSERT_TRUE(r.ended());
        // Lets anything still queued arrive, so a late screen or request would show up in the
        // checks below.
        drainEvents();
        EXPECT_EQ(r.shown, c.shown);
        EXPECT_EQ(r.rig.sent(QStringLiteral("POST /clients/north-works/commands/")), c.challenges);
        EXPECT_EQ(r.flow->notice(id), c.notice);
    }
}

TEST(CommandRunFlow, ASecondRunWaitsForTheFirstAndAStartClearsTheNotice)
{
    Running r(kManager);
    const std::optional<SiteCommand> command = r.command(kCommand);
    ASSERT_TRUE(command);
    // The run below ends by leaving the second factor, which sets no notice of its own. Finding
    // none at the end therefore means that the start cleared this one.
    r.flow->setNotice(kCommand, QStringLiteral("From before."));
    std::optional<QString> startingWhenAsked;
    r.stepUpAnswer = [&](const StepUpChallenge &) -> std::optional<StepUpResult> {
        // Read from inside the first run's step-up, the moment at which the flow has to name the
        // command it is starting.
        startingWhenAsked = r.flow->state().startingId;
        // A press while the second factor is up starts nothing.
        r.flow->run(r.command(QStringLiteral("pump-3-standby")));
        return std::nullopt;
    };
    r.flow->run(command);
    // With the press made during the step-up this is the third call to run(), yet one confirmation
    // and one POST are all that may come of them.
    r.flow->run(command);
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(startingWhenAsked, kCommand);
    EXPECT_EQ(r.shown.filter(QStringLiteral("confirm ")).size(), 1);
    EXPECT_EQ(r.rig.sent(QStringLiteral("POST /clients/north-works/commands/")), 1);
    EXPECT_EQ(r.flow->notice(kCommand), std::nullopt);
}

} // namespace command_run_flow
} // namespace vo::test
